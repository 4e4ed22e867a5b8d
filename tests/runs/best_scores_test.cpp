// The best scores table: ranking and what a damaged table is.
#include <gtest/gtest.h>

#include "host/runs/best_scores.h"

namespace {

TEST(BestScores, RankByScoreThenTheEarlierGameAndKeepTen) {
  std::vector<host::BestScore> table;
  // Scores go in rising, 0 to 110, so each new game outranks those before it; adding 10 keeps the
  // seconds two digits wide, 10 to 21.
  for (int i = 0; i < 12; ++i)
    host::AddBestScore(&table, {i * 10, 0, "2026-01-01T00:00:" + std::to_string(10 + i), 1.0, "r" + std::to_string(i) + ".vxrun"});
  ASSERT_EQ(table.size(), 10u);
  EXPECT_EQ(table.front().score, 110);
  // Twelve games into ten places: 0 and 10 have dropped out, leaving 20 as the tenth.
  EXPECT_EQ(table.back().score, 20);
  // An equal score ranks below the earlier game; one below the tenth does not make it.
  EXPECT_TRUE(host::AddBestScore(&table, {110, 0, "2026-02-01T00:00:00", 1.0, "later.vxrun"}));
  EXPECT_EQ(table[1].run, "later.vxrun");
  // The second 110 pushed out the 20, so the tenth is now 30 and a 0 finds no place.
  EXPECT_FALSE(host::AddBestScore(&table, {0, 0, "2026-02-01T00:00:00", 1.0, "low"}));

  int bad = 0;
  std::optional<std::vector<host::BestScore>> back = host::ParseBestScores(host::FormatBestScores(table), &bad);
  ASSERT_TRUE(back);
  // Stops the test here on a mismatch, since the loop below indexes both tables by one count.
  ASSERT_EQ(back->size(), table.size());
  for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ((*back)[i].run, table[i].run);
}

TEST(BestScores, DamagedTablesSayTheirLine) {
  struct Case {
    const char* text;
    int line;
  };
  for (const Case& c : {Case{"10 0 2026-01-01T00:00:00 1.0\n", 1}, Case{"# ok\nten 0 d 1.0 r\n", 2},
                        Case{"10 0 d 1.0 ../../x.vxrun\n", 1}, Case{"10 0 d 1.0 r.vxrun extra\n", 1},
                        Case{"-5 0 d 1.0 r.vxrun\n", 1}, Case{"10 0 d 6.0\x01\n", 1}, Case{"10 0 d 1.0 notes.txt\n", 1}}) {
    int bad = 0;
    EXPECT_FALSE(host::ParseBestScores(c.text, &bad)) << c.text;
    EXPECT_EQ(bad, c.line) << c.text;
  }
}

}  // namespace
