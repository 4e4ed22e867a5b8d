// The settings: the command line, the environment, the configuration file and the defaults,
// in that order; bad values of each named in one line; the file written and updated.
#include "host/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/config_file.h"

namespace {

namespace fs = std::filesystem;

// Gives each test an empty folder and a made-up environment. The tests change env and the
// configuration file between calls, and the next Read or Good sees the change, so several starts
// of the program can be played out in one test.
struct SettingsTest : ::testing::Test {
  // The process id keeps test processes that run at the same time out of each other's files.
  fs::path dir = fs::temp_directory_path() / ("vx_settings_" + std::to_string(getpid()));
  std::map<std::string, std::string> env;
  // The default file when XDG_CONFIG_HOME is set. It is built from dir, so it must stay declared
  // after it: members are initialised in the order of declaration.
  fs::path config = dir / "vexalune" / "vexalune.ini";

  // The folder is cleared first, since a run that was killed may have left one under the same
  // process id. Neither the configuration file nor the home folder is made here, so a test starts
  // with no settings kept.
  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir);
    env = {{"XDG_CONFIG_HOME", dir.string()}, {"HOME", (dir / "home").string()}};
  }
  void TearDown() override { fs::remove_all(dir); }

  // The lookup gives null for a name that is not in env, as getenv does for an unset variable. The
  // pointer it returns belongs to the map's string and holds only until that entry is changed or
  // erased.
  host::SettingsRequest Read(const std::vector<std::string>& args) {
    return host::ReadSettings(args, [this](const char* name) -> const char* {
      auto it = env.find(name);
      return it == env.end() ? nullptr : it->second.c_str();
    });
  }
  // For arguments that must be accepted without a word on the error output. A refusal is recorded
  // as a failure and default settings are returned, so the caller's checks go on without reading
  // an empty optional. ASSERT cannot be used here, as it needs a function that returns void.
  host::Settings Good(const std::vector<std::string>& args) {
    host::SettingsRequest r = Read(args);
    EXPECT_TRUE(r.settings) << r.err;
    EXPECT_EQ(r.err, "");
    return r.settings.value_or(host::Settings{});
  }
  // Replaces the whole file. The stream is a temporary, so it is flushed and closed at the end of
  // the statement, before any read that follows.
  void WriteConfig(const std::string& text) {
    fs::create_directories(config.parent_path());
    std::ofstream(config) << text;
  }
  // A missing file reads as an empty string, the same as an empty one.
  std::string Slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

TEST_F(SettingsTest, DefaultsWithNothingGiven) {
  const host::Settings s = Good({});
  EXPECT_EQ(s.host, host::HostKind::kWindow);
  EXPECT_EQ(s.clock, machine::ClockMode::kPaced);
  // Left unset rather than 0, because 0 is a time that can be asked for. With none set, the clock
  // mode decides: the run tests expect 0 for the fast clock and the host's time for the paced one.
  EXPECT_FALSE(s.boot_time_s);
  EXPECT_EQ(s.snap_dir, "");
  EXPECT_EQ(s.window.scale, 0);
  EXPECT_EQ(s.window.volume, 100);
  EXPECT_FALSE(s.window.muted);
  EXPECT_FALSE(s.window.pause_on_focus_loss);
  EXPECT_EQ(s.window.filter, host::window::Filter::kSharp);
  EXPECT_TRUE(s.window.demo);
  EXPECT_EQ(s.window.shot_size, host::window::ShotSize::kWindow);
  EXPECT_EQ(s.window.typematic_delay_ms, 500u);
  EXPECT_EQ(s.window.typematic_rate_hz, 30u);
  EXPECT_EQ(s.config_path, config.string());
  EXPECT_EQ(s.shots_dir, (dir / "home" / "Pictures" / "Vexalune").string());
  EXPECT_FALSE(fs::exists(config)) << "the file is made only when asked for";
}

