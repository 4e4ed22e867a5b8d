// The main program: start-up, the game loop (one iteration per display refresh), the keys,
// the ship and its shots, and the orderly way out.
#include "game/vexalune.h"

#include <cstdint>
#include <cstdio>

#include "game/bullet.h"
#include "game/screen.h"
#include "gfx/gfx_types.h"
#include "gfx/palettes.h"
#include "gfx/vga.h"
#include "input/keyboard.h"
#include "machine/pc.h"
#include "sound/soundkit.h"

volatile std::uint32_t frameCount = 0;
bool bInGame = true;

namespace {

// Whole key codes: a key held with Shift, Ctrl or Alt carries a flag and matches none.
constexpr std::uint32_t kCodeEsc = 1;
constexpr std::uint32_t kCodeSpace = 0x39;
constexpr std::uint32_t kCodeRight = 0x104D;  // the grey arrows, after their 0xE0 prefix
constexpr std::uint32_t kCodeLeft = 0x104B;

constexpr int kShipStartX = 140;
constexpr int kShipY = 170;
constexpr int kShipMinX = 0;
constexpr int kShipMaxX = 280;
constexpr int kMaxStep = 3;
constexpr int kBulletOffsetX = 18;
constexpr int kBulletStartY = 165;
constexpr std::int32_t kShotSpacingTicks = 200;  // more than 0.4 s between shots

constexpr std::uint32_t kTimerRateMilliHz = 500000;  // 500 ticks a second, 2 ms each
constexpr int kChannels = 20;
constexpr unsigned kEffectChannels = 4;

constexpr unsigned kModeText = 3;
constexpr int kStatusFatal = 666;

// Every way out once the handler is in and the kit has started (Error, ReportError,
// MIDASerror, a signal, the window closing) runs this; both calls are harmless a second time.
void CleanUp() {
  UninstallKeyboard();
  MIDASclose();
}

}  // namespace

void TimerCallback() { frameCount = frameCount + 1; }

void MIDASerror() {
  SetVideoMode(kModeText);
  std::printf("MIDAS error: %s\n", MIDASgetErrorMessage(MIDASgetLastError()));
  UninstallKeyboard();
  MIDASclose();
  pc::exit(kStatusFatal);
}

