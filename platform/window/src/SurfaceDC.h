// Device contexts that draw into a top-level window's pixels.
#pragma once

#include "window/src/WindowObject.h"

namespace platform::win {

// Makes sure the top-level window's pixels match its client size.
void ensureSurface(WindowObject& top);
// Notes that the pixels in `rect` (top-level client coordinates; null: all of them)
// changed, for the next present.
void markChanged(WindowObject& top, const RECT* rect);
// A device context whose (0, 0) is `origin` in the top-level's client area, drawing
// only inside `clip` (top-level client coordinates).
HDC openSurfaceDC(WindowObject& top, POINT origin, RECT clip);
void closeSurfaceDC(HDC dc);
// Fills a rectangle of the top-level's pixels (top-level client coordinates).
void fillSurface(WindowObject& top, RECT rect, COLORREF colour);

} // namespace platform::win
