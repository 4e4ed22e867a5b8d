/*
 * Turns the text of an automation script into a list of timed commands, and holds the helpers for
 * reading such a file and cutting a script down to its keys. ParseScript takes one line at a time:
 * it strips the comment, splits the rest into words, checks the time against earlier ones of its
 * kind, then reads the verb and its arguments. Named keys become raw scan code bytes here, so
 * whatever plays the commands sees only bytes, snapshots and closes. The first bad line ends the
 * parse with no script at all.
 */
#include "host/runs/script.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <string>

#include "machine/machine.h"

namespace host {
namespace {

struct NamedKey {
  std::string_view name;
  bool grey;  // sent with the 0xE0 prefix
  std::uint8_t make;
};

// Set-1 make codes. The grey arrows and grey Del share their codes with the keypad's and
// differ only by the prefix; KP4/KP6 are the keypad's own, without it.
constexpr std::array<NamedKey, 51> kKeys{{
    {"Esc", false, 0x01},     {"Space", false, 0x39},  {"Left", true, 0x4B},    {"Right", true, 0x4D},
    {"Up", true, 0x48},       {"Down", true, 0x50},    {"KP4", false, 0x4B},    {"KP6", false, 0x4D},
    {"LShift", false, 0x2A},  {"RShift", false, 0x36}, {"LCtrl", false, 0x1D},  {"LAlt", false, 0x38},
    {"NumLock", false, 0x45}, {"Del", true, 0x53},     {"Enter", false, 0x1C},  {"1", false, 0x02},
    {"2", false, 0x03},       {"3", false, 0x04},      {"4", false, 0x05},      {"5", false, 0x06},
    {"6", false, 0x07},       {"7", false, 0x08},      {"8", false, 0x09},      {"9", false, 0x0A},
    {"0", false, 0x0B},       {"Q", false, 0x10},      {"W", false, 0x11},      {"E", false, 0x12},
    {"R", false, 0x13},       {"T", false, 0x14},      {"Y", false, 0x15},      {"U", false, 0x16},
    {"I", false, 0x17},       {"O", false, 0x18},      {"P", false, 0x19},      {"A", false, 0x1E},
    {"S", false, 0x1F},       {"D", false, 0x20},      {"F", false, 0x21},      {"G", false, 0x22},
    {"H", false, 0x23},       {"J", false, 0x24},      {"K", false, 0x25},      {"L", false, 0x26},
    {"Z", false, 0x2C},       {"X", false, 0x2D},      {"C", false, 0x2E},      {"V", false, 0x2F},
    {"B", false, 0x30},       {"N", false, 0x31},      {"M", false, 0x32},
}};

// The words are views into the caller's text and live only as long as it does. A carriage return
// counts as a space, so lines ending in "\r\n" parse like the others.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
  while (i < line.size()) {
    while (i < line.size() && space(line[i])) ++i;
    std::size_t start = i;
    while (i < line.size() && !space(line[i])) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// Digits alone are accepted: no sign, no spaces. A number past 64 bits makes from_chars report an
// error, so it is refused and not wrapped.
bool ParseDecimal(std::string_view s, std::uint64_t* out) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc() && end == s.data() + s.size();
}

// Takes one or two digits in either case and no "0x". For "1c", v is 1 after the first digit, then
// 0x10 | 0x0C = 0x1C.
bool ParseHexByte(std::string_view s, std::uint8_t* out) {
  if (s.empty() || s.size() > 2) return false;
  unsigned v = 0;
  for (char c : s) {
    v <<= 4;
    if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
    else return false;
  }
  *out = static_cast<std::uint8_t>(v);
  return true;
}

// Script text goes into one-line error messages, so control characters become '?' and anything
// past 40 bytes is cut.
std::string Quoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s.substr(0, 40)) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
  if (s.size() > 40) out += "...";
  return out + "\"";
}

}  // namespace

// Names must match exactly, case included. "Left" gives E0 4B and "KP4" gives 4B alone.
std::vector<std::uint8_t> MakeCode(std::string_view name) {
  for (const NamedKey& k : kKeys) {
    if (k.name != name) continue;
    if (k.grey) return {0xE0, k.make};
    return {k.make};
  }
  return {};
}

