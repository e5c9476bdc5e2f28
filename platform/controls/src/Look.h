// Drawing pieces shared by the controls: the classic 3D button face, embossed
// (greyed) text, the colours a parent picks with WM_CTLCOLOR*.
#pragma once

#include "kernel/Types.h"

#include <string>

namespace platform::controls {

// Raised push-button face; `pressed` sinks it, `thick` adds the default button's
// black outline.
void drawButtonFace(HDC dc, RECT rect, bool pressed, bool thick);
// Text drawn greyed the classic way: white shifted by one pixel under grey.
void drawGreyedText(HDC dc, const std::string& text, RECT rect, UINT format);
// Asks the parent for the colours of a control; returns the background brush.
HBRUSH controlColours(HWND control, HDC dc, UINT message, HBRUSH fallback);
// The font a control draws with (its own, or the dialog font).
HFONT controlFont(HWND control);

} // namespace platform::controls
