// One of the ship's shots: a 4x4 square of colour 50 rising from the ship.
//
// Who calls: the main program creates one per accepted Space press and appends it to the
// playfield's Bullets; the playfield's bullet update moves and removes them, and the frame
// composition draws them. Copied by value.
#pragma once

#include <cstdint>

class CBullet {
 public:
  signed int x;                 // left edge, fixed for the bullet's life
  signed int y;                 // top edge: 165 at the start, 5 less a move
  std::uint32_t LastMoveFrame;  // tick of the creation or of the last move

  CBullet();
  CBullet(signed int ax, signed int ay, std::uint32_t aTime);
  ~CBullet();

  // Colour 50 into the 16 pixels at x..x+3, y..y+3 of the 320x200 frame BuffPtr. No clipping:
  // the game keeps every bullet inside the frame.
  void DrawBullet(std::uint8_t* BuffPtr);
};
