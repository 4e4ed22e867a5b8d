/*
 * Turns the best-score table into text and back, and places a new game in it. Parsing is all or
 * nothing: one bad line drops the whole table and hands back its line number. Parsing keeps the
 * lines in file order without sorting, while insertion relies on the table being ranked already.
 */
#include "host/runs/best_scores.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace host {
namespace {

// A run's file name in the runs folder: plain characters, no way out of it.
bool RunName(const std::string& s) {
  // Seven characters is the shortest name with anything before ".vxrun". With no slash allowed
  // below and no leading dot, the name stays inside its folder.
  if (s.size() < 7 || s.size() > 200 || s[0] == '.' || s.compare(s.size() - 6, 6, ".vxrun") != 0) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_' || c == '.'))
      return false;
  return true;
}

}  // namespace

std::optional<std::vector<BestScore>> ParseBestScores(std::string_view text, int* bad_line) {
  std::vector<BestScore> table;
  std::istringstream in{std::string(text)};
  int line_no = 0;
  for (std::string line; std::getline(in, line);) {
    ++line_no;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    BestScore b;
    std::string extra;
    // A sixth word, or an entry beyond the tenth, counts as damage just as a missing field does.
    if (!(words >> b.score >> b.level >> b.date >> b.seconds >> b.run) || (words >> extra) || b.score < 0 ||
        b.level < 0 || b.seconds < 0 || !RunName(b.run) ||
        table.size() == kBestScores) {
      *bad_line = line_no;
      return std::nullopt;
    }
    table.push_back(b);
  }
  return table;
}

std::string FormatBestScores(const std::vector<BestScore>& table) {
  std::string text = "# Vexalune's best scores: score, speed level, date, seconds, run (in runs/)\n";
  for (const BestScore& b : table) {
    char line[512];
    // Tenths as the game's clock shows them: cut, not rounded.
    std::snprintf(line, sizeof line, "%d %d %s %.1f %s\n", b.score, b.level, b.date.c_str(),
                  std::floor(b.seconds * 10) / 10, b.run.c_str());
    text += line;
  }
  return text;
}

bool AddBestScore(std::vector<BestScore>* table, const BestScore& game) {
  std::size_t at = 0;
  // Dates in this fixed layout sort as text in time order, so on equal scores the earlier game
  // stays ahead.
  while (at < table->size() && ((*table)[at].score > game.score ||
                                ((*table)[at].score == game.score && (*table)[at].date <= game.date)))
    ++at;
  if (at >= kBestScores) return false;
  table->insert(table->begin() + static_cast<std::ptrdiff_t>(at), game);
  if (table->size() > kBestScores) table->resize(kBestScores);
  return true;
}

}  // namespace host
