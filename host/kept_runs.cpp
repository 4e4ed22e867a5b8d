/*
 * Keeps played games as run files in one folder, with a table of the best scores beside it. For
 * each game Begin opens a file named by the local time, the machine's hooks pass through RunLife
 * to the writer, and After closes the file, puts the score in its name, updates the table and
 * prunes old runs. The table can be made again from the run files, so a damaged one is rebuilt by
 * replaying them. File names start with the time stamp, and both the pruning order and the dates
 * rely on that.
 */
#include "host/kept_runs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/runs/digest.h"
#include "output/replace_file.h"

#ifndef VEXALUNE_VERSION
// Goes into the header of each run; a build that does not define it records "unknown".
#define VEXALUNE_VERSION "unknown"
#endif

namespace host {
namespace {

namespace fs = std::filesystem;

// The names the kept runs have, "YYYY-MM-DD_HH-MM-SS[_SCORE][-N].vxrun": nothing else in the
// folder is ever removed.
bool IsKeptRunName(const std::string& name) {
  // In the pattern a 'd' stands for one digit and any other character for itself.
  const std::string_view stamp = "dddd-dd-dd_dd-dd-dd";
  const std::string_view ext = ".vxrun";
  // The length test comes first: it keeps the extension's position from wrapping below zero and
  // the stamp loop inside the name.
  if (name.size() < stamp.size() + ext.size() || name.compare(name.size() - ext.size(), ext.size(), ext) != 0)
    return false;
  for (std::size_t i = 0; i < stamp.size(); ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(name[i])) != 0;
    if (stamp[i] == 'd' ? !digit : name[i] != stamp[i]) return false;
  }
  // Then at most one "_digits" and at most one "-digits", in that order.
  std::size_t i = stamp.size();
  const std::size_t end = name.size() - ext.size();
  // "_1690-2" after the stamp passes; "-2_1690" does not, because '_' is tried first and i then
  // stops short of the extension.
  for (const char lead : {'_', '-'}) {
    if (i < end && name[i] == lead) {
      const std::size_t start = ++i;
      while (i < end && std::isdigit(static_cast<unsigned char>(name[i])) != 0) ++i;
      // A lead with no digit after it is refused.
      if (i == start) return false;
    }
  }
  return i == end;
}

bool MakeDirs(const std::string& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "vexalune: cannot make %s (%s): games are not kept\n", dir.c_str(), ec.message().c_str());
    return false;
  }
  return true;
}

// An empty file gives an empty string; only one that cannot be opened gives nullopt.
std::optional<std::string> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool WriteBestScores(const Settings& settings, const std::vector<BestScore>& table) {
  const std::string text = FormatBestScores(table);
  const int err = output::ReplaceFile(BestScoresPath(settings), output::Replace::kAlways, [&](std::FILE* f) {
    return std::fwrite(text.data(), 1, text.size(), f) == text.size();
  });
  if (err != 0) {
    std::fprintf(stderr, "vexalune: cannot write %s: %s\n", BestScoresPath(settings).c_str(), std::strerror(err));
    return false;
  }
  return true;
}

// "2026-12-19_08-31-24..." -> "2026-12-19T08:31:24".
std::string DateOfName(const std::string& name) {
  // Takes the 19 characters of the stamp, so a score or "-N" after it is dropped. The name must
  // hold a full stamp, as the fixed positions below are written unchecked.
  std::string d = name.substr(0, 19);
  d[10] = 'T';
  d[13] = d[16] = ':';
  return d;
}

// The table made again from the runs: each finished run's footer, best first, each checked
// by a replay before it may stand.
std::vector<BestScore> Rebuild(const Settings& settings, const ProgramToRun& program) {
  std::vector<BestScore> candidates;
  std::error_code ec;
  // With ec, a folder that cannot be opened gives an empty loop, and so an empty table.
  for (const fs::directory_entry& e : fs::directory_iterator(RunsDir(settings), ec)) {
    const std::string name = e.path().filename().string();
    if (!IsKeptRunName(name)) continue;
    std::string error;
    std::optional<std::string> text = ReadScriptFile(e.path().string(), &error);
    std::optional<RunFile> run = text ? ParseRun(*text, name, &error) : std::nullopt;
    // Without a footer there is no score to enter.
    if (!run || !run->footer) continue;
    candidates.push_back({run->footer->score, run->footer->level, DateOfName(name),
                          static_cast<double>(run->footer->end_us) / 1e6, name});
  }
  std::sort(candidates.begin(), candidates.end(), [](const BestScore& a, const BestScore& b) {
    // Equal scores go to the earlier game; dates in this form sort as text in time order.
    return a.score != b.score ? a.score > b.score : a.date < b.date;
  });
  std::vector<BestScore> table;
  for (const BestScore& c : candidates) {
    // Replays are run best first and stop once the table is full; a run that fails its replay
    // takes no place, so the next candidate moves up.
    if (table.size() == kBestScores) break;
    if (VerifyRunFile(program, settings, RunsDir(settings) + "/" + c.run).verified) AddBestScore(&table, c);
  }
  return table;
}

}  // namespace

