// Every way a load can fail, through a real process as the game's parent sees it: the message
// on standard output and exit status 154 (666 in the low 8 bits).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "gfx/fatal_error.h"
#include "gfx/giflib.h"
#include "machine/pc.h"
#include "tests/gfx/gif_fixtures.h"

namespace {

using gfx_test::Bytes;
using gfx_test::CodeWriter;
using gfx_test::GifLayout;
using gfx_test::MakeGif;
using gfx_test::ScratchDir;
using gfx_test::SubBlocks;

// The status stays -1 when no pipe could be made or the child did not exit normally, for instance
// when a signal killed it.
struct ToolRun {
  int status = -1;
  std::string out;
};

// Runs the loader program in a child process whose standard output is a pipe, collects the text
// until the pipe closes, then fetches the exit status.
ToolRun RunLoader(const std::string& kind, const std::string& file) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execl(GFX_LOADER, GFX_LOADER, kind.c_str(), file.c_str(), static_cast<char*>(nullptr));
    // Reached only if the program could not be started. Leaving with _exit skips the clean-ups and
    // buffered output inherited from the test process.
    _exit(127);
  }
  // While the parent holds a write end, the read loop never sees the end of the stream and would
  // hang.
  close(fds[1]);
  ToolRun r;
  char buf[4096];
  // The pipe is drained before waiting, because a child blocked on a full pipe would never exit.
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) r.out.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// A code stream from a list of codes: -1 Clear, -2 End.
Bytes Stream(int min_code_size, const std::vector<int>& codes, bool terminator = true) {
  // The writer picks each code's width, so the lists below hold plain values, including ones a
  // decoder has to refuse.
  CodeWriter w(min_code_size);
  for (int c : codes) {
    if (c == -1) w.Clear();
    else if (c == -2) w.End();
    else w.Code(c);
  }
  return SubBlocks(w.Packed(), {255}, terminator);
}

// Clear, then root codes until the next free entry is 4094 (the codes are 12 bits wide by
// then), then the code 4095: one above Slot.
Bytes AboveSlotAtTwelveBits() {
  std::vector<int> codes = {-1};
  // Slot is 6 after the Clear, and the first code makes no entry. These 4089 codes therefore make
  // 4088 entries, and 6 + 4088 = 4094. In LZW a code equal to the next free entry is still valid,
  // so 4095 is the lowest that is not.
  for (int i = 0; i < 4094 - 6 + 1; ++i) codes.push_back(i % 4);
  codes.push_back(4095);
  codes.push_back(-2);
  return Stream(2, codes);
}

// The callback may change the layout before building its file. Each case is loaded both ways, and
// the last two fields hold the message expected from the background and the sprite loader, without
// the final newline.
struct Case {
  const char* what;
  std::function<Bytes(GifLayout&)> file;  // empty: the file does not exist
  const char* background;
  const char* sprite;
};

// The count must not exceed the size of the data.
Bytes Prefix(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); }

