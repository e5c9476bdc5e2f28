// Key and modifier mapping from SDL to the platform.
#include "backend/sdl/src/SdlKeys.h"

#include "backend/Backend.h"

namespace platform::sdl {

// Maps SDL's key codes and modifier bits to the platform's, and picks the whole-number window
// scale from the screen's density. Letters, digits and F1 to F12 are runs in both numberings, so
// an offset converts them; other keys go through a table, and the 0 for an unknown key makes the
// event handler drop it.
UINT virtualKeyOf(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z)
        return static_cast<UINT>('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9)
        return static_cast<UINT>('0' + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return static_cast<UINT>(0x70 + (key - SDLK_F1));
    switch (key) {
    case SDLK_BACKSPACE:
        return 0x08;
    case SDLK_TAB:
        return 0x09;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return 0x0D;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return 0x10;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return 0x11;
    case SDLK_LALT:
    case SDLK_RALT:
        return 0x12;
    case SDLK_ESCAPE:
        return 0x1B;
    case SDLK_SPACE:
        return 0x20;
    case SDLK_PAGEUP:
        return 0x21;
    case SDLK_PAGEDOWN:
        return 0x22;
    case SDLK_END:
        return 0x23;
    case SDLK_HOME:
        return 0x24;
    case SDLK_LEFT:
        return 0x25;
    case SDLK_UP:
        return 0x26;
    case SDLK_RIGHT:
        return 0x27;
    case SDLK_DOWN:
        return 0x28;
    case SDLK_INSERT:
        return 0x2D;
    case SDLK_DELETE:
        return 0x2E;
    default:
        return 0;
    }
}

UINT modifiersOf(Uint16 mod) {
    UINT bits = 0;
    // Each KMOD mask covers the left and the right key, so either one sets the bit.
    if (mod & KMOD_SHIFT)
        bits |= kModShift;
    if (mod & KMOD_CTRL)
        bits |= kModControl;
    if (mod & KMOD_ALT)
        bits |= kModAlt;
    return bits;
}

int scaleForDpi(float dpi) {
    // 96 dpi is one to one; a step up only once the screen is clearly denser.
    if (!(dpi > 0))
        return 1;
    // The cast rounds down, so 144 dpi gives 1.75 and stays at 1, while 168 dpi is the first to
    // reach 2.
    int scale = static_cast<int>((dpi + 24.0f) / 96.0f);
    // Below 72 dpi the division yields 0, which must become 1 because mouse positions are divided
    // by the scale.
    return scale < 1 ? 1 : scale > 4 ? 4 : scale;
}

} // namespace platform::sdl
