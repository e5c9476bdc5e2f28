// HourglassPicture: draws the hourglass of the waiting strip, neck at (centreX, centreY).
#pragma once

#include "Canvas.h"
#include "StripScene.h"

namespace imagegen {

void drawHourglass(Canvas& c, const Hourglass& h, int centreX, int centreY);

} // namespace imagegen
