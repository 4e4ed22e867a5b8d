// The playfield's rules from a fresh machine, with a 10x10 meteor and a font whose glyphs
// carry their own code (so the score line can be read back from the frame).
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/bullet.h"
#include "game/score.h"
#include "game/screen.h"
#include "game/vexalune.h"
#include "machine/machine.h"
#include "machine/pc.h"
#include "sound/soundkit.h"
#include "tests/game/fixtures.h"

namespace {

using machine::Machine;

// Side of the square meteor picture in pixels. The hit positions in the tests below are worked out
// from it: a meteor at y 100 is expected to count as hit down to row 110, so a new size means new
// numbers there.
constexpr int kMeteorSize = 10;

// Fixture that gives each test its own machine, temporary directory and screen. Tests place
// meteors and bullets straight into the screen's vectors, set frameCount by hand and call one
// update, so no time passes unless a test says so. Members are destroyed in reverse order, which
// is why bind comes after the machine it refers to.
struct Playfield : ::testing::Test {
  TempDir dir;
  std::string old_cwd;
  Machine m{machine::Config{machine::ClockMode::kFast, 1000}};
  Machine::Bind bind{m};
  std::unique_ptr<CScreen> screen;

  // The directory change comes first because the files are written and loaded by bare name. A
  // failed ASSERT here leaves SetUp and skips the test body, but TearDown still runs.
  void SetUp() override {
    char buf[4096];
    old_cwd = getcwd(buf, sizeof buf);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    WriteBytes("standard.fnt", CodeFont());
    WriteGif("meteor.gif", kMeteorSize, kMeteorSize, std::vector<std::uint8_t>(kMeteorSize * kMeteorSize, 1),
             {{0, 0, 0}, {255, 255, 255}}, 0);
    WriteBytes("m_exp.wav", SquareWave(400));
    // These two are globals that outlive the fixture. Other tests leave frameCount at large values
    // and bInGame false, so both are put back before each test.
    frameCount = 0;
    bInGame = true;
    screen = std::make_unique<CScreen>();
    screen->MeteorTemplate.LoadSpriteFromFile("meteor.gif");
    // The sound system is started, opened and given effect channels before the sample is loaded. A
    // hit is later expected to yield a nonzero ExplosionHandle, so the sample must be real.
    MIDASstartup();
    ASSERT_TRUE(MIDASinit());
    ASSERT_TRUE(MIDASopenChannels(20));
    ASSERT_TRUE(MIDASallocAutoEffectChannels(4));
    screen->ExplosionSample = MIDASloadWaveSample("m_exp.wav", 0);
    ASSERT_NE(screen->ExplosionSample, 0u);
  }
  void TearDown() override {
    // The working directory is restored last but still before dir is destroyed, since members go
    // only after TearDown has returned.
    MIDASclose();
    screen.reset();
    ASSERT_EQ(chdir(old_cwd.c_str()), 0);
  }

