// The eight data files as the build made them: each constraint the game and its sound kit
// put on them, read back with independent readers (giflib, libopenmpt), and the maker's
// determinism.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "tests/tools/data_files.h"
#include "tools/palette_maker.h"

namespace {

using data_test::Bytes;
using data_test::Dac;
using data_test::DacOf;
using data_test::Nearest;
using data_test::ReadRunFile;

constexpr int kTextColour = 50;  // score, bullets and "Game over"

// Neither this nor its two siblings checks bounds, so the caller must know the bytes exist. Bytes
// 40 01 (hex) read as 0x0140 = 320.
int Le16(const Bytes& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
// High byte first, as the module's sample headers store their words.
int Be16(const Bytes& b, std::size_t at) { return (b[at] << 8) | b[at + 1]; }
// The top byte is widened to unsigned before the shift: 0x80 or more shifted by 24 does not fit in
// an int.
std::uint32_t Le32(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// ---- palette ----

TEST(PaletteFile, HoldsDistinctColoursWithBlackFirst) {
  const Bytes pal = ReadRunFile("vexalune.pal");
  ASSERT_EQ(pal.size(), 768u);
  EXPECT_EQ(DacOf(pal, 0), (Dac{0, 0, 0}));
  // Distinct on the DAC scale, so that a picture whose table is this palette maps exactly.
  std::set<std::tuple<int, int, int>> seen;
  // Colours that differ in the file can still meet after rounding to 6 bits: intensities 0 and 2
  // both become 0, while 3 becomes 1.
  for (int i = 0; i < 256; ++i) {
    const Dac c = DacOf(pal, i);
    EXPECT_TRUE(seen.insert({c.r, c.g, c.b}).second) << "index " << i << " repeats an earlier colour";
  }
}

// ---- pictures ----

struct Gif {
  Bytes bytes;
  Bytes table;  // the global colour table, 768 bytes
  int width = 0, height = 0, background = 0;
  Bytes pixels;  // as giflib decodes them
};

// Gives two views of one file: the raw bytes with the table cut out by offset, and giflib's
// decoding. If giflib cannot open or decode it, the size stays 0 and the pixels empty, which the
// callers' assertions catch.
Gif LoadGif(const std::string& name) {
  Gif g;
  g.bytes = ReadRunFile(name);
  // The table follows the 6-byte signature and the 7-byte screen descriptor, hence offset 13.
  if (g.bytes.size() >= 13 + 768) g.table.assign(g.bytes.begin() + 13, g.bytes.begin() + 13 + 768);
  int error = 0;
  GifFileType* f = DGifOpenFileName(data_test::RunPath(name).c_str(), &error);
  if (!f) return g;
  if (DGifSlurp(f) == GIF_OK && f->ImageCount >= 1) {
    const SavedImage& im = f->SavedImages[0];
    g.width = im.ImageDesc.Width;
    g.height = im.ImageDesc.Height;
    g.background = f->SBackGroundColor;
    // The raster belongs to giflib and goes away with DGifCloseFile, so it is copied first.
    g.pixels.assign(im.RasterBits, im.RasterBits + g.width * g.height);
  }
  DGifCloseFile(f, &error);
  return g;
}

struct PictureCase {
  const char* name;
  int min_width, max_width, max_height;
};
constexpr PictureCase kPictures[] = {
    {"stars.gif", 320, 320, 200},
    {"ship.gif", 40, 40, 30},
    {"meteor.gif", 1, 45, 20},
};

TEST(Pictures, HaveTheLayoutTheGamesReaderTakes) {
  const Bytes pal = ReadRunFile("vexalune.pal");
  for (const PictureCase& c : kPictures) {
    SCOPED_TRACE(c.name);
    const Gif g = LoadGif(c.name);
    // Covers the header, the table, the ten descriptor bytes and the one after them, so the fixed
    // offsets below, up to desc + 10, are in range.
    ASSERT_GT(g.bytes.size(), 13u + 768u + 11u);
    EXPECT_EQ(std::string(g.bytes.begin(), g.bytes.begin() + 6), "GIF87a");
    // Bit 7 says a global table is present; the low three bits hold 7, meaning 2^(7 + 1) = 256
    // entries.
    EXPECT_EQ(g.bytes[10] & 0x87, 0x87) << "a global table of 256 entries";
    // The game takes the ten bytes after the table as the descriptor: no extension between.
    const std::size_t desc = 13 + 768;
    // 0x2C introduces an image; an extension block would put 0x21 here.
    EXPECT_EQ(g.bytes[desc], 0x2C);
    EXPECT_EQ(g.bytes[desc + 9] & 0x80, 0) << "no local colour table";
    // The byte after the descriptor is the LZW minimum code size.
    EXPECT_GE(g.bytes[desc + 10], 2);
    EXPECT_LE(g.bytes[desc + 10], 9);
    // Width and height come after the separator and the two-byte left and top positions.
    const int w = Le16(g.bytes, desc + 5), h = Le16(g.bytes, desc + 7);
    EXPECT_GE(w, c.min_width);
    EXPECT_LE(w, c.max_width);
    EXPECT_GE(h, 1);
    EXPECT_LE(h, c.max_height);
    // giflib agrees on the picture.
    EXPECT_EQ(g.width, w);
    EXPECT_EQ(g.height, h);
    ASSERT_EQ(g.pixels.size(), static_cast<std::size_t>(w * h));
    // The colour table is the palette, and every colour used maps back to its own index.
    EXPECT_TRUE(std::equal(pal.begin(), pal.end(), g.bytes.begin() + 13));
    std::set<int> used(g.pixels.begin(), g.pixels.end());
    // Index p is at distance 0 from itself, so this fails only if a lower index has the same DAC
    // colour, as ties go to the lowest.
    for (int p : used) EXPECT_EQ(Nearest(DacOf(g.table, p), pal), p) << "colour " << p;
  }
  // The table of cases has no minimum height, so the background's exact height is pinned here.
  EXPECT_EQ(LoadGif("stars.gif").height, 200);
}

TEST(Pictures, SpritesKeepTheirTransparentColourToThemselves) {
  const Bytes pal = ReadRunFile("vexalune.pal");
  for (const char* name : {"ship.gif", "meteor.gif"}) {
    SCOPED_TRACE(name);
    const Gif g = LoadGif(name);
    ASSERT_FALSE(g.pixels.empty());
    // Byte 11 of the header is the background index, which the sprites use as their key. The
    // comparison is made after mapping, since a different file index that lands on the same system
    // colour would be left out too.
    const int transparent = Nearest(DacOf(g.table, g.bytes[11]), pal);
    int visible = 0, hidden = 0;
    for (std::uint8_t p : g.pixels) {
      if (p == g.bytes[11]) {
        ++hidden;
        continue;
      }
      ++visible;
      EXPECT_NE(Nearest(DacOf(g.table, p), pal), transparent) << "visible colour " << int{p} << " would vanish";
    }
    EXPECT_GT(visible, static_cast<int>(g.pixels.size()) / 3);
    EXPECT_GT(hidden, 0);
    // The key colour belongs to no other picture.
    const Gif stars = LoadGif("stars.gif");
    // Compares raw file indices, which is enough because both pictures carry the same table.
    EXPECT_EQ(std::count(stars.pixels.begin(), stars.pixels.end(), g.bytes[11]), 0);
  }
}

TEST(Pictures, ThePlanetIsRoundOnThePcsScreen) {
  // The PC shows 320x200 on a 4:3 tube, each pixel 1.2 times as tall as wide: a round planet
  // is 1.2 times as many pixels across as down.
  const Gif stars = LoadGif("stars.gif");
  ASSERT_EQ(stars.pixels.size(), 64000u);
  // The box starts inside out, so the first planet pixel sets all four edges. With no planet pixel
  // at all, the width comes to -320 and the assertion on it fails.
  int x0 = 320, x1 = -1, y0 = 200, y1 = -1;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const int p = stars.pixels[static_cast<std::size_t>(y * 320 + x)];
      // Takes everything from the start of kPlanet to the end of kPlanetBand as planet, so the
      // ranges have to sit together in the palette with nothing unrelated between them.
      if (p < maker::pal::kPlanet.first || p >= maker::pal::kPlanetBand.first + maker::pal::kPlanetBand.count) continue;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    }
  const double w = x1 - x0 + 1, h = y1 - y0 + 1;
  ASSERT_GT(w, 40);
  // For example, 120 pixels across and 100 down give 1.2 / 1.2 = 1; a planet drawn with equal
  // pixel counts would give 0.83 and fail.
  EXPECT_NEAR(w / h / 1.2, 1.0, 0.03) << w << " x " << h << " pixels";
}

TEST(Pictures, ShipsNoseIsOverTheGun) {
  // Shots leave at the ship's x + 18, four pixels wide: the nose must be over columns 18-21.
  const Gif g = LoadGif("ship.gif");
  ASSERT_EQ(g.width, 40);
  for (int y = 0; y < g.height; ++y) {
    int left = -1, right = -1;
    for (int x = 0; x < g.width; ++x)
      if (g.pixels[static_cast<std::size_t>(y * g.width + x)] != g.background) {
        if (left < 0) left = x;
        right = x;
      }
    // Blank rows at the top are skipped; the first row with a drawn pixel is the nose, and the
    // loop stops after checking it.
    if (left < 0) continue;
    EXPECT_GE(left, 18);
    EXPECT_LE(right, 21);
    // Columns run from 0 to 39, so a centred span adds up to 39: 18 and 21, or 19 and 20.
    EXPECT_EQ(left + right, 39) << "the nose is centred";
    break;
  }
}

TEST(Pictures, TextColourReadsOverTheWholeBackground) {
  const Bytes pal = ReadRunFile("vexalune.pal");
  const Gif stars = LoadGif("stars.gif");
  ASSERT_EQ(stars.pixels.size(), 64000u);
  const Dac text = DacOf(pal, kTextColour);
  // Red and green each reach 63, so the sum is at most 126.
  EXPECT_GE(text.r + text.g, 100) << "bright";
  std::set<int> used(stars.pixels.begin(), stars.pixels.end());
  for (int p : used) {
    // 24 in DAC units is a clear difference in brightness or hue.
    EXPECT_GE(data_test::Distance2(text, DacOf(pal, p)), 24 * 24) << "background colour " << p;
  }
  // Under the score line (rows 0-15, columns 76-227) the sky stays dark and plain.
  for (int y = 0; y < 16; ++y)
    for (int x = 76; x < 228; ++x) {
      const Dac c = DacOf(pal, stars.pixels[static_cast<std::size_t>(y * 320 + x)]);
      // Asserts rather than expects, so that one bright patch does not report each of its pixels.
      ASSERT_LE(std::max({c.r, c.g, c.b}), 16) << "at " << x << "," << y;
    }
}

// ---- font ----

TEST(FontFile, DrawsEveryPrintableCharacterDistinctly) {
  const Bytes font = ReadRunFile("standard.fnt");
  ASSERT_EQ(font.size(), 4096u);
  // 256 characters of 16 bytes each, one after another by code: 'A' (65) starts at byte 1040.
  auto glyph = [&](int c) { return Bytes(font.begin() + c * 16, font.begin() + c * 16 + 16); };
  EXPECT_EQ(glyph(' '), Bytes(16, 0));
  std::set<Bytes> seen;
  // Space is left out because it alone is required to be blank.
  for (int c = 33; c <= 126; ++c) {
    const Bytes g = glyph(c);
    EXPECT_NE(g, Bytes(16, 0)) << "'" << static_cast<char>(c) << "' is blank";
    EXPECT_TRUE(seen.insert(g).second) << "'" << static_cast<char>(c) << "' looks like another";
  }
}

// ---- effects ----

struct Wave {
  int format = 0, channels = 0, rate = 0, bits = 0;
  std::vector<int> samples;
};

// A small reader of the test's own, apart from the sound kit's. A file without the RIFF and WAVE
// marks gives a Wave of zeros, which the format check then reports.
Wave ParseWave(const Bytes& b) {
  Wave w;
  if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
      std::string(b.begin() + 8, b.begin() + 12) != "WAVE")
    return w;
  for (std::size_t at = 12; at + 8 <= b.size();) {
    const std::string id(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at) + 4);
    const std::uint32_t size = Le32(b, at + 4);
    const std::size_t body = at + 8;
    // The fields used here end at byte 16 of the body, so a shorter chunk is passed over.
    if (id == "fmt " && size >= 16) {
      w.format = Le16(b, body);
      w.channels = Le16(b, body + 2);
      w.rate = static_cast<int>(Le32(b, body + 4));
      w.bits = Le16(b, body + 14);
    } else if (id == "data") {
      // Stops at the chunk's end or the file's, whichever comes first. Samples are read as 16-bit
      // whatever the header says, so they mean something only when bits is 16, which the test
      // checks.
      for (std::size_t i = body; i + 1 < body + size && i + 1 < b.size(); i += 2)
        w.samples.push_back(static_cast<std::int16_t>(Le16(b, i)));
    }
    // Chunks start on even offsets: a body of 5 bytes is followed by one pad byte, so the walk
    // moves on by 6.
    at = body + size + (size & 1);
  }
  return w;
}

