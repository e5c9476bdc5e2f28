// Pixel surfaces.
#include "draw/Surface.h"

#include <algorithm>

namespace platform::draw {

Surface::Surface(int width, int height, Pixel fill) {
    resize(width, height, fill);
}

void Surface::resize(int width, int height, Pixel fill) {
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    m_pixels.assign(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height), fill);
}

void Surface::fill(Pixel p) {
    std::fill(m_pixels.begin(), m_pixels.end(), p);
}

} // namespace platform::draw
