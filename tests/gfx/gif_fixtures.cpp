/*
 * Builds GIF files in two independent ways, through giflib and byte by byte, so tests can compare
 * results or break a file at a known offset. In the hand-made path a CodeWriter records codes with
 * their widths, Packed turns them into bytes, SubBlocks cuts those into length-prefixed blocks and
 * MakeGif wraps them in a file. Reblock undoes and redoes only the cutting. The remaining helpers
 * give a test a folder on disk and turn a process exit into a value it can check.
 */
#include "tests/gfx/gif_fixtures.h"

#include <gif_lib.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

#include "machine/pc.h"

namespace gfx_test {

// The remainders need a nonzero colour count. The generator's raw output is used instead of a
// standard distribution because its sequence is fixed by the C++ standard, so a seed gives the
// same picture on every platform.
Picture MakePicture(int width, int height, int colours, bool interlaced, std::uint32_t seed) {
  Picture p;
  p.width = width;
  p.height = height;
  p.colours = colours;
  p.interlaced = interlaced;
  p.background = static_cast<std::uint8_t>(seed % colours);
  std::mt19937 rng(seed);
  p.pixels.resize(static_cast<std::size_t>(width) * height);
  std::uint8_t run_value = 0;
  int run = 0;
  for (auto& px : p.pixels) {
    if (run == 0) {
      run = static_cast<int>(rng() % 40);
      run_value = static_cast<std::uint8_t>(rng() % colours);
    }
    // A drawn length of 0 still colours this one pixel; the guard keeps the counter from going
    // negative, and the next pixel draws a new run.
    if (run > 0) --run;
    // About one pixel in four is noise. It replaces the run's colour for that pixel but does not
    // end the run.
    px = (rng() % 4 == 0) ? static_cast<std::uint8_t>(rng() % colours) : run_value;
  }
  return p;
}

// Red and blue wrap modulo 256: entry 7 has red 259 - 256 = 3. Green falls by one per entry, so up
// to 256 entries all differ and a mixed-up index shows as a wrong colour.
Bytes FixtureColourTable(int colours) {
  Bytes t;
  for (int i = 0; i < colours; ++i) {
    t.push_back(static_cast<std::uint8_t>(i * 37));
    t.push_back(static_cast<std::uint8_t>(255 - i));
    t.push_back(static_cast<std::uint8_t>(i * 91 + 5));
  }
  return t;
}

namespace {

// giflib hands back the first argument of EGifOpen as UserData, here the output vector. Returning
// the full size reports success, as giflib takes a short count as a write error.
int WriteToVector(GifFileType* gif, const GifByteType* data, int size) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + size);
  return size;
}

struct Reader {
  const Bytes* file;
  std::size_t pos;
};

int ReadFromVector(GifFileType* gif, GifByteType* data, int size) {
  auto* r = static_cast<Reader*>(gif->UserData);
  // The position never passes the end, so the subtraction cannot wrap. At the end of the file the
  // count is short or 0, which giflib sees as a failed read.
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(size), r->file->size() - r->pos);
  std::memcpy(data, r->file->data() + r->pos, n);
  r->pos += n;
  return static_cast<int>(n);
}

}  // namespace

Bytes EncodeWithGiflib(const Picture& picture) {
  Bytes out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, WriteToVector, &err);
  if (gif == nullptr) throw std::runtime_error("EGifOpen failed");
  const Bytes table = FixtureColourTable(picture.colours);
  std::vector<GifColorType> colours(static_cast<std::size_t>(picture.colours));
  for (int i = 0; i < picture.colours; ++i) colours[i] = {table[3 * i], table[3 * i + 1], table[3 * i + 2]};
  ColorMapObject* map = GifMakeMapObject(picture.colours, colours.data());
  bool ok = EGifPutScreenDesc(gif, picture.width, picture.height, 8, picture.background, map) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, picture.width, picture.height, picture.interlaced, nullptr) == GIF_OK;
  // The encoder writes lines in the order given; an interlaced file holds them pass by pass.
  std::vector<int> order;
  // For a height of 10 the passes give rows 0 8, then 4, then 2 6, then 1 3 5 7 9.
  if (picture.interlaced) {
    const int start[4] = {0, 4, 2, 1};
    const int step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = start[pass]; y < picture.height; y += step[pass]) order.push_back(y);
  } else {
    for (int y = 0; y < picture.height; ++y) order.push_back(y);
  }
  for (int y : order) {
    if (!ok) break;
    auto* line = const_cast<GifPixelType*>(picture.pixels.data() + static_cast<std::size_t>(y) * picture.width);
    ok = EGifPutLine(gif, line, picture.width) == GIF_OK;
  }
  GifFreeMapObject(map);
  // The close comes first in the condition so that it runs, and frees the encoder, even when an
  // earlier step failed.
  if (EGifCloseFile(gif, &err) != GIF_OK || !ok) throw std::runtime_error("giflib could not encode");
  return out;
}

