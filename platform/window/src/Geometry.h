// Where a window's client area lies: its frame, its place in the top-level window's
// pixels, and whether it can be seen.
#pragma once

#include "window/src/WindowObject.h"

namespace platform::win {

// Widths of the frame around the client area, on each side.
RECT nonClientInsets(const WindowObject& window);
// Frame of a top-level window for the given styles (caption and borders).
RECT topLevelFrame(DWORD style, DWORD exStyle);
// The window's size.
SIZE windowSize(const WindowObject& window);
// Client area, from (0, 0).
RECT clientRect(const WindowObject& window);
// The top-level window that holds `window` (itself when it is one).
WindowObject* topLevelOf(WindowObject& window);
// Position of the window's client origin (or its frame origin) in its top-level
// window's client area.
POINT clientOriginInTop(const WindowObject& window);
POINT windowOriginInTop(const WindowObject& window);
// Part of the top-level's client area where this window's client area may draw:
// its client area cut by every ancestor's.
RECT visibleClientInTop(const WindowObject& window);
bool visibleChain(const WindowObject& window);
bool enabledChain(const WindowObject& window);

bool intersect(RECT& out, const RECT& a, const RECT& b);
bool isEmpty(const RECT& r);
RECT unite(const RECT& a, const RECT& b);
RECT offset(RECT r, int dx, int dy);
bool contains(const RECT& r, POINT p);

} // namespace platform::win
