// Every key of a 102-key PC keyboard against the set-1 bytes IBM documents for it, and
// silence for every key the PC keyboard lacks.
#include "host/window/scancodes.h"

#include <SDL2/SDL_keyboard.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace host::window {
namespace {

// Renders the bytes as text, so a failed comparison prints readable scan codes. A key that sends
// nothing gives an empty string, which is how the Pause row states its missing break.
std::string Hex(const KeyBytes& k) {
  std::string s;
  for (std::uint8_t b : k.view()) {
    // Room for the longest piece: a space, two hex digits and the terminating null. A std::uint8_t
    // never needs a third digit.
    char buf[4];
    // The space goes in front of each byte but the first, so e0 followed by 1c becomes "e0 1c"
    // with no blank at either end. The table's strings must follow this form exactly, lowercase
    // digits and single spaces, because they are compared as text.
    std::snprintf(buf, sizeof buf, s.empty() ? "%02x" : " %02x", b);
    s += buf;
  }
  return s;
}

// One key with the bytes expected when it goes down and when it comes up. Two keys may share the
// same bytes, as backslash and the non-US hash key do with 2b, but each key should have its own
// row.
struct Row {
  SDL_Scancode key;
  const char* make;
  // For a single-byte key this is the make code with its top bit set: 01 becomes 81. An e0 prefix
  // is repeated unchanged, so e0 1c becomes e0 9c. Print Screen releases its two parts in reverse
  // order, and Pause sends its whole sequence on the press, so its break is empty.
  const char* brk;
};

// Rows in keyboard order: main block, function row, keypad, grey keys, then the odd ones.
const Row kRows[] = {
    {SDL_SCANCODE_ESCAPE, "01", "81"},
    {SDL_SCANCODE_1, "02", "82"},          {SDL_SCANCODE_2, "03", "83"},
    {SDL_SCANCODE_3, "04", "84"},          {SDL_SCANCODE_4, "05", "85"},
    {SDL_SCANCODE_5, "06", "86"},          {SDL_SCANCODE_6, "07", "87"},
    {SDL_SCANCODE_7, "08", "88"},          {SDL_SCANCODE_8, "09", "89"},
    {SDL_SCANCODE_9, "0a", "8a"},          {SDL_SCANCODE_0, "0b", "8b"},
    {SDL_SCANCODE_MINUS, "0c", "8c"},      {SDL_SCANCODE_EQUALS, "0d", "8d"},
    {SDL_SCANCODE_BACKSPACE, "0e", "8e"},  {SDL_SCANCODE_TAB, "0f", "8f"},
    {SDL_SCANCODE_Q, "10", "90"},          {SDL_SCANCODE_W, "11", "91"},
    {SDL_SCANCODE_E, "12", "92"},          {SDL_SCANCODE_R, "13", "93"},
    {SDL_SCANCODE_T, "14", "94"},          {SDL_SCANCODE_Y, "15", "95"},
    {SDL_SCANCODE_U, "16", "96"},          {SDL_SCANCODE_I, "17", "97"},
    {SDL_SCANCODE_O, "18", "98"},          {SDL_SCANCODE_P, "19", "99"},
    {SDL_SCANCODE_LEFTBRACKET, "1a", "9a"}, {SDL_SCANCODE_RIGHTBRACKET, "1b", "9b"},
    {SDL_SCANCODE_RETURN, "1c", "9c"},     {SDL_SCANCODE_LCTRL, "1d", "9d"},
    {SDL_SCANCODE_A, "1e", "9e"},          {SDL_SCANCODE_S, "1f", "9f"},
    {SDL_SCANCODE_D, "20", "a0"},          {SDL_SCANCODE_F, "21", "a1"},
    {SDL_SCANCODE_G, "22", "a2"},          {SDL_SCANCODE_H, "23", "a3"},
    {SDL_SCANCODE_J, "24", "a4"},          {SDL_SCANCODE_K, "25", "a5"},
    {SDL_SCANCODE_L, "26", "a6"},          {SDL_SCANCODE_SEMICOLON, "27", "a7"},
    {SDL_SCANCODE_APOSTROPHE, "28", "a8"}, {SDL_SCANCODE_GRAVE, "29", "a9"},
    {SDL_SCANCODE_LSHIFT, "2a", "aa"},     {SDL_SCANCODE_BACKSLASH, "2b", "ab"},
    {SDL_SCANCODE_NONUSHASH, "2b", "ab"},  {SDL_SCANCODE_Z, "2c", "ac"},
    {SDL_SCANCODE_X, "2d", "ad"},          {SDL_SCANCODE_C, "2e", "ae"},
    {SDL_SCANCODE_V, "2f", "af"},          {SDL_SCANCODE_B, "30", "b0"},
    {SDL_SCANCODE_N, "31", "b1"},          {SDL_SCANCODE_M, "32", "b2"},
    {SDL_SCANCODE_COMMA, "33", "b3"},      {SDL_SCANCODE_PERIOD, "34", "b4"},
    {SDL_SCANCODE_SLASH, "35", "b5"},      {SDL_SCANCODE_RSHIFT, "36", "b6"},
    {SDL_SCANCODE_LALT, "38", "b8"},       {SDL_SCANCODE_SPACE, "39", "b9"},
    {SDL_SCANCODE_CAPSLOCK, "3a", "ba"},   {SDL_SCANCODE_NONUSBACKSLASH, "56", "d6"},
    {SDL_SCANCODE_F1, "3b", "bb"},         {SDL_SCANCODE_F2, "3c", "bc"},
    {SDL_SCANCODE_F3, "3d", "bd"},         {SDL_SCANCODE_F4, "3e", "be"},
    {SDL_SCANCODE_F5, "3f", "bf"},         {SDL_SCANCODE_F6, "40", "c0"},
    {SDL_SCANCODE_F7, "41", "c1"},         {SDL_SCANCODE_F8, "42", "c2"},
    {SDL_SCANCODE_F9, "43", "c3"},         {SDL_SCANCODE_F10, "44", "c4"},
    {SDL_SCANCODE_F11, "57", "d7"},        {SDL_SCANCODE_F12, "58", "d8"},
    {SDL_SCANCODE_NUMLOCKCLEAR, "45", "c5"}, {SDL_SCANCODE_SCROLLLOCK, "46", "c6"},
    {SDL_SCANCODE_KP_MULTIPLY, "37", "b7"},  {SDL_SCANCODE_KP_7, "47", "c7"},
    {SDL_SCANCODE_KP_8, "48", "c8"},       {SDL_SCANCODE_KP_9, "49", "c9"},
    {SDL_SCANCODE_KP_MINUS, "4a", "ca"},   {SDL_SCANCODE_KP_4, "4b", "cb"},
    {SDL_SCANCODE_KP_5, "4c", "cc"},       {SDL_SCANCODE_KP_6, "4d", "cd"},
    {SDL_SCANCODE_KP_PLUS, "4e", "ce"},    {SDL_SCANCODE_KP_1, "4f", "cf"},
    {SDL_SCANCODE_KP_2, "50", "d0"},       {SDL_SCANCODE_KP_3, "51", "d1"},
    {SDL_SCANCODE_KP_0, "52", "d2"},       {SDL_SCANCODE_KP_PERIOD, "53", "d3"},
    {SDL_SCANCODE_KP_ENTER, "e0 1c", "e0 9c"}, {SDL_SCANCODE_KP_DIVIDE, "e0 35", "e0 b5"},
    {SDL_SCANCODE_RCTRL, "e0 1d", "e0 9d"},    {SDL_SCANCODE_RALT, "e0 38", "e0 b8"},
    {SDL_SCANCODE_INSERT, "e0 52", "e0 d2"},   {SDL_SCANCODE_DELETE, "e0 53", "e0 d3"},
    {SDL_SCANCODE_HOME, "e0 47", "e0 c7"},     {SDL_SCANCODE_END, "e0 4f", "e0 cf"},
    {SDL_SCANCODE_PAGEUP, "e0 49", "e0 c9"},   {SDL_SCANCODE_PAGEDOWN, "e0 51", "e0 d1"},
    {SDL_SCANCODE_UP, "e0 48", "e0 c8"},       {SDL_SCANCODE_DOWN, "e0 50", "e0 d0"},
    {SDL_SCANCODE_LEFT, "e0 4b", "e0 cb"},     {SDL_SCANCODE_RIGHT, "e0 4d", "e0 cd"},
    {SDL_SCANCODE_LGUI, "e0 5b", "e0 db"},     {SDL_SCANCODE_RGUI, "e0 5c", "e0 dc"},
    {SDL_SCANCODE_APPLICATION, "e0 5d", "e0 dd"},
    {SDL_SCANCODE_PRINTSCREEN, "e0 2a e0 37", "e0 b7 e0 aa"},
    {SDL_SCANCODE_PAUSE, "e1 1d 45 e1 9d c5", ""},
};

// Walks the table in both directions of a key's travel. The checks are EXPECTs, so one wrong row
// does not hide the ones after it.
TEST(ScanCodes, EveryKeyOfThePcKeyboard) {
  for (const Row& r : kRows) {
    // Names the key in a failure, since the two hex strings alone would not tell which row went
    // wrong, least of all where keys share bytes.
    SCOPED_TRACE(SDL_GetScancodeName(r.key));
    EXPECT_EQ(Hex(MakeBytes(r.key)), r.make);
    EXPECT_EQ(Hex(BreakBytes(r.key)), r.brk);
  }
}

// The table above also serves as the list of keys allowed to send anything. A key newly given
// bytes in the mapping fails here until it has a row of its own.
TEST(ScanCodes, KeysThePcKeyboardLacksSendNothing) {
  // Plain ints, so the loop can look up values such as -1 that are not scancodes at all.
  std::set<int> known;
  for (const Row& r : kRows) known.insert(r.key);
  // Runs one step past each end of SDL's range, since SDL_NUM_SCANCODES is itself not a key. A
  // lookup that used the code as an array index without checking its bounds would be caught out by
  // these two.
  for (int k = -1; k <= SDL_NUM_SCANCODES; ++k) {
    if (known.count(k)) continue;
    const auto key = static_cast<SDL_Scancode>(k);
    // The number rather than a name, because many codes in this range have no key name in SDL.
    SCOPED_TRACE(k);
    EXPECT_TRUE(MakeBytes(key).empty());
    // Checked apart from the make: an unknown key has to stay silent on release too, and the Pause
    // row shows that one being empty does not mean the other is.
    EXPECT_TRUE(BreakBytes(key).empty());
  }
}

}  // namespace
}  // namespace host::window
