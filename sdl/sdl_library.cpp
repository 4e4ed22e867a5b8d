/*
 * Defines SDL's functions under their own names, so the program links without SDL2 and opens the
 * shared library at the first call to one of them. Each wrapper looks up the real function once,
 * keeps the pointer in a static and passes its arguments on. When there is no real function, the
 * caller gets a value it can treat as an ordinary SDL failure, such as a null window, -1 or no
 * event, and SDL_GetError supplies the reason. The opening happens once, and its result is shared
 * by the lookups and the error text.
 */
#include "sdl/sdl_library.h"

#include <SDL.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The test builds this file again with a library that is not there.
#ifndef VX_SDL_LIBRARY
#define VX_SDL_LIBRARY "libSDL2-2.0.so.0"
#endif
// The default name has no slash, so dlopen looks for it along the system's library search path
// rather than in the current folder.
constexpr const char* kLibrary = VX_SDL_LIBRARY;

// Becomes true once, when the library opens, and stays so. It is atomic because one thread may ask
// while another is still inside the first SDL call.
std::atomic<bool> loaded{false};

// The outcome of the one attempt: either a handle and an empty error, or a null handle and a text
// that is not empty. LoadError relies on this to choose its message.
struct Library {
  // Nothing here closes it: the wrappers keep pointers into the library in their statics, and
  // unloading it would leave them dangling.
  void* handle = nullptr;
  std::string error;  // why it could not be opened
};

const Library& Open() {
  // A function's static is initialised once even when several threads arrive together; the others
  // wait for the first. A failure is kept as well, so a library installed while the program runs
  // is not found until the next start.
  static const Library library = [] {
    Library l;
    // RTLD_NOW resolves the library's function references at once, so an unmet one is reported
    // here instead of ending the program at some later call. RTLD_LOCAL keeps its names from
    // serving libraries loaded afterwards.
    l.handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (l.handle == nullptr) {
      const char* why = dlerror();
      // The text is copied at once because a later dl call may overwrite it. The library's name
      // stands in for a null, which must not be appended to a std::string.
      l.error = std::string("SDL2 cannot be loaded: ") + (why ? why : kLibrary);
    } else {
      loaded = true;
    }
    return l;
  }();
  return library;
}

// The library's own function, or null (its failure value is returned then).
void* Symbol(const char* name) {
  const Library& l = Open();
  // The search goes through the handle because this program defines the same names: a global
  // lookup could find the wrapper itself, which would then call itself without end. A library that
  // opens but lacks one function gives null for that function alone, so its wrapper returns the
  // failure value while the others work.
  return l.handle ? dlsym(l.handle, name) : nullptr;
}

const char* LoadError() {
  // Static, like the error in Open, because SDL_GetError hands out a bare pointer that must stay
  // valid after the return. This text serves when the library opened but has no SDL_GetError of
  // its own.
  static const std::string none = "SDL2 cannot be loaded";
  const Library& l = Open();
  return l.error.empty() ? none.c_str() : l.error.c_str();
}

}  // namespace

namespace sdl {
// Tells whether the library has been opened so far and does not try to open it, so the answer is
// false until some SDL function has been called.
bool Loaded() { return loaded; }
}  // namespace sdl

