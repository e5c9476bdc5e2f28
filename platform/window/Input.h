// Keyboard and mouse: virtual-key codes, key state, and the characters keys give.
#pragma once

#include "kernel/Types.h"

#define VK_LBUTTON 0x01u
#define VK_RBUTTON 0x02u
#define VK_BACK 0x08u
#define VK_TAB 0x09u
#define VK_RETURN 0x0Du
#define VK_SHIFT 0x10u
#define VK_CONTROL 0x11u
#define VK_MENU 0x12u
#define VK_ESCAPE 0x1Bu
#define VK_SPACE 0x20u
#define VK_PRIOR 0x21u
#define VK_NEXT 0x22u
#define VK_END 0x23u
#define VK_HOME 0x24u
#define VK_LEFT 0x25u
#define VK_UP 0x26u
#define VK_RIGHT 0x27u
#define VK_DOWN 0x28u
#define VK_INSERT 0x2Du
#define VK_DELETE 0x2Eu
#define VK_F1 0x70u

#define MK_LBUTTON 0x0001u
#define MK_RBUTTON 0x0002u
#define MK_SHIFT 0x0004u
#define MK_CONTROL 0x0008u

#define WHEEL_DELTA 120
#define GET_WHEEL_DELTA_WPARAM(w) (static_cast<short>(HIWORD(w)))
#define GET_X_LPARAM(l) (static_cast<int>(static_cast<short>(LOWORD(l))))
#define GET_Y_LPARAM(l) (static_cast<int>(static_cast<short>(HIWORD(l))))

// High bit set while the key is down (only the modifier keys are tracked).
SHORT GetKeyState(int nVirtKey);
BOOL MessageBeep(UINT uType);

namespace platform {

// The character a key gives with the modifiers held (kMod* bits), or 0.
UINT characterOfKey(UINT virtualKey, UINT modifiers);

} // namespace platform
