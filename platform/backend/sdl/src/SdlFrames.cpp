// Comparing a new frame with the kept one, row by row.
#include "backend/sdl/src/SdlFrames.h"

#include <algorithm>
#include <cstring>

namespace platform::sdl {

// Keeps a copy of a window's last frame and narrows each new one to the rectangle that really
// differs. A frame of a new size replaces the copy whole; otherwise rows are compared within the
// caller's area, and the result is united with what still waits in `dirty`, which the drawing code
// empties.
Area unite(const Area& a, const Area& b) {
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    int right = std::max(a.x + a.width, b.x + b.width), bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

bool Shadow::take(const std::uint32_t* next, int nextWidth, int nextHeight) {
    return take(next, nextWidth, nextHeight, Area{0, 0, nextWidth, nextHeight});
}

bool Shadow::take(const std::uint32_t* next, int nextWidth, int nextHeight, Area changed) {
    const auto w = static_cast<std::size_t>(nextWidth);
    const std::size_t count = w * static_cast<std::size_t>(nextHeight);
    // Also taken for the first frame. `changed` is ignored here, so `next` must hold the full
    // frame even when the caller names a small part.
    if (nextWidth != width || nextHeight != height || pixels.size() != count) {
        pixels.assign(next, next + count);
        width = nextWidth;
        height = nextHeight;
        dirty = Area{0, 0, width, height};
        return true;
    }
    // Cut to the frame.
    const int x0 = std::max(0, changed.x), y0 = std::max(0, changed.y);
    const int x1 = std::min(width, changed.x + changed.width),
              y1 = std::min(height, changed.y + changed.height);
    if (x0 >= x1 || y0 >= y1)
        return false;
    const auto span = static_cast<std::size_t>(x1 - x0);
    int top = height, bottom = -1, left = width, right = -1;
    for (int y = y0; y < y1; ++y) {
        std::uint32_t* kept = pixels.data() + static_cast<std::size_t>(y) * w;
        const std::uint32_t* row = next + static_cast<std::size_t>(y) * w;
        if (std::memcmp(kept + x0, row + x0, span * sizeof(std::uint32_t)) == 0)
            continue;
        int first = x0, last = x1 - 1;
        // Neither scan needs a bound, because memcmp has just found a differing pixel in the span.
        // Kept 5 5 5 5 against new 5 7 5 8 gives first 1 and last 3.
        while (kept[first] == row[first])
            ++first;
        while (kept[last] == row[last])
            --last;
        std::memcpy(kept + first, row + first,
                    static_cast<std::size_t>(last - first + 1) * sizeof(std::uint32_t));
        top = std::min(top, y);
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    // No row differed, so `dirty` stays as it was and the caller has no reason to wake the drawing
    // thread.
    if (bottom < 0)
        return false;
    dirty = unite(dirty.value_or(Area{}), Area{left, top, right - left + 1, bottom - top + 1});
    return true;
}

} // namespace platform::sdl
