// F12's numbered names never overwrite a picture already in the folder.
#include "host/window/snapshot_name.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace host::window {
namespace {

namespace fs = std::filesystem;

// Runs NextSnapshotPath against a real scratch folder, named after the running test so that the
// cases don't share files.
struct SnapshotName : ::testing::Test {
  fs::path dir = fs::temp_directory_path() /
                 ("vx_snapname_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override {
    // Files left by a run that never reached TearDown would count as taken numbers and shift the
    // expected names.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  void Touch(const char* name) { std::ofstream(dir / name) << "x"; }
};

TEST_F(SnapshotName, TakesTheNextFreeNumberAndSkipsTakenOnes) {
  Touch("vexalune0000.png");
  Touch("vexalune0002.png");
  int next = 0;
  EXPECT_EQ(NextSnapshotPath(dir.string(), &next), (dir / "vexalune0001.png").string());
  // The counter carries on past 0001, which the test never creates; 0002 is taken, so 0003 comes
  // back and next ends at 4.
  EXPECT_EQ(NextSnapshotPath(dir.string(), &next), (dir / "vexalune0003.png").string());
  EXPECT_EQ(next, 4);
}

TEST_F(SnapshotName, RunsOutAfter9999) {
  Touch("vexalune9999.png");
  int next = 9999;
  // 0000 is free here, so nullopt also shows that the search does not wrap round.
  EXPECT_EQ(NextSnapshotPath(dir.string(), &next), std::nullopt);
}

}  // namespace
}  // namespace host::window