// A value may follow its option after an equals sign or as the next argument, and the list mixes
// both. Switches such as --mute stand alone.
TEST_F(SettingsTest, EveryOptionInBothGnuForms) {
  const std::vector<std::string> args = {
      "--host=headless", "--clock", "fast", "--script", "in.txt", "--snapshots=/tmp/s", "--record", "r.txt",
      "--time", "86400", "--audio=a.wav", "--data", "/d", "--scale", "2", "--fullscreen", "--aspect=square",
      "--filter", "integer", "--typematic", "250,0", "--keys", "Keypad_4=Left,A=Right", "--volume=40", "--mute",
      "--pause-on-focus-loss", "--pad", "x=Space,start=new-game", "--no-demo", "--demo-run=best.txt",
      "--snapshot-size", "1280x960"};
  const host::Settings s = Good(args);
  EXPECT_EQ(s.host, host::HostKind::kHeadless);
  EXPECT_EQ(s.clock, machine::ClockMode::kFast);
  EXPECT_EQ(s.script_path, "in.txt");
  EXPECT_EQ(s.snap_dir, "/tmp/s");
  // --snapshots moves both folders at once. Without it snap_dir is empty and shots_dir lies under
  // the home folder's Pictures.
  EXPECT_EQ(s.shots_dir, "/tmp/s");
  EXPECT_EQ(s.record_path, "r.txt");
  EXPECT_EQ(s.boot_time_s, 86400);
  EXPECT_EQ(s.audio_path, "a.wav");
  EXPECT_EQ(s.data_dir, "/d");
  EXPECT_EQ(s.window.scale, 2);
  EXPECT_TRUE(s.window.fullscreen);
  EXPECT_EQ(s.window.aspect, host::window::Aspect::kSquare);
  EXPECT_EQ(s.window.filter, host::window::Filter::kInteger);
  EXPECT_FALSE(s.window.demo);
  EXPECT_EQ(s.demo_path, "best.txt");
  EXPECT_EQ(s.window.shot_size, host::window::ShotSize::kFixed);
  EXPECT_EQ(s.window.typematic_delay_ms, 250u);
  EXPECT_EQ(s.window.typematic_rate_hz, 0u);
  // The name before the equals sign is the key pressed on the host and the one after it is the key
  // the program gets. The text is also kept as typed in key_bindings, and it is this text that
  // --write-config must give back.
  EXPECT_EQ(s.window.bindings.Target(SDL_SCANCODE_KP_4), SDL_SCANCODE_LEFT);
  EXPECT_EQ(s.window.bindings.Target(SDL_SCANCODE_A), SDL_SCANCODE_RIGHT);
  EXPECT_EQ(s.window.key_bindings, "Keypad_4=Left,A=Right");
  EXPECT_EQ(s.window.volume, 40);
  EXPECT_EQ(s.window.pad.buttons[SDL_CONTROLLER_BUTTON_X].pc_key, SDL_SCANCODE_SPACE);
  EXPECT_EQ(s.window.pad.buttons[SDL_CONTROLLER_BUTTON_START].action, host::window::PlatformAction::kNewGame);
  // A mapping that is given replaces the default one as a whole: the help lists a=Space among the
  // defaults, yet button A has no key here because the option names only x and start.
  EXPECT_EQ(s.window.pad.buttons[SDL_CONTROLLER_BUTTON_A].pc_key, SDL_SCANCODE_UNKNOWN);
  EXPECT_EQ(s.window.pad_mapping, "x=Space,start=new-game");
  EXPECT_TRUE(s.window.muted);
  EXPECT_TRUE(s.window.pause_on_focus_loss);
  // The last of an option given twice wins; --no- turns a switch off.
  EXPECT_EQ(Good({"--scale", "2", "--scale=3"}).window.scale, 3);
  EXPECT_FALSE(Good({"--fullscreen", "--no-fullscreen"}).window.fullscreen);
  EXPECT_TRUE(Good({"--no-fullscreen", "--fullscreen"}).window.fullscreen);
  EXPECT_TRUE(Good({"--fullscreen=0", "--fullscreen=yes"}).window.fullscreen);
}

