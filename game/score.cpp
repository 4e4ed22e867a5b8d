/*
 * Keeps the score and speed as plain numbers and formats them afresh at each draw, so a change
 * shows with the next DrawScore.
 */
#include "game/score.h"

#include <cstdio>

#include "gfx/fatal_error.h"

CScore::CScore() : m_Score(0), m_Speed(0) {
  // The message names the file even when it exists but is too short.
  if (!ScoreFont.LoadFont("standard.fnt")) Error("Can't open file: standard.fnt");
}

CScore::~CScore() = default;

void CScore::AddToScore(signed int inc) { m_Score += inc; }

void CScore::SetSpeed(signed int aspeed) { m_Speed = aspeed; }

signed int CScore::GetScore() { return m_Score; }

void CScore::DrawScore(std::uint8_t* BuffPtr) {
  char OutputStr[256];
  // The width pads but never cuts: 50 gives "0050", 12345 stays whole.
  std::snprintf(OutputStr, sizeof OutputStr, "Score: %04d Speed:%d", static_cast<int>(m_Score),
                static_cast<int>(m_Speed));
  ScoreFont.PrintString(BuffPtr, 75, 0, OutputStr, 50);
}