// The size counts bytes, not characters. Two dots together are refused anywhere, so "a..b" fails
// as well as "..".
bool ValidSnapName(std::string_view name) {
  if (name.empty() || name.size() > 100) return false;
  if (name.find('/') != std::string_view::npos || name.find("..") != std::string_view::npos) return false;
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

std::optional<Script> ParseScript(std::string_view text, const std::string& path, std::string* error) {
  Script script;
  script.path = path;
  int line_no = 0;
  bool seen_command = false;
  std::optional<std::uint64_t> last_tick, last_us;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t eol = text.find('\n', pos);
    // A last line without its line end is still parsed, unlike in a run file.
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view line = text.substr(pos, eol - pos);
    pos = eol + 1;
    ++line_no;
    auto fail = [&](const std::string& what) {
      *error = path + ":" + std::to_string(line_no) + ": " + what;
      return std::nullopt;
    };
    // Cut before the words are split, so '#' starts a comment even in the middle of a word, and a
    // snapshot name can't contain one.
    if (std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    std::vector<std::string_view> w = Words(line);
    if (w.empty()) continue;

    if (w[0] == "time") {
      // Blank and comment lines may come first, since they never reach this point. A second "time"
      // fails here too, because the first one sets seen_command.
      if (seen_command) return fail("\"time\" must come before every other command");
      std::uint64_t s = 0;
      if (w.size() != 2 || !ParseDecimal(w[1], &s) || s > static_cast<std::uint64_t>(machine::kLatestBootTimeS))
        return fail("\"time\" needs one number: seconds since 1970, at most " +
                    std::to_string(machine::kLatestBootTimeS));
      script.boot_time_s = static_cast<std::int64_t>(s);
      seen_command = true;
      continue;
    }
    seen_command = true;

    ScriptCommand cmd;
    cmd.line = line_no;
    std::string_view t = w[0];
    if (!t.empty() && t[0] == '@') {
      cmd.time.in_us = true;
      t.remove_prefix(1);
    }
    if (!ParseDecimal(t, &cmd.time.value))
      return fail("expected a time (a tick, or @ and microseconds), not " + Quoted(w[0]));
    // Ticks and microseconds are compared only with their own kind: "10", "@5", "12" passes here,
    // while "10", "@5", "9" fails at the third line. Equal times are allowed, and those commands
    // keep the order of their lines.
    std::optional<std::uint64_t>& last = cmd.time.in_us ? last_us : last_tick;
    if (last && cmd.time.value < *last) return fail("time " + std::string(w[0]) + " is earlier than the line before");
    last = cmd.time.value;
    if (w.size() < 2) return fail("a command must follow the time");

    const std::string_view verb = w[1];
    const std::size_t nargs = w.size() - 2;
    if (verb == "key") {
      if (nargs == 0) return fail("\"key\" needs at least one hex byte");
      for (std::size_t i = 2; i < w.size(); ++i) {
        std::uint8_t b = 0;
        if (!ParseHexByte(w[i], &b)) return fail(Quoted(w[i]) + " is not a hex byte");
        cmd.bytes.push_back(b);
      }
    } else if (verb == "press" || verb == "release") {
      if (nargs != 1) return fail("\"" + std::string(verb) + "\" needs one key name");
      cmd.bytes = MakeCode(w[2]);
      if (cmd.bytes.empty()) return fail("unknown key name " + Quoted(w[2]));
      // Only the last byte takes the break bit, since the prefix must stay as it is: Left goes
      // from E0 4B to E0 CB, Space from 39 to B9.
      if (verb == "release") cmd.bytes.back() |= 0x80;
    } else if (verb == "snap") {
      if (nargs != 1) return fail("\"snap\" needs one name");
      if (!ValidSnapName(w[2])) return fail("bad snapshot name " + Quoted(w[2]));
      cmd.kind = ScriptCommand::Kind::kSnap;
      cmd.name = std::string(w[2]);
    } else if (verb == "close") {
      if (nargs != 0) return fail("\"close\" takes nothing after it");
      cmd.kind = ScriptCommand::Kind::kClose;
    } else {
      return fail("unknown command " + Quoted(verb));
    }
    script.commands.push_back(std::move(cmd));
  }
  return script;
}

namespace {

constexpr std::size_t kMaxScriptBytes = 16u << 20;  // an hour of recorded typing is a few MB

}  // namespace

std::optional<std::string> ReadScriptFile(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot read the script: " + std::strerror(errno);
    return std::nullopt;
  }
  std::string text;
  char buf[65536];
  // Cleared so that a failed read reports its own error and not a stale one; if the read sets
  // none, EIO stands in below.
  errno = 0;
  // The last block is usually short: read then fails although gcount is above zero, and its bytes
  // must still be appended. The next read gets nothing and ends the loop.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    text.append(buf, static_cast<std::size_t>(in.gcount()));
    // Checked after each block, so a file that is too large is given up within one buffer of the
    // limit, not read to its end. Exactly 16 MB still passes.
    if (text.size() > kMaxScriptBytes) {
      *error = path + ": the script is larger than 16 MB";
      return std::nullopt;
    }
  }
  if (in.bad()) {
    // A folder opens, then refuses the first read (EISDIR): say so.
    *error = path + ": cannot read the script: " + std::strerror(errno != 0 ? errno : EIO);
    return std::nullopt;
  }
  return text;
}

void KeysOnlyForTheDemo(Script* script) {
  constexpr std::uint8_t kEscMake = 0x01;
  std::erase_if(script->commands, [](const ScriptCommand& c) { return c.kind != ScriptCommand::Kind::kKey; });
  // Takes the byte out wherever it stands in a command: "key 01 39" keeps 39, while "press Esc" is
  // left with no bytes and is dropped by the next step, which therefore has to come last. Esc's
  // break code, 0x81, stays.
  for (ScriptCommand& c : script->commands) std::erase(c.bytes, kEscMake);
  std::erase_if(script->commands, [](const ScriptCommand& c) { return c.bytes.empty(); });
}

}  // namespace host