// A refusal gives no settings, status 2, nothing on the normal output and exactly one line of
// error.
TEST_F(SettingsTest, BadOptionsAreOneLineNamingThemAndStatusTwo) {
  struct Case {
    std::vector<std::string> args;
    const char* named;  // in the message
  };
  // The message joins option and value with a space however they were typed, so --scale=17 is
  // reported as "--scale 17". The numbers sit just outside their ranges, as 17 does for 0 to 16,
  // or are too long for an integer, and a host key bound twice is an error rather than a case of
  // the last one winning.
  const Case cases[] = {
      {{"--scale", "-1"}, "--scale -1: expected a whole number from 0 to 16"},
      {{"--scale=17"}, "--scale 17"},
      {{"--scale", "2x"}, "--scale 2x"},
      {{"--host", "tv"}, "--host tv: expected window or headless"},
      {{"--clock=slow"}, "--clock slow"},
      {{"--time", "-1"}, "--time -1"},
      {{"--time", "99999999999999999999"}, "--time 9999"},
      {{"--aspect", "16:9"}, "--aspect 16:9"},
      {{"--filter", "linear"}, "--filter linear"},
      {{"--snapshot-size", "640x480"}, "--snapshot-size 640x480: expected window, 1280x960 or 320x200"},
      {{"--typematic", "500"}, "--typematic 500"},
      {{"--typematic", "500,30,1"}, "--typematic 500,30,1"},
      {{"--typematic", "99999999999,30"}, "--typematic 9999"},
      {{"--script="}, "--script"},
      {{"--scale"}, "--scale"},
      {{"--bogus"}, "--bogus"},
      {{"play"}, "play"},
      {{"--fullscreen=maybe"}, "--fullscreen"},
      {{"--volume", "101"}, "--volume 101"},
      {{"--keys", "Nokey=Left"}, "--keys Nokey=Left"},
      {{"--keys", "F12=Left"}, "--keys F12=Left"},  // the window keeps F12
      {{"--keys", "A=Left,A=Right"}, "--keys A=Left,A=Right"},
      {{"--pad", "a=jump"}, "--pad a=jump"},
  };
  for (const Case& c : cases) {
    const host::SettingsRequest r = Read(c.args);
    SCOPED_TRACE(c.args[0]);
    EXPECT_FALSE(r.settings);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("vexalune: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

TEST_F(SettingsTest, HelpAndVersionPrintAndLeaveWithZero) {
  const host::SettingsRequest help = Read({"--help"});
  EXPECT_FALSE(help.settings);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  // 154 is among them because it is the status the run tests expect when the game cannot open its
  // data.
  for (const char* want : {"--host", "--clock", "--script", "--snapshots", "--record", "--time", "--audio",
                           "--data", "--config", "--scale", "--fullscreen", "--aspect", "--filter", "--typematic",
                           "--keys", "--pad", "--volume", "--mute", "--pause-on-focus-loss", "F2", "F3",
                           "--write-config", "--version", "VEXALUNE_SNAPDIR", "default: 4", "Esc", "154"})
    EXPECT_NE(help.out.find(want), std::string::npos) << want;
  // An 80-column terminal shows it unbroken; the long list of the pad's defaults is broken
  // between its entries, not inside one.
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  for (const char* entry : {"dpleft=Left,", "dpright=Right,", "dpup=Up,", "dpdown=Down,", "a=Space,", "start=pause,",
                            "back=Escape,", "leftshoulder=volume-down,", "rightshoulder=volume-up;"})
    EXPECT_NE(help.out.find(entry), std::string::npos) << entry;
  // --version takes effect although a valid option comes before it: the answer is printed and no
  // settings are returned, so nothing is started.
  const host::SettingsRequest version = Read({"--scale", "3", "--version"});
  EXPECT_FALSE(version.settings);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("vexalune ", 0), 0u) << version.out;
}

// Each setting is given by fewer sources than the one before, so each check shows a different
// layer winning. Scale has 2 in the file, 3 in the environment and 5 on the command line, and 5
// holds; fullscreen has an empty variable alone and keeps its default.
TEST_F(SettingsTest, CommandLineBeatsEnvironmentBeatsFileBeatsDefault) {
  WriteConfig("[window]\nscale = 2\nfilter = nearest\naspect = square\n[keyboard]\ntypematic = 100,10\n");
  env["VEXALUNE_SCALE"] = "3";
  env["VEXALUNE_FILTER"] = "integer";
  env["VEXALUNE_FULLSCREEN"] = "";  // empty is unset
  const host::Settings s = Good({"--scale", "5"});
  EXPECT_EQ(s.window.scale, 5);                                   // the command line
  EXPECT_EQ(s.window.filter, host::window::Filter::kInteger);     // the environment
  EXPECT_EQ(s.window.aspect, host::window::Aspect::kSquare);      // the file
  EXPECT_EQ(s.window.typematic_rate_hz, 10u);                     // the file
  EXPECT_FALSE(s.window.fullscreen);                              // the default
  // --config and VEXALUNE_CONFIG name another file, the option first.
  std::ofstream(dir / "other.ini") << "[window]\nscale = 7\n";
  std::ofstream(dir / "third.ini") << "[window]\nscale = 8\n";
  // Emptied because its 3 would otherwise beat the scale of either file read below.
  env["VEXALUNE_SCALE"] = "";
  env["VEXALUNE_CONFIG"] = (dir / "third.ini").string();
  EXPECT_EQ(Good({}).window.scale, 8);
  EXPECT_EQ(Good({"--config", (dir / "other.ini").string()}).window.scale, 7);
}

// A bad variable is reported as NAME=value, unlike an option, so the message shows where the value
// came from. Values are matched by case, which is why "Headless" is refused.
TEST_F(SettingsTest, BadVariablesAreNamed) {
  for (auto [name, value] : std::vector<std::pair<std::string, std::string>>{
           {"VEXALUNE_HOST", "Headless"}, {"VEXALUNE_CLOCK", "slow"}, {"VEXALUNE_TIME", "12x"},
           {"VEXALUNE_SCALE", "99"}, {"VEXALUNE_FULLSCREEN", "maybe"}, {"VEXALUNE_TYPEMATIC", "500,"}}) {
    env[name] = value;
    const host::SettingsRequest r = Read({});
    EXPECT_EQ(r.status, 2) << name;
    EXPECT_EQ(r.err.rfind("vexalune: " + name + "=" + value + ": expected ", 0), 0u) << r.err;
    // The option wins over its variable, even a bad one.
    EXPECT_TRUE(Read({"--" + std::string(name == "VEXALUNE_TYPEMATIC" ? "typematic=1,1"
                                          : name == "VEXALUNE_HOST"    ? "host=window"
                                          : name == "VEXALUNE_CLOCK"   ? "clock=fast"
                                          : name == "VEXALUNE_TIME"    ? "time=1"
                                          : name == "VEXALUNE_SCALE"   ? "scale=1"
                                                                       : "fullscreen")})
                    .settings)
        << name;
    // Left in place, this bad value would make the next row fail for the wrong reason.
    env.erase(name);
  }
}

TEST_F(SettingsTest, BadConfigLinesAreReportedWithTheirLineNumber) {
  struct Case {
    std::string text;
    // Only the start is compared. The line number counts from 1, with comments and blank lines
    // included.
    std::string message;  // after "vexalune: PATH:"
  };
  const Case cases[] = {
      {"# mine\n[window]\nscale = 20\n", "3: scale = 20: expected a whole number from 0 to 16"},
      {"[sound]\nvolume = loud\n", "2: volume = loud"},
      {"[window]\nscale = 2\nbig\n", "3: expected [section], key = value or a # comment"},
      {"[window]\n\n\nzoom = 2\n", "4: no setting zoom in [window]"},
      {"scale = 2\n", "1: no setting scale in []"},
      {"[keyboard]\nscale = 2\n", "2: no setting scale in [keyboard]"},
      {"[window]\nhost = headless\n", "2: no setting host in [window]"},  // not kept in the file
      {"[window]\nfilter = nearest\n[window\n", "3: expected"},
      {"[window]\nscale = 2\n" + std::string(300, 'x') + "\n", "3: expected"},
      {"[window]\nscale = 2 # two\nfilter = sharp x # one\n", "3: filter = sharp x: expected"},
      {std::string("[window]\nscale = 2\0\n", 20), "2: not text"},
      {"[window]\nscale = 2\nfilter = sharp\nscale = x\n", "4: scale = x"},
      // A line without end is shown by its start, cut between characters.
      {"[window]\nscale = " + std::string(100000, '9') + "\n",
       "2: scale = " + std::string(60, '9') + "... (100000 bytes): expected a whole number"},
      {"[window]\nfilter = x" + [] { std::string e; for (int i = 0; i < 40; ++i) e += "\xc3\xa9"; return e; }() + "\n",
       "2: filter = x" + [] { std::string e; for (int i = 0; i < 29; ++i) e += "\xc3\xa9"; return e; }() + "... (81 bytes)"},
      {"[" + std::string(5000, 's') + "]\nscale = 2\n", "2: no setting scale in [" + std::string(60, 's') + "... (5000 bytes)]"},
  };
  for (const Case& c : cases) {
    WriteConfig(c.text);
    const host::SettingsRequest r = Read({});
    EXPECT_EQ(r.status, 2) << c.text;
    EXPECT_EQ(r.err.rfind("vexalune: " + config.string() + ":" + c.message, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // Holds the message to a readable length even when the line in the file has 100000 digits.
    EXPECT_LT(r.err.size(), config.string().size() + 200) << r.err;
  }
  // A folder where the file should be is no file.
  fs::remove(config);
  fs::create_directories(config);
  EXPECT_EQ(Read({}).status, 2);
}

// The options are merged first and the result is written, so typematic appears with its default
// although it was not given. No settings come back, which tells the caller to leave with the
// status instead of starting. The host kind is used for one run and not kept, so the later read
// finds window again.
TEST_F(SettingsTest, WriteConfigWritesWhatIsInForceAndReadsBack) {
  const host::SettingsRequest w = Read({"--scale", "3", "--filter", "nearest", "--host", "headless", "--write-config"});
  EXPECT_EQ(w.status, 0) << w.err;
  EXPECT_FALSE(w.settings);
  EXPECT_NE(w.out.find(config.string()), std::string::npos);
  const std::string text = Slurp(config);
  EXPECT_NE(text.find("scale = 3\n"), std::string::npos) << text;
  EXPECT_NE(text.find("typematic = 500,30\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("host ="), std::string::npos) << "not a kept setting";
  const host::Settings s = Good({});
  EXPECT_EQ(s.window.scale, 3);
  EXPECT_EQ(s.window.filter, host::window::Filter::kNearest);
  EXPECT_EQ(s.host, host::HostKind::kWindow);
  // A file that cannot be written: one line and the status of a failed output.
  fs::remove_all(dir / "vexalune");
  // A plain file in the folder's place makes the write fail for root too, whom permission bits
  // would not stop.
  std::ofstream(dir / "vexalune") << "a file where the folder goes";
  const host::SettingsRequest bad = Read({"--write-config"});
  EXPECT_EQ(bad.status, 74);
  EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 1) << bad.err;
}

// SaveSetting is handed all the settings but writes only the key it is told to. Here s holds the
// default filter and typematic, yet the file keeps its own nearest and 1,1. The aspect, which the
// file lacks, is added after the last entry of its section and before the blank line.
TEST_F(SettingsTest, SaveSettingChangesItsLineAndKeepsTheRest) {
  host::Settings s = Good({});
  s.window.scale = 6;
  std::string error;
  ASSERT_TRUE(host::SaveSetting(s, "scale", &error)) << error;  // makes the file and its folder
  EXPECT_EQ(Good({}).window.scale, 6);
  WriteConfig("# my comment\n[window]\nfilter = nearest ; kept\nscale = 2\n\n[keyboard]\ntypematic = 1,1\n");
  s.window.aspect = host::window::Aspect::kSquare;
  ASSERT_TRUE(host::SaveSetting(s, "scale", &error)) << error;
  ASSERT_TRUE(host::SaveSetting(s, "aspect", &error)) << error;
  EXPECT_EQ(Slurp(config),
            "# my comment\n[window]\nfilter = nearest ; kept\nscale = 6\naspect = square\n\n[keyboard]\n"
            "typematic = 1,1\n");
  // host is not a setting the file keeps, so asking to save it fails.
  EXPECT_FALSE(host::SaveSetting(s, "host", &error));
}

// A volume key's save, into files as players and editors leave them: the entry the next
// start reads is the one rewritten, its comment and the file's line ends kept, and the next
// start reads the new level.
TEST_F(SettingsTest, ASaveRewritesTheEntryInForceAndTheNextStartReadsIt) {
  struct Case {
    const char* name;
    std::string before, after;
  };
  // The UTF-8 byte order mark. It has to stay in front of the file and must not hide the section
  // header that follows it.
  const std::string bom = "\xEF\xBB\xBF";
  // When a key occurs more than once, the last entry is the one in force and the one rewritten;
  // changing the first would leave the next start reading the old value. A key that occurs once is
  // changed where it stands, even if its section is opened again later. An unfinished last line is
  // ended with the file's own kind of line end before a section is added.
  const Case cases[] = {
      {"a key given twice", "[sound]\nvolume = 10\nvolume = 20\n", "[sound]\nvolume = 10\nvolume = 80\n"},
      {"a section given twice", "[sound]\nvolume = 10\n[window]\nscale = 2\n[sound]\nvolume = 20\nmute = 0\n",
       "[sound]\nvolume = 10\n[window]\nscale = 2\n[sound]\nvolume = 80\nmute = 0\n"},
      {"the key only in the first of two", "[sound]\nvolume = 10\n[sound]\nmute = 0\n",
       "[sound]\nvolume = 80\n[sound]\nmute = 0\n"},
      {"inline comments", "[sound]\nvolume = 50 ; I like it quiet\nmute = 0 # never\n",
       "[sound]\nvolume = 80 ; I like it quiet\nmute = 0 # never\n"},
      {"a byte order mark", bom + "[sound]\nvolume = 50\n", bom + "[sound]\nvolume = 80\n"},
      {"a comment after the section", "[sound] # levels\nmute = 0\n", "[sound] # levels\nmute = 0\nvolume = 80\n"},
      {"CRLF, the key added", "[sound]\r\nmute = 0\r\n", "[sound]\r\nmute = 0\r\nvolume = 80\r\n"},
      {"CRLF, the section added", "[window]\r\nscale = 2", "[window]\r\nscale = 2\r\n\r\n[sound]\r\nvolume = 80\r\n"},
      {"CRLF, the key rewritten", "[sound]\r\nvolume = 5\r\n", "[sound]\r\nvolume = 80\r\n"},
  };
  for (const Case& c : cases) {
    WriteConfig(c.before);
    // Reading first also proves that the file is accepted as it stood before the save.
    host::Settings s = Good({});
    s.window.volume = 80;
    std::string error;
    ASSERT_TRUE(host::SaveSetting(s, "volume", &error)) << c.name << ": " << error;
    EXPECT_EQ(Slurp(config), c.after) << c.name;
    EXPECT_EQ(Good({}).window.volume, 80) << c.name;
  }
}

// A dotfiles folder: the file is a link. It stays one, its target gets the new value with its
// own mode and owner, and the temporary goes beside the target.
TEST_F(SettingsTest, ASaveWritesThroughALinkAndKeepsTheTargetsModeAndOwner) {
  const fs::path dotfiles = dir / "dotfiles", target = dotfiles / "vexalune.ini";
  fs::create_directories(dotfiles);
  fs::create_directories(config.parent_path());
  std::ofstream(target) << "[sound]\nvolume = 50 # mine\nvolume = 60\n";
  // chmod is not subject to the umask, so the mode is exactly 0640 whatever the account's
  // settings, and a file newly created with the usual 0644 would be noticed.
  chmod(target.c_str(), 0640);
  // Giving a file to another user normally takes root, so the owner is set and checked only then;
  // the other checks run for everyone.
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(target.c_str(), 4321, 4322), 0);
  }
  // A relative link is resolved from the folder that holds it, here as ../dotfiles/vexalune.ini.
  // Code that took it from the working directory would miss the target.
  fs::create_symlink(fs::relative(target, config.parent_path()), config);
  host::Settings s = Good({});
  s.window.volume = 80;
  std::string error;
  ASSERT_TRUE(host::SaveSetting(s, "volume", &error)) << error;
  EXPECT_TRUE(fs::is_symlink(config));
  EXPECT_EQ(Slurp(target), "[sound]\nvolume = 50 # mine\nvolume = 80\n");
  struct stat st{};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  // The mask drops the file type bits, which st_mode also carries.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
  }
  // The one entry allowed is the link itself.
  EXPECT_EQ(std::distance(fs::directory_iterator(config.parent_path()), fs::directory_iterator()), 1)
      << "a temporary left, or the link replaced, beside the link";
  EXPECT_EQ(Good({}).window.volume, 80);
}

// What --write-config writes, the next start reads to the same settings, however long a value
// the options take.
TEST_F(SettingsTest, WriteConfigOfLongBindingsReadsBackTheSame) {
  // Thirty bindings joined by commas, 237 characters in all: 26 letters at 6, four keypad keys at
  // 13 and 29 commas.
  std::string keys;
  const char* hosts[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R",
                         "S", "T", "U", "V", "W", "X", "Y", "Z", "Keypad_4", "Keypad_6", "Keypad_8", "Keypad_2"};
  for (const char* h : hosts) keys += std::string(keys.empty() ? "" : ",") + h + "=Left";
  const std::string pad = "a=Space,b=Escape,x=Left,y=Right,back=Escape,start=pause,leftshoulder=volume-down,"
                          "rightshoulder=volume-up,dpleft=Left,dpright=Right,dpup=Up,dpdown=Down,guide=new-game,"
                          "leftstick=mute,rightstick=Space,paddle1=Left,paddle2=Right";
  // The two length checks guard the test itself: if the lists were shortened, it would pass
  // without trying a long value.
  ASSERT_GT(keys.size(), 200u);
  ASSERT_GT(pad.size(), 200u);
  const host::SettingsRequest w = Read({"--keys", keys, "--pad", pad, "--write-config"});
  ASSERT_EQ(w.status, 0) << w.err;
  const host::Settings s = Good({});
  EXPECT_EQ(s.window.key_bindings, keys);
  EXPECT_EQ(s.window.pad_mapping, pad);
  // And back out again, the same bytes.
  const std::string first = Slurp(config);
  // With no options given, the values in force are those just read from the file, so writing them
  // again must change nothing.
  ASSERT_EQ(Read({"--write-config"}).status, 0);
  EXPECT_EQ(Slurp(config), first);
  // A value the file would read back otherwise (its leading space is lost) is refused, and the
  // file left as it was.
  const host::SettingsRequest spaced = Read({"--keys", " A=Left", "--write-config"});
  EXPECT_EQ(spaced.status, 2);
  EXPECT_NE(spaced.err.find("cannot keep keys"), std::string::npos) << spaced.err;
  EXPECT_EQ(Slurp(config), first);
}

// Without both variables there is no place for a default file. Reading goes on with an empty path,
// and only the calls that need to write fail.
TEST_F(SettingsTest, WithoutHomeTheDefaultFileIsRefusedAndAnExplicitOneWorks) {
  env.clear();
  const host::Settings s = Good({});  // nothing to read: a run goes on
  EXPECT_EQ(s.config_path, "");
  const host::SettingsRequest w = Read({"--write-config"});
  EXPECT_EQ(w.status, 2);
  EXPECT_NE(w.err.find("neither HOME nor XDG_CONFIG_HOME"), std::string::npos) << w.err;
  std::string error;
  // The path travels inside the settings, so a save made later in the run meets the same empty
  // path and its message points to --config.
  EXPECT_FALSE(host::SaveSetting(s, "volume", &error));
  EXPECT_NE(error.find("--config"), std::string::npos) << error;
  // The folder of this file does not exist yet either; writing makes it.
  const host::SettingsRequest named = Read({"--config", config.string(), "--scale", "2", "--write-config"});
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(Good({"--config", config.string()}).window.scale, 2);
}

// A mistake on the command line is told by the argument the player got wrong, in the order
// they typed them.
TEST_F(SettingsTest, CommandLineMistakesNameTheirOwnArgument) {
  struct Case {
    std::vector<std::string> args;
    const char* err;
  };
  // The value after an unknown option is listed with it, as 3 is after --bogus, while the 2 that
  // belongs to --scale is not. An argument that begins with two dashes is not taken as a value, so
  // --time does not swallow --host, though it does take -1. The opening bracket at the end of each
  // text proves that the list stops there.
  const Case cases[] = {
      {{"a", "b", "c"}, "vexalune: arguments it does not take: a b c ("},
      {{"--bogus", "3", "--scale", "2", "x"}, "vexalune: arguments it does not take: --bogus 3 x ("},
      {{"--time", "--host", "headless"}, "vexalune: --time needs a value: SECONDS ("},
      {{"--scale", "2", "--host"}, "vexalune: --host needs a value: KIND ("},
  };
  for (const Case& c : cases) {
    const host::SettingsRequest r = Read(c.args);
    EXPECT_EQ(r.status, 2) << c.err;
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
  }
}

// The largest value accepted is the signed 64-bit maximum less the 86400 seconds of one day:
// 9223372036854775807 - 86400 = 9223372036854689407. One more is refused, so adding a day of play
// cannot overflow.
TEST_F(SettingsTest, TimeTakesWhatTheClockCanCarryThroughADayOfPlay) {
  EXPECT_EQ(Good({"--time", "9223372036854689407"}).boot_time_s, 9223372036854689407);
  for (const char* t : {"9223372036854689408", "9223372036854775807", "-1"}) {
    const host::SettingsRequest r = Read({"--time", t});
    EXPECT_EQ(r.status, 2) << t;
    EXPECT_NE(r.err.find("--time " + std::string(t) + ": expected seconds since 1970, at most"), std::string::npos)
        << r.err;
  }
}

// SetConfigValue works on text alone, with no file involved. A new section is set off by a blank
// line, except in an empty text, and a last line without an end is finished first.
TEST(ConfigText, SetConfigValueAddsTheSectionWhenMissing) {
  EXPECT_EQ(host::SetConfigValue("", "sound", "volume", "7"), "[sound]\nvolume = 7\n");
  EXPECT_EQ(host::SetConfigValue("[window]\nscale = 2", "sound", "volume", "7"),
            "[window]\nscale = 2\n\n[sound]\nvolume = 7\n");
  // A key of the same name in another section is not this one.
  EXPECT_EQ(host::SetConfigValue("[a]\nk = 1\n[b]\nk = 2\n", "b", "k", "3"), "[a]\nk = 1\n[b]\nk = 3\n");
  // Stray carriage returns (an editor's CR CR LF, a last CR with no LF) are white space: what a
  // save adds after them still reads, with its value in force.
  for (const char* text : {"k = 1\r\r\n\r", "k = 1\r", "[window]\r\r\nscale = 1\r\r\n"}) {
    const std::string saved = host::SetConfigValue(text, "window", "scale", "3");
    std::vector<host::ConfigEntry> entries;
    std::string error;
    ASSERT_TRUE(host::ParseConfigText(saved, "f", &entries, &error)) << error;
    ASSERT_FALSE(entries.empty());
    // The last entry is compared because it is the one in force, whether the save rewrote a line,
    // as in the third text, or added a section, as in the first two.
    EXPECT_EQ(entries.back().section + " " + entries.back().key + " " + entries.back().value, "window scale 3");
  }
}

}  // namespace