// On failure the two sizes are left as the caller set them. The reader lives on the stack, so the
// decoder has to be closed before returning.
Bytes DecodeWithGiflib(const Bytes& file, int* width, int* height) {
  Reader reader{&file, 0};
  int err = 0;
  GifFileType* gif = DGifOpen(&reader, ReadFromVector, &err);
  if (gif == nullptr) return {};
  Bytes pixels;
  if (DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0) {
    const SavedImage& image = gif->SavedImages[0];
    *width = image.ImageDesc.Width;
    *height = image.ImageDesc.Height;
    // The raster belongs to giflib and goes away with the close below, so it is copied first.
    pixels.assign(image.RasterBits, image.RasterBits + static_cast<std::size_t>(*width) * *height);
  }
  DGifCloseFile(gif, &err);
  return pixels;
}

CodeWriter::CodeWriter(int min_code_size)
    : min_(min_code_size), clear_(1 << min_code_size), width_(min_code_size + 1) {}

// Stores the code at the current width, so callers must put a code before they change the width.
void CodeWriter::Put(int code) { codes_.emplace_back(code, width_); }

CodeWriter& CodeWriter::Clear() {
  // The Clear code itself still goes out at the old width; the reset applies from the next code
  // on.
  Put(clear_);
  width_ = min_ + 1;
  slot_ = clear_ + 2;
  first_after_clear_ = true;
  return *this;
}

CodeWriter& CodeWriter::End() {
  Put(clear_ + 1);
  return *this;
}

CodeWriter& CodeWriter::Code(int code) {
  Put(code);
  if (first_after_clear_) {
    first_after_clear_ = false;
    return *this;
  }
  // With a minimum size of 2, Slot is 6 after a Clear. The first code leaves it, the second makes
  // it 7, the third makes it 8 = 2^3, so the fourth code is 4 bits wide. At 12 bits Slot stops at
  // 4096 and the width stays.
  if (slot_ < (1 << width_)) ++slot_;
  if (slot_ >= (1 << width_) && width_ < 12) ++width_;
  return *this;
}

Bytes CodeWriter::Packed() const {
  Bytes out;
  std::uint32_t bits = 0;
  int nbits = 0;
  for (const auto& [code, width] : codes_) {
    // At most 7 bits are left over from before, so with a 12-bit code no more than 19 of the 32
    // bits are in use. Clear, 0, End at minimum size 2 are 4, 0, 5 in 3 bits each: 0x144, written
    // as 44 01.
    bits |= static_cast<std::uint32_t>(code) << nbits;
    nbits += width;
    while (nbits >= 8) {
      out.push_back(static_cast<std::uint8_t>(bits));
      bits >>= 8;
      nbits -= 8;
    }
  }
  if (nbits > 0) out.push_back(static_cast<std::uint8_t>(bits));
  return out;
}

// The size list must not be empty and its entries must lie in 1..255, since each has to fit one
// byte and move the position on. With the default, 600 bytes become blocks of 255, 255 and 90.
// Empty data gives just the terminator.
Bytes SubBlocks(const Bytes& data, const std::vector<int>& sizes, bool terminator) {
  Bytes out;
  std::size_t pos = 0;
  std::size_t k = 0;
  while (pos < data.size()) {
    const std::size_t want = static_cast<std::size_t>(sizes[std::min(k, sizes.size() - 1)]);
    const std::size_t n = std::min(want, data.size() - pos);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), data.begin() + static_cast<long>(pos), data.begin() + static_cast<long>(pos + n));
    pos += n;
    ++k;
  }
  if (terminator) out.push_back(0);
  return out;
}