// The cut offsets add up the parts of a file with the default four colours: 13 header bytes, 12 of
// table, 10 of descriptor, then the code size. So 13 + 12 + 9 stops one byte short of a whole
// descriptor, and 13 + 12 + 10 has the descriptor but no code size.
const Case kGifCases[] = {
    {"missing file", nullptr, "Error opening gif image file.", "Can't open image file"},
    {"header cut short", [](GifLayout& l) { return Prefix(MakeGif(l, {}), 12); },
     "Error reading header of file.", "Error reading header."},
    {"colour table cut short", [](GifLayout& l) { return Prefix(MakeGif(l, {}), 13 + 3 * 4 - 1); },
     "Error reading GCTable", "Errorreading Global Color TAble."},
    {"no table, then nothing", [](GifLayout& l) { l.colours = 0; return Prefix(MakeGif(l, {}), 13); },
     "Error reading image descriptor", "Error reading local image descriptor"},
    {"descriptor cut short", [](GifLayout& l) { return Prefix(MakeGif(l, {}), 13 + 12 + 9); },
     "Error reading image descriptor", "Error reading local image descriptor"},
    {"local colour table", [](GifLayout& l) { l.local_table = true; return MakeGif(l, Stream(2, {-1, 0, -2})); },
     "Local color table is not supported", "Local color table is not supported."},
    {"code size missing", [](GifLayout& l) { return Prefix(MakeGif(l, {}), 13 + 12 + 10); },
     "Invalid LZWCodeSize.Not supported compression method.Maybe too new file format.Only GIF 87a "
     "supported.",
     "Error reading LZWCodeSize"},
    {"extension block before the descriptor",
     [](GifLayout& l) {
       // Its first 10 bytes are taken as the descriptor; the code size is then the real
       // descriptor's second byte, 0.
       Bytes f = MakeGif(l, Stream(2, {-1, 0, -2}));
       f[4] = '9';
       // These eight bytes go in at offset 25, right after the four-entry table, and move the real
       // descriptor to offset 33.
       const Bytes control = {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00};
       f.insert(f.begin() + 13 + 12, control.begin(), control.end());
       return f;
     },
     "Invalid LZWCodeSize", "Wrong size LZWCodeSize"},
    {"minimum code size 1", [](GifLayout& l) { l.min_code_size = 1; return MakeGif(l, Stream(2, {-1, 0, -2})); },
     "Invalid LZWCodeSize", "Wrong size LZWCodeSize"},
    {"minimum code size 10", [](GifLayout& l) { l.min_code_size = 10; return MakeGif(l, Stream(2, {-1, 0, -2})); },
     "Invalid LZWCodeSize", "Wrong size LZWCodeSize"},
    {"End right after Clear", [](GifLayout& l) { return MakeGif(l, Stream(2, {-1, 1, -1, -1, -2})); },
     "Error bad code.", "Error wrong code"},
    {"code above Slot", [](GifLayout& l) { return MakeGif(l, Stream(2, {-1, 0, 7, -2})); },
     "Wrong code size.", "Wrong code value."},
    {"first code not Clear", [](GifLayout& l) { return MakeGif(l, Stream(2, {0, -2})); },
     "Wrong code size.", "Wrong code value."},
    {"code above Slot, 12 bits", [](GifLayout& l) { return MakeGif(l, AboveSlotAtTwelveBits()); },
     "Wrong code size.", "Wrong code value."},
    {"zero-length block before End", [](GifLayout& l) { return MakeGif(l, Stream(2, {-1, 1, 2, 3})); },
     "Error empty picture block !!", "Error empty image block!!"},
    {"file ends at a block's size byte",
     [](GifLayout& l) {
       // Without the terminator only the trailer follows the block. The four codes take 3 bits
       // each, so the block holds 2 bytes.
       Bytes f = MakeGif(l, Stream(2, {-1, 1, 2, 3}, false));
       f.pop_back();  // the trailer: nothing follows the first block
       return f;
     },
     "Error reading header\nError reading header", "Error reading header.\nError reading header."},
    {"file ends inside a block",
     [](GifLayout& l) {
       // The first four codes take 3 bits and the other five 4 bits, 32 in all, so the size byte
       // promises 4 data bytes. Dropping 3 bytes removes the trailer and the last two of these,
       // leaving 2.
       Bytes f = MakeGif(l, Stream(2, {-1, 1, 2, 3, 1, 2, 3, 1, -2}, false));
       f.resize(f.size() - 3);
       return f;
     },
     "Error reading header\nError reading header", "Error reading header\nError reading header"},
};

class LoaderFailureTest : public ::testing::Test {
 protected:
  // Compares the whole output, so an extra or missing line fails as well. A message with a newline
  // inside stands for two printed lines.
  void Expect(const std::string& kind, const std::string& path, const std::string& message,
              const std::string& what) {
    const ToolRun r = RunLoader(kind, path);
    EXPECT_EQ(r.status, 154) << kind << ": " << what;
    EXPECT_EQ(r.out, message + "\n") << kind << ": " << what;
  }
  ScratchDir dir_;
};

TEST_F(LoaderFailureTest, BackgroundAndSpriteMessages) {
  for (const Case& c : kGifCases) {
    for (bool sprite : {false, true}) {
      // A new layout for each run, since the callbacks modify it and a change must not leak into
      // the next load. The sizes are ones the respective loader accepts, so a size error cannot
      // hide the failure under test.
      GifLayout layout;
      layout.width = sprite ? 5 : 320;
      layout.height = sprite ? 3 : 200;
      // A case without a callback converts to false; its path is never written, so the file is
      // really absent.
      const std::string path = c.file ? dir_.Write("f.gif", c.file(layout)) : dir_.Path("missing.gif");
      Expect(sprite ? "sprite" : "background", path, sprite ? c.sprite : c.background, c.what);
    }
  }
}

