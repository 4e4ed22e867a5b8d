#include "input/keyboard.h"

#include <array>

#include "machine/pc.h"

namespace {

// A US layout, set-1 scan bytes. Break codes (0x80 up) and keys without a character are 0.
constexpr std::array<std::uint8_t, 512> MakeLayout() {
  std::array<std::uint8_t, 512> t{};
  auto put = [&t](int at, const char* s) {
    for (int i = 0; s[i]; ++i) t[static_cast<std::size_t>(at + i)] = static_cast<std::uint8_t>(s[i]);
  };
  // Without Shift.
  t[0x01] = 27;
  put(0x02, "1234567890-=");
  t[0x0E] = 8;
  t[0x0F] = 9;
  put(0x10, "qwertyuiop[]");
  t[0x1C] = 13;
  put(0x1E, "asdfghjkl;'`");
  t[0x2B] = '\\';
  put(0x2C, "zxcvbnm,./");
  t[0x37] = '*';
  t[0x39] = ' ';
  put(0x47, "789-456+1230.");
  // With Shift. Shift+Tab and the shifted keypad digits give nothing.
  constexpr int s = 256;
  t[s + 0x01] = 27;
  put(s + 0x02, "!@#$%^&*()_+");
  t[s + 0x0E] = 8;
  put(s + 0x10, "QWERTYUIOP{}");
  t[s + 0x1C] = 13;
  put(s + 0x1E, "ASDFGHJKL:\"~");
  t[s + 0x2B] = '|';
  put(s + 0x2C, "ZXCVBNM<>?");
  t[s + 0x37] = '*';
  t[s + 0x39] = ' ';
  t[s + 0x4A] = '-';
  t[s + 0x4E] = '+';
  t[s + 0x52] = '0';
  t[s + 0x53] = '.';
  return t;
}

// Make codes of the keys the driver itself looks at.
constexpr int kLShift = 0x2A;
constexpr int kRShift = 0x36;
constexpr int kCtrl = 0x1D;
constexpr int kAlt = 0x38;
constexpr int kC = 0x2E;
constexpr int kNumLock = 0x45;
constexpr int kDel = 0x53;

// The PC's ports: keyboard data, system control (bit 7 holds the keyboard in acknowledge),
// and the master interrupt controller's command port.
constexpr std::uint16_t kKbdData = 0x60;
constexpr std::uint16_t kSysCtrl = 0x61;
constexpr std::uint16_t kPicCmd = 0x20;
constexpr std::uint8_t kEoi = 0x20;
constexpr std::uint8_t kKbdVector = 9;
constexpr std::uint8_t kPrefix = 0xE0;

pc::Isr oldISR = nullptr;
int kb_installed = 0;

}  // namespace

// Built at compile time: the driver reads it from its first key on, before any constructor runs.
constexpr std::array<std::uint8_t, 512> Xlate = MakeLayout();


volatile std::uint8_t key[128];
volatile std::uint32_t keystate;

void KBisr() {
  static std::uint32_t ext = 0;
  pc::cli();
  const std::uint8_t scan = pc::inp(kKbdData);
  // Pulse bit 7 of the system control port: the controller lets the next byte in only then.
  const std::uint8_t tmp = pc::inp(kSysCtrl);
  pc::outp(kSysCtrl, tmp | 0x80);
  pc::outp(kSysCtrl, tmp & 0x7F);
  // End of interrupt before the tables: interrupts stay off until we return anyway.
  pc::outp(kPicCmd, kEoi);
  // Every byte, prefixes included, lands in the table: 0xE0 and 0xE1 clear entries 0x60 and
  // 0x61, which no key uses.
  key[scan & 0x7F] = (scan & 0x80) ? 0 : 0xFF;
  if (scan == kPrefix) {
    ext = 0xE000;
  } else {
    keystate = scan | ext;
    ext = 0;
  }
}

std::uint32_t GetScan() {
  pc::cli();
  const std::uint32_t state = keystate;
  std::uint32_t k = state & 0xFF;
  if (key[kLShift] || key[kRShift]) k += kKeyShift;
  if (key[kCtrl]) k += kKeyCtrl;
  if (key[kAlt]) k += kKeyAlt;
  if (state & 0xFF00) k += kKeyExtended;
  keystate = 0;
  pc::sti();
  return k;
}

signed int TranslateScan(std::uint32_t scan) {
  // The break keys are judged by what is held now, not by the code passed in.
  if ((key[kCtrl] && (key[kNumLock] || key[kC])) || (key[kDel] && key[kAlt])) {
    UninstallKeyboard();
    ReportError(errUSER_TERM);
  }
  if (scan & kKeyAlt) return 0;
  std::uint32_t i = scan & 0xFF;
  if (scan & kKeyShift) i += 256;
  const signed int k = Xlate[i];
  if (!(scan & kKeyCtrl)) return k;
  // Ctrl folds the letters and a few punctuation keys onto the control characters 1..31.
  if (k == ' ') return 31;
  if (k == '6' || k == '^') return 30;
  if (k >= 'A' && k <= 'Z') return k - 'A' + 1;
  if (k >= 'a' && k <= 'z') return k - 'a' + 1;
  if (k == '[' || k == '{') return 27;
  if (k == '\\' || k == '|') return 28;
  if (k == ']' || k == '}') return 29;
  return k;
}

ERROR InstallKeyboard() {
  if (kb_installed) return errINT_INSTALLED;
  oldISR = pc::dos_getvect(kKbdVector);
  pc::dos_setvect(kKbdVector, KBisr);
  kb_installed = 1;
  return errNO_ERROR;
}

ERROR UninstallKeyboard() {
  if (!kb_installed) return errINT_NOT_INSTALLED;
  pc::dos_setvect(kKbdVector, oldISR);
  kb_installed = 0;
  return errNO_ERROR;
}