  // Appends a copy of the loaded template, so the call order in a test is the vector order. With
  // last left at 0 and frameCount at 0, no time has passed for the meteor and it is not due to
  // move.
  void AddMeteor(int x, int y, std::uint32_t last = 0) {
    CSprite s(screen->MeteorTemplate);
    s.cX = x;
    s.cY = y;
    s.LastMoveFrame = last;
    screen->Meteors.push_back(s);
  }
  // Lists positions in vector order, so one comparison checks the count, the values and the order
  // of the survivors together.
  std::vector<int> MeteorYs() const {
    std::vector<int> ys;
    for (const CSprite& s : screen->Meteors) ys.push_back(s.cY);
    return ys;
  }
  std::vector<int> MeteorXs() const {
    std::vector<int> xs;
    for (const CSprite& s : screen->Meteors) xs.push_back(s.cX);
    return xs;
  }
  std::vector<int> BulletYs() const {
    std::vector<int> ys;
    for (const CBullet& b : screen->Bullets) ys.push_back(b.y);
    return ys;
  }
};

// Fixed seeds make the run repeatable. Each row is checked by itself, while sizes and columns
// gather over the 300 seeds to show that each row size and all six columns, 0 to 275 in steps of
// 55, do turn up.
TEST_F(Playfield, RowsHaveOneToThreeMeteorsInDistinctColumnsAtTheTop) {
  std::set<std::size_t> sizes;
  std::set<int> columns;
  for (std::uint32_t seed = 0; seed < 300; ++seed) {
    pc::srand(seed);
    screen->Meteors.clear();
    screen->GenerateMeteors();
    sizes.insert(screen->Meteors.size());
    std::set<int> row;
    for (const CSprite& s : screen->Meteors) {
      EXPECT_EQ(s.cY, 0);
      EXPECT_EQ(s.cX % 55, 0);
      EXPECT_LE(s.cX, 275);
      EXPECT_EQ(s.LastMoveFrame, 0u);
      row.insert(s.cX);
      columns.insert(s.cX);
    }
    // A set drops duplicates, so two meteors in one column would make it smaller than the vector.
    EXPECT_EQ(row.size(), screen->Meteors.size()) << "seed " << seed;
  }
  EXPECT_EQ(sizes, (std::set<std::size_t>{1, 2, 3}));
  EXPECT_EQ(columns.size(), 6u);
}

TEST_F(Playfield, TheRowComesFromTheRuntimesGenerator) {
  // Row size rand % 3 + 1, then one draw of rand % 6 per meteor, drawing again on a clash.
  pc::srand(7);
  const int n = pc::rand() % 3 + 1;
  std::vector<int> expected;
  while (static_cast<int>(expected.size()) < n) {
    const int c = pc::rand() % 6;
    bool taken = false;
    for (int e : expected) taken = taken || e == c * 55;
    // A clash uses up a draw without adding a meteor, which shifts the later draws. The order of
    // the results matters too, as the vectors are compared element by element.
    if (!taken) expected.push_back(c * 55);
  }
  // Seeding again rewinds the generator, so GenerateMeteors sees the same sequence that the
  // expected row was built from.
  pc::srand(7);
  screen->Meteors.clear();
  screen->GenerateMeteors();
  EXPECT_EQ(MeteorXs(), expected);
}

struct FallCase {
  int level;
  std::uint32_t interval;
};

class FallInterval : public Playfield, public ::testing::WithParamInterface<FallCase> {};

// The interval must be exceeded, not just reached. At level 0 with the last step at 1000, the
// meteor stays at 10 in frame 1050 and goes to 11 in frame 1051, which then becomes its new
// LastMoveFrame.
TEST_P(FallInterval, AMeteorStepsOnlyOnceMoreThanTheIntervalHasPassed) {
  screen->SpeedLevel = GetParam().level;
  const std::uint32_t t = 1000;
  AddMeteor(0, 10, t);
  frameCount = t + GetParam().interval;
  screen->UpdateMeteorsMove();
  EXPECT_EQ(MeteorYs(), std::vector<int>{10});
  frameCount = t + GetParam().interval + 1;
  screen->UpdateMeteorsMove();
  EXPECT_EQ(MeteorYs(), std::vector<int>{11});
  EXPECT_EQ(screen->Meteors[0].LastMoveFrame, t + GetParam().interval + 1);
}

// The interval drops by 10 ticks a level, from 50 at level 0 to 10 at level 4.
INSTANTIATE_TEST_SUITE_P(Levels, FallInterval,
                         ::testing::Values(FallCase{0, 50}, FallCase{1, 40}, FallCase{2, 30}, FallCase{3, 20},
                                           FallCase{4, 10}),
                         [](const auto& info) {
                           // Test names may hold only letters and digits and must differ within
                           // the suite, hence names such as Level0Every50Ticks.
                           return "Level" + std::to_string(info.param.level) + "Every" +
                                  std::to_string(info.param.interval) + "Ticks";
                         });

TEST_F(Playfield, TheIntervalIsAnUnsignedDifferenceAcrossTheWrap) {
  AddMeteor(0, 10, 0xFFFFFFF0u);  // 0x33 ticks before the count below, across its wrap
  AddMeteor(55, 10, 0x00000023u + 0x80000000u);  // 2^31 ticks before it: negative if signed
  frameCount = 0x23;
  // The first difference is 0x33, or 51 ticks, the smallest that passes the 50 of level 0. A
  // signed or widened subtraction would leave one or both meteors at 10.
  screen->UpdateMeteorsMove();
  EXPECT_EQ(MeteorYs(), (std::vector<int>{11, 11}));
}

TEST_F(Playfield, AMeteorAtTheBottomLineEndsTheGameAtTheNextUpdate) {
  AddMeteor(0, 100);
  AddMeteor(55, 149);
  AddMeteor(110, 100);
  AddMeteor(165, 0);  // keeps the top of the field busy: no new row
  frameCount = 100;
  screen->UpdateMeteorsMove();
  EXPECT_EQ(MeteorYs(), (std::vector<int>{101, 150, 101, 1}));
  // The bottom line is tested before the step, so the call that brings a meteor to 150 does not
  // end the game; the next call finds it there.
  EXPECT_TRUE(bInGame);
  frameCount = 200;  // the interval has passed for every meteor
  screen->UpdateMeteorsMove();
  EXPECT_FALSE(bInGame);
  EXPECT_TRUE(screen->GameOver);
  // The one ahead has made its step, the one behind has not; no new row.
  EXPECT_EQ(MeteorYs(), (std::vector<int>{102, 150, 101, 1}));
}

// The meteor's last step is the current frame, a difference of zero, so the bottom test cannot
// depend on the fall interval.
TEST_F(Playfield, TheGameEndsEvenWhenNoTimeHasPassed) {
  AddMeteor(0, 150, 500);
  frameCount = 500;
  screen->UpdateMeteorsMove();
  EXPECT_FALSE(bInGame);
  EXPECT_TRUE(screen->GameOver);
}

// Fixes the limit between 55 and 56: a meteor at 55 still blocks a new row, one at 56 does not.
// The top is checked after the steps, and the new meteors go behind the old ones in the vector and
// stay at y 0 in that call.
TEST_F(Playfield, ANewRowStartsOnceTheTopOfTheFieldIsClear) {
  AddMeteor(0, 55, 0);
  frameCount = 10;  // no step
  screen->UpdateMeteorsMove();
  EXPECT_EQ(screen->Meteors.size(), 1u);
  frameCount = 51;  // steps to 56 and starts a row in the same call
  screen->UpdateMeteorsMove();
  ASSERT_GT(screen->Meteors.size(), 1u);
  EXPECT_EQ(screen->Meteors[0].cY, 56);
  EXPECT_EQ(screen->Meteors.back().cY, 0);
}

TEST_F(Playfield, AnEmptyFieldGetsARowAtOnce) {
  screen->UpdateMeteorsMove();
  EXPECT_GE(screen->Meteors.size(), 1u);
  EXPECT_LE(screen->Meteors.size(), 3u);
}

TEST_F(Playfield, ABulletRisesFiveOnceMoreThanThirtyTicksHavePassed) {
  screen->Bullets.push_back(CBullet(18, 165, 100));
  frameCount = 130;
  screen->UpdateBulletsMove();
  EXPECT_EQ(BulletYs(), std::vector<int>{165});
  frameCount = 131;
  screen->UpdateBulletsMove();
  EXPECT_EQ(BulletYs(), std::vector<int>{160});
  EXPECT_EQ(screen->Bullets[0].LastMoveFrame, 131u);
}

// Both bullets go up by five at frame 40, to 0 and 45. At frame 80 the one at 0 is removed before
// any hit test, although it has been put over the meteor, so neither the meteor count nor the
// score changes.
TEST_F(Playfield, ABulletAtTheTopIsStillTestedThenLeavesUntested) {
  AddMeteor(0, 0);  // covers rows 0..10
  screen->Bullets.push_back(CBullet(200, 5, 0));
  screen->Bullets.push_back(CBullet(200, 50, 0));
  frameCount = 40;
  screen->UpdateBulletsMove();
  EXPECT_EQ(BulletYs(), (std::vector<int>{0, 45}));
  // At y 0 the first goes without a test, even over a meteor; the second still moves.
  screen->Bullets[0].x = 2;
  frameCount = 80;
  screen->UpdateBulletsMove();
  EXPECT_EQ(BulletYs(), std::vector<int>{40});
  EXPECT_EQ(screen->Meteors.size(), 1u);
  EXPECT_EQ(screen->Score.GetScore(), 0);
}

TEST_F(Playfield, TheHitTestFollowsTheMoveSoAMoveIntoAMeteorScores) {
  AddMeteor(0, 100);  // rows 100..110 count as inside
  screen->Bullets.push_back(CBullet(2, 115, 0));  // its square 115..119 is clear of them
  frameCount = 30;  // no move yet: no hit
  screen->UpdateBulletsMove();
  EXPECT_EQ(BulletYs(), std::vector<int>{115});
  EXPECT_EQ(screen->Meteors.size(), 1u);
  frameCount = 31;  // up to 110, touching the meteor's bottom edge
  screen->UpdateBulletsMove();
  // The picture's ten rows end at 109, so the hit at 110 shows that the far edge is inclusive.
  EXPECT_TRUE(screen->Meteors.empty());
  EXPECT_TRUE(screen->Bullets.empty());
  EXPECT_EQ(screen->Score.GetScore(), 10);
}

TEST_F(Playfield, AHitRemovesTheFirstMeteorTouchedAndKeepsTheOthersInOrder) {
  AddMeteor(0, 100);
  AddMeteor(55, 100);
  AddMeteor(60, 100);   // overlaps the one before it
  AddMeteor(165, 100);
  screen->Bullets.push_back(CBullet(58, 108, 0));  // over both 55 and 60
  // frameCount is still 0, so the bullet is tested where it stands. Its columns 58 to 61 touch the
  // meteors at 55 and 60, but one bullet takes one meteor, the earlier in the vector.
  screen->UpdateBulletsMove();
  EXPECT_EQ(MeteorXs(), (std::vector<int>{0, 60, 165}));
  EXPECT_TRUE(screen->Bullets.empty());
  EXPECT_EQ(screen->Score.GetScore(), 10);
  EXPECT_NE(screen->ExplosionHandle, 0u);
}

// The bullet was made at frame 7 and is updated at frame 7, so it does not move, yet the hit test
// still runs at its starting place.
TEST_F(Playfield, ANewBulletIsTestedInTheUpdateOfItsOwnTick) {
  AddMeteor(18, 160);
  screen->Bullets.push_back(CBullet(18, 165, 7));
  frameCount = 7;
  screen->UpdateBulletsMove();
  EXPECT_TRUE(screen->Meteors.empty());
  EXPECT_TRUE(screen->Bullets.empty());
}

// The first and third bullets hit and the middle one stays, so removing entries during the walk
// must neither skip the next bullet nor drop the wrong one.
TEST_F(Playfield, TwoBulletsTwoMeteorsInOneCall) {
  AddMeteor(0, 100);
  AddMeteor(165, 100);
  screen->Bullets.push_back(CBullet(2, 105, 0));
  screen->Bullets.push_back(CBullet(200, 150, 0));  // misses, stays
  screen->Bullets.push_back(CBullet(170, 105, 0));
  screen->UpdateBulletsMove();
  EXPECT_TRUE(screen->Meteors.empty());
  EXPECT_EQ(BulletYs(), std::vector<int>{150});
  EXPECT_EQ(screen->Score.GetScore(), 20);
}

// Shooting the last meteor leaves the field empty; refilling it is the work of UpdateMeteorsMove,
// so the two calls are checked separately.
TEST_F(Playfield, TheLastMeteorShotStartsANewRowAtTheNextUpdate) {
  AddMeteor(0, 100);
  screen->Bullets.push_back(CBullet(2, 105, 0));
  screen->UpdateBulletsMove();
  ASSERT_TRUE(screen->Meteors.empty());
  screen->UpdateMeteorsMove();
  EXPECT_FALSE(screen->Meteors.empty());
  EXPECT_EQ(screen->Meteors[0].cY, 0);
}

struct SpeedCase {
  int score_before;
  int level_before;
  int level_after;
};

class SpeedStep : public Playfield, public ::testing::WithParamInterface<SpeedCase> {};

// The bullet starts over the meteor, so one update gives one hit and 10 points, and the level is
// judged on the score after them.
TEST_P(SpeedStep, AHitRaisesTheLevelWhenTheScorePassesTheNextStep) {
  screen->Score.AddToScore(GetParam().score_before);
  screen->SpeedLevel = GetParam().level_before;
  AddMeteor(0, 100);
  screen->Bullets.push_back(CBullet(2, 105, 0));
  screen->UpdateBulletsMove();
  EXPECT_EQ(screen->Score.GetScore(), GetParam().score_before + 10);
  EXPECT_EQ(screen->SpeedLevel, GetParam().level_after);
}

// The score must exceed 250 times the next level: 240 becomes 250 and stays at level 0, while 250
// becomes 260 and reaches level 1. Level 4 is the top, so 5010 points do not raise it.
INSTANTIATE_TEST_SUITE_P(Steps, SpeedStep,
                         ::testing::Values(SpeedCase{240, 0, 0}, SpeedCase{250, 0, 1}, SpeedCase{490, 1, 1}, SpeedCase{500, 1, 2},
                                           SpeedCase{500, 0, 1},  // one level a hit, however far behind
                                           SpeedCase{1000, 3, 4}, SpeedCase{5000, 4, 4}),
                         [](const auto& info) {
                           const SpeedCase& c = info.param;
                           return "From" + std::to_string(c.score_before) + "AtLevel" + std::to_string(c.level_before) +
                                  "ToLevel" + std::to_string(c.level_after);
                         });

// The score line read back from row 0: each glyph's first row is its own code.
std::string ReadLine(const std::uint8_t* frame, int from_x, std::size_t chars, std::uint8_t colour) {
  std::string text;
  for (std::size_t c = 0; c < chars; ++c) {
    // Rebuilds the character from eight pixels, the leftmost being the highest bit. An 'S', 0x53,
    // has pixels 1, 3, 6 and 7 set; pixels of any other colour count as clear.
    int code = 0;
    for (int bit = 0; bit < 8; ++bit)
      if (frame[from_x + static_cast<int>(c) * 8 + bit] == colour) code |= 0x80 >> bit;
    text.push_back(static_cast<char>(code));
  }
  return text;
}

TEST_F(Playfield, TheScoreLineShowsScoreAndSpeedFromColumn76InColour50) {
  std::vector<std::uint8_t> frame(64000, 7);
  screen->Score.DrawScore(frame.data());
  EXPECT_EQ(ReadLine(frame.data(), 76, 19, 50), "Score: 0000 Speed:0");
  for (int i = 0; i < 26; ++i) screen->Score.AddToScore(10);
  screen->Score.SetSpeed(1);
  EXPECT_EQ(screen->Score.GetScore(), 260);
  // This draws over the first line in the same frame. Old pixels that remain do no harm, because
  // the changed places held '0', 0x30, whose bits are also in '2', '6' and '1'. Going from a digit
  // such as '7' to '0' would need a fresh frame.
  screen->Score.DrawScore(frame.data());
  EXPECT_EQ(ReadLine(frame.data(), 76, 19, 50), "Score: 0260 Speed:1");
  // Only set glyph pixels are written, and nothing left of column 76 or below row 0.
  for (int x = 0; x < 76; ++x) EXPECT_EQ(frame[static_cast<std::size_t>(x)], 7);
  // Index 320 is the start of row 1. ASSERT stops at the first wrong pixel instead of reporting
  // thousands.
  for (std::size_t i = 320; i < frame.size(); ++i) ASSERT_EQ(frame[i], 7) << i;
}

TEST_F(Playfield, AFiveDigitScoreWidensTheLine) {
  std::vector<std::uint8_t> frame(64000, 7);
  screen->Score.AddToScore(12340);
  screen->Score.DrawScore(frame.data());
  EXPECT_EQ(ReadLine(frame.data(), 76, 20, 50), "Score: 12340 Speed:0");
}

TEST(Bullet, DrawsA4x4SquareOfColour50AndNothingElse) {
  std::vector<std::uint8_t> frame(64000, 1);
  CBullet(298, 0, 0).DrawBullet(frame.data());
  // Rows 196 to 199 are the last four of the 320 by 200 frame, so this square ends exactly at the
  // bottom edge.
  CBullet(18, 196, 0).DrawBullet(frame.data());
  int set = 0;
  for (std::size_t i = 0; i < frame.size(); ++i) set += frame[i] == 50;
  // Two squares of 16 pixels make 32. With the exact positions checked below, this total rules out
  // stray pixels of colour 50.
  EXPECT_EQ(set, 32);
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(frame[static_cast<std::size_t>(j * 320 + 298 + i)], 50);
      EXPECT_EQ(frame[static_cast<std::size_t>((196 + j) * 320 + 18 + i)], 50);
    }
  EXPECT_EQ(CBullet().x, 0);
  EXPECT_EQ(CBullet().LastMoveFrame, 0u);
}

}  // namespace
