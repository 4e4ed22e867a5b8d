/*
 * Reads and writes the text form of a run, and turns a parsed run into a script of timed commands.
 * The parser moves one way through format line, header, keys and footer, and a malformed line ends
 * it with the path and line number in the error. Key times are mostly written relative to the
 * display's vertical retraces, so reader and writer must agree on how retraces are counted. An
 * incomplete ending is tolerated: a last line without its newline is dropped, and so is a partial
 * footer.
 */
#include "host/runs/run_file.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>

#include "host/runs/digest.h"
#include "machine/vga.h"

namespace host {
namespace {

// A run may not ask for more than this many key events (a flood of "*" lines): a day of a key
// pressed every frame, far beyond any game.
constexpr std::size_t kMaxKeys = 1u << 22;
// Also keeps the multiplication by 1007 in RetraceAtOrBefore within 64 bits for times read from
// "@" lines.
constexpr std::uint64_t kMaxUs = 1ull << 50;  // about 35 years of machine time

// The words are views into the caller's text, which must outlive them. Treating a carriage return
// as a blank lets files with CRLF line ends parse.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

bool Decimal(std::string_view s, std::uint64_t* out) {
  // Nineteen digits fit in 64 unsigned bits whatever they are, so from_chars cannot overflow. They
  // may still exceed INT64_MAX, which callers storing a signed value must check.
  if (s.empty() || s.size() > 19) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  std::from_chars(s.data(), s.data() + s.size(), *out);
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hex bytes, in one or more words of pairs ("e04d" or "e0 4d").
bool HexBytes(const std::vector<std::string_view>& words, std::size_t first, RunKey* key) {
  key->count = 0;
  for (std::size_t w = first; w < words.size(); ++w) {
    const std::string_view s = words[w];
    if (s.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < s.size(); i += 2) {
      const int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
      // A full array fails here before the write, so too many bytes reject the line instead of
      // being cut off.
      if (hi < 0 || lo < 0 || key->count == key->bytes.size()) return false;
      key->bytes[key->count++] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
  }
  return key->count > 0;
}

std::uint64_t RetraceUs(std::int64_t n) { return machine::Vga::RetraceStartUs(static_cast<std::uint64_t>(n)); }

}  // namespace

// Gives the number of the last retrace that began at or before the time, or -1 before retrace 0.
std::int64_t RetraceAtOrBefore(std::uint64_t time_us) {
  // The line the beam is on, then the frame that line is in; the edges settle the rounding.
  const std::uint64_t line = time_us * 1007 / 32000;
  std::int64_t n = line < 412 ? -1 : static_cast<std::int64_t>((line - 412) / 449);
  while (RetraceUs(n + 1) <= time_us) ++n;
  while (n >= 0 && RetraceUs(n) > time_us) --n;
  return n;
}

std::uint64_t RunFile::LengthUs() const {
  // Without a footer the length is the last key's time, as nothing later is known.
  if (footer) return footer->end_us;
  return keys.empty() ? 0 : keys.back().time_us;
}

bool LooksLikeRun(std::string_view text) {
  // The space after the name is part of the test, so a longer word that merely begins the same way
  // does not match.
  return text.substr(0, kRunFormatLine.size() + 1) == std::string(kRunFormatLine) + " ";
}

std::optional<RunFile> ParseRun(std::string_view text, const std::string& path, std::string* error) {
  RunFile run;
  run.path = path;
  enum class Part { kFormat, kHeader, kKeys, kFooter } part = Part::kFormat;
  bool have_time = false, have_program = false, have_data = false;
  std::optional<int> score, level;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> frame;
  std::int64_t retrace = -1;   // of the key line before
  std::uint64_t offset = 0;    // its microseconds after that retrace
  std::int64_t step = 0;       // its retraces after the key line before it
  // True only while the latest key line was a relative one, whose step and offset "*" reuses.
  bool can_repeat = false;
  int line_no = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) {
      // Even if the text looks complete it is not parsed, since a number in it could have lost
      // digits.
      run.cut = true;  // a line cut short: the run is what came before it
      break;
    }
    const std::string_view line = text.substr(pos, eol - pos);
    pos = eol + 1;
    ++line_no;
    auto fail = [&](const std::string& what) {
      *error = path + ":" + std::to_string(line_no) + ": " + what;
      return std::nullopt;
    };
    const std::vector<std::string_view> w = Words(line);
    if (w.empty()) continue;
    std::uint64_t a = 0, b = 0;

    switch (part) {
      case Part::kFormat:
        if (w.size() != 3 || w[0] != "vexalune" || w[1] != "run" || !Decimal(w[2], &a) || a == 0)
          return fail("not a run file (its first line must be \"vexalune run 1\")");
        // Format numbers from 1 up to the current one are accepted.
        if (a > kRunFormatVersion)
          return fail("a run of format " + std::to_string(a) + ", newer than this program reads (" +
                      std::to_string(kRunFormatVersion) + ")");
        run.format = static_cast<int>(a);
        part = Part::kHeader;
        continue;
      case Part::kHeader:
        if (w[0] == "time") {
          if (w.size() != 2 || !Decimal(w[1], &a) || a > static_cast<std::uint64_t>(INT64_MAX))
            return fail("\"time\" needs one number: seconds since 1970");
          // "time" closes the header, so the other two required lines must come before it.
          if (!have_program || !have_data) return fail("the header needs its \"program\" and \"data\" lines");
          run.boot_time_s = static_cast<std::int64_t>(a);
          have_time = true;
          part = Part::kKeys;
        } else if (w[0] == "program" || w[0] == "data") {
          if (w.size() != 2) return fail("\"" + std::string(w[0]) + "\" needs one word");
          (w[0] == "program" ? run.program : run.data) = std::string(w[1]);
          (w[0] == "program" ? have_program : have_data) = true;
        } else {
          // Unknown header lines are kept whole rather than refused.
          run.other_header.emplace_back(line);
        }
        continue;
      case Part::kKeys: {
        if (w[0] == "end") {
          if (w.size() != 2 || !Decimal(w[1], &a)) return fail("\"end\" needs the machine time in microseconds");
          // An end at the same microsecond as the last key is allowed.
          if (!run.keys.empty() && a < run.keys.back().time_us) return fail("the end comes before the last key");
          run.footer = RunFooter{};
          run.footer->end_us = a;
          part = Part::kFooter;
          continue;
        }
        if (w[0][0] == '*') {
          if (w.size() != 1 || !Decimal(w[0].substr(1), &a) || a == 0) return fail("\"*\" needs a count, as \"*3\"");
          if (!can_repeat) return fail("\"*\" repeats a key line, and none comes before it here");
          // Comparing with the room left avoids adding a huge count to the size, which could wrap
          // round.
          if (a > kMaxKeys - run.keys.size()) return fail("more keys than a run may hold");
          RunKey key = run.keys.back();
          for (std::uint64_t i = 0; i < a; ++i) {
            // After "3.200 1e" at retrace 10, "*2" adds the same bytes at retraces 13 and 16, both
            // 200 microseconds in.
            retrace += step;
            key.time_us = RetraceUs(retrace) + offset;
            run.keys.push_back(key);
          }
          continue;
        }
        RunKey key;
        if (w.size() < 2 || !HexBytes(w, 1, &key)) return fail("a key line needs its time and 1 to 8 hex bytes");
        if (w[0][0] == '@') {
          if (!Decimal(w[0].substr(1), &a) || a > kMaxUs) return fail("expected @ and microseconds");
          key.time_us = a;
          // The retrace is worked out from the absolute time so that a relative line after this
          // one can count from it.
          retrace = RetraceAtOrBefore(a);
          can_repeat = false;
        } else {
          const std::size_t dot = w[0].find('.');
          // A frame lasts a little over 14000 microseconds, so this limits one line's retrace
          // count to roughly the span of kMaxUs.
          if (dot == std::string_view::npos || !Decimal(w[0].substr(0, dot), &a) ||
              !Decimal(w[0].substr(dot + 1), &b) || a > kMaxUs / 14000 || b > kMaxUs)
            return fail("expected a time as RETRACES.MICROSECONDS, @MICROSECONDS or *COUNT, not \"" +
                        std::string(w[0].substr(0, 40)) + "\"");
          // Before any retrace is known, counting starts from 0, so a first line "5.100" means
          // retrace 5. FormatKeyLine makes the same substitution.
          retrace = (retrace < 0 ? 0 : retrace) + static_cast<std::int64_t>(a);
          step = static_cast<std::int64_t>(a);
          offset = b;
          key.time_us = RetraceUs(retrace) + offset;
          can_repeat = true;
        }
        // Equal times pass, so several key lines may share one moment.
        if (!run.keys.empty() && key.time_us < run.keys.back().time_us)
          return fail("this key comes before the one before it");
        if (run.keys.size() >= kMaxKeys) return fail("more keys than a run may hold");
        run.keys.push_back(key);
        continue;
      }
      case Part::kFooter:
        if (w[0] == "score" || w[0] == "level") {
          // The cap keeps the value within an int for the cast below.
          if (w.size() != 2 || !Decimal(w[1], &a) || a > 1000000000) return fail("\"" + std::string(w[0]) + "\" needs one number");
          (w[0] == "score" ? score : level) = static_cast<int>(a);
        } else if (w[0] == "frame") {
          if (w.size() != 3 || !Decimal(w[1], &a) || w[2].size() != 16) return fail("\"frame\" needs its number and its digest");
          b = 0;
          for (char c : w[2]) {
            if (HexDigit(c) < 0) return fail("\"frame\" needs its number and its digest");
            // Sixteen digits of four bits fill the 64 bits exactly, so nothing is shifted out.
            b = b * 16 + static_cast<std::uint64_t>(HexDigit(c));
          }
          frame = {a, b};
        } else if (w[0] == "end" || w[0] == "time" || w[0][0] == '*' || w[0][0] == '@' ||
                   (w[0][0] >= '0' && w[0][0] <= '9')) {
          // These would be key or timing lines out of place, so they are errors rather than
          // unknown footer lines.
          return fail("nothing but the footer may follow \"end\"");
        }  // any other line: a later version's, ignored
        continue;
    }
  }
  if (part == Part::kFormat) {
    *error = path + ": not a run file (it is empty)";
    return std::nullopt;
  }
  if (!have_time) {
    *error = path + ": the run's header is cut short (no \"time\" line)";
    return std::nullopt;
  }
  if (run.footer) {
    // A footer cut short by a crash as it was written: the keys before it still stand.
    if (score && level && frame) {
      run.footer->score = *score;
      run.footer->level = *level;
      run.footer->frame = frame->first;
      run.footer->frame_digest = frame->second;
    } else {
      // Dropping the footer makes LengthUs fall back to the last key and RunScript leave out the
      // closing command.
      run.footer.reset();
    }
  }
  return run;
}

// Command line numbers here count keys from 1, with repeats already expanded, so they are not
// lines of the run file. The closing command is added only on request and when the run has a
// footer.
Script RunScript(const RunFile& run, bool with_end) {
  Script script;
  script.path = run.path;
  script.boot_time_s = run.boot_time_s;
  script.commands.reserve(run.keys.size() + 1);
  int line = 0;
  for (const RunKey& k : run.keys) {
    ScriptCommand c;
    c.time = {true, k.time_us};
    c.bytes.assign(k.bytes.begin(), k.bytes.begin() + k.count);
    c.line = ++line;
    script.commands.push_back(std::move(c));
  }
  if (with_end && run.footer) {
    ScriptCommand c;
    c.time = {true, run.footer->end_us};
    c.kind = ScriptCommand::Kind::kClose;
    c.line = ++line;
    script.commands.push_back(std::move(c));
  }
  return script;
}

// The caller passes back the retrace returned for the previous key. With 10 before and a key 200
// microseconds after retrace 13, the time is written "3.200". A key before retrace 0 has no
// retrace to count from, so it takes the absolute "@" form.
std::string FormatKeyLine(std::uint64_t time_us, const std::uint8_t* bytes, std::size_t n,
                          std::int64_t prev_retrace, std::int64_t* retrace) {
  char text[80];
  int len = 0;
  *retrace = RetraceAtOrBefore(time_us);
  if (*retrace < 0) {
    len = std::snprintf(text, sizeof text, "@%" PRIu64 " ", time_us);
  } else {
    const std::int64_t from = prev_retrace < 0 ? 0 : prev_retrace;
    len = std::snprintf(text, sizeof text, "%" PRId64 ".%" PRIu64 " ", *retrace - from, time_us - RetraceUs(*retrace));
  }
  std::string line(text, static_cast<std::size_t>(len));
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(text, sizeof text, "%02x", bytes[i]);
    line += text;
  }
  return line + "\n";
}

// ParseRun accepts a single word for the program, so a version containing a space would not read
// back. The "time" line goes last because it ends the header.
std::string FormatRunHeader(const std::string& program, std::uint64_t data_digest, std::int64_t boot_time_s) {
  return std::string(kRunFormatLine) + " " + std::to_string(kRunFormatVersion) + "\nprogram " + program +
         "\ndata " + DigestText(data_digest) + "\ntime " + std::to_string(boot_time_s) + "\n";
}

// "end" must lead, as it is what moves the parser from keys to footer; the score, level and frame
// must all follow for the footer to be kept.
std::string FormatRunFooter(const RunFooter& f) {
  return "end " + std::to_string(f.end_us) + "\nscore " + std::to_string(f.score) + "\nlevel " +
         std::to_string(f.level) + "\nframe " + std::to_string(f.frame) + " " + DigestText(f.frame_digest) + "\n";
}

}  // namespace host
