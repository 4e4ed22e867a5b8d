// The script's grammar: what it takes in, and the line and reason of what it refuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/runs/script.h"

namespace {

using host::ParseScript;
using host::ScriptCommand;

// Only the press code 0x01 is taken out, and a command left with no bytes goes altogether: "20
// press Esc" vanishes and e0 4d 01 39 shrinks to three bytes, while the release code 0x81 stays.
// Six commands come in and three are left.
TEST(Script, AsADemoKeepsTheKeysButNeitherEscNorSnapshotsNorTheClose) {
  std::string error;
  auto s = ParseScript(
      "time 7\n"
      "10 press Space\n"
      "20 press Esc\n"          // a recorded game's way out
      "20 release Esc\n"
      "30 key e0 4d 01 39\n"    // Esc among other bytes
      "40 snap shot\n"
      "@900000 close\n",
      "demo.txt", &error);
  ASSERT_TRUE(s) << error;
  host::KeysOnlyForTheDemo(&*s);
  EXPECT_EQ(s->boot_time_s, 7);
  const std::vector<std::vector<std::uint8_t>> bytes = {{0x39}, {0x81}, {0xE0, 0x4D, 0x39}};
  ASSERT_EQ(s->commands.size(), bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    EXPECT_EQ(s->commands[i].kind, ScriptCommand::Kind::kKey) << i;
    EXPECT_EQ(s->commands[i].bytes, bytes[i]) << i;
  }
}

// Twelve lines give nine commands: the time line, the comment and the blank line add none. Odd
// spacing, a tab, a CR before the LF, hex in either case and a lone hex digit are all accepted.
TEST(Script, ReadsEveryCommandWithItsTimeAndBytes) {
  std::string error;
  auto s = ParseScript(
      "time 1700000000\n"
      "# a comment line\n"
      "\n"
      "0 press Esc   # trailing comment\n"
      "  10\tkey e0 4D 1\r\n"
      "10 press Left\n"
      "12 release Left\n"
      "12 release KP6\n"
      "@20000 press Del\n"
      "@20000 release 0\n"
      "14 snap frame_1\n"
      "@90000 close\n",
      "s.txt", &error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->boot_time_s, 1700000000);
  ASSERT_EQ(s->commands.size(), 9u);
  // A release is the press code with 0x80 added to its last byte, the E0 prefix unchanged: Left is
  // E0 4B and its release E0 CB. Snap and close have no row here; they are checked by kind below.
  const std::vector<std::vector<std::uint8_t>> bytes = {
      {0x01}, {0xE0, 0x4D, 0x01}, {0xE0, 0x4B}, {0xE0, 0xCB}, {0xCD}, {0xE0, 0x53}, {0x8B}};
  for (std::size_t i = 0; i < bytes.size(); ++i) EXPECT_EQ(s->commands[i].bytes, bytes[i]) << i;
  // Lines count from 1 and include the comment and the blank line.
  EXPECT_EQ(s->commands[1].line, 5);
  EXPECT_FALSE(s->commands[1].time.in_us);
  EXPECT_EQ(s->commands[1].time.value, 10u);
  EXPECT_TRUE(s->commands[5].time.in_us);
  EXPECT_EQ(s->commands[5].time.value, 20000u);
  EXPECT_EQ(s->commands[7].kind, ScriptCommand::Kind::kSnap);
  EXPECT_EQ(s->commands[7].name, "frame_1");
  EXPECT_EQ(s->commands[8].kind, ScriptCommand::Kind::kClose);
}

// An empty code means an unknown name. Names are matched by case, so "Esc" is a key and "esc" is
// not.
TEST(Script, NamedKeysGiveTheirSetOneCodes) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> make;
  };
  for (const Case& c : {Case{"Space", {0x39}}, Case{"Right", {0xE0, 0x4D}}, Case{"Up", {0xE0, 0x48}},
                        Case{"Down", {0xE0, 0x50}}, Case{"KP4", {0x4B}}, Case{"LShift", {0x2A}},
                        Case{"RShift", {0x36}}, Case{"LCtrl", {0x1D}}, Case{"LAlt", {0x38}},
                        Case{"NumLock", {0x45}}, Case{"Enter", {0x1C}}, Case{"A", {0x1E}}, Case{"Q", {0x10}},
                        Case{"Z", {0x2C}}, Case{"M", {0x32}}, Case{"P", {0x19}}, Case{"L", {0x26}},
                        Case{"1", {0x02}}, Case{"9", {0x0A}}, Case{"esc", {}}, Case{"a", {}}, Case{"F1", {}}}) {
    EXPECT_EQ(host::MakeCode(c.name), c.make) << c.name;
  }
}