namespace {
void Put16(Bytes& b, int v) {
  b.push_back(static_cast<std::uint8_t>(v & 0xFF));
  b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
}  // namespace

Bytes MakeGif(const GifLayout& l, const Bytes& blocks) {
  Bytes f = {'G', 'I', 'F', '8', '7', 'a'};
  Put16(f, l.width);
  Put16(f, l.height);
  const int colours = l.table.empty() ? l.colours : static_cast<int>(l.table.size() / 3);
  // The header stores the table size as a power of two, 2 << bits. Four colours give bits = 1 and
  // flag byte 0x81; five give bits = 2, and the table is filled up to 8 entries.
  int bits = 0;
  while (colours > 0 && (2 << bits) < colours) ++bits;
  f.push_back(static_cast<std::uint8_t>(colours > 0 ? 0x80 | bits : 0));
  f.push_back(l.background);
  f.push_back(0);
  if (colours > 0) {
    Bytes table = l.table.empty() ? FixtureColourTable(2 << bits) : l.table;
    table.resize(3u * (2u << bits), 0);
    f.insert(f.end(), table.begin(), table.end());
  }
  f.push_back(0x2C);
  Put16(f, 0);
  Put16(f, 0);
  Put16(f, l.width);
  Put16(f, l.height);
  // Only the flag for a local table is set; no such table is written after the descriptor.
  f.push_back(static_cast<std::uint8_t>((l.local_table ? 0x80 : 0) | (l.interlaced ? 0x40 : 0)));
  f.push_back(static_cast<std::uint8_t>(l.min_code_size));
  f.insert(f.end(), blocks.begin(), blocks.end());
  f.push_back(0x3B);
  return f;
}

Bytes RootCodes(int min_code_size, const Bytes& pixels) {
  CodeWriter w(min_code_size);
  w.Clear();
  for (std::uint8_t p : pixels) w.Code(p);
  w.End();
  return SubBlocks(w.Packed());
}

// 13 header bytes, the global table if its flag is set, 10 descriptor bytes and the code size
// byte: with 4 colours, 13 + 12 + 11 = 36.
std::size_t DataOffset(const Bytes& file) {
  std::size_t pos = 13;
  if ((file.at(10) & 0x80) != 0) pos += 3u * (2u << (file[10] & 7));
  return pos + 10 + 1;
}

Bytes Reblock(const Bytes& file, const std::vector<int>& sizes) {
  const std::size_t start = DataOffset(file);
  Bytes data;
  std::size_t pos = start;
  while (file.at(pos) != 0) {
    const std::size_t n = file[pos];
    data.insert(data.end(), file.begin() + static_cast<long>(pos + 1), file.begin() + static_cast<long>(pos + 1 + n));
    pos += n + 1;
  }
  Bytes out(file.begin(), file.begin() + static_cast<long>(start));
  const Bytes blocks = SubBlocks(data, sizes);
  out.insert(out.end(), blocks.begin(), blocks.end());
  // The position is at the old terminator. SubBlocks has already written a new one, so copying
  // resumes one byte later.
  out.insert(out.end(), file.begin() + static_cast<long>(pos + 1), file.end());
  return out;
}

// The process id and test name keep tests running in parallel apart. Slashes, which occur in the
// names of parameterized tests, would otherwise create nested folders.
ScratchDir::ScratchDir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = "vexalune-gfx-" + std::to_string(getpid());
  if (info != nullptr) name += std::string("-") + info->name();
  for (char& c : name)
    if (c == '/') c = '_';
  dir_ = std::filesystem::temp_directory_path() / name;
  std::filesystem::create_directories(dir_);
}

ScratchDir::~ScratchDir() {
  // The overload with an error code does not throw on a file system error, which would end the
  // program from a destructor.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string ScratchDir::Path(const std::string& name) const { return (dir_ / name).string(); }

std::string ScratchDir::Write(const std::string& name, const Bytes& bytes) const {
  const std::string path = Path(name);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

Outcome RunCapturingExit(const std::function<void()>& call) {
  Outcome o;
  // Text still buffered from before must leave now, or it would be counted as the call's output.
  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
  try {
    call();
  } catch (const pc::ProcessExit& e) {
    o.status = e.status;
  }
  std::fflush(stdout);
  o.out = ::testing::internal::GetCapturedStdout();
  return o;
}

}  // namespace gfx_test