TEST_F(LoaderFailureTest, PictureSizes) {
  // One pixel between Clear and End, whatever size the descriptor claims. The last load below
  // shows that a sprite with so few pixels is still accepted, so the refusals here come from the
  // size alone.
  const Bytes stream = Stream(2, {-1, 0, -2});
  const struct {
    int w, h;
  } background_sizes[] = {{320, 199}, {640, 200}, {319, 200}, {0, 0}};
  for (const auto& s : background_sizes) {
    GifLayout l;
    l.width = s.w, l.height = s.h;
    Expect("background", dir_.Write("b.gif", MakeGif(l, stream)), "Only supported resolution is 320x200.",
           std::to_string(s.w) + "x" + std::to_string(s.h));
  }
  // Each side is tried at zero and at one above its limit, and both at 65535, the largest value
  // the 16-bit fields can hold.
  const struct {
    int w, h;
  } sprite_sizes[] = {{0, 5}, {5, 0}, {321, 1}, {1, 201}, {65535, 65535}};
  for (const auto& s : sprite_sizes) {
    GifLayout l;
    l.width = s.w, l.height = s.h;
    Expect("sprite", dir_.Write("s.gif", MakeGif(l, stream)), "Wrong sprite size.",
           std::to_string(s.w) + "x" + std::to_string(s.h));
  }
  // The largest size is itself allowed: the loader exits with 0 and prints nothing.
  GifLayout ok;
  ok.width = 320, ok.height = 200;
  const ToolRun r = RunLoader("sprite", dir_.Write("ok.gif", MakeGif(ok, stream)));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
}

TEST_F(LoaderFailureTest, PaletteFontAndDumpMessages) {
  // A size of -2 stands for a path in a folder that does not exist, so the dump cannot create its
  // file. The font message names the same file whatever path was given.
  const struct {
    const char* kind;
    int size;  // -1: missing
    const char* message;
  } cases[] = {
      {"palette", -1, "Can't open the palette file."},
      {"palette", 767, "Error reading palette."},
      {"palette", 0, "Error reading palette."},
      {"font", -1, "Can't open file: standard.fnt"},
      {"font", 4095, "Can't open file: standard.fnt"},
      {"textdump", -2, "Can't opem text file for output from palette."},
      {"bindump", -2, "Can't opem text file for output from palette."},
  };
  for (const auto& c : cases) {
    const std::string path = c.size >= 0 ? dir_.Write("f", Bytes(static_cast<std::size_t>(c.size), 7))
                             : c.size == -1 ? dir_.Path("missing")
                                            : dir_.Path("no-such-folder/dump");
    Expect(c.kind, path, c.message, std::to_string(c.size) + " bytes");
  }
  // Longer files are not an error: 5000 bytes load as a palette and as a font without output.
  for (const char* kind : {"palette", "font"}) {
    const ToolRun r = RunLoader(kind, dir_.Write("big", Bytes(5000, 200)));
    EXPECT_EQ(r.status, 0) << kind;
    EXPECT_EQ(r.out, "") << kind;
  }
}

TEST_F(LoaderFailureTest, ErrorPrintsItsMessageOnALineOfItsOwn) {
  // The text travels in the file argument. No shell is involved, so the double space survives, and
  // the percent signs must come out as they are rather than act as a format. The empty message
  // prints a bare newline.
  for (const std::string message : {"", "Can't open file: standard.fnt", "two  spaces %s %d"}) {
    Expect("error", message, message, "Error(\"" + message + "\")");
  }
}

// In process: the switch to text mode comes first, and the exit runs the program's clean-ups.
class ErrorTest : public gfx_test::MachineTest {};

// At namespace scope because the clean-up lambda captures nothing.
bool cleaned_up = false;

TEST_F(ErrorTest, RestoresTextModeAndLeavesThroughTheCleanUps) {
  // Starting in a graphics mode makes the later check for mode 3 prove that a switch took place.
  pc::bios_set_video_mode(0x13);
  cleaned_up = false;
  pc::atexit([] { cleaned_up = true; });
  const auto outcome = gfx_test::RunCapturingExit([] { Error("Error bad code."); });
  // The status is taken from the exception, so it is the full 666 and not the low 8 bits a parent
  // process sees.
  EXPECT_EQ(outcome.status, 666);
  EXPECT_EQ(outcome.out, "Error bad code.\n");
  EXPECT_EQ(pc::bios_get_video_mode(), 3);
  EXPECT_TRUE(cleaned_up);
}

}  // namespace
