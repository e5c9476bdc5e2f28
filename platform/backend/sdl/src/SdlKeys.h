// How SDL's keys, buttons and modifiers read as the platform's input.
#pragma once

#include "kernel/Types.h"

#include <SDL.h>

namespace platform::sdl {

// The virtual-key code of an SDL key, or 0 for a key the platform does not know.
UINT virtualKeyOf(SDL_Keycode key);
// kMod* bits of SDL's modifier state.
UINT modifiersOf(Uint16 mod);
// Screen pixels per platform pixel for a screen of `dpi` dots per inch: whole steps
// only, so pixel art stays crisp.
int scaleForDpi(float dpi);

} // namespace platform::sdl
