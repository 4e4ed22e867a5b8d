/*
 * Builds the font in one zeroed 4096-byte array that every step writes into through GlyphOf.
 * MakeFont first parses the two glyph texts, then copies parsed letters to the accented codes and
 * adds their marks, so parsing has to come first. Shades and blocks are assigned whole rows, while
 * marks and box lines are ORed onto what a cell already holds.
 */
#include "tools/font_maker.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace maker {
namespace {

constexpr std::string_view kGlyphs =
#include "tools/font_glyphs.inc"
    ;
constexpr std::string_view kSymbols =
#include "tools/font_symbols.inc"
    ;

// A glyph's 16 row bytes inside the font.
struct GlyphRows {
  // Points into the font and owns nothing, so it is valid only while that array lives. Copies of
  // it write to the same 16 bytes, even through a const one.
  std::uint8_t* rows;
  std::uint8_t& operator[](std::size_t i) const { return rows[i]; }
};
using Glyph = GlyphRows;

// code must be 0..255, as nothing here checks it. Code 65 starts at byte 1040.
GlyphRows GlyphOf(FontFile& font, int code) { return {font.data() + 16 * code}; }

// The first character becomes the top bit: "..##...." gives 0x30. A short row leaves its right
// side blank, and characters past the eighth are ignored.
std::uint8_t RowBits(std::string_view row) {
  std::uint8_t bits = 0;
  for (std::size_t i = 0; i < 8 && i < row.size(); ++i)
    if (row[i] == '#') bits = static_cast<std::uint8_t>(bits | (0x80 >> i));
  return bits;
}

// Reads blocks "[c]r" (or "{nnn}r") followed by rows of eight '.'/'#'.
void ParseGlyphs(std::string_view text, FontFile& font, bool numeric) {
  // Both carry over from line to line: a header sets them and each row line advances row. "[A]3"
  // makes the next row line fill row 3 of code 65, and the rows above it stay blank. Rows before
  // the first header or past row 15 are dropped.
  int code = -1, row = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line.empty()) continue;
    if (!numeric && line.size() >= 4 && line[0] == '[' && line[2] == ']') {
      code = static_cast<unsigned char>(line[1]);
      row = std::atoi(std::string(line.substr(3)).c_str());
    } else if (numeric && line[0] == '{') {
      const std::size_t close = line.find('}');
      code = std::atoi(std::string(line.substr(1, close - 1)).c_str());
      row = std::atoi(std::string(line.substr(close + 1)).c_str());
    } else if (code >= 0 && row < 16 && (line[0] == '.' || line[0] == '#')) {
      GlyphOf(font, code)[static_cast<std::size_t>(row++)] = RowBits(line);
    }
  }
}

// Box drawing (code page 437, 179-218): each character is four arms from the centre, none,
// single or double. Single lines run along column 3 and row 7; double ones along columns 2
// and 5 and rows 6 and 9.
struct Box {
  int code;
  char up, down, left, right;  // '.', 's' or 'd'
};
constexpr Box kBoxes[] = {
    {179, 's', 's', '.', '.'}, {180, 's', 's', 's', '.'}, {181, 's', 's', 'd', '.'},
    {182, 'd', 'd', 's', '.'}, {183, '.', 'd', 's', '.'}, {184, '.', 's', 'd', '.'},
    {185, 'd', 'd', 'd', '.'}, {186, 'd', 'd', '.', '.'}, {187, '.', 'd', 'd', '.'},
    {188, 'd', '.', 'd', '.'}, {189, 'd', '.', 's', '.'}, {190, 's', '.', 'd', '.'},
    {191, '.', 's', 's', '.'}, {192, 's', '.', '.', 's'}, {193, 's', '.', 's', 's'},
    {194, '.', 's', 's', 's'}, {195, 's', 's', '.', 's'}, {196, '.', '.', 's', 's'},
    {197, 's', 's', 's', 's'}, {198, 's', 's', '.', 'd'}, {199, 'd', 'd', '.', 's'},
    {200, 'd', '.', '.', 'd'}, {201, '.', 'd', '.', 'd'}, {202, 'd', '.', 'd', 'd'},
    {203, '.', 'd', 'd', 'd'}, {204, 'd', 'd', '.', 'd'}, {205, '.', '.', 'd', 'd'},
    {206, 'd', 'd', 'd', 'd'}, {207, 's', '.', 'd', 'd'}, {208, 'd', '.', 's', 's'},
    {209, '.', 's', 'd', 'd'}, {210, '.', 'd', 's', 's'}, {211, 'd', '.', '.', 's'},
    {212, 's', '.', '.', 'd'}, {213, '.', 's', '.', 'd'}, {214, '.', 'd', '.', 's'},
    {215, 'd', 'd', 's', 's'}, {216, 's', 's', 'd', 'd'}, {217, 's', '.', 's', '.'},
    {218, '.', 's', '.', 's'},
};

void Set(Glyph g, int x, int y) { g[static_cast<std::size_t>(y)] |= static_cast<std::uint8_t>(0x80 >> x); }

