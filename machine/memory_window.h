// The only physical memory the game addresses: the VGA window 0xA0000..0xBFFFF (graphics at
// 0xA0000, colour text at 0xB8000).
//
// Who calls: pc::phys (the game, for video memory), the BIOS (clearing a mode's memory), the
// VGA (scan-out).
#pragma once

#include <array>
#include <cstdint>

namespace machine {

class MemoryWindow {
 public:
  static constexpr std::uint32_t kBase = 0xA0000;
  static constexpr std::uint32_t kSize = 0x20000;

  // nullptr for an address outside the window.
  std::uint8_t* At(std::uint32_t address) {
    return (address >= kBase && address - kBase < kSize) ? bytes_.data() + (address - kBase) : nullptr;
  }
  const std::uint8_t* At(std::uint32_t address) const {
    return (address >= kBase && address - kBase < kSize) ? bytes_.data() + (address - kBase) : nullptr;
  }

 private:
  std::array<std::uint8_t, kSize> bytes_{};
};

}  // namespace machine
