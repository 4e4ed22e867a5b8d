#include "game/screen.h"

#include <cstring>

#include "game/vexalune.h"
#include "gfx/fatal_error.h"
#include "gfx/vga.h"
#include "machine/pc.h"

namespace {

constexpr std::uint32_t kVideoMemory = 0xA0000;
constexpr std::size_t kFrameBytes = 320 * 200;
constexpr unsigned kModeGraphics = 0x13;
constexpr unsigned kModeText = 3;
constexpr std::uint8_t kTextColour = 50;

// The meteor field: six columns 55 pixels apart; a meteor whose top edge has reached the
// bottom line ends the game; a new row once every top edge is below 55.
constexpr int kColumnWidth = 55;
constexpr int kColumns = 6;
constexpr int kBottomLine = 150;
constexpr int kRowSpacing = 55;
constexpr int kLowestRow = 199;
constexpr std::uint32_t kFallTicksAtRest = 50;
constexpr std::uint32_t kFallTicksPerLevel = 10;

// Bullets: 5 pixels a move, a move every more than 30 ticks; 10 points a hit; a level every
// 250 points, up to 4.
constexpr int kBulletStep = 5;
constexpr std::uint32_t kBulletTicks = 30;
constexpr int kPointsPerHit = 10;
constexpr int kPointsPerLevel = 250;
constexpr int kTopLevel = 4;

constexpr std::uint32_t kEffectRate = 22050;
constexpr unsigned kFullVolume = 64;

}  // namespace

CScreen::CScreen()
    : ScreenBuffer(nullptr), GameOver(false), ExplosionSample(0), ExplosionHandle(0), SpeedLevel(0) {
  ScreenBuffer = new std::uint8_t[kFrameBytes]();
  pc::srand(static_cast<std::uint32_t>(pc::time()));
  if (!Font.LoadFont("standard.fnt")) Error("Can't open file: standard.fnt");
}

CScreen::~CScreen() {
  if (ScreenBuffer) {
    delete[] ScreenBuffer;
    ScreenBuffer = nullptr;
  }
}

void CScreen::SetVGAMode() {
  SetVideoMode(kModeGraphics);
  std::memset(pc::phys(kVideoMemory), 0, kFrameBytes);
}

void CScreen::RestoreTextMode() {
  std::memset(pc::phys(kVideoMemory), 0, kFrameBytes);
  SetVideoMode(kModeText);
}

void CScreen::UpdateFrame() {
  Background.BlitImageToBuffer(ScreenBuffer);
  Ship.DrawSpriteToBuffer(ScreenBuffer);
  RedrawMeteors();
  RedrawBullets();
  Score.DrawScore(ScreenBuffer);
  if (GameOver) Font.PrintString(ScreenBuffer, 100, 100, "Game over", kTextColour);
}

void CScreen::FlipPage() { std::memcpy(pc::phys(kVideoMemory), ScreenBuffer, kFrameBytes); }

MIDASsamplePlayHandle PlayEffect(MIDASsample sample) {
  const MIDASsamplePlayHandle handle = MIDASplaySample(sample, MIDAS_CHANNEL_AUTO, 0, kEffectRate, kFullVolume, MIDAS_PAN_MIDDLE);
  if (!handle) MIDASerror();
  return handle;
}

// An explosion still sounding is left to ring out: the kit picks the channel.
void CScreen::PlayExplosion() { ExplosionHandle = PlayEffect(ExplosionSample); }

void CScreen::GenerateMeteors() {
  int souradnice[4] = {-1, -1, -1, 0};
  const int n = pc::rand() % 3 + 1;
  for (int i = 0; i < n; ++i) {
    int column = pc::rand() % kColumns;
    while (column == souradnice[0] || column == souradnice[1] || column == souradnice[2])
      column = pc::rand() % kColumns;
    souradnice[i] = column;
    MeteorTemplate.SetCoords(column * kColumnWidth, 0);
    Meteors.push_back(MeteorTemplate);
  }
}

void CScreen::UpdateMeteorsMove() {
  const std::uint32_t now = frameCount;
  const std::uint32_t interval = kFallTicksAtRest - kFallTicksPerLevel * static_cast<std::uint32_t>(SpeedLevel);
  int highest = kLowestRow;
  for (CSprite& m : Meteors) {
    // Judged before the fall: a meteor that has reached the line ends the game at the very
    // next update, however little time has passed. Those behind it do not move this time.
    if (m.cY + 1 > kBottomLine) {
      bInGame = false;
      GameOver = true;
      return;
    }
    if (now - m.LastMoveFrame > interval) {
      m.cY += 1;
      m.LastMoveFrame = now;
    }
    if (m.cY < highest) highest = m.cY;
  }
  if (highest > kRowSpacing) GenerateMeteors();
}

void CScreen::RedrawMeteors() {
  for (CSprite& m : Meteors) m.DrawSpriteToBuffer(ScreenBuffer);
}

void CScreen::UpdateBulletsMove() {
  const std::uint32_t now = frameCount;
  std::size_t i = 0;
  while (i < Bullets.size()) {
    CBullet& b = Bullets[i];
    if (b.y - kBulletStep < 0) {
      // Off the top: gone without a test; the next bullet takes its place in the walk.
      Bullets.erase(Bullets.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    if (now - b.LastMoveFrame > kBulletTicks) {
      b.y -= kBulletStep;
      b.LastMoveFrame = now;
    }
    const int bx = b.x;
    const int by = b.y;
    bool hit = false;
    for (std::size_t j = 0; j < Meteors.size(); ++j) {
      if (!Meteors[j].CheckHit(bx, by)) continue;
      Meteors.erase(Meteors.begin() + static_cast<std::ptrdiff_t>(j));
      Bullets.erase(Bullets.begin() + static_cast<std::ptrdiff_t>(i));
      Score.AddToScore(kPointsPerHit);
      if (SpeedLevel < kTopLevel && Score.GetScore() > (SpeedLevel + 1) * kPointsPerLevel) {
        ++SpeedLevel;
        Score.SetSpeed(SpeedLevel);
      }
      PlayExplosion();
      hit = true;
      break;
    }
    if (!hit) ++i;
  }
}

void CScreen::RedrawBullets() {
  for (CBullet& b : Bullets) b.DrawBullet(ScreenBuffer);
}
