// The video BIOS (INT 10h) and the handlers the BIOS leaves on the timer and keyboard
// vectors at power-on.
//
// Who calls: pc::bios_set_video_mode / pc::bios_get_video_mode; the Machine at power-on
// (InstallPowerOnHandlers); the VGA (the mode in force, for scan-out).
#pragma once

#include <cstdint>

namespace machine {

class Machine;

class Bios {
 public:
  explicit Bios(Machine& m);

  // AH=00h: 0x13 clears the 64 KB graphics window, 3 fills the 80x25 text page with blank
  // grey-on-black cells. The DAC is left as it is. Other modes are only recorded.
  void SetVideoMode(std::uint8_t mode);
  // AH=0Fh.
  std::uint8_t video_mode() const { return mode_; }

  // Vector 8: end of interrupt. Vector 9: read the byte, acknowledge it, end of interrupt;
  // the byte goes nowhere, as there is no BIOS key buffer to keep.
  void InstallPowerOnHandlers();

 private:
  Machine& machine_;
  std::uint8_t mode_ = 3;  // the PC starts in 80x25 colour text
};

}  // namespace machine
