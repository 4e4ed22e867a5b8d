/*
 * Paints a ship from a character drawing of its left half: each character picks one colour, which
 * goes to its own column and to the mirrored one, so both sides match.
 */
#include "host/window/icon.h"

namespace host::window {

std::array<std::uint32_t, kIconSize * kIconSize> ShipIcon() {
  // 16 columns of the left half, mirrored: '#' hull, '+' hull shade, 'o' cockpit,
  // '*' engine flame, '.' nothing.
  static const char* const kHalf[kIconSize] = {
      "................", "................", "...............#", "...............#",
      "..............##", "..............##", ".............#+#", ".............#+o",
      "............#+#o", "............#+#o", "...........#++#o", "...........#++##",
      "..........#+++##", "..........#+++##", ".........#++++##", "....#....#++++##",
      "....#...#+++++##", "...##..#++++++##", "...##.#+++++++##", "..#+##++++++++##",
      "..#++++++++#####", ".#++++++#######.", ".#+++####.......", "#+###...........",
      "##.......*......", ".........**.....", ".........**.....", "..........*.....",
      "................", "................", "................", "................",
  };
  std::array<std::uint32_t, kIconSize * kIconSize> pixels{};
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize / 2; ++x) {
      // A '.' keeps this zero, alpha included, so the pixel stays transparent; the four drawn
      // colours have full alpha.
      std::uint32_t c = 0;
      switch (kHalf[y][x]) {
        case '#': c = 0xFFC8D0E0u; break;
        case '+': c = 0xFF5870A8u; break;
        case 'o': c = 0xFF40E0FFu; break;
        case '*': c = 0xFFFF9020u; break;
        default: break;
      }
      // In row 7 the 'o' at x = 15 lands at 7 * 32 + 15 = 239 and 240, a cockpit two pixels wide
      // across the middle.
      pixels[y * kIconSize + x] = c;
      pixels[y * kIconSize + (kIconSize - 1 - x)] = c;
    }
  }
  return pixels;
}

}  // namespace host::window