TEST(EffectFiles, AreShortPunchyAndClickFree) {
  const struct {
    const char* name;
    double max_seconds;
  } cases[] = {{"boom.wav", 0.4}, {"m_exp.wav", 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Wave w = ParseWave(ReadRunFile(c.name));
    EXPECT_EQ(w.format, 1);
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.rate, 22050);
    EXPECT_EQ(w.bits, 16);
    ASSERT_GT(w.samples.size(), 2205u) << "at least 0.1 s";
    EXPECT_LE(static_cast<double>(w.samples.size()) / 22050, c.max_seconds);
    // Starts and ends at silence, and gets there gently.
    EXPECT_EQ(w.samples.front(), 0);
    EXPECT_EQ(w.samples.back(), 0);
    const std::size_t n = w.samples.size();
    // Looks at the first seven steps and the last seven. The start may jump ten times as far as
    // the end, leaving room for a sharp attack but not for an abrupt stop.
    for (std::size_t i = 1; i < 8; ++i) {
      EXPECT_LE(std::abs(w.samples[i] - w.samples[i - 1]), 6000) << "start, sample " << i;
      EXPECT_LE(std::abs(w.samples[n - i] - w.samples[n - i - 1]), 600) << "end, sample " << n - i;
    }
    // Takes the larger of the two swings, so an effect whose loudest sample is negative is still
    // measured properly.
    const int peak = std::max(*std::max_element(w.samples.begin(), w.samples.end()),
                              -*std::min_element(w.samples.begin(), w.samples.end()));
    EXPECT_GE(peak, 16000) << "loud enough to cut through the music";
  }
}

