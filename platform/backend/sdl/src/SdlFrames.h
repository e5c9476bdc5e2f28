// A window's pixels as last handed over, kept by the display, with what changed since
// they were last drawn: only that part goes to the screen.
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
    bool empty() const { return width <= 0 || height <= 0; }
    bool operator==(const Area&) const = default;
};

// The smallest area holding both.
Area unite(const Area& a, const Area& b);

struct Shadow {
    std::vector<std::uint32_t> pixels;
    int width = 0;
    int height = 0;
    // Not yet drawn: nothing, a part, or all of it.
    std::optional<Area> dirty;

    // Takes a new frame: copies only the rows that differ and adds what changed to
    // `dirty` (all of it when the size changed). Returns whether anything changed.
    bool take(const std::uint32_t* next, int nextWidth, int nextHeight);
    // The same, comparing only inside `changed`: pixels outside it are known unchanged.
    bool take(const std::uint32_t* next, int nextWidth, int nextHeight, Area changed);
};

} // namespace platform::sdl
