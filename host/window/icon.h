// The window's icon: the player's ship, drawn here in code so the window needs no file.
// Called once on the window thread after the window is made.
#pragma once

#include <array>
#include <cstdint>

namespace host::window {

constexpr int kIconSize = 32;

// kIconSize x kIconSize pixels, 0xAARRGGBB, rows from the top; transparent round the ship.
std::array<std::uint32_t, kIconSize * kIconSize> ShipIcon();

}  // namespace host::window