// One SDL function: its result type, name, parameters with names, the names alone, and what
// it returns when SDL2 could not be loaded.
#define VX_SDL(result, name, params, args, failure)                                         \
  extern "C" result name params {                                                           \
    static const auto real = reinterpret_cast<decltype(&name)>(Symbol(#name));              \
    if (real == nullptr) return failure;                                                    \
    return real args;                                                                       \
  }
// For functions without a result, a missing library makes the call do nothing, so callers must
// learn of the failure elsewhere, for instance from SDL_CreateWindow's null. Output parameters
// stay untouched: SDL_GetWindowSize leaves *w and *h as the caller set them. args brings its own
// parentheses, so (window) after real becomes real(window), and SDL_Quit passes an empty pair. The
// pointer type comes from SDL's header through decltype, so the call follows the declared
// signature.
#define VX_SDL_VOID(name, params, args)                                                     \
  extern "C" void name params {                                                             \
    static const auto real = reinterpret_cast<decltype(&name)>(Symbol(#name));              \
    if (real != nullptr) real args;                                                         \
  }

// Start-up, errors, hints and the environment.
VX_SDL(int, SDL_InitSubSystem, (Uint32 flags), (flags), -1)
VX_SDL(Uint32, SDL_WasInit, (Uint32 flags), (flags), 0)
VX_SDL_VOID(SDL_QuitSubSystem, (Uint32 flags), (flags))
VX_SDL_VOID(SDL_Quit, (void), ())
VX_SDL(const char*, SDL_GetError, (void), (), LoadError())
VX_SDL(SDL_bool, SDL_SetHint, (const char* name, const char* value), (name, value), SDL_FALSE)
VX_SDL(SDL_bool, SDL_ResetHint, (const char* name), (name), SDL_FALSE)
VX_SDL(Uint64, SDL_GetTicks64, (void), (), 0)
// These two are the C library's on Linux; without SDL2 they still answer.
VX_SDL(char*, SDL_getenv, (const char* name), (name), std::getenv(name))
VX_SDL(void*, SDL_memset, (void* dst, int c, size_t len), (dst, c, len), std::memset(dst, c, len))

// Events.
VX_SDL(int, SDL_PollEvent, (SDL_Event * event), (event), 0)
VX_SDL(int, SDL_WaitEventTimeout, (SDL_Event * event, int timeout), (event, timeout), 0)
VX_SDL(int, SDL_PushEvent, (SDL_Event * event), (event), -1)
VX_SDL(Uint32, SDL_RegisterEvents, (int numevents), (numevents), static_cast<Uint32>(-1))
VX_SDL_VOID(SDL_StopTextInput, (void), ())

// The window, its display and its cursor.
VX_SDL(SDL_Window*, SDL_CreateWindow, (const char* title, int x, int y, int w, int h, Uint32 flags),
       (title, x, y, w, h, flags), nullptr)
VX_SDL_VOID(SDL_DestroyWindow, (SDL_Window * window), (window))
VX_SDL_VOID(SDL_ShowWindow, (SDL_Window * window), (window))
VX_SDL_VOID(SDL_SetWindowTitle, (SDL_Window * window, const char* title), (window, title))
VX_SDL_VOID(SDL_SetWindowIcon, (SDL_Window * window, SDL_Surface* icon), (window, icon))
VX_SDL_VOID(SDL_SetWindowPosition, (SDL_Window * window, int x, int y), (window, x, y))
VX_SDL_VOID(SDL_SetWindowSize, (SDL_Window * window, int w, int h), (window, w, h))
VX_SDL_VOID(SDL_GetWindowSize, (SDL_Window * window, int* w, int* h), (window, w, h))
VX_SDL(int, SDL_SetWindowFullscreen, (SDL_Window * window, Uint32 flags), (window, flags), -1)
VX_SDL(int, SDL_GetWindowBordersSize, (SDL_Window * window, int* top, int* left, int* bottom, int* right),
       (window, top, left, bottom, right), -1)
VX_SDL(int, SDL_GetWindowDisplayIndex, (SDL_Window * window), (window), -1)
VX_SDL(int, SDL_GetDisplayUsableBounds, (int displayIndex, SDL_Rect* rect), (displayIndex, rect), -1)
VX_SDL(const char*, SDL_GetCurrentVideoDriver, (void), (), nullptr)
VX_SDL(int, SDL_ShowCursor, (int toggle), (toggle), -1)
VX_SDL(SDL_Surface*, SDL_CreateRGBSurfaceWithFormatFrom,
       (void* pixels, int width, int height, int depth, int pitch, Uint32 format),
       (pixels, width, height, depth, pitch, format), nullptr)
VX_SDL_VOID(SDL_FreeSurface, (SDL_Surface * surface), (surface))

// The renderer and its textures.
VX_SDL(SDL_Renderer*, SDL_CreateRenderer, (SDL_Window * window, int index, Uint32 flags), (window, index, flags),
       nullptr)
VX_SDL_VOID(SDL_DestroyRenderer, (SDL_Renderer * renderer), (renderer))
VX_SDL(int, SDL_GetRendererInfo, (SDL_Renderer * renderer, SDL_RendererInfo* info), (renderer, info), -1)
VX_SDL(int, SDL_RenderSetVSync, (SDL_Renderer * renderer, int vsync), (renderer, vsync), -1)
VX_SDL(int, SDL_GL_GetSwapInterval, (void), (), 0)
VX_SDL(int, SDL_GetRendererOutputSize, (SDL_Renderer * renderer, int* w, int* h), (renderer, w, h), -1)
VX_SDL(SDL_Texture*, SDL_CreateTexture, (SDL_Renderer * renderer, Uint32 format, int access, int w, int h),
       (renderer, format, access, w, h), nullptr)
VX_SDL_VOID(SDL_DestroyTexture, (SDL_Texture * texture), (texture))
VX_SDL(int, SDL_LockTexture, (SDL_Texture * texture, const SDL_Rect* rect, void** pixels, int* pitch),
       (texture, rect, pixels, pitch), -1)
VX_SDL_VOID(SDL_UnlockTexture, (SDL_Texture * texture), (texture))
VX_SDL(int, SDL_UpdateTexture, (SDL_Texture * texture, const SDL_Rect* rect, const void* pixels, int pitch),
       (texture, rect, pixels, pitch), -1)
VX_SDL(int, SDL_SetTextureBlendMode, (SDL_Texture * texture, SDL_BlendMode blendMode), (texture, blendMode), -1)
VX_SDL(int, SDL_SetTextureScaleMode, (SDL_Texture * texture, SDL_ScaleMode scaleMode), (texture, scaleMode), -1)
VX_SDL(int, SDL_SetRenderTarget, (SDL_Renderer * renderer, SDL_Texture* texture), (renderer, texture), -1)
VX_SDL(int, SDL_SetRenderDrawColor, (SDL_Renderer * renderer, Uint8 r, Uint8 g, Uint8 b, Uint8 a),
       (renderer, r, g, b, a), -1)
VX_SDL(int, SDL_SetRenderDrawBlendMode, (SDL_Renderer * renderer, SDL_BlendMode blendMode), (renderer, blendMode),
       -1)
VX_SDL(int, SDL_RenderClear, (SDL_Renderer * renderer), (renderer), -1)
VX_SDL(int, SDL_RenderCopy,
       (SDL_Renderer * renderer, SDL_Texture* texture, const SDL_Rect* srcrect, const SDL_Rect* dstrect),
       (renderer, texture, srcrect, dstrect), -1)
VX_SDL(int, SDL_RenderFillRect, (SDL_Renderer * renderer, const SDL_Rect* rect), (renderer, rect), -1)
VX_SDL(int, SDL_RenderFillRects, (SDL_Renderer * renderer, const SDL_Rect* rects, int count),
       (renderer, rects, count), -1)
VX_SDL(int, SDL_RenderReadPixels,
       (SDL_Renderer * renderer, const SDL_Rect* rect, Uint32 format, void* pixels, int pitch),
       (renderer, rect, format, pixels, pitch), -1)
VX_SDL_VOID(SDL_RenderPresent, (SDL_Renderer * renderer), (renderer))

// Keys and game controllers.
VX_SDL(SDL_Scancode, SDL_GetScancodeFromName, (const char* name), (name), SDL_SCANCODE_UNKNOWN)
VX_SDL(SDL_GameControllerButton, SDL_GameControllerGetButtonFromString, (const char* str), (str),
       SDL_CONTROLLER_BUTTON_INVALID)
VX_SDL(SDL_GameController*, SDL_GameControllerOpen, (int joystick_index), (joystick_index), nullptr)
VX_SDL_VOID(SDL_GameControllerClose, (SDL_GameController * gamecontroller), (gamecontroller))
VX_SDL(SDL_Joystick*, SDL_GameControllerGetJoystick, (SDL_GameController * gamecontroller), (gamecontroller),
       nullptr)
VX_SDL(SDL_JoystickID, SDL_JoystickInstanceID, (SDL_Joystick * joystick), (joystick), -1)

// The sound card.
VX_SDL(int, SDL_GetNumAudioDrivers, (void), (), 0)
VX_SDL(const char*, SDL_GetAudioDriver, (int index), (index), nullptr)
VX_SDL(SDL_AudioDeviceID, SDL_OpenAudioDevice,
       (const char* device, int iscapture, const SDL_AudioSpec* desired, SDL_AudioSpec* obtained,
        int allowed_changes),
       (device, iscapture, desired, obtained, allowed_changes), 0)
VX_SDL_VOID(SDL_CloseAudioDevice, (SDL_AudioDeviceID dev), (dev))
VX_SDL_VOID(SDL_PauseAudioDevice, (SDL_AudioDeviceID dev, int pause_on), (dev, pause_on))
VX_SDL_VOID(SDL_LockAudioDevice, (SDL_AudioDeviceID dev), (dev))
VX_SDL_VOID(SDL_UnlockAudioDevice, (SDL_AudioDeviceID dev), (dev))
