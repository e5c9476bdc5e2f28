// Pictures: every image of the operator window, drawn on canvases, with the palettes
// of the 16-colour images.
#pragma once

#include "BmpWriter.h"
#include "Canvas.h"

#include <vector>

namespace imagegen {

// Transparent colour of the animation strips: the window cuts these pixels out.
constexpr Rgb kMaskColour = rgb(255, 255, 255);

// Step indicators, 19 by 20, 16 colours on white.
enum class StepImage { Pending, Done, Active };
Canvas drawStepImage(StepImage which);
const std::vector<Rgb>& stepPalette();

// Animation strips, frames of 84 by 100, 16 colours, white where transparent.
enum class Strip { Detecting, Connected, Idle, Sending, Waiting };
constexpr int kFrameWidth = 84;
constexpr int kFrameHeight = 100;
Canvas drawStrip(Strip strip);
const std::vector<Rgb>& stripPalette();

// Faces of the start button, 312 by 26, 256 colours.
enum class StartFace { Raised, RaisedPlain, Focused, FocusedPlain, Pressed, Unavailable };
Canvas drawStartFace(StartFace face);

// Logo, 70 by 84, 256 colours.
Canvas drawLogo();

// Application icon: 32 by 32 and 16 by 16, 16 colours, with AND masks.
std::vector<IconImage> drawAppIcon();

} // namespace imagegen