TEST(Script, RefusesWithTheLineAndTheReason) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"0 press Esc\nfoo press Esc\n", "s:2: expected a time (a tick, or @ and microseconds), not \"foo\""},
      {"@ key 01\n", "s:1: expected a time"},
      {"-5 key 01\n", "s:1: expected a time"},
      {"99999999999999999999999 key 01\n", "s:1: expected a time"},
      {"5\n", "s:1: a command must follow the time"},
      {"5 jump\n", "s:1: unknown command \"jump\""},
      {"5 key\n", "s:1: \"key\" needs at least one hex byte"},
      {"5 key 100\n", "s:1: \"100\" is not a hex byte"},
      {"5 key 0x1\n", "s:1: \"0x1\" is not a hex byte"},
      {"5 press Escape\n", "s:1: unknown key name \"Escape\""},
      {"\n\n5 release\n", "s:3: \"release\" needs one key name"},
      {"5 press A B\n", "s:1: \"press\" needs one key name"},
      {"5 snap a/b\n", "s:1: bad snapshot name \"a/b\""},
      {"5 snap ..\n", "s:1: bad snapshot name \"..\""},
      {"5 snap\n", "s:1: \"snap\" needs one name"},
      {"5 close now\n", "s:1: \"close\" takes nothing after it"},
      {"10 key 01\n9 key 02\n", "s:2: time 9 is earlier than the line before"},
      {"@10 key 01\n@9 key 02\n", "s:2: time @9 is earlier than the line before"},
      {"0 key 01\ntime 5\n", "s:2: \"time\" must come before every other command"},
      {"time soon\n", "s:1: \"time\" needs one number"},
      {"5 key 01\n5 press \x01\x02\n", "s:2: unknown key name \"??\""},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseScript(c.text, "s", &error)) << c.text;
    // Matching at position 0 only lets a row give just the start of its message.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << "script: " << c.text << "\ngot: " << error;
  }
}

// Tick 100 may repeat and @60 follows @50, so each series is in order. Whether @50 really comes
// after tick 100 is not settled by parsing; the player refuses such a line when it reaches it
// during the run.
TEST(Script, TicksAndMicrosecondsAreOrderedEachOnTheirOwn) {
  std::string error;
  EXPECT_TRUE(ParseScript("100 key 01\n@50 key 02\n100 key 03\n@60 key 04\n", "s", &error)) << error;
}

// Two dots in a row are refused even inside a name, as in "x..y", while single dots pass, also at
// the front.
TEST(Script, SnapNamesThatCouldLeaveTheFolderAreRefused) {
  for (const char* bad : {"", "a/b", "/etc", "..", "x..y", "a\tb"}) EXPECT_FALSE(host::ValidSnapName(bad)) << bad;
  EXPECT_FALSE(host::ValidSnapName(std::string(101, 'a')));
  for (const char* good : {"a", "frame-001", "Game.Over", ".hidden"}) EXPECT_TRUE(host::ValidSnapName(good)) << good;
}

// The script file read whole, in pieces of 64 KB (this one crosses several), or refused with
// its path named: missing, a folder, or past 16 MB.
TEST(ScriptFile, ReadsTheWholeFileOrSaysWhyNot) {
  // mkdtemp writes the finished name over the X's, so this has to be a writable array and not a
  // string literal.
  char dir_template[] = "/tmp/vexalune-script-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::filesystem::path dir = dir_template;
  std::string text;
  // Over three pieces of 65536 bytes, with a different number on each line, so a piece lost,
  // repeated or swapped changes the text.
  for (int i = 0; text.size() < 200000; ++i) text += std::to_string(i) + " key 39\n";
  std::ofstream(dir / "play.txt", std::ios::binary) << text;
  std::ofstream(dir / "huge.txt", std::ios::binary) << std::string((16u << 20) + 1, '#');
  std::string error;
  EXPECT_EQ(host::ReadScriptFile(dir / "play.txt", &error), text);

  const struct {
    std::string name;
    std::string says;
  } refused[] = {{"missing.txt", "cannot read the script"}, {".", "cannot read the script: Is a directory"},
                 {"huge.txt", "larger than 16 MB"}};
  for (const auto& r : refused) {
    const std::string path = dir / r.name;
    // Cleared so that a message left by the row before cannot satisfy the checks.
    error.clear();
    EXPECT_FALSE(host::ReadScriptFile(path, &error)) << r.name;
    EXPECT_NE(error.find(path + ": "), std::string::npos) << error;
    EXPECT_NE(error.find(r.says), std::string::npos) << error;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
