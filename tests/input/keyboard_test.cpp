// The keyboard driver from a fresh machine: bytes go into the keyboard controller, the
// machine delivers IRQ 1 to our handler, and the game's calls read the result.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "input/keyboard.h"
#include "machine/keyboard_controller.h"
#include "machine/machine.h"
#include "machine/pc.h"
#include "machine/pic.h"
#include "tests/input/child_process.h"

namespace {

using machine::Machine;
using Bytes = std::vector<std::uint8_t>;

// The key table and keystate are globals that outlive a test's machine, so a key left held would
// leak into the next test.
void ForgetKeys() {
  for (auto& k : key) k = 0;
  keystate = 0;
}

// Queues all the bytes before delivering any, so the handler has to drain a backlog. A refused
// byte fails the test but returns only from Feed; the calling test carries on.
void Feed(Machine& m, const Bytes& bytes) {
  for (std::uint8_t b : bytes) ASSERT_TRUE(m.keyboard().Push(b));
  m.DeliverPending();
}

// The member order matters: bind refers to m and is destroyed before it. TearDown runs ahead of
// both, so the driver is removed while its machine is still bound.
struct Keyboard : ::testing::Test {
  Machine m{machine::Config{machine::ClockMode::kFast, 0}};
  Machine::Bind bind{m};
  void SetUp() override {
    ForgetKeys();
    ASSERT_EQ(InstallKeyboard(), errNO_ERROR);
  }
  void TearDown() override {
    UninstallKeyboard();
    ForgetKeys();
  }
};

// Each step: bytes from the keyboard, then one GetScan.
struct Step {
  Bytes bytes;
  // The low byte is the last byte received, 0 if none is new. Above it, 0x100 marks Shift, 0x200
  // Ctrl, 0x400 Alt and 0x1000 the 0xE0 prefix.
  std::uint32_t code;
};
struct ScanCase {
  const char* name;
  std::vector<Step> steps;
};

// Keyboard already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class GetScanTest : public Keyboard, public ::testing::WithParamInterface<ScanCase> {};

// The steps of a case share one machine and are not reset between, so held keys and a pending
// prefix carry over, while GetScan uses up the last byte.
TEST_P(GetScanTest, ReturnsTheLastByteWithModifiersAndPrefixFlag) {
  int i = 0;
  for (const Step& s : GetParam().steps) {
    Feed(m, s.bytes);
    EXPECT_EQ(GetScan(), s.code) << "step " << i;
    ++i;
  }
}

// In ShiftHeldAlone, 0x2A gives 0x012A; the next call has no new byte but Shift is still down, so
// 0x0100. The release 0xAA clears Shift before the call, leaving 0x00AA, then 0. In
// PrefixAloneReportsNothingNew the prefix survives a GetScan that returns 0 and marks the
// following 0x4D.
INSTANTIATE_TEST_SUITE_P(
    Sequences, GetScanTest,
    ::testing::Values(
        ScanCase{"Nothing", {{{}, 0}}},
        ScanCase{"Esc", {{{0x01}, 0x0001}, {{}, 0}}},
        ScanCase{"SpacePressThenRelease", {{{0x39}, 0x0039}, {{0xB9}, 0x00B9}}},
        ScanCase{"GreyRight", {{{0xE0, 0x4D}, 0x104D}}},
        ScanCase{"GreyLeftRelease", {{{0xE0, 0x4B}, 0x104B}, {{0xE0, 0xCB}, 0x10CB}}},
        ScanCase{"KeypadFour", {{{0x4B}, 0x004B}}},
        ScanCase{"ShiftHeldAlone", {{{0x2A}, 0x012A}, {{}, 0x0100}, {{0xAA}, 0x00AA}, {{}, 0}}},
        ScanCase{"GreyLeftWithShift", {{{0x36, 0xE0, 0x4B}, 0x114B}}},
        ScanCase{"PrefixedShiftCountsAsShift", {{{0xE0, 0x2A}, 0x112A}, {{}, 0x0100}, {{0xE0, 0xAA}, 0x10AA}, {{}, 0}}},
        ScanCase{"CtrlAltBothFlags", {{{0x1D, 0x38, 0x20}, 0x0620}}},
        ScanCase{"RightCtrlSharesTheEntry", {{{0xE0, 0x1D}, 0x121D}, {{0x20}, 0x0220}}},
        ScanCase{"PressAndReleaseBetweenCalls", {{{0x1E, 0x9E}, 0x009E}}},
        ScanCase{"OnlyTheLastByte", {{{0x10, 0x11, 0x12}, 0x0012}}},
        ScanCase{"PrefixAloneReportsNothingNew", {{{0xE0}, 0}, {{0x4D}, 0x104D}}},
        ScanCase{"PrefixFlagLastsOneByte", {{{0xE0, 0x4D, 0x4D}, 0x004D}}},
        ScanCase{"PauseLeadByteLandsInTheSlot", {{{0xE1}, 0x00E1}}},
        ScanCase{"ModifiersAreThoseHeldAtTheCall", {{{0x2A, 0x1E, 0xAA}, 0x00AA}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Keyboard, TheKeyTableFollowsEveryPressAndRelease) {
  Feed(m, {0x60});  // a byte no key sends, still entered in the table
  ASSERT_EQ(key[0x60], 0xFF);
  // The low seven bits pick the entry, and a set top bit clears it: 0xE0 & 0x7F is 0x60, the entry
  // filled just above so that the clearing can be seen.
  Feed(m, {0x1E, 0x30, 0xE0, 0x53});
  EXPECT_EQ(key[0x1E], 0xFF);
  EXPECT_EQ(key[0x30], 0xFF);
  EXPECT_EQ(key[0x53], 0xFF);  // grey Del shares the keypad's entry
  EXPECT_EQ(key[0x60], 0);     // the prefix clears its entry as a break code would
  // 0xD3 is 0x53 with the top bit set. B (0x30) gets no release and must stay down.
  Feed(m, {0x9E, 0xE0, 0xD3});
  EXPECT_EQ(key[0x1E], 0);
  EXPECT_EQ(key[0x30], 0xFF);
  EXPECT_EQ(key[0x53], 0);
}

TEST_F(Keyboard, TheHandlerAcknowledgesTheKeyboardAndEndsTheInterrupt) {
  // Without the pulse on port 0x61 the second byte never reaches port 0x60; without the end
  // of interrupt the PIC never delivers its IRQ 1. Either way the third byte would be lost.
  Feed(m, {0x10, 0x11, 0x12});
  EXPECT_EQ(key[0x10], 0xFF);
  EXPECT_EQ(key[0x11], 0xFF);
  EXPECT_EQ(key[0x12], 0xFF);
  // Nothing may be left over: a full port, a buffered byte or an unfinished IRQ 1 would mean the
  // last interrupt was not completed.
  EXPECT_FALSE(m.keyboard().port_full());
  EXPECT_EQ(m.keyboard().buffered(), 0u);
  EXPECT_FALSE(m.pic().in_service(1));
  EXPECT_FALSE(m.pic().requested(1));
}

// GetScan ends with interrupts on even if the caller had turned them off, so it cannot be called
// inside a cli section that must stay closed.
TEST_F(Keyboard, GetScanLeavesInterruptsEnabled) {
  pc::cli();
  GetScan();
  Feed(m, {0x1E});  // delivered at once: the flag is set again
  EXPECT_EQ(key[0x1E], 0xFF);
}

// Uses a bare machine, since the Keyboard fixture would already have installed the driver.
TEST(KeyboardInstall, InstallTwiceAndUninstallFirstGiveTheirCodes) {
  Machine m{machine::Config{machine::ClockMode::kFast, 0}};
  Machine::Bind bind{m};
  const pc::Isr bios = pc::dos_getvect(9);
  // Removing a driver that was never installed must report it and leave the vector alone.
  EXPECT_EQ(UninstallKeyboard(), errINT_NOT_INSTALLED);
  EXPECT_EQ(pc::dos_getvect(9), bios);
  EXPECT_EQ(InstallKeyboard(), errNO_ERROR);
  EXPECT_EQ(pc::dos_getvect(9), &KBisr);
  EXPECT_EQ(InstallKeyboard(), errINT_INSTALLED);  // must not save KBisr as the old handler
  EXPECT_EQ(UninstallKeyboard(), errNO_ERROR);
  // Had the second install saved KBisr, this removal would have put KBisr back instead of the
  // first handler.
  EXPECT_EQ(pc::dos_getvect(9), bios);
  EXPECT_EQ(UninstallKeyboard(), errINT_NOT_INSTALLED);
  EXPECT_EQ(InstallKeyboard(), errNO_ERROR);  // again after removal
  EXPECT_EQ(UninstallKeyboard(), errNO_ERROR);
  EXPECT_EQ(pc::dos_getvect(9), bios);
}

struct TranslateCase {
  std::uint32_t scan;
  // 0 stands for no character.
  int character;
};

class TranslateScanTest : public ::testing::TestWithParam<TranslateCase> {};

TEST_P(TranslateScanTest, GivesTheLayoutsCharacter) {
  Machine m{machine::Config{machine::ClockMode::kFast, 0}};
  Machine::Bind bind{m};
  // TranslateScan looks at the held keys as well as its argument, so a leftover Ctrl and C would
  // end the program instead of giving a character.
  ForgetKeys();
  EXPECT_EQ(TranslateScan(GetParam().scan), GetParam().character);
}

// With Ctrl a letter keeps its low five bits: 0x21E is A, 'a' is 0x61, which gives 1. Key 0x07
// gives 30 with or without Shift, while 0x20C has no control code and stays '-'. Shift silences
// keypad digits such as 0x147, but not 0x152 or 0x153.
INSTANTIATE_TEST_SUITE_P(
    Codes, TranslateScanTest,
    ::testing::Values(
        // Plain and shifted rows of the layout, ends of each run.
        TranslateCase{0x00, 0}, TranslateCase{0x01, 27}, TranslateCase{0x101, 27}, TranslateCase{0x02, '1'},
        TranslateCase{0x0D, '='}, TranslateCase{0x102, '!'}, TranslateCase{0x103, '@'}, TranslateCase{0x10D, '+'},
        TranslateCase{0x0E, 8}, TranslateCase{0x0F, 9}, TranslateCase{0x10F, 0}, TranslateCase{0x10, 'q'},
        TranslateCase{0x1B, ']'}, TranslateCase{0x11B, '}'}, TranslateCase{0x1C, 13}, TranslateCase{0x1D, 0},
        TranslateCase{0x1E, 'a'}, TranslateCase{0x11E, 'A'}, TranslateCase{0x28, '\''}, TranslateCase{0x29, '`'},
        TranslateCase{0x128, '"'}, TranslateCase{0x129, '~'}, TranslateCase{0x2B, '\\'}, TranslateCase{0x12B, '|'},
        TranslateCase{0x2C, 'z'}, TranslateCase{0x35, '/'}, TranslateCase{0x135, '?'}, TranslateCase{0x37, '*'},
        TranslateCase{0x137, '*'}, TranslateCase{0x39, ' '}, TranslateCase{0x3B, 0}, TranslateCase{0x46, 0},
        TranslateCase{0x47, '7'}, TranslateCase{0x4A, '-'}, TranslateCase{0x53, '.'}, TranslateCase{0x54, 0},
        TranslateCase{0x147, 0}, TranslateCase{0x149, 0}, TranslateCase{0x14A, '-'}, TranslateCase{0x14B, 0},
        TranslateCase{0x14E, '+'}, TranslateCase{0x14F, 0}, TranslateCase{0x152, '0'}, TranslateCase{0x153, '.'},
        // Break codes and Alt give nothing.
        TranslateCase{0x9E, 0}, TranslateCase{0x19E, 0}, TranslateCase{0x41E, 0}, TranslateCase{0x51E, 0},
        // Ctrl.
        TranslateCase{0x21E, 1}, TranslateCase{0x31E, 1}, TranslateCase{0x22C, 26}, TranslateCase{0x32C, 26},
        TranslateCase{0x239, 31}, TranslateCase{0x207, 30}, TranslateCase{0x307, 30}, TranslateCase{0x21A, 27},
        TranslateCase{0x31A, 27}, TranslateCase{0x22B, 28}, TranslateCase{0x32B, 28}, TranslateCase{0x21B, 29},
        TranslateCase{0x31B, 29}, TranslateCase{0x20C, '-'}, TranslateCase{0x30C, '_'}, TranslateCase{0x303, '@'},
        TranslateCase{0x203, '2'}, TranslateCase{0x21C, 13}, TranslateCase{0x20F, 9}, TranslateCase{0x20E, 8},
        TranslateCase{0x200, 0},
        // The extended flag plays no part.
        TranslateCase{0x1035, '/'}, TranslateCase{0x101C, 13}, TranslateCase{0x104B, '4'},
        TranslateCase{0x1053, '.'}),
    [](const auto& info) {
      // The test name comes from the scan value, so listing a value twice would give two tests the
      // same name. Even eight hex digits fit: 4 + 8 + 1 is 13 bytes.
      char name[16];
      std::snprintf(name, sizeof name, "Code%04X", static_cast<unsigned>(info.param.scan));
      return std::string(name);
    });

TEST(TranslateScan, EveryBreakCodeGivesNothing) {
  Machine m{machine::Config{machine::ClockMode::kFast, 0}};
  Machine::Bind bind{m};
  ForgetKeys();
  // The counter is wider than a byte on purpose of the bound: an 8-bit one would wrap from 0xFF to
  // 0 and never end the loop.
  for (std::uint32_t b = 0x80; b <= 0xFF; ++b) {
    EXPECT_EQ(TranslateScan(b), 0) << b;
    EXPECT_EQ(TranslateScan(b | kKeyShift), 0) << b;
  }
}

TEST_F(Keyboard, CtrlWithoutABreakKeyDoesNotEndTheProgram) {
  // The last byte is a release, so GetScan returns 0x02AE and no character comes of it. C is
  // already up in the key table, so Ctrl alone must not count as a break.
  Feed(m, {0x1D, 0x2E, 0xAE});  // Ctrl held, C pressed and let go
  EXPECT_EQ(TranslateScan(GetScan()), 0);
  Feed(m, {0x53});  // Del without Alt
  // Ctrl is still held from the first Feed, so this is Ctrl with Del, which gives the keypad's
  // point.
  EXPECT_EQ(TranslateScan(0x253), '.');
}

struct BreakCase {
  const char* name;
  Bytes bytes;
};

class BreakKeys : public ::testing::TestWithParam<BreakCase> {};

// The outcomes have separate statuses: 255 for the proper exit, 1 for a vector not restored and 2
// for no exit at all.
TEST_P(BreakKeys, EndTheProcessWithUserTerminatedAfterRestoringTheVector) {
  const ChildResult r = RunInChild([&](Machine& m) {
    const pc::Isr bios = pc::dos_getvect(9);
    InstallKeyboard();
    for (std::uint8_t b : GetParam().bytes) m.keyboard().Push(b);
    m.DeliverPending();
    // Catching the exit here, ahead of RunInChild's own handler, allows vector 9 to be read while
    // the machine is still bound.
    try {
      // The mask strips the modifier flags: for CtrlC, 0x022E becomes 0x2E, a plain c. The exit
      // can then come only from the keys held in the table.
      TranslateScan(GetScan() & 0x00FF);  // whatever the argument
    } catch (const pc::ProcessExit& e) {
      // 1: the handler was left on vector 9.
      return pc::dos_getvect(9) == bios ? e.status : 1;
    }
    return 2;  // TranslateScan returned
  });
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "ERROR:\nUser terminated.\n");
  EXPECT_EQ(r.out, "");
}

// In HeldWhileAnotherKeyComes the last byte is 0x1E, so the argument names neither break key. The
// prefixed cases pass because right Ctrl and grey Del share the entries 0x1D and 0x53 with the
// plain keys.
INSTANTIATE_TEST_SUITE_P(Combinations, BreakKeys,
                         ::testing::Values(BreakCase{"CtrlC", {0x1D, 0x2E}},
                                           BreakCase{"RightCtrlC", {0xE0, 0x1D, 0x2E}},
                                           BreakCase{"CtrlNumLock", {0x1D, 0x45}},
                                           BreakCase{"AltGreyDel", {0x38, 0xE0, 0x53}},
                                           BreakCase{"CtrlAltKeypadDel", {0x1D, 0x38, 0x53}},
                                           BreakCase{"HeldWhileAnotherKeyComes", {0x1D, 0x2E, 0x1E}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
