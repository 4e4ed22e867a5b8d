// Text over the picture the window presents: short messages that go by themselves (the
// volume, a snapshot's name), a prompt that stays until it is changed ("Press any key to
// play", game over's score), and a bar along the picture's bottom (a replay's position).
// Drawn over the picture in the window only, after it and before the present: the machine's
// frames, and every snapshot of them, never hold it.
//
// Who calls: the window thread (host/window/window_front_end.cpp, and any viewer built on the
// window) makes one, changes it as things happen, calls Expire on its loop and Draw between
// Picture::Draw and SDL_RenderPresent. SDL render calls only in Draw, on the renderer's
// thread. Times are the window thread's milliseconds (SDL_GetTicks64), the same clock the
// pointer's hiding uses: a message is for the player's eyes and has nothing to do with the
// machine's time, which stops when paused.
#pragma once

#include <SDL2/SDL.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host::window {

// 256 glyphs of 8x16 pixels, 16 row bytes each, the most significant bit leftmost, in code
// page 437 order: the layout of the game's own standard.fnt.
using OverlayFont = std::array<std::uint8_t, 256 * 16>;

// The font file at `path`, or nullopt when it cannot be read whole (the overlay then draws
// its backdrops without letters: nothing a player needs is lost from the game).
std::optional<OverlayFont> LoadOverlayFont(const std::string& path);

// UTF-8 text as the font's code points: ASCII as it is, the few symbols the overlay uses
// (· ◀ ▶ ▲ ▼ ♪) as code page 437 has them, anything else as '?'. Pure.
std::string ToCodePage437(std::string_view utf8);

// One line of text in the font, one byte per pixel (255 ink, 0 none), 8 pixels a character,
// 16 rows. Pure; Draw turns it into a texture, the tests look at it.
struct TextBitmap {
  int w = 0, h = 0;
  std::vector<std::uint8_t> ink;
};
TextBitmap RenderText(const OverlayFont& font, std::string_view utf8);

class Overlay {
 public:
  // How long a message stays on screen.
  static constexpr std::uint64_t kMessageMs = 1500;

  explicit Overlay(std::optional<OverlayFont> font);
  ~Overlay();
  Overlay(const Overlay&) = delete;
  Overlay& operator=(const Overlay&) = delete;

  // Shows `text` near the picture's top from now_ms for kMessageMs; a new message replaces
  // the one on screen.
  void Message(std::string text, std::uint64_t now_ms);
  // Lines across the picture, below its middle, until changed; no lines: no prompt.
  void SetPrompt(std::vector<std::string> lines);
  // A line along the picture's bottom; progress in [0, 1] fills that much of it behind the
  // text, below 0 none. Empty text and no progress: no bar.
  void SetBar(std::string text, double progress = -1);

  // Lets a message whose time is up go. True when that changed what Draw draws (the
  // window must present again).
  bool Expire(std::uint64_t now_ms);
  // When Expire next has something to do, or 0 when nothing is timed.
  std::uint64_t NextChangeMs() const { return message_.empty() ? 0 : message_until_ms_; }
  bool empty() const { return message_.empty() && prompt_.empty() && bar_.empty() && progress_ < 0; }
  const std::string& message() const { return message_; }
  const std::vector<std::string>& prompt() const { return prompt_; }

  // Draws over `picture` (the picture's rectangle in the window's pixels) on `renderer`.
  void Draw(SDL_Renderer* renderer, const SDL_Rect& picture);
  // The renderer lost its textures (SDL_RENDER_TARGETS_RESET): make them again.
  void Invalidate();

 private:
  SDL_Texture* TextTexture(SDL_Renderer* renderer, const std::string& text, int* w, int* h);
  // A box of lines on its backdrop, *w x *h letter pixels.
  SDL_Texture* BoxTexture(SDL_Renderer* renderer, const std::vector<std::string>& lines, int* w, int* h);
  void DrawBox(SDL_Renderer* renderer, const std::vector<std::string>& lines, int centre_x, int top, int scale);

  std::optional<OverlayFont> font_;
  std::string message_;
  std::uint64_t message_until_ms_ = 0;
  std::vector<std::string> prompt_;
  std::string bar_;
  double progress_ = -1;
  std::map<std::string, SDL_Texture*> textures_;  // a line of text, or a box of lines, by its text
  SDL_Renderer* textures_renderer_ = nullptr;
};

}  // namespace host::window
