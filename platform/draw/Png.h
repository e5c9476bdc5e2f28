// Screenshots: any bitmap or surface saved as a PNG file (libpng).
#pragma once

#include "draw/Surface.h"

#include <string>

namespace platform::draw {

// Each returns false, with the platform's last error set, when the file cannot be written.
bool savePng(const Surface& surface, const std::string& path);
bool savePng(HBITMAP bitmap, const std::string& path);

} // namespace platform::draw
