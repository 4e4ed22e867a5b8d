#include "host/config_file.h"

#include <ini.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "output/replace_file.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// inih reads a line into a buffer of 200 bytes and takes whatever does not fit for the next
// line; a longer line is refused here instead, so that the line numbers stay the file's.
constexpr std::size_t kMaxLineBytes = 190;
constexpr std::uintmax_t kMaxFileBytes = 1u << 20;

struct Reading {
  std::string_view text;
  std::size_t pos = 0;
  int line = 0;  // the line inih is on
  std::vector<ConfigEntry>* entries;
};

// inih's reader: one whole line at a time (every line fits, see kMaxLineBytes).
char* ReadLine(char* str, int num, void* stream) {
  auto* r = static_cast<Reading*>(stream);
  if (r->pos >= r->text.size()) return nullptr;
  std::size_t end = r->text.find('\n', r->pos);
  end = end == std::string_view::npos ? r->text.size() : end + 1;
  const std::size_t n = std::min(end - r->pos, static_cast<std::size_t>(num - 1));
  std::memcpy(str, r->text.data() + r->pos, n);
  str[n] = '\0';
  r->pos = end;
  ++r->line;
  return str;
}

int OnEntry(void* user, const char* section, const char* name, const char* value) {
  auto* r = static_cast<Reading*>(user);
  r->entries->push_back(ConfigEntry{section, name, value, r->line});
  return 1;
}

std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

bool ParseConfigText(std::string_view text, const std::string& path, std::vector<ConfigEntry>* entries,
                     std::string* error) {
  entries->clear();
  int line = 1;
  for (std::size_t pos = 0; pos < text.size(); ++line) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    if (end - pos > kMaxLineBytes) {
      *error = path + ":" + std::to_string(line) + ": longer than " + std::to_string(kMaxLineBytes) +
               " characters";
      return false;
    }
    if (text.substr(pos, end - pos).find('\0') != std::string_view::npos) {
      *error = path + ":" + std::to_string(line) + ": not text";
      return false;
    }
    pos = end + 1;
  }
  Reading r{text, 0, 0, entries};
  const int bad = ini_parse_stream(ReadLine, &r, OnEntry, &r);
  if (bad != 0) {
    *error = path + (bad > 0 ? std::string(":").append(std::to_string(bad)).append(": expected [section], key = value or a # comment")
                             : std::string(": out of memory"));
    return false;
  }
  return true;
}

bool ReadConfigFile(const std::string& path, std::vector<ConfigEntry>* entries, std::string* error) {
  entries->clear();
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
  std::vector<std::string_view> lines;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t end = text.find('\n', pos);
    end = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  const std::string wanted = std::string(key) + " = " + std::string(value) + "\n";
  std::string_view current;    // the section the line is in
  int last_in_section = -1;    // the section's last line that is not blank
  bool in_section = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view t = Trim(lines[i]);
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
      current = Trim(t.substr(1, t.size() - 2));
      in_section = current == section;
      if (in_section) last_in_section = static_cast<int>(i);
      continue;
    }
    if (!in_section || t.empty()) continue;
    last_in_section = static_cast<int>(i);
    const auto eq = t.find_first_of("=:");
    if (t[0] != '#' && t[0] != ';' && eq != std::string_view::npos && Trim(t.substr(0, eq)) == key) {
      std::string out;
      for (std::size_t j = 0; j < lines.size(); ++j) out += j == i ? std::string_view(wanted) : lines[j];
      return out;
    }
  }
  std::string out;
  if (last_in_section < 0) {
    out.assign(text);
    if (!out.empty() && out.back() != '\n') out += '\n';
    if (!out.empty()) out += '\n';
    out.append("[").append(section).append("]\n").append(wanted);
    return out;
  }
  for (std::size_t j = 0; j < lines.size(); ++j) {
    out += lines[j];
    if (static_cast<int>(j) == last_in_section) {
      if (out.back() != '\n') out += '\n';
      out += wanted;
    }
  }
  return out;
}

bool WriteConfigFile(const std::string& path, std::string_view text, std::string* error) {
  std::error_code ec;
  const fs::path target(path);
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  if (ec) {
    *error = "cannot make " + target.parent_path().string() + ": " + ec.message();
    return false;
  }
  // A unique temporary beside it, never a fixed name a link could be planted at.
  const int e = output::ReplaceFile(path, output::Replace::kAlways, [&](std::FILE* f) {
    return std::fwrite(text.data(), 1, text.size(), f) == text.size();
  });
  if (e != 0) {
    *error = "cannot write " + path + ": " + std::strerror(e);
    return false;
  }
  return true;
}

}  // namespace host
