// SDL2, loaded the first time it is called: the window, the sound card and the names of keys
// and controller buttons are the only parts of the program that need it, and its library
// with the hundred-odd it brings (X11, Wayland, PulseAudio, ALSA, ...) would otherwise be
// loaded and relocated at every start, a headless or fast run's too.
//
// The program does not link libSDL2: sdl_library.cpp defines each SDL function it calls,
// with SDL's own declaration (so a signature that differs does not compile), and forwards it
// to the same function in libSDL2-2.0.so.0, opened on the first call from whichever thread.
// When the library or a function cannot be loaded, each call fails as SDL's own would
// (SDL_InitSubSystem -1, SDL_OpenAudioDevice 0, a null window, an unknown key name ...) and
// SDL_GetError says why, so the window's, the card's and the settings' own failures report it.
//
// A new SDL function called anywhere in the program is a link error ("undefined reference to
// SDL_...") until it is added to the list in sdl_library.cpp, with what its failure returns.
//
// Who calls: nobody by name; the SDL calls of host/window, sound/sdl_output.cpp and the key
// and pad names (host/window/key_bindings.cpp, pad_mapping.cpp) land there.
#pragma once

namespace sdl {

// Whether libSDL2 has been opened (a call has needed it), for the start-up's test.
bool Loaded();

}  // namespace sdl
