/*
 * Keeps a shot's position and last-move tick, and paints it straight into the caller's frame.
 */
#include "game/bullet.h"

namespace {
constexpr int kSize = 4;
constexpr std::uint8_t kColour = 50;
constexpr int kStride = 320;
}  // namespace

CBullet::CBullet() : x(0), y(0), LastMoveFrame(0) {}

CBullet::CBullet(signed int ax, signed int ay, std::uint32_t aTime) : x(ax), y(ay), LastMoveFrame(aTime) {}

CBullet::~CBullet() = default;

void CBullet::DrawBullet(std::uint8_t* BuffPtr) {
  // Row by row: at x 158, y 165 the first pixel is byte 165 * 320 + 158 = 52958.
  for (int j = 0; j < kSize; ++j)
    for (int i = 0; i < kSize; ++i) BuffPtr[(y + j) * kStride + x + i] = kColour;
}