std::string RunsDir(const Settings& settings) { return settings.data_home + "/runs"; }
std::string BestScoresPath(const Settings& settings) { return settings.data_home + "/best-scores"; }

// A missing table is simply empty and starts no rebuild; only one that does not parse does.
std::vector<BestScore> LoadBestScores(const Settings& settings, const ProgramToRun& program) {
  const std::string path = BestScoresPath(settings);
  std::optional<std::string> text = ReadWhole(path);
  if (!text) return {};
  int bad_line = 0;
  if (std::optional<std::vector<BestScore>> table = ParseBestScores(*text, &bad_line)) return *table;
  const std::string aside = path + ".damaged";
  // Moved away before the new table is written, so the damaged text stays available under the
  // other name.
  std::rename(path.c_str(), aside.c_str());
  std::fprintf(stderr, "vexalune: %s:%d: the best scores are damaged: set aside as %s and made again from the runs\n",
               path.c_str(), bad_line, aside.c_str());
  std::vector<BestScore> table = Rebuild(settings, program);
  // The rebuilt table is returned whether or not it could be saved.
  WriteBestScores(settings, table);
  return table;
}

bool RunLife::Open(const std::string& path, std::int64_t boot_time_s) {
  writer_ = std::make_unique<RunWriter>();
  open_ = writer_->Open(path, FormatRunHeader(VEXALUNE_VERSION, DataDigest(), boot_time_s));
  return open_;
}

void RunLife::Started(machine::Machine& m) {
  if (open_) writer_->Attach(m, also_);
}

// The footer takes the machine's own time, not the host's. With no reader installed the score and
// level are 0.
void RunLife::Stopped(machine::Machine& m, int) {
  if (!open_) return;
  const GameView view = ReadGameView().value_or(GameView{});
  writer_->End(m.NowUs(), view.score, view.speed_level);
}

void RunLife::Ending(machine::Machine&) {
  if (writer_) writer_->Detach();
}

bool RunLife::Close() {
  if (!open_) return true;
  // Cleared before closing, so a second Close does nothing and returns true.
  open_ = false;
  return writer_->Close();
}

// Unlike LoadBestScores this changes nothing on disk and replays nothing: a damaged table reads as
// empty and stays where it is.
std::vector<BestScore> ReadBestScores(const Settings& settings) {
  if (settings.data_home.empty()) return {};
  std::optional<std::string> text = ReadWhole(BestScoresPath(settings));
  int bad_line = 0;
  std::optional<std::vector<BestScore>> table = text ? ParseBestScores(*text, &bad_line) : std::nullopt;
  return table ? *table : std::vector<BestScore>{};
}

// Relies on the table being best first; gives "" when that run's file is gone or unreadable.
std::string BestRunPath(const Settings& settings) {
  const std::vector<BestScore> table = ReadBestScores(settings);
  if (table.empty()) return "";
  const std::string path = RunsDir(settings) + "/" + table.front().run;
  return access(path.c_str(), R_OK) == 0 ? path : "";
}

KeptRuns::KeptRuns(const Settings& settings, ProgramToRun program) : settings_(settings), program_(program) {}

