// Comparing frames row by row.
#include "backend/sdl/src/SdlFrames.h"

#include <algorithm>
#include <cstring>

namespace platform::sdl {

std::optional<Area> changedArea(const std::vector<std::uint32_t>& before, int beforeWidth, int beforeHeight,
                                const std::vector<std::uint32_t>& after, int width, int height) {
    if (beforeWidth != width || beforeHeight != height || before.size() != after.size() || before.empty())
        return std::nullopt;
    const auto w = static_cast<std::size_t>(width);
    int top = height, bottom = -1, left = width, right = -1;
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* a = before.data() + static_cast<std::size_t>(y) * w;
        const std::uint32_t* b = after.data() + static_cast<std::size_t>(y) * w;
        if (std::memcmp(a, b, w * sizeof(std::uint32_t)) == 0)
            continue;
        top = std::min(top, y);
        bottom = y;
        int first = 0, last = width - 1;
        while (a[first] == b[first])
            ++first;
        while (a[last] == b[last])
            --last;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    if (bottom < 0)
        return Area{};
    return Area{left, top, right - left + 1, bottom - top + 1};
}

} // namespace platform::sdl
