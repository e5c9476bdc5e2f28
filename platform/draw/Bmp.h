// Decoding of BMP data: 1, 4, 8, 16, 24 and 32 bits, bottom-up or top-down, 4 and 8 bits
// also run-length compressed, with or without the file header (resources keep it).
#pragma once

#include "draw/Surface.h"

#include <cstddef>
#include <optional>
#include <span>

namespace platform::draw {

struct DecodedImage {
    Surface pixels;
    int bitsPerPixel = 32;
};

// Nothing for data that is truncated, compressed or otherwise not understood.
std::optional<DecodedImage> decodeBmp(std::span<const std::byte> data);

// A bitmap handle over decoded pixels that remembers the depth they came with.
HBITMAP createBitmapFrom(DecodedImage image);

} // namespace platform::draw