// The wall time only names the file and dates the score; boot_time_s is what goes into the run's
// header.
bool KeptRuns::Begin(std::int64_t boot_time_s, std::time_t wall) {
  if (!MakeDirs(RunsDir(settings_))) return false;
  std::tm local{};
  localtime_r(&wall, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
  stamp_ = stamp;
  date_ = DateOfName(stamp_);
  std::string path = RunsDir(settings_) + "/" + stamp_ + ".vxrun";
  // A second game begun within the same second gets "-2", the next "-3".
  for (int n = 2; access(path.c_str(), F_OK) == 0; ++n)
    path = RunsDir(settings_) + "/" + stamp_ + "-" + std::to_string(n) + ".vxrun";
  return life_.Open(path, boot_time_s);
}

void KeptRuns::Started(machine::Machine& m) { life_.Started(m); }
void KeptRuns::Stopped(machine::Machine& m, int status) { life_.Stopped(m, status); }
void KeptRuns::Ending(machine::Machine& m) { life_.Ending(m); }

void KeptRuns::After() {
  if (!life_.is_open()) return;
  const std::string path = life_.path();
  const bool whole = life_.Close();
  last_run_ = path;
  // A run that was not written whole or never ended keeps its first name, and neither enters the
  // table nor sets off the pruning.
  if (!whole || !life_.ended()) return;
  // Named by its score once it has one.
  const RunFooter& f = life_.footer();
  const std::string base = fs::path(path).filename().string();
  // Puts the score between the stamp and any "-N"; the 6 is the length of ".vxrun". With score
  // 1690, "2026-12-19_08-31-24-2.vxrun" becomes "2026-12-19_08-31-24_1690-2.vxrun".
  std::string name = stamp_ + "_" + std::to_string(f.score) + base.substr(stamp_.size(), base.size() - stamp_.size() - 6) + ".vxrun";
  const std::string named = RunsDir(settings_) + "/" + name;
  // rename would replace an existing file, hence the check. If the name is taken or the rename
  // fails, the first name stands, so the table's entry still names the real file.
  if (access(named.c_str(), F_OK) != 0 && std::rename(path.c_str(), named.c_str()) == 0) {
    last_run_ = named;
  } else {
    name = base;
  }

  std::vector<BestScore> table = LoadBestScores(settings_, program_);
  if (AddBestScore(&table, {f.score, f.level, date_, static_cast<double>(f.end_us) / 1e6, name}))
    WriteBestScores(settings_, table);

  // The newest keep_runs, and every best score's; the rest go.
  std::vector<std::string> names;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(RunsDir(settings_), ec))
    if (IsKeptRunName(e.path().filename().string())) names.push_back(e.path().filename().string());
  // Descending by name is newest first, since the stamp leads.
  std::sort(names.rbegin(), names.rend());
  // With keep_runs 5 this starts at the sixth newest. The table already includes this game, so a
  // run it has just pushed out is no longer spared here.
  for (std::size_t i = static_cast<std::size_t>(settings_.keep_runs); i < names.size(); ++i) {
    const bool best = std::any_of(table.begin(), table.end(), [&](const BestScore& b) { return b.run == names[i]; });
    if (!best) fs::remove(RunsDir(settings_) + "/" + names[i], ec);
  }
}

int PrintBestScores(const Settings& settings, const ProgramToRun& program) {
  if (settings.data_home.empty()) {
    std::printf("No best scores: neither XDG_DATA_HOME nor HOME says where games are kept\n");
    return 0;
  }
  const std::vector<BestScore> table = LoadBestScores(settings, program);
  int shown = 0, hidden = 0;
  for (const BestScore& b : table) {
    // Each entry is replayed before it is shown; one that fails is only counted, and the numbering
    // runs on without a gap.
    if (!VerifyRunFile(program, settings, RunsDir(settings) + "/" + b.run).verified) {
      ++hidden;
      continue;
    }
    if (shown == 0) std::printf(" #  score  level  date                 length   run\n");
    std::string date = b.date;
    if (date.size() > 10) date[10] = ' ';
    // The half added before the cast rounds to the nearest microsecond, as seconds stored as a
    // double may fall just below the exact value.
    std::printf("%2d  %5d  %5d  %-19s  %7s  %s\n", ++shown, b.score, b.level, date.c_str(),
                ClockText(static_cast<std::uint64_t>(b.seconds * 1e6 + 0.5)).c_str(), b.run.c_str());
  }
  if (shown == 0) std::printf("No best scores yet: play a game in the window (%s)\n", RunsDir(settings).c_str());
  if (hidden > 0)
    std::printf("%d best score%s not shown: %s run does not verify (vexalune --verify says why)\n", hidden,
                hidden == 1 ? "" : "s", hidden == 1 ? "its" : "their");
  return 0;
}

}  // namespace host
