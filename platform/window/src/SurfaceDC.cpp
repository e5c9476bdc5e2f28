// Device contexts on window pixels.
#include "window/src/SurfaceDC.h"

#include "draw/Gdi.h"
#include "window/src/Geometry.h"

#include <algorithm>

namespace platform::win {

// Owns the pixel buffer of a top-level window and the record of which part of it has changed.
// Drawing goes through a context or a direct fill, and both first bring the buffer to the client
// size. Changes gather in one bounding rectangle, which holds meaning only while surfaceDirty is
// set.
void ensureSurface(WindowObject& top) {
    RECT client = clientRect(top);
    int width = std::max<LONG>(0, client.right), height = std::max<LONG>(0, client.bottom);
    if (top.surface && width == top.surface->width() && height == top.surface->height())
        return;
    auto face = draw::pixelFromColor(GetSysColor(COLOR_3DFACE));
    auto pixels = std::make_shared<draw::Surface>(width, height, face);
    // Keep what was drawn where the old and new sizes overlap.
    if (top.surface) {
        int keepW = std::min(width, top.surface->width()), keepH = std::min(height, top.surface->height());
        for (int y = 0; y < keepH; ++y)
            std::copy_n(top.surface->row(y), keepW, pixels->row(y));
    }
    top.surface = std::move(pixels);
    // The new buffer replaces the old one whole, so even the copied pixels count as changed.
    markChanged(top, nullptr);
}

void markChanged(WindowObject& top, const RECT* rect) {
    RECT all{0, 0, top.surface ? top.surface->width() : 0, top.surface ? top.surface->height() : 0};
    RECT part = all;
    if (rect && !intersect(part, *rect, all))
        return;
    // Changes at 0 to 10 and 90 to 100 are kept as 0 to 100. If nothing was pending, the old
    // rectangle is stale and is replaced.
    top.surfaceChanged = top.surfaceDirty ? unite(top.surfaceChanged, part) : part;
    top.surfaceDirty = true;
}

HDC openSurfaceDC(WindowObject& top, POINT origin, RECT clip) {
    ensureSurface(top);
    return draw::CreateSurfaceDC(top.surface, origin, clip);
}

void closeSurfaceDC(HDC dc) {
    DeleteDC(dc);
}

void fillSurface(WindowObject& top, RECT rect, COLORREF colour) {
    ensureSurface(top);
    RECT cut;
    // The fill writes straight into the rows, so it must be cut to the buffer first.
    if (!intersect(cut, rect, RECT{0, 0, top.surface->width(), top.surface->height()}))
        return;
    auto pixel = draw::pixelFromColor(colour);
    for (int y = cut.top; y < cut.bottom; ++y)
        std::fill_n(top.surface->row(y) + cut.left, cut.right - cut.left, pixel);
    markChanged(top, &cut);
}

} // namespace platform::win
