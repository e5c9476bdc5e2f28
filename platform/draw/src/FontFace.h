// A face at one size: found through fontconfig, rasterised by FreeType, with its glyphs
// cached. FreeType is not thread-safe, so every use holds the engine's lock.
#pragma once

#include "draw/Text.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::draw {

struct Glyph {
    int advance = 0; // pixels
    int left = 0;    // from the pen to the coverage's left column
    int top = 0;     // from the baseline up to the coverage's first row
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> coverage; // width * height, 0 to 255
};

class FontFace {
public:
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    // The face for a logical font, shared by every font made with the same properties;
    // null when no font file can be found or read.
    static std::shared_ptr<FontFace> open(const LOGFONTA& font);

    // Held around every use of glyph().
    static std::mutex& lock();
    const Glyph& glyph(char32_t ch);

    int ascent = 0;
    int descent = 0;
    int height = 0;
    int internalLeading = 0;
    int aveCharWidth = 0;
    int maxCharWidth = 0;
    int weight = FW_NORMAL;
    std::string file;

private:
    FontFace() = default;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::unordered_map<char32_t, Glyph> m_glyphs;
};

// The next character of UTF-8 text at `i`, moving `i` past it. A byte that does not start
// a valid sequence is taken as a Latin-1 character.
char32_t nextChar(std::string_view text, std::size_t& i);

} // namespace platform::draw
