#include "host/config_file.h"


#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "output/replace_file.h"

namespace host {
namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kMaxFileBytes = 1u << 20;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A carriage return is white space too: a CR LF file's lines end in one, and an editor may leave
// more.
bool Space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// One line of the file, its end of line (LF, or CR LF) left out.
struct Line {
  std::size_t begin = 0, end = 0;  // the text, in the file
  std::size_t next = 0;            // where the next line starts
};

std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t pos = text.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    Line l;
    l.begin = pos;
    l.next = nl == std::string_view::npos ? text.size() : nl + 1;
    l.end = nl == std::string_view::npos ? text.size() : nl;
    if (l.end > l.begin && text[l.end - 1] == '\r') --l.end;
    lines.push_back(l);
    pos = l.next;
  }
  return lines;
}

// What one line is, by the one grammar the reader and the rewriter share.
struct Classified {
  enum class Kind { kNothing, kSection, kEntry, kBad } kind = Kind::kNothing;
  std::string_view name;                     // the section's, or the key
  std::size_t value_begin = 0, value_end = 0;  // kEntry: the value's place in the line
};

Classified Classify(std::string_view line) {
  Classified c;
  std::size_t first = 0;
  while (first < line.size() && Space(line[first])) ++first;
  if (first == line.size() || line[first] == '#' || line[first] == ';') return c;  // blank, or a comment
  auto trim = [&](std::size_t b, std::size_t e) {
    while (b < e && Space(line[b])) ++b;
    while (e > b && Space(line[e - 1])) --e;
    return line.substr(b, e - b);
  };
  if (line[first] == '[') {
    const std::size_t close = line.find(']', first);
    c.name = close == std::string_view::npos ? std::string_view() : trim(first + 1, close);
    const std::string_view rest = close == std::string_view::npos ? std::string_view() : trim(close + 1, line.size());
    const bool rest_ok = rest.empty() || rest[0] == '#' || rest[0] == ';';
    c.kind = !c.name.empty() && rest_ok ? Classified::Kind::kSection : Classified::Kind::kBad;
    return c;
  }
  const std::size_t eq = line.find_first_of("=:", first);
  c.name = eq == std::string_view::npos ? std::string_view() : trim(first, eq);
  if (c.name.empty()) {
    c.kind = Classified::Kind::kBad;
    return c;
  }
  c.kind = Classified::Kind::kEntry;
  std::size_t b = eq + 1;
  while (b < line.size() && Space(line[b])) ++b;
  // An inline comment starts at "#" or ";" after a space (so "#" in "a#b" is text); the value's own
  // first character never starts one ("keys = ;=Left" binds the semicolon key).
  std::size_t e = b;
  while (e < line.size() && !(e > b && (line[e] == '#' || line[e] == ';') && Space(line[e - 1]))) ++e;
  while (e > b && Space(line[e - 1])) --e;
  c.value_begin = b;
  c.value_end = e;
  return c;
}

}  // namespace

bool ParseConfigText(std::string_view text, const std::string& path, std::vector<ConfigEntry>* entries,
                     std::string* error) {
  entries->clear();
  std::string section;
  int number = 0;
  for (const Line& l : SplitLines(text)) {
    ++number;
    const std::string_view line = text.substr(l.begin, l.end - l.begin);
    const std::string where = path + ":" + std::to_string(number) + ": ";
    if (line.find('\0') != std::string_view::npos) {
      *error = where + "not text";
      return false;
    }
    const Classified c = Classify(line);
    switch (c.kind) {
      case Classified::Kind::kNothing: break;
      case Classified::Kind::kSection: section = c.name; break;
      case Classified::Kind::kEntry:
        entries->push_back(ConfigEntry{section, std::string(c.name),
                                       std::string(line.substr(c.value_begin, c.value_end - c.value_begin)), number});
        break;
      case Classified::Kind::kBad:
        *error = where + "expected [section], key = value or a # comment";
        return false;
    }
  }
  return true;
}

bool ReadConfigFile(const std::string& path, std::vector<ConfigEntry>* entries, std::string* error) {
  entries->clear();
  if (path.empty()) return true;
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (st.type() == fs::file_type::not_found) return true;
  if (!ec && st.type() != fs::file_type::regular) {
    *error = path + ": not a file";
    return false;
  }
  if (!ec && fs::file_size(path, ec) > kMaxFileBytes && !ec) {
    *error = path + ": larger than 1 MB";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (ec || !in) {
    *error = path + ": cannot read: " + std::strerror(errno);
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    *error = path + ": cannot read";
    return false;
  }
  return ParseConfigText(text.str(), path, entries, error);
}

std::string SetConfigValue(std::string_view text, std::string_view section, std::string_view key,
                           std::string_view value) {
  const std::vector<Line> lines = SplitLines(text);
  // The file's own line end for the lines added: its first line's.
  const bool crlf = !lines.empty() && lines[0].next > lines[0].end + 1;
  const std::string_view eol = crlf ? "\r\n" : "\n";
  std::string_view current;
  std::optional<std::size_t> entry;        // the line of the entry in force
  std::size_t value_begin = 0, value_end = 0;
  std::optional<std::size_t> section_end;  // the last line that is not blank in the last such section
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = text.substr(lines[i].begin, lines[i].end - lines[i].begin);
    const Classified c = Classify(line);
    if (c.kind == Classified::Kind::kSection) {
      current = c.name;
      if (current == section) section_end = i;
      continue;
    }
    if (current != section || line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    section_end = i;
    if (c.kind == Classified::Kind::kEntry && c.name == key) {
      entry = i;
      value_begin = lines[i].begin + c.value_begin;
      value_end = lines[i].begin + c.value_end;
    }
  }
  std::string out;
  if (entry) {
    out.append(text.substr(0, value_begin)).append(value).append(text.substr(value_end));
    return out;
  }
  const std::string wanted = std::string(key) + " = " + std::string(value);
  if (!section_end) {
    out.assign(text);
    if (!out.empty() && out.back() != '\n') out += eol;
    if (!lines.empty()) out += eol;
    out.append("[").append(section).append("]").append(eol).append(wanted).append(eol);
    return out;
  }
  const Line& after = lines[*section_end];
  out.append(text.substr(0, after.next));
  if (text[after.next - 1] != '\n') out += eol;  // the file's last line, without its end
  out.append(wanted).append(eol).append(text.substr(after.next));
  return out;
}

bool WriteConfigFile(const std::string& path, std::string_view text, std::string* error) {
  std::error_code ec;
  // Through a link (a dotfiles folder) to the file it names, wherever that is.
  fs::path target(path);
  for (int hops = 0; hops < 40 && fs::is_symlink(target, ec); ++hops) {
    const fs::path to = fs::read_symlink(target, ec);
    if (ec) break;
    target = to.is_absolute() ? to : target.parent_path() / to;
  }
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  if (ec) {
    *error = "cannot write " + path + ": cannot make its folder " + target.parent_path().string() + ": " + ec.message();
    return false;
  }
  // A unique temporary beside it, never a fixed name a link could be planted at.
  const int e = output::ReplaceFile(target.string(), output::Replace::kAlways, [&](std::FILE* f) {
    return std::fwrite(text.data(), 1, text.size(), f) == text.size();
  });
  if (e != 0) {
    *error = "cannot write " + path + ": " + std::strerror(e);
    return false;
  }
  return true;
}

}  // namespace host