// ---- music ----

TEST(ModuleFile, IsAFourChannelProTrackerModuleWithCleanLoops) {
  const Bytes mod = ReadRunFile("aurora.mod");
  // The fixed part is 20 bytes of title, 31 sample headers of 30, two single bytes, 128 order
  // entries and the 4-letter mark: 1084 in all.
  ASSERT_GT(mod.size(), 1084u);
  EXPECT_EQ(std::string(mod.begin() + 1080, mod.begin() + 1084), "M.K.");
  const int orders = mod[950];
  // A pattern of 64 rows, at the default 6 ticks of 20 ms per row, lasts 7.68 s, so eight of them
  // give 61.44 s.
  EXPECT_GE(orders, 8) << "at least 8 x 7.68 s";
  int patterns = 0;
  // The format stores no pattern count: it is the highest number in the order table plus one, with
  // all 128 entries counted and not just those played.
  for (int i = 0; i < 128; ++i) patterns = std::max(patterns, mod[952 + static_cast<std::size_t>(i)] + 1);
  // Each pattern is 64 rows of 4 channels at 4 bytes. The sample data starts right after the last
  // one.
  std::size_t data = 1084 + static_cast<std::size_t>(patterns) * 1024;
  int used = 0;
  for (int s = 0; s < 31; ++s) {
    SCOPED_TRACE("sample " + std::to_string(s + 1));
    const std::size_t h = 20 + static_cast<std::size_t>(s) * 30;
    // Lengths and loop points are stored in two-byte words, so they are doubled to get bytes.
    const std::size_t length = static_cast<std::size_t>(Be16(mod, h + 22)) * 2;
    const int volume = mod[h + 25];
    const std::size_t loop_start = static_cast<std::size_t>(Be16(mod, h + 26)) * 2;
    const std::size_t loop_length = static_cast<std::size_t>(Be16(mod, h + 28)) * 2;
    // An unused slot has no data in the file, so the running offset stays where it is.
    if (length == 0) continue;
    ++used;
    EXPECT_LE(volume, 64);
    ASSERT_LE(data + length, mod.size());
    // Samples are signed 8-bit: byte 0xFF is -1, not 255. The offset is captured by reference, so
    // this reads the current sample only until data moves on below.
    const auto at = [&](std::size_t i) { return static_cast<int>(static_cast<std::int8_t>(mod[data + i])); };
    EXPECT_EQ(at(0), 0) << "starts from silence";
    // A loop of one word, 2 bytes, is the format's way of saying that the sample does not loop.
    if (loop_length > 2) {
      ASSERT_LE(loop_start + loop_length, length);
      // The jump from the loop's end back to its start is no bigger than a step inside it.
      int biggest = 0;
      for (std::size_t i = loop_start + 1; i < loop_start + loop_length; ++i)
        biggest = std::max(biggest, std::abs(at(i) - at(i - 1)));
      EXPECT_LE(std::abs(at(loop_start) - at(loop_start + loop_length - 1)), biggest);
    } else {
      EXPECT_LE(std::abs(at(length - 1)), 2) << "a one-shot ends at silence";
    }
    // Samples lie back to back in slot order, so one wrong length would shift each later one and
    // spoil the total checked at the end.
    data += length;
  }
  EXPECT_GE(used, 4) << "bass, lead, chords and drums";
  EXPECT_EQ(data, mod.size()) << "the sample data fills the file exactly";
}

