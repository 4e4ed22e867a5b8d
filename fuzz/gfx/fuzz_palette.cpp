// The palette loader on arbitrary files.
#include "fuzz/gfx/fuzz_input.h"
#include "gfx/palettes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* path = fuzz_gfx::WriteInput(data, size);
  fuzz_gfx::RunLoad([&] {
    CUniversalPalette palette;
    // A refused file throws out of the lambda here, so the range check sees only a palette that
    // loaded.
    palette.LoadFromFile(path);
    T_PALETA out;
    palette.GetPalette(out);
    for (const T_PALENTRY& e : out) {
      // The VGA DAC takes six bits a component, hence 63.
      if (e.Red > 63 || e.Green > 63 || e.Blue > 63) __builtin_trap();
    }
  });
  return 0;
}
