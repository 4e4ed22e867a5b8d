#include "tools/gif_writer.h"

#include <algorithm>
#include <array>

namespace maker {
namespace {

void Put16(std::vector<std::uint8_t>& out, int v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

// Packs codes least significant bit first and cuts the bytes into sub-blocks.
class CodePacker {
 public:
  explicit CodePacker(std::vector<std::uint8_t>& out) : out_(out) {}
  void Put(int code, int width) {
    acc_ |= static_cast<std::uint32_t>(code) << bits_;
    bits_ += width;
    while (bits_ >= 8) {
      Byte(static_cast<std::uint8_t>(acc_ & 0xFF));
      acc_ >>= 8;
      bits_ -= 8;
    }
  }
  void Finish() {
    if (bits_ > 0) Byte(static_cast<std::uint8_t>(acc_ & 0xFF));
    Flush();
    out_.push_back(0);  // the zero-length block ends the data
  }

 private:
  void Byte(std::uint8_t b) {
    block_[count_++] = b;
    if (count_ == 255) Flush();
  }
  void Flush() {
    if (count_ == 0) return;
    out_.push_back(static_cast<std::uint8_t>(count_));
    out_.insert(out_.end(), block_.begin(), block_.begin() + count_);
    count_ = 0;
  }
  std::vector<std::uint8_t>& out_;
  std::array<std::uint8_t, 255> block_{};
  int count_ = 0;
  std::uint32_t acc_ = 0;
  int bits_ = 0;
};

}  // namespace

std::vector<std::uint8_t> EncodeGif(const Picture& picture, const Palette& palette) {
  std::vector<std::uint8_t> out;
  for (char c : {'G', 'I', 'F', '8', '7', 'a'}) out.push_back(static_cast<std::uint8_t>(c));
  Put16(out, picture.width);
  Put16(out, picture.height);
  out.push_back(0xF7);  // global table, 8 bits of colour resolution, 2^(7+1) = 256 entries
  out.push_back(picture.background);
  out.push_back(0);  // no aspect ratio
  for (const Colour& c : palette) {
    out.push_back(c.r);
    out.push_back(c.g);
    out.push_back(c.b);
  }
  out.push_back(0x2C);  // image separator ','
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, picture.width);
  Put16(out, picture.height);
  out.push_back(0);  // no local table, not interlaced

  constexpr int kMinCodeSize = 8;
  constexpr int kClear = 1 << kMinCodeSize, kEnd = kClear + 1;
  out.push_back(kMinCodeSize);
  CodePacker packer(out);

  // The string table as a trie: child[code * 256 + byte] is the code of string+byte, or 0.
  std::vector<std::uint16_t> child(4096 * 256, 0);
  int width = kMinCodeSize + 1;
  int next = kEnd + 1;
  auto reset = [&] {
    std::fill(child.begin(), child.end(), 0);
    width = kMinCodeSize + 1;
    next = kEnd + 1;
  };
  packer.Put(kClear, width);
  const std::vector<std::uint8_t>& px = picture.pixels;
  if (px.empty()) {
    packer.Put(kEnd, width);
    packer.Finish();
    out.push_back(0x3B);
    return out;
  }
  int prefix = px[0];
  for (std::size_t i = 1; i < px.size(); ++i) {
    const int c = px[i];
    const int found = child[static_cast<std::size_t>(prefix) * 256 + c];
    if (found != 0) {
      prefix = found;
      continue;
    }
    packer.Put(prefix, width);
    // The reader widens its codes once its next free entry reaches 2^width; it makes each
    // entry one code later than we do, so we widen when our next entry is that value.
    if (next >= (1 << width) && width < 12) ++width;
    child[static_cast<std::size_t>(prefix) * 256 + c] = static_cast<std::uint16_t>(next++);
    // Clear before the reader's table can fill at 12 bits: a full table reached through a
    // code that names the entry being made is an error to the reader.
    if (next >= 4095) {
      packer.Put(kClear, width);
      reset();
    }
    prefix = c;
  }
  packer.Put(prefix, width);
  if (next >= (1 << width) && width < 12) ++width;
  packer.Put(kEnd, width);
  packer.Finish();
  out.push_back(0x3B);  // trailer ';'
  return out;
}

}  // namespace maker
