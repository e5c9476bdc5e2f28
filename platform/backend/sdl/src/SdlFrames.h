// What changed between two frames of a window, so only that part is sent to the screen.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace platform::sdl {

struct Area {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Area&) const = default;
};

// The smallest rectangle holding every pixel that differs; an empty area when the
// frames are equal; nothing (draw it all) when their sizes differ.
std::optional<Area> changedArea(const std::vector<std::uint32_t>& before, int beforeWidth, int beforeHeight,
                                const std::vector<std::uint32_t>& after, int width, int height);

} // namespace platform::sdl