int VexaluneMain() {
  CScreen Screen;
  CUniversalPalette Palette;
  T_PALETA SystemPal;

  int ShipX = kShipStartX;
  int LeftStep = 1;
  int RightStep = 1;
  bool MovingLeft = false;
  bool MovingRight = false;
  bool Quit = false;
  std::uint32_t LastShotFrame = 0;
  bool ShotFired = false;
  MIDASsample ShotSample = 0;
  MIDASsamplePlayHandle ShotHandle = 0;
  MIDASmodule Module = 0;
  MIDASmodulePlayHandle ModulePlayHandle = 0;

  if (InstallKeyboard() != errNO_ERROR) {
    std::printf("nemohu inslovat hlandler klavescnice,");
    pc::exit(kStatusFatal);
  }
  pc::atexit(CleanUp);

  MIDASstartup();
  if (!MIDASinit()) MIDASerror();

  std::printf("Loading ...Please wait...\n");

  Palette.LoadFromFile("vexalune.pal");
  Palette.GetPalette(SystemPal);

  Screen.Background.LoadGIFFromFile("stars.gif");
  Screen.Ship.LoadSpriteFromFile("ship.gif");
  Screen.Ship.SetCoords(kShipStartX, kShipY);
  Screen.MeteorTemplate.LoadSpriteFromFile("meteor.gif");

  Screen.Background.ConvertGifPaletteToSystem(SystemPal);
  Screen.Ship.ConvertGifPaletteToSystem(SystemPal);
  Screen.MeteorTemplate.ConvertGifPaletteToSystem(SystemPal);

  Screen.SetVGAMode();
  Palette.SetUniversalPalette();

  Screen.GenerateMeteors();

  if (!MIDASstartBackgroundPlay(0)) MIDASerror();
  if (!MIDASopenChannels(kChannels)) MIDASerror();
  if (!MIDASallocAutoEffectChannels(kEffectChannels)) MIDASerror();

  ShotSample = MIDASloadWaveSample("boom.wav", 0);
  if (!ShotSample) MIDASerror();
  Screen.ExplosionSample = MIDASloadWaveSample("m_exp.wav", 0);
  if (!Screen.ExplosionSample) MIDASerror();

  Module = MIDASloadModule("aurora.mod");
  if (!Module) MIDASerror();
  ModulePlayHandle = MIDASplayModule(Module, 1);
  if (!ModulePlayHandle) MIDASerror();

  Screen.UpdateFrame();

  if (!MIDASsetTimerCallbacks(kTimerRateMilliHz, 0, TimerCallback, nullptr, nullptr)) MIDASerror();

  // The three game keys. Successive codes in one direction move the ship 1, 2, 3, 3 ...
  // pixels; only the other direction, Space or Esc starts the step again at 1.
  auto MoveRight = [&] {
    MovingLeft = false;
    RightStep = MovingRight ? (RightStep < kMaxStep ? RightStep + 1 : kMaxStep) : 1;
    MovingRight = true;
    ShipX += RightStep;
    if (ShipX >= kShipMaxX) ShipX = kShipMaxX;
    Screen.Ship.SetCoords(ShipX, kShipY);
  };
  auto MoveLeft = [&] {
    MovingRight = false;
    LeftStep = MovingLeft ? (LeftStep < kMaxStep ? LeftStep + 1 : kMaxStep) : 1;
    MovingLeft = true;
    ShipX -= LeftStep;
    if (ShipX <= kShipMinX) ShipX = kShipMinX;
    Screen.Ship.SetCoords(ShipX, kShipY);
  };
  auto Fire = [&] {
    MovingLeft = false;
    MovingRight = false;
    // Signed, so a shot can never be refused for a whole wrap of the counter.
    if (static_cast<std::int32_t>(frameCount - LastShotFrame) <= kShotSpacingTicks && ShotFired) return;
    ShotFired = true;
    LastShotFrame = frameCount;
    if (ShotHandle) MIDASstopSample(ShotHandle);
    ShotHandle = PlayEffect(ShotSample);
    Screen.Bullets.push_back(CBullet(ShipX + kBulletOffsetX, kBulletStartY, frameCount));
  };

  std::uint32_t LastFrame = frameCount;
  do {
    while (frameCount == LastFrame) pc::hlt();
    LastFrame = frameCount;

    // The whole code is compared, so a key held with Shift, Ctrl or Alt matches nothing here.
    // Once the game is lost the three game keys are still recognised, and ignored: they never
    // reach TranslateScan.
    const std::uint32_t code = GetScan();
    if (code & 0xFF) {
      if (code == kCodeEsc) {
        MovingLeft = false;
        MovingRight = false;
        Quit = true;
      } else if (code == kCodeSpace) {
        if (bInGame) Fire();
      } else if (code == kCodeRight) {
        if (bInGame) MoveRight();
      } else if (code == kCodeLeft) {
        if (bInGame) MoveLeft();
      } else {
        // Only for the break check: the character is of no use to the game.
        TranslateScan(code);
      }
    }

    if (bInGame) {
      Screen.UpdateBulletsMove();
      Screen.UpdateMeteorsMove();
    }
    Screen.UpdateFrame();
    VgaWaitVR();
    VgaWaitNoVR();
    Screen.FlipPage();
  } while (!Quit);

  Screen.RestoreTextMode();
  UninstallKeyboard();
  MIDASstopModule(ModulePlayHandle);
  MIDASfreeModule(Module);
  MIDASfreeSample(ShotSample);
  MIDASstopBackgroundPlay();
  MIDASclose();
  return 0;
}
