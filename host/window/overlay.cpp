#include "host/window/overlay.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace host::window {
namespace {

constexpr int kGlyphW = 8, kGlyphH = 16;
// The letters grow with the picture in whole steps, one step per 360 window lines: 16 lines
// a letter up to 719, 32 in a 960-line window, 48 in 1080-line full screen.
constexpr int kLinesPerStep = 360;
// A box's margin around its text and the gap between lines, in letter pixels.
constexpr int kPad = 4, kLineGap = 2;
constexpr Uint8 kBackdropAlpha = 176;

// The code page 437 places of the symbols the overlay writes.
struct Symbol {
  char32_t code;
  char cp437;
};
constexpr Symbol kSymbols[] = {
    {U'\u00B7', '\xFA'},  // ·
    {U'\u25B6', '\x10'},  // ▶
    {U'\u25C0', '\x11'},  // ◀
    {U'\u25B2', '\x1E'},  // ▲
    {U'\u25BC', '\x1F'},  // ▼
    {U'\u266A', '\x0D'},  // ♪
};

// One whole UTF-8 sequence at s[*i], or nothing (a stray or cut byte is one '?').
char32_t NextCodePoint(std::string_view s, std::size_t* i) {
  const auto b = static_cast<unsigned char>(s[(*i)++]);
  int more = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
  if (more < 0) return U'?';
  char32_t c = more == 0 ? b : b & (0x3F >> more);
  for (; more > 0; --more) {
    if (*i >= s.size() || (static_cast<unsigned char>(s[*i]) & 0xC0) != 0x80) return U'?';
    c = (c << 6) | (static_cast<unsigned char>(s[(*i)++]) & 0x3F);
  }
  return c;
}

}  // namespace

std::optional<OverlayFont> LoadOverlayFont(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  OverlayFont font{};
  const std::size_t n = std::fread(font.data(), 1, font.size(), f);
  std::fclose(f);
  if (n != font.size()) return std::nullopt;
  return font;
}

std::string ToCodePage437(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t c = NextCodePoint(utf8, &i);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      continue;
    }
    char mapped = '?';
    for (const Symbol& s : kSymbols)
      if (s.code == c) mapped = s.cp437;
    out += mapped;
  }
  return out;
}

TextBitmap RenderText(const OverlayFont& font, std::string_view utf8) {
  const std::string codes = ToCodePage437(utf8);
  TextBitmap b;
  b.w = static_cast<int>(codes.size()) * kGlyphW;
  b.h = kGlyphH;
  b.ink.assign(static_cast<std::size_t>(b.w * b.h), 0);
  for (std::size_t n = 0; n < codes.size(); ++n) {
    const std::uint8_t* glyph = font.data() + static_cast<unsigned char>(codes[n]) * kGlyphH;
    for (int y = 0; y < kGlyphH; ++y)
      for (int x = 0; x < kGlyphW; ++x)
        if (glyph[y] & (0x80 >> x)) b.ink[static_cast<std::size_t>(y * b.w) + n * kGlyphW + x] = 255;
  }
  return b;
}

Overlay::Overlay(std::optional<OverlayFont> font) : font_(std::move(font)) {}

Overlay::~Overlay() { Invalidate(); }

void Overlay::Message(std::string text, std::uint64_t now_ms) {
  message_ = std::move(text);
  message_until_ms_ = now_ms + kMessageMs;
}

void Overlay::SetPrompt(std::vector<std::string> lines) { prompt_ = std::move(lines); }

void Overlay::SetBar(std::string text, double progress) {
  bar_ = std::move(text);
  progress_ = std::min(progress, 1.0);
}

bool Overlay::Expire(std::uint64_t now_ms) {
  if (message_.empty() || now_ms < message_until_ms_) return false;
  message_.clear();
  return true;
}

void Overlay::Invalidate() {
  for (auto& [text, texture] : textures_) SDL_DestroyTexture(texture);
  textures_.clear();
}

SDL_Texture* Overlay::TextTexture(SDL_Renderer* renderer, const std::string& text, int* w, int* h) {
  *w = static_cast<int>(ToCodePage437(text).size()) * kGlyphW;
  *h = kGlyphH;
  if (!font_ || text.empty()) return nullptr;
  if (renderer != textures_renderer_) {
    Invalidate();
    textures_renderer_ = renderer;
  }
  // Texts come and go (a volume in ten steps, a score); a few dozen are kept at most.
  if (textures_.size() > 32) Invalidate();
  if (auto it = textures_.find(text); it != textures_.end()) return it->second;
  const TextBitmap b = RenderText(*font_, text);
  SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, b.w, b.h);
  if (!t) return nullptr;
  std::vector<std::uint32_t> pixels(b.ink.size());
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = b.ink[i] ? 0xFFFFFFFFu : 0x00FFFFFFu;
  SDL_UpdateTexture(t, nullptr, pixels.data(), b.w * 4);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  // Whole letter pixels, as the game's own text.
  SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
  textures_.emplace(text, t);
  return t;
}

