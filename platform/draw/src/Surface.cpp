// Pixel surfaces.
#include "draw/Surface.h"

#include <algorithm>

namespace platform::draw {

Surface::Surface(int width, int height, Pixel fill) {
    resize(width, height, fill);
}

// A null pointer, an extent of zero or less, or a pixel count other than width * height gives back
// an empty surface.
Surface Surface::sharing(int width, int height, std::shared_ptr<const std::vector<Pixel>> pixels) {
    Surface s;
    if (!pixels || width <= 0 || height <= 0 ||
        pixels->size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return s;
    s.m_width = width;
    s.m_height = height;
    s.m_shared = std::move(pixels);
    return s;
}

// Copy on write: while m_shared is set, m_pixels is not current, so a writer must go through here
// to get a private copy first.
std::vector<Pixel>& Surface::owned() {
    if (m_shared) {
        m_pixels = *m_shared;
        m_shared.reset();
    }
    return m_pixels;
}

// The shared pixels are dropped without a copy, since assign overwrites the lot; negative extents
// become 0.
void Surface::resize(int width, int height, Pixel fill) {
    m_shared.reset();
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    m_pixels.assign(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height), fill);
}

void Surface::fill(Pixel p) {
    if (m_shared) { // every pixel is replaced: nothing to copy
        m_pixels.assign(m_shared->size(), p);
        m_shared.reset();
        return;
    }
    std::fill(m_pixels.begin(), m_pixels.end(), p);
}

} // namespace platform::draw
