// The font of dialogs and its base units (pixels per 4 horizontal and 8 vertical
// dialog units).
#pragma once

#include "kernel/Types.h"

#include <string>

namespace platform {

HFONT dialogFont(const std::string& name, int points);
SIZE dialogBaseUnits(const std::string& name, int points);
SIZE dialogBaseUnitsOfFont(HFONT font);

// Dialog units to pixels, each value rounded on its own as the platform does: a
// template's x, y, width and height (a RECT of left, top, width, height).
int dialogUnitsToPixelsX(int units, SIZE base);
int dialogUnitsToPixelsY(int units, SIZE base);
RECT templateRectToPixels(int x, int y, int cx, int cy, SIZE base);

} // namespace platform

namespace platform {

// Size of a text in a font: lines break at \n, and with maxWidth > 0 words wrap.
SIZE measureText(HFONT font, const std::string& text, int maxWidth);

} // namespace platform

namespace platform {

// Height of a line of text in the font.
int fontHeight(HFONT font);

} // namespace platform