SDL_Texture* Overlay::BoxTexture(SDL_Renderer* renderer, const std::vector<std::string>& lines, int* w, int* h) {
  // The box's backdrop and its lines, centred, in one texture of letter pixels: one draw a
  // frame (llvmpipe charges for each draw call more than for its pixels).
  std::vector<TextBitmap> texts;
  int widest = 0;
  for (const std::string& l : lines) {
    texts.push_back(font_ ? RenderText(*font_, l) : TextBitmap{static_cast<int>(ToCodePage437(l).size()) * kGlyphW, kGlyphH, {}});
    widest = std::max(widest, texts.back().w);
  }
  const int n = static_cast<int>(lines.size());
  *w = widest + 2 * kPad;
  *h = n * kGlyphH + (n - 1) * kLineGap + 2 * kPad;
  if (renderer != textures_renderer_) {
    Invalidate();
    textures_renderer_ = renderer;
  }
  std::string key;
  for (const std::string& l : lines) key.append(l).push_back('\n');
  // Texts come and go (a volume in ten steps, a score); a few dozen are kept at most.
  if (textures_.size() > 32) Invalidate();
  if (auto it = textures_.find(key); it != textures_.end()) return it->second;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(*w) * *h, static_cast<std::uint32_t>(kBackdropAlpha) << 24);
  int y = kPad;
  for (const TextBitmap& b : texts) {
    const int x0 = (*w - b.w) / 2;
    for (int r = 0; r < b.h && !b.ink.empty(); ++r)
      for (int c = 0; c < b.w; ++c)
        if (b.ink[static_cast<std::size_t>(r * b.w + c)]) pixels[static_cast<std::size_t>((y + r) * *w + x0 + c)] = 0xFFFFFFFFu;
    y += kGlyphH + kLineGap;
  }
  SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, *w, *h);
  if (!t) return nullptr;
  SDL_UpdateTexture(t, nullptr, pixels.data(), *w * 4);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  // Whole letter pixels, as the game's own text.
  SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
  textures_.emplace(key, t);
  return t;
}

void Overlay::DrawBox(SDL_Renderer* renderer, const std::vector<std::string>& lines, int centre_x, int top,
                      int scale) {
  int w = 0, h = 0;
  if (SDL_Texture* t = BoxTexture(renderer, lines, &w, &h)) {
    const SDL_Rect dst{centre_x - w * scale / 2, top, w * scale, h * scale};
    SDL_RenderCopy(renderer, t, nullptr, &dst);
  }
}

void Overlay::Draw(SDL_Renderer* renderer, const SDL_Rect& picture) {
  if (empty() || picture.w <= 0 || picture.h <= 0) return;
  // One size for every text on screen: the steps the picture's height gives, fewer when the
  // longest line would not fit across the picture.
  std::size_t longest = std::max(ToCodePage437(message_).size(), ToCodePage437(bar_).size());
  for (const std::string& l : prompt_) longest = std::max(longest, ToCodePage437(l).size());
  int scale = std::max(1, picture.h / kLinesPerStep);
  const int text_w = static_cast<int>(longest) * kGlyphW + 2 * kPad;
  while (scale > 1 && text_w * scale > picture.w) --scale;
  const int centre_x = picture.x + picture.w / 2;

  if (!prompt_.empty()) {
    const int n = static_cast<int>(prompt_.size());
    const int box_h = (n * kGlyphH + (n - 1) * kLineGap + 2 * kPad) * scale;
    // Below the middle, where the game writes its own "Game over".
    DrawBox(renderer, prompt_, centre_x, picture.y + picture.h * 2 / 3 - box_h / 2, scale);
  }
  // Below the game's score line.
  if (!message_.empty()) DrawBox(renderer, {message_}, centre_x, picture.y + picture.h / 7, scale);
  if (!bar_.empty() || progress_ >= 0) {
    const int bar_h = (kGlyphH + 2 * kPad) * scale;
    const SDL_Rect bar{picture.x, picture.y + picture.h - bar_h, picture.w, bar_h};
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, kBackdropAlpha);
    SDL_RenderFillRect(renderer, &bar);
    if (progress_ >= 0) {
      const SDL_Rect done{bar.x, bar.y, static_cast<int>(bar.w * progress_), bar.h};
      SDL_SetRenderDrawColor(renderer, 70, 110, 200, 160);
      SDL_RenderFillRect(renderer, &done);
    }
    int w = 0, h = 0;
    if (SDL_Texture* t = TextTexture(renderer, bar_, &w, &h)) {
      const SDL_Rect dst{bar.x + kPad * scale, bar.y + kPad * scale, w * scale, h * scale};
      SDL_RenderCopy(renderer, t, nullptr, &dst);
    }
  }
}

}  // namespace host::window
