// The overlay's text and its timing; its drawing is seen in the window's end-to-end tests.
#include "host/window/overlay.h"

#include <gtest/gtest.h>

#include <string>

namespace host::window {
namespace {

// A font where each glyph's rows are its own code (row 0) and then a marker column, so a
// wrong glyph, a shifted one or a mirrored bit order all show.
OverlayFont CodeFont() {
  OverlayFont f{};
  for (int c = 0; c < 256; ++c) {
    f[static_cast<std::size_t>(c * 16)] = static_cast<std::uint8_t>(c);
    f[static_cast<std::size_t>(c * 16 + 15)] = 0x80;
  }
  return f;
}

TEST(OverlayText, MapsUtf8ToTheFontsCodePage) {
  const struct {
    const char* utf8;
    std::string cp437;
  } cases[] = {
      {"Volume 70%", "Volume 70%"},
      {"play again \u00B7 Esc", "play again \xFA Esc"},
      {"\u25C0 \u25B6", "\x11 \x10"},
      {"caf\u00E9", "caf?"},         // a letter the overlay has no place for
      {"a\xC3", "a?"},                // a sequence cut short
      {"\xB7x", "?x"},                // a stray continuation byte
      {"\xF0\x9F\x8E\xAE!", "?!"},     // four bytes, outside the font
      {"tab\there", "tab?here"},      // control characters are not the font's symbols
  };
  for (const auto& c : cases) EXPECT_EQ(ToCodePage437(c.utf8), c.cp437) << c.utf8;
}

TEST(OverlayText, DrawsEachCharactersGlyphLeftBitFirst) {
  const TextBitmap b = RenderText(CodeFont(), "A\u00B7");
  ASSERT_EQ(b.w, 16);
  ASSERT_EQ(b.h, 16);
  const auto ink = [&](int x, int y) { return b.ink[static_cast<std::size_t>(y * b.w + x)] != 0; };
  // 'A' is 0x41 = 01000001: pixels 1 and 7 of its first row.
  for (int x = 0; x < 8; ++x) EXPECT_EQ(ink(x, 0), x == 1 || x == 7) << x;
  // · is 0xFA = 11111010 in the second cell.
  for (int x = 0; x < 8; ++x) EXPECT_EQ(ink(8 + x, 0), x != 5 && x != 7) << x;
  EXPECT_TRUE(ink(0, 15));
  EXPECT_TRUE(ink(8, 15));
  EXPECT_FALSE(ink(1, 15));
  EXPECT_FALSE(ink(3, 7));
}

TEST(OverlayTiming, AMessageGoesAfterItsTimeAndANewOneReplacesIt) {
  Overlay o(std::nullopt);
  EXPECT_TRUE(o.empty());
  EXPECT_EQ(o.NextChangeMs(), 0u);
  o.Message("Volume 90%", 1000);
  EXPECT_EQ(o.NextChangeMs(), 1000 + Overlay::kMessageMs);
  EXPECT_FALSE(o.Expire(1000 + Overlay::kMessageMs - 1));
  o.Message("Volume 80%", 2000);  // replaces, and starts its own time
  EXPECT_FALSE(o.Expire(1000 + Overlay::kMessageMs));
  EXPECT_EQ(o.message(), "Volume 80%");
  EXPECT_TRUE(o.Expire(2000 + Overlay::kMessageMs));
  EXPECT_TRUE(o.message().empty());
  EXPECT_FALSE(o.Expire(99999));  // nothing left to change
  EXPECT_EQ(o.NextChangeMs(), 0u);
}

TEST(OverlayTiming, APromptStaysUntilChangedAndOutlivesMessages) {
  Overlay o(std::nullopt);
  o.SetPrompt({"Press any key to play"});
  o.Message("Volume 90%", 0);
  EXPECT_TRUE(o.Expire(Overlay::kMessageMs));
  EXPECT_FALSE(o.empty());
  ASSERT_EQ(o.prompt().size(), 1u);
  o.SetPrompt({});
  EXPECT_TRUE(o.empty());
  o.SetBar("", 0.5);  // a bar with no text still shows
  EXPECT_FALSE(o.empty());
}

}  // namespace
}  // namespace host::window
