// The playfield: every picture of the game, the bullets and meteors in flight, the off-screen
// frame, the score line, the "Game over" font and the explosion sound.
//
// Who calls: the main program constructs the one instance first thing (the font file is read
// here, twice: the score's and ours; a failure ends the program through Error) and keeps it to
// the end. It loads the pictures into Background, Ship and MeteorTemplate, stores the explosion
// sample, appends to Bullets, places the Ship, and per loop iteration calls UpdateBulletsMove
// and UpdateMeteorsMove (while bInGame), UpdateFrame and, after the retrace, FlipPage.
// Mode switches go through the video BIOS; PlayExplosion calls the sound kit and, should the
// kit refuse, MIDASerror (which never returns). Nothing here waits.
#pragma once

#include <cstdint>
#include <vector>

#include "game/bullet.h"
#include "game/score.h"
#include "gfx/font.h"
#include "gfx/giflib.h"
#include "gfx/sprite.h"
#include "sound/soundkit.h"

class CScreen {
 public:
  CGIFImage Background;
  CSprite Ship;
  CSprite MeteorTemplate;  // never drawn: every meteor is a copy of it
  std::vector<CBullet> Bullets;  // oldest first
  std::vector<CSprite> Meteors;  // in order of creation
  std::uint8_t* ScreenBuffer;    // 320x200, one palette index a pixel
  CScore Score;
  CFont Font;
  bool GameOver;
  MIDASsample ExplosionSample;
  MIDASsamplePlayHandle ExplosionHandle;
  int SpeedLevel;  // 0..4

  CScreen();
  ~CScreen();
  CScreen(const CScreen&) = delete;
  CScreen& operator=(const CScreen&) = delete;

  // Mode 13h, then video memory cleared.
  void SetVGAMode();
  // Video memory cleared, then text mode 3.
  void RestoreTextMode();
  // Background, ship, meteors, bullets, score line and, once the game is lost, "Game over".
  void UpdateFrame();
  // The frame to video memory; called right after a retrace has ended.
  void FlipPage();
  void PlayExplosion();

  // A row of one to three meteors at the top, in distinct columns.
  void GenerateMeteors();
  // The fall, the end of the game at the bottom line, and a new row once the top is clear.
  void UpdateMeteorsMove();
  void RedrawMeteors();
  // The bullets rise, leave at the top, and destroy the first meteor they touch.
  void UpdateBulletsMove();
  void RedrawBullets();
};

// Starts a sound effect as the game plays every one: on one of the kit's automatic effect
// channels, no priority, at 22050 Hz whatever the file says, full volume, centred. A refusal
// ends the program through MIDASerror. Used for the shot and the explosion.
MIDASsamplePlayHandle PlayEffect(MIDASsample sample);