void DrawBox(Glyph g, const Box& b) {
  const bool any_double_v = b.up == 'd' || b.down == 'd';
  const bool any_double_h = b.left == 'd' || b.right == 'd';
  // The horizontal arms stop at the vertical line(s) they meet, so joints stay clean.
  const int v_lo = any_double_v ? 2 : 3, v_hi = any_double_v ? 5 : 3;
  // Each arm runs to the far line of the crossing direction, so the strokes meet. Code 213 (single
  // down, double right) has h_lo = 6 and v_lo = 3: column 3 is drawn from row 6 to 15, and rows 6
  // and 9 from column 3 to 7.
  const int h_lo = any_double_h ? 6 : 7, h_hi = any_double_h ? 9 : 7;
  auto vertical = [&](char kind, int y0, int y1) {
    for (int y = y0; y <= y1; ++y) {
      if (kind == 's') Set(g, 3, y);
      if (kind == 'd') {
        Set(g, 2, y);
        Set(g, 5, y);
      }
    }
  };
  auto horizontal = [&](char kind, int x0, int x1) {
    for (int x = x0; x <= x1; ++x) {
      if (kind == 's') Set(g, x, 7);
      if (kind == 'd') {
        Set(g, x, 6);
        Set(g, x, 9);
      }
    }
  };
  vertical(b.up, 0, h_hi);
  vertical(b.down, h_lo, 15);
  horizontal(b.left, 0, v_hi);
  horizontal(b.right, v_lo, 7);
}

// The accented letters of 128-165: a base glyph and a mark above (or a cedilla below).
enum Mark { kAcute, kGrave, kCirc, kUml, kRing, kTilde, kCedilla };
struct Accented {
  int code;
  char base;
  Mark mark;
};
// Codes 145, 146 and 155-159 have no entry, so they keep whatever the parsed text gave them.
constexpr Accented kAccented[] = {
    {128, 'C', kCedilla}, {129, 'u', kUml},  {130, 'e', kAcute}, {131, 'a', kCirc},
    {132, 'a', kUml},     {133, 'a', kGrave}, {134, 'a', kRing},  {135, 'c', kCedilla},
    {136, 'e', kCirc},    {137, 'e', kUml},  {138, 'e', kGrave}, {139, 'i', kUml},
    {140, 'i', kCirc},    {141, 'i', kGrave}, {142, 'A', kUml},   {143, 'A', kRing},
    {144, 'E', kAcute},   {147, 'o', kCirc}, {148, 'o', kUml},   {149, 'o', kGrave},
    {150, 'u', kCirc},    {151, 'u', kGrave}, {152, 'y', kUml},   {153, 'O', kUml},
    {154, 'U', kUml},     {160, 'a', kAcute}, {161, 'i', kAcute}, {162, 'o', kAcute},
    {163, 'u', kAcute},   {164, 'n', kTilde}, {165, 'N', kTilde},
};

void AddMark(Glyph g, Mark mark, bool capital) {
  // Marks over small letters sit on rows 3-4, over capitals on rows 0-1.
  const std::size_t top = capital ? 0 : 3;
  // Indexed by Mark, so the rows must follow the enum's order. kCedilla has no row here and has to
  // return before the lookup.
  static constexpr std::uint8_t kRows[][2] = {
      {0x0C, 0x18},  // acute  ....##.. ...##...
      {0x30, 0x18},  // grave  ..##.... ...##...
      {0x38, 0x6C},  // circumflex
      {0x6C, 0x00},  // diaeresis
      {0x38, 0x28},  // ring
      {0x76, 0xDC},  // tilde
  };
  if (mark == kCedilla) {
    g[12] |= 0x18;
    g[13] |= 0x30;
    return;
  }
  g[top] |= kRows[mark][0];
  g[top + 1] |= kRows[mark][1];
}

}  // namespace

FontFile MakeFont() {
  FontFile font{};
  ParseGlyphs(kGlyphs, font, false);
  ParseGlyphs(kSymbols, font, true);

  for (const Accented& a : kAccented) {
    const Glyph base = GlyphOf(font, static_cast<unsigned char>(a.base));
    const Glyph g = GlyphOf(font, a.code);
    for (std::size_t y = 0; y < 16; ++y) g[y] = base[y];
    // This must come before AddMark, which ORs its second row into this same row 4; anything left
    // there from the copied letter would merge with the mark.
    if (a.base == 'i') g[4] = 0;  // dotless i under the mark
    AddMark(g, a.mark, a.base >= 'A' && a.base <= 'Z');
  }
  // Shades (176-178) and blocks (219-223).
  for (int y = 0; y < 16; ++y) {
    // Each row of the three shades lights 2, 4 or 6 of its 8 pixels, and alternate rows are
    // shifted so that the dots do not line up in columns.
    GlyphOf(font, 176)[static_cast<std::size_t>(y)] = (y & 1) ? 0x22 : 0x88;
    GlyphOf(font, 177)[static_cast<std::size_t>(y)] = (y & 1) ? 0x55 : 0xAA;
    GlyphOf(font, 178)[static_cast<std::size_t>(y)] = (y & 1) ? 0xDD : 0x77;
    GlyphOf(font, 219)[static_cast<std::size_t>(y)] = 0xFF;
    GlyphOf(font, 220)[static_cast<std::size_t>(y)] = y >= 8 ? 0xFF : 0x00;
    GlyphOf(font, 221)[static_cast<std::size_t>(y)] = 0xF0;
    GlyphOf(font, 222)[static_cast<std::size_t>(y)] = 0x0F;
    GlyphOf(font, 223)[static_cast<std::size_t>(y)] = y < 8 ? 0xFF : 0x00;
  }
  // DrawBox only sets bits, so it counts on these cells being blank beforehand.
  for (const Box& b : kBoxes) DrawBox(GlyphOf(font, b.code), b);
  return font;
}

}  // namespace maker
