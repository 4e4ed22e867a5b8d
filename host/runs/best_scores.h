// The best scores: the ten best games, each with its speed level, date, length and run, kept
// as a small text file beside the runs folder. The runs are the truth and the table only
// their cache: a table that cannot be read is set aside and made again from the runs.
//
//   # comment lines
//   SCORE LEVEL DATE SECONDS RUN    e.g. "1690 4 2026-12-19T08:31:24 600.1 2026-12-19_08-31-24_1690.vxrun"
//
// Who calls: the kept runs (host/kept_runs.h) after each game, and --scores; main thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

constexpr std::size_t kBestScores = 10;

struct BestScore {
  int score = 0;
  int level = 0;
  std::string date;  // local time the game began, "YYYY-MM-DDTHH:MM:SS"
  double seconds = 0;
  std::string run;   // the run's file name in the runs folder
};

// nullopt when a line is not a best score (the table is damaged); *bad_line says which.
std::optional<std::vector<BestScore>> ParseBestScores(std::string_view text, int* bad_line);
std::string FormatBestScores(const std::vector<BestScore>& table);
// Adds a game where it ranks (higher score first; an equal score ranks below the earlier
// game) and keeps the best kBestScores. Returns whether it made the table.
bool AddBestScore(std::vector<BestScore>* table, const BestScore& game);

}  // namespace host