// libopenmpt hands back the user pointer it was given, so it must point to a vector of exactly
// this type. Each message is copied into a string of its own.
void CollectLog(const char* message, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(message); }

TEST(ModuleFile, LibopenmptLoadsItQuietlyAndItLoopsAfterAMinute) {
  const Bytes mod = ReadRunFile("aurora.mod");
  std::vector<std::string> log;
  openmpt_module* m = openmpt_module_create_from_memory2(mod.data(), mod.size(), &CollectLog, &log, nullptr,
                                                        nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(m, nullptr);
  // Any message counts as a failure, even when the module loads.
  for (const std::string& line : log) ADD_FAILURE() << "libopenmpt says: " << line;
  EXPECT_EQ(openmpt_module_get_num_channels(m), 4);
  const double seconds = openmpt_module_get_duration_seconds(m);
  EXPECT_GE(seconds, 60.0);
  EXPECT_LE(seconds, 180.0);
  // Played twice through, the song starts over from its beginning rather than stopping.
  openmpt_module_set_repeat_count(m, 1);
  std::vector<float> buffer(4096);
  std::size_t frames = 0;
  constexpr int kRate = 8000;
  // The read returns 0 once the repeats are used up. A repeat count of 1 means one extra pass, so
  // the total should be twice the duration. Only frames are counted, so a low sample rate is
  // enough.
  for (std::size_t n; (n = openmpt_module_read_float_mono(m, kRate, buffer.size(), buffer.data())) > 0;) frames += n;
  EXPECT_NEAR(static_cast<double>(frames) / kRate, 2 * seconds, 0.5);
  openmpt_module_destroy(m);
}

// ---- the maker ----

int RunMaker(const std::string& command) {
  // The command goes through the shell, which is what makes the redirections below work. The
  // returned value is a wait status, so the exit code has to be unpacked; an abnormal end gives
  // -1.
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(MakeData, WritesTheSameBytesOnEveryRun) {
  namespace fs = std::filesystem;
  // The process id keeps test runs going on at the same time out of each other's folders.
  const fs::path root = fs::temp_directory_path() / ("vexalune-data-" + std::to_string(getpid()));
  fs::create_directories(root / "a");
  fs::create_directories(root / "b");
  ASSERT_EQ(RunMaker(std::string(MAKE_DATA) + " " + (root / "a").string()), 0);
  ASSERT_EQ(RunMaker(std::string(MAKE_DATA) + " " + (root / "b").string()), 0);
  for (const char* name : {"vexalune.pal", "stars.gif", "ship.gif", "meteor.gif", "standard.fnt", "boom.wav",
                           "m_exp.wav", "aurora.mod"}) {
    SCOPED_TRACE(name);
    const Bytes a = data_test::ReadFile((root / "a" / name).string());
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, data_test::ReadFile((root / "b" / name).string()));
    // Two fresh runs could agree with each other and still differ from a stale build output, so
    // the build's copy is compared as well.
    EXPECT_EQ(a, ReadRunFile(name)) << "the build's copy differs";
  }
  fs::remove_all(root);
}

TEST(MakeData, SaysSoWhenItCannotWrite) {
  // The two failures have separate exit codes: 1 when the folder cannot be written, 2 when the
  // argument is missing.
  EXPECT_EQ(RunMaker(std::string(MAKE_DATA) + " /nonexistent/folder 2>/dev/null"), 1);
  EXPECT_EQ(RunMaker(std::string(MAKE_DATA) + " 2>/dev/null"), 2) << "no folder given";
}

}  // namespace
