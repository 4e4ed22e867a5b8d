// Fixtures for the graphics tests: pictures encoded by giflib (the independent oracle),
// hand-made LZW code streams, files in a scratch folder, and a fresh machine to run on.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "machine/machine.h"

namespace gfx_test {

using Bytes = std::vector<std::uint8_t>;

struct Picture {
  int width = 1;
  int height = 1;
  int colours = 2;  // a power of two, 2..256
  bool interlaced = false;
  std::uint8_t background = 0;
  Bytes pixels;  // row-major, top row first
};

// A picture of the given shape whose pixels mix runs (which LZW compresses into long strings)
// with noise, from a fixed seed.
Picture MakePicture(int width, int height, int colours, bool interlaced, std::uint32_t seed);

// giflib's encoder: GIF87a, a global colour table of `colours` entries (entry i = a fixed
// pattern of i), no extension block.
Bytes EncodeWithGiflib(const Picture& picture);
// giflib's decoder (DGifSlurp): the first image's pixels, de-interlaced; empty if giflib
// refuses the file.
Bytes DecodeWithGiflib(const Bytes& file, int* width, int* height);
// The colour table giflib's encoder was given for `colours` entries, as 8-bit RGB triples.
Bytes FixtureColourTable(int colours);

// LZW codes packed least significant bit first, each at the width a GIF decoder reads it at:
// the width follows the table as codes arrive (Clear resets it; each code after the first
// one following a Clear makes an entry; the width grows when the next entry reaches
// 2^width, up to 12 bits).
class CodeWriter {
 public:
  explicit CodeWriter(int min_code_size);
  CodeWriter& Clear();
  CodeWriter& End();
  CodeWriter& Code(int code);
  int clear_code() const { return clear_; }
  int end_code() const { return clear_ + 1; }
  int slot() const { return slot_; }
  int width() const { return width_; }
  Bytes Packed() const;  // the bit stream, padded to a whole byte

 private:
  void Put(int code);
  int min_;
  int clear_;
  int width_;
  int slot_ = 0;
  bool first_after_clear_ = false;
  std::vector<std::pair<int, int>> codes_;  // code, width
};

// Splits packed data into sub-blocks of the given sizes (the last size repeats), followed by
// the zero-length terminator unless told not to.
Bytes SubBlocks(const Bytes& data, const std::vector<int>& sizes = {255}, bool terminator = true);

// A whole GIF file around a code stream: header with a global table of `colours` entries
// (none when 0), the descriptor, the minimum code size, the blocks and the trailer.
struct GifLayout {
  int width = 1;
  int height = 1;
  int colours = 4;
  std::uint8_t background = 0;
  bool interlaced = false;
  bool local_table = false;
  int min_code_size = 2;
  Bytes table;  // 8-bit RGB triples in place of the fixture table; sets the entry count
};
// A code stream of root codes only, one pixel each, between a Clear and the End code.
Bytes RootCodes(int min_code_size, const Bytes& pixels);
Bytes MakeGif(const GifLayout& layout, const Bytes& blocks);

// Re-splits the data sub-blocks of a GIF file (as written by MakeGif or giflib, no extension
// blocks) into blocks of the given sizes.
Bytes Reblock(const Bytes& file, const std::vector<int>& sizes);
// Offset of the first data sub-block's size byte in such a file.
std::size_t DataOffset(const Bytes& file);

// A scratch folder, removed with its files at the end of the test.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  std::string Write(const std::string& name, const Bytes& bytes) const;
  std::string Path(const std::string& name) const;

 private:
  std::filesystem::path dir_;
};

// What a call that may end the process did: its exit status (-1 if it returned) and what it
// printed on standard output.
struct Outcome {
  int status = -1;
  std::string out;
};
Outcome RunCapturingExit(const std::function<void()>& call);

// A fresh fast machine bound to the test's thread.
class MachineTest : public ::testing::Test {
 protected:
  machine::Machine machine_{{machine::ClockMode::kFast, 0}};
  machine::Machine::Bind bind_{machine_};
};

}  // namespace gfx_test
