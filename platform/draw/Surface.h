// A 32-bit pixel surface: the memory behind every bitmap, and the seam through which the
// window system lets a device context draw into a window. Pixels are 0x00RRGGBB words
// (XRGB8888), rows top to bottom, no padding between rows. A surface made over shared,
// read-only pixels (a decoded resource) reads them in place and copies them at its first
// write, so handing out many bitmaps of one image costs no copy until one is drawn on.
#pragma once

#include "kernel/Types.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace platform::draw {

using Pixel = std::uint32_t;

// COLORREF is 0x00BBGGRR; a surface pixel is 0x00RRGGBB.
constexpr Pixel pixelFromColor(COLORREF c) {
    return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
constexpr COLORREF colorFromPixel(Pixel p) {
    return ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
}

class Surface {
public:
    Surface() = default;
    Surface(int width, int height, Pixel fill = 0);
    // Reads `pixels`, `width` by `height`, without copying them; they are never written.
    static Surface sharing(int width, int height, std::shared_ptr<const std::vector<Pixel>> pixels);

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool empty() const { return m_width <= 0 || m_height <= 0; }

    // Resizing keeps no content: the window system repaints after it.
    void resize(int width, int height, Pixel fill = 0);
    void fill(Pixel p);

    // Writable access: a surface over shared pixels takes its own copy first. Readers
    // that only look should go through a const surface, which never copies.
    Pixel* row(int y) { return owned().data() + static_cast<std::size_t>(y) * m_width; }
    const Pixel* row(int y) const { return data() + static_cast<std::size_t>(y) * m_width; }
    Pixel at(int x, int y) const { return row(y)[x]; }
    void set(int x, int y, Pixel p) { row(y)[x] = p; }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }

    std::span<Pixel> pixels() { return owned(); }
    std::span<const Pixel> pixels() const { return {data(), static_cast<std::size_t>(m_width) * m_height}; }

    // True while the pixels are still the shared ones (for tests of the sharing).
    bool sharesPixels() const { return m_shared != nullptr; }

private:
    const Pixel* data() const { return m_shared ? m_shared->data() : m_pixels.data(); }
    std::vector<Pixel>& owned();

    int m_width = 0;
    int m_height = 0;
    std::vector<Pixel> m_pixels;
    std::shared_ptr<const std::vector<Pixel>> m_shared; // set: read these, m_pixels is empty
};

// A device context that draws into a surface owned by the window system. Logical (0, 0)
// lands on `origin` of the surface (a child window's client corner within its top-level
// window), and nothing is drawn outside `clip`, given in surface coordinates (the child's
// client area, already cut by its ancestors). The context shares the surface, so the
// surface outlives it; release the context with DeleteDC. Returns null on bad arguments.
HDC CreateSurfaceDC(std::shared_ptr<Surface> surface, POINT origin, RECT clip);
// Makes a context of CreateSurfaceDC new again, over `surface` (null: over nothing, to be
// kept for later), with the stock objects selected and no saved states: the window
// system hands contexts out again instead of making one per GetDC. False for a handle
// that is not such a context.
bool resetSurfaceDC(HDC dc, std::shared_ptr<Surface> surface, POINT origin, RECT clip);

// The pixels behind a bitmap handle, for screenshots and tests; null for anything else.
const Surface* bitmapSurface(HBITMAP bitmap);

} // namespace platform::draw
