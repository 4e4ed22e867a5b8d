// The reporter: its message for every code, the range test on the signed byte, status 255,
// standard error only.
#include <gtest/gtest.h>

#include <string>

#include "input/kerrors.h"
#include "tests/input/child_process.h"

namespace {

// The int holds byte values such as 0x80, which turn negative only at the cast in the test.
struct ReportCase {
  int code;
  const char* message;
};

constexpr const char* kInvalid = "Invalid error!!! This error is never supposed to happen.";

class ReportErrorTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ReportErrorTest, WritesItsMessageToStandardErrorAndExits255) {
  const ReportCase c = GetParam();
  const ChildResult r = RunInChild([&](machine::Machine&) {
    // The cast through int8_t makes 0x80 into -128 and 0xFF into -1, so these cases try the range
    // test below zero, while 4, 5 and 127 try it above the last code.
    ReportError(static_cast<ERROR>(static_cast<std::int8_t>(c.code)));
    return 0;  // not reached: a return would show as status 0
  });
  // The child passes on the low eight bits only, so -1 and 255 look alike here. Death by a signal
  // would show as -1.
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, std::string("ERROR:\n") + c.message + "\n");
  EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ReportErrorTest,
    ::testing::Values(ReportCase{0, "No error. Everything's fine."},
                      ReportCase{1, "Interrupt service routine already installed."},
                      ReportCase{2, "Interrupt service routine not installed."}, ReportCase{3, "User terminated."},
                      ReportCase{4, kInvalid}, ReportCase{5, kInvalid}, ReportCase{127, kInvalid},
                      ReportCase{0x80, kInvalid}, ReportCase{0xFF, kInvalid}),
    [](const auto& info) { return "Code" + std::to_string(info.param.code); });

TEST(ReportError, RunsTheRegisteredCleanUpsOnTheWayOut) {
  const ChildResult r = RunInChild([](machine::Machine&) {
    // Using the same stream as the message lets the comparison below prove the order: message
    // first, clean-up second.
    pc::atexit([] { std::fputs("cleaned\n", stderr); });
    ReportError(errUSER_TERM);
    return 0;
  });
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "ERROR:\nUser terminated.\ncleaned\n");
}

}  // namespace
