// The LZW reader of the background and the sprites, against giflib's decoder on files giflib
// encoded, and on hand-made code streams for the cases a normal encoder never writes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "gfx/giflib.h"
#include "gfx/sprite.h"
#include "tests/gfx/gif_fixtures.h"

namespace {

using gfx_test::Bytes;
using gfx_test::CodeWriter;
using gfx_test::GifLayout;
using gfx_test::MachineTest;
using gfx_test::MakeGif;
using gfx_test::Picture;
using gfx_test::ScratchDir;
using gfx_test::SubBlocks;

// A loaded sprite's pixels as decoded: before the colour mapping the transparent value is 0,
// so drawing over a frame of zeros leaves exactly the pixel values.
Bytes SpritePixels(CSprite& s) {
  Bytes frame(64000, 0);
  s.SetCoords(0, 0);
  s.DrawSpriteToBuffer(frame.data());
  Bytes out;
  for (unsigned y = 0; y < s.GetImageHeight(); ++y)
    out.insert(out.end(), frame.begin() + y * 320, frame.begin() + y * 320 + s.GetImageWidth());
  return out;
}

Bytes LoadSprite(const std::string& path) {
  CSprite s;
  EXPECT_TRUE(s.LoadSpriteFromFile(path.c_str()));
  return SpritePixels(s);
}

Bytes LoadBackground(const std::string& path) {
  CGIFImage image;
  EXPECT_TRUE(image.LoadGIFFromFile(path.c_str()));
  EXPECT_EQ(image.GetImageWidth(), 320u);
  EXPECT_EQ(image.GetImageHeight(), 200u);
  Bytes frame(64000, 0xEE);
  image.BlitImageToBuffer(frame.data());
  return frame;
}

Bytes Giflib(const Bytes& file) {
  int w = 0, h = 0;
  return gfx_test::DecodeWithGiflib(file, &w, &h);
}

class GifDecoderTest : public MachineTest {
 protected:
  ScratchDir dir_;
};

TEST_F(GifDecoderTest, SpritesDecodeAsGiflibDoes) {
  const struct {
    int w, h;
  } sizes[] = {{1, 1}, {2, 3}, {3, 2}, {7, 5}, {31, 17}, {40, 30}, {1, 200}, {320, 1}, {319, 199}, {320, 200}};
  std::uint32_t seed = 1;
  for (const auto& size : sizes) {
    for (int colours : {2, 16, 256}) {
      for (bool interlaced : {false, true}) {
        const Picture p = gfx_test::MakePicture(size.w, size.h, colours, interlaced, seed++);
        const Bytes file = gfx_test::EncodeWithGiflib(p);
        const Bytes oracle = Giflib(file);
        ASSERT_EQ(oracle, p.pixels) << "giflib round trip";
        EXPECT_EQ(LoadSprite(dir_.Write("s.gif", file)), oracle)
            << size.w << "x" << size.h << ", " << colours << " colours" << (interlaced ? ", interlaced" : "");
      }
    }
  }
}

TEST_F(GifDecoderTest, BackgroundDecodesAsGiflibDoes) {
  std::uint32_t seed = 100;
  for (int colours : {2, 16, 256}) {
    for (bool interlaced : {false, true}) {
      const Bytes file = gfx_test::EncodeWithGiflib(gfx_test::MakePicture(320, 200, colours, interlaced, seed++));
      EXPECT_EQ(LoadBackground(dir_.Write("b.gif", file)), Giflib(file))
          << colours << " colours" << (interlaced ? ", interlaced" : "");
    }
  }
}

TEST_F(GifDecoderTest, VersionAndLogicalScreenPlayNoPart) {
  const Picture p = gfx_test::MakePicture(320, 200, 16, false, 7);
  Bytes file = gfx_test::EncodeWithGiflib(p);
  file[4] = '9';  // GIF89a without an extension block
  file[6] = 0x80, file[7] = 0x02, file[8] = 0x90, file[9] = 0x01;  // a 640x400 screen
  EXPECT_EQ(LoadBackground(dir_.Write("b.gif", file)), p.pixels);
}

TEST_F(GifDecoderTest, CodesSpanningSubBlocksDecodeAsIfJoined) {
  const Picture p = gfx_test::MakePicture(37, 11, 256, false, 3);
  const Bytes file = gfx_test::EncodeWithGiflib(p);
  for (const auto& sizes : std::vector<std::vector<int>>{{1}, {2}, {3, 1}, {7}, {8}, {9}, {15, 8}, {254, 1}, {7, 255}}) {
    EXPECT_EQ(LoadSprite(dir_.Write("s.gif", gfx_test::Reblock(file, sizes))), p.pixels)
        << "first block size " << sizes[0];
  }
}

// A sprite file around a hand-made code stream.
std::string Crafted(const ScratchDir& dir, GifLayout layout, const CodeWriter& codes,
                    const std::vector<int>& blocks = {255}) {
  return dir.Write("c.gif", MakeGif(layout, SubBlocks(codes.Packed(), blocks)));
}

TEST_F(GifDecoderTest, HandMadeStreamsDecode) {
  struct Case {
    const char* what;
    int min_code_size;
    std::vector<int> codes;  // -1 Clear, -2 End
    Bytes pixels;
  };
  const Case cases[] = {
      {"a code equal to Slot", 2, {-1, 0, 6, -2}, {0, 0, 0}},
      {"a run of Clear codes acts as one", 2, {-1, -1, -1, 1, -1, -1, 2, 3, -2}, {1, 2, 3}},
      {"a Clear inside the stream resets the table", 2, {-1, 1, 2, 6, -1, 3, 6, -2}, {1, 2, 1, 2, 3, 3, 3}},
      {"a first code above the roots after Clear becomes 0", 2, {-1, 7, 1, -2}, {0, 1}},
      {"minimum code size 9 keeps the low byte of a root", 9, {-1, 261, 300, 514, -2}, {5, 44, 5, 44}},
      {"End first: no pixels", 2, {-2}, {}},
  };
  for (const Case& c : cases) {
    CodeWriter w(c.min_code_size);
    for (int code : c.codes) {
      if (code == -1) w.Clear();
      else if (code == -2) w.End();
      else w.Code(code);
    }
    GifLayout layout;
    layout.min_code_size = c.min_code_size;
    layout.width = c.pixels.empty() ? 1 : static_cast<int>(c.pixels.size());
    Bytes want = c.pixels.empty() ? Bytes{0} : c.pixels;  // rows never delivered stay 0
    EXPECT_EQ(LoadSprite(Crafted(dir_, layout, w)), want) << c.what;
  }
}

TEST_F(GifDecoderTest, TableFullAtTwelveBitsKeepsDecodingWithoutNewEntries) {
  // Root codes only: entry 258 + k is then pixels k, k+1.
  const int kRoots = 4096 - 258 + 1;  // the first makes no entry; the rest fill 258..4095
  Bytes want;
  CodeWriter w(8);
  w.Clear();
  for (int k = 0; k < kRoots; ++k) {
    w.Code(k * 7 % 256);
    want.push_back(static_cast<std::uint8_t>(k * 7 % 256));
  }
  ASSERT_EQ(w.slot(), 4096);
  ASSERT_EQ(w.width(), 12);
  for (int code : {258, 4095, 9, 1000}) {
    w.Code(code);
    const int k = code - 258;
    if (code < 256) {
      want.push_back(static_cast<std::uint8_t>(code));
    } else {
      want.push_back(want[k]);
      want.push_back(want[k + 1]);
    }
  }
  // Only whole lines are stored: fill the last one.
  const int width = 320;
  while ((want.size() + 3) % width != 0) {
    w.Code(1);
    want.push_back(1);
  }
  w.Clear().Code(4).Code(258).End();  // and a Clear starts afresh at 9 bits
  want.insert(want.end(), {4, 4, 4});
  GifLayout layout;
  layout.min_code_size = 8;
  layout.colours = 256;
  layout.width = width;
  layout.height = static_cast<int>(want.size()) / width;
  const std::string path = Crafted(dir_, layout, w);
  EXPECT_EQ(LoadSprite(path), want);
  std::ifstream f(path, std::ios::binary);
  EXPECT_EQ(Giflib(Bytes(std::istreambuf_iterator<char>(f), {})), want);
}

// The code equal to Slot when Slot is 4095 and codes are 12 bits wide makes the table's last
// entry: valid GIF, which encoders write on smooth pictures. The width stays at 12 bits and the
// full table keeps decoding.
TEST_F(GifDecoderTest, CodeEqualToSlotMakesTheLastEntryAtTwelveBits) {
  CodeWriter w(2);
  Bytes want;
  w.Clear();
  for (int i = 0; w.slot() < 4095; ++i) {
    w.Code(i % 4);
    want.push_back(static_cast<std::uint8_t>(i % 4));
  }
  ASSERT_EQ(w.width(), 12);
  const std::uint8_t last = want.back();
  w.Code(4095);  // equal to Slot: the last root, then its own first byte
  w.Code(4095);  // the table is full: an ordinary code now
  want.insert(want.end(), {last, last, last, last});
  ASSERT_EQ(w.slot(), 4096);
  ASSERT_EQ(w.width(), 12);
  while (want.size() % 320 != 0) {
    w.Code(2);
    want.push_back(2);
  }
  w.End();
  GifLayout layout;
  layout.width = 320;
  layout.height = static_cast<int>(want.size()) / 320;
  const Bytes sprite_file = MakeGif(layout, SubBlocks(w.Packed()));
  EXPECT_EQ(Giflib(sprite_file), want);
  EXPECT_EQ(LoadSprite(dir_.Write("s.gif", sprite_file)), want);
  layout.height = 200;
  Bytes frame = want;
  frame.resize(64000, 0);  // rows the stream never delivers are 0
  EXPECT_EQ(LoadBackground(dir_.Write("b.gif", MakeGif(layout, SubBlocks(w.Packed())))), frame);
}

TEST_F(GifDecoderTest, InterlacedRowsGoWhereTheirPassPutsThem) {
  CodeWriter w(2);
  w.Clear().Code(1).Code(2).Code(3).End();  // file order: rows 0, 2, 1
  GifLayout layout;
  layout.height = 3;
  layout.interlaced = true;
  EXPECT_EQ(LoadSprite(Crafted(dir_, layout, w)), (Bytes{1, 3, 2}));
}

TEST_F(GifDecoderTest, PixelsPastTheLastRowAreDropped) {
  CodeWriter w(2);
  w.Clear();
  for (int i = 0; i < 40000; ++i) w.Code(i % 4 == 0 ? 1 : 2);  // far more than 2x2 pixels
  w.End();
  GifLayout layout;
  layout.width = 2;
  layout.height = 2;
  EXPECT_EQ(LoadSprite(Crafted(dir_, layout, w)), (Bytes{1, 2, 2, 2}));
  layout.interlaced = true;
  EXPECT_EQ(LoadSprite(Crafted(dir_, layout, w)), (Bytes{1, 2, 2, 2}));
}

TEST_F(GifDecoderTest, NothingAfterTheEndCodeIsRead) {
  CodeWriter w(2);
  w.Clear().Code(3).End();
  // No terminator block and no trailer: the file ends with the End code's block.
  GifLayout layout;
  Bytes file = MakeGif(layout, SubBlocks(w.Packed(), {255}, false));
  file.pop_back();
  EXPECT_EQ(LoadSprite(dir_.Write("c.gif", file)), (Bytes{3}));
}

TEST_F(GifDecoderTest, AFileCutAnywhereEndsWithTheMessageOfWhereItStops) {
  const Picture p = gfx_test::MakePicture(20, 10, 16, false, 5);
  const Bytes file = gfx_test::Reblock(gfx_test::EncodeWithGiflib(p), {9});
  const std::size_t data = gfx_test::DataOffset(file);
  std::size_t data_end = data;  // just past the last data byte: the End code is read there
  while (file[data_end] != 0) data_end += file[data_end] + 1;
  const std::size_t table_end = 13 + 16 * 3;
  for (std::size_t cut = 0; cut < file.size(); ++cut) {
    const std::string path = dir_.Write("cut.gif", Bytes(file.begin(), file.begin() + static_cast<long>(cut)));
    std::string want;
    if (cut < 13) {
      want = "Error reading header.\n";
    } else if (cut < table_end) {
      want = "Errorreading Global Color TAble.\n";
    } else if (cut < table_end + 10) {
      want = "Error reading local image descriptor\n";
    } else if (cut < data) {
      want = "Error reading LZWCodeSize\n";
    } else if (cut < data_end) {
      // Cut at a block's size byte, or inside its data.
      std::size_t block = data;
      while (block + file[block] + 1 <= cut) block += file[block] + 1;
      want = block == cut ? "Error reading header.\nError reading header.\n"
                          : "Error reading header\nError reading header\n";
    }
    CSprite s;
    const auto outcome = gfx_test::RunCapturingExit([&] { s.LoadSpriteFromFile(path.c_str()); });
    if (want.empty()) {
      EXPECT_EQ(outcome.status, -1) << "cut at " << cut;
      EXPECT_EQ(SpritePixels(s), p.pixels) << "cut at " << cut;
    } else {
      EXPECT_EQ(outcome.status, 666) << "cut at " << cut;
      EXPECT_EQ(outcome.out, want) << "cut at " << cut;
    }
  }
}

TEST_F(GifDecoderTest, ASecondLoadReplacesThePicture) {
  const Picture a = gfx_test::MakePicture(9, 4, 16, true, 11);
  const Picture b = gfx_test::MakePicture(3, 8, 2, false, 12);
  CSprite s;
  s.LoadSpriteFromFile(dir_.Write("a.gif", gfx_test::EncodeWithGiflib(a)).c_str());
  s.LoadSpriteFromFile(dir_.Write("b.gif", gfx_test::EncodeWithGiflib(b)).c_str());
  EXPECT_EQ(s.GetImageWidth(), 3u);
  EXPECT_EQ(s.GetImageHeight(), 8u);
  EXPECT_EQ(SpritePixels(s), b.pixels);
}

}  // namespace
