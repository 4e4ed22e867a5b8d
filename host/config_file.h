// The configuration file's text: "[section]" lines and "key = value" lines (":" will do for
// "="), comments from "#" or ";" at the start of a line or after a space, blank lines; a UTF-8
// byte order mark at the start and CRLF line ends are taken as an editor leaves them. Lines
// may be of any length. The reader and the rewriter share one grammar (ClassifyLine), so that
// a rewrite always edits the very entry the next start reads. The settings module
// (host/settings.cpp) decides what the keys mean; this file only reads the lines and writes
// them back.
//
// Who calls: host/settings.cpp, on the main thread or the window's (one at a time).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host {

struct ConfigEntry {
  std::string section, key, value;
  int line = 0;  // from 1
};

// The entries of the file at `path`, in order. A missing file, or an empty path, has none.
// False, with one line in *error ("PATH:LINE: what" for a line that is not a section, a
// key = value or a comment; "PATH: what" for a file that cannot be read or is too large), on
// anything else.
bool ReadConfigFile(const std::string& path, std::vector<ConfigEntry>* entries, std::string* error);

// The same, from text already read; `path` only names it in *error.
bool ParseConfigText(std::string_view text, const std::string& path, std::vector<ConfigEntry>* entries,
                     std::string* error);

// `text` with key in [section] set to value. The entry that takes effect (the last one of
// that key in that section, wherever the section is given) has its value replaced, and keeps
// its spacing and its inline comment; without one, the line is added at the end of the last
// such section, else the section at the end of the file. Every other byte stays as it was;
// added lines end as the file's lines do (CRLF or LF).
std::string SetConfigValue(std::string_view text, std::string_view section, std::string_view key,
                           std::string_view value);

// Replaces the file at `path` by `text` as a whole or not at all, making its folder when
// missing. A symbolic link at `path` stays a link: its target is replaced (the temporary
// file beside the target), with the target's mode and owner. False with one line in *error.
bool WriteConfigFile(const std::string& path, std::string_view text, std::string* error);

}  // namespace host
