// The configuration file's text: "[section]" lines and "key = value" lines, "#" and ";"
// comments, read with inih. The settings module (host/settings.cpp) decides what the keys
// mean; this file only reads the lines and writes them back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host {

struct ConfigEntry {
  std::string section, key, value;
  int line = 0;  // from 1
};

// The entries of the file at `path`, in order. A missing file has none. False, with one line
// in *error ("PATH:LINE: what" for a line that is not a section, a key = value or a comment;
// "PATH: what" for a file that cannot be read or is too large), on anything else.
bool ReadConfigFile(const std::string& path, std::vector<ConfigEntry>* entries, std::string* error);

// The same, from text already read; `path` only names it in *error.
bool ParseConfigText(std::string_view text, const std::string& path, std::vector<ConfigEntry>* entries,
                     std::string* error);

// `text` with key in [section] set to value: its line replaced where it has one, else the
// line added at the end of the section, else the section added at the end. Every other line
// stays as it was.
std::string SetConfigValue(std::string_view text, std::string_view section, std::string_view key,
                           std::string_view value);

// Replaces the file at `path` by `text` as a whole or not at all (a temporary file beside it,
// then a rename), making its folder when missing. False with one line in *error.
bool WriteConfigFile(const std::string& path, std::string_view text, std::string* error);

}  // namespace host
