// TextRenderer: draws UTF-8 text with a TrueType font through FreeType, antialiased,
// with the coverage cut to a few levels so that palette images keep few colours.
#pragma once

#include "Canvas.h"

#include <filesystem>
#include <memory>
#include <string_view>

namespace imagegen {

// Finds a font file of the installed Liberation family, e.g. "LiberationSans-Bold.ttf".
std::filesystem::path findFont(std::string_view fileName);

class TextRenderer {
public:
    TextRenderer(const std::filesystem::path& fontFile, int pixelSize);
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    // Advance width of the text in pixels, kerning included.
    int measure(std::string_view utf8) const;
    // Height of capitals above the baseline, in pixels.
    int capHeight() const;
    // Draws with the pen starting at x and the baseline on row `baseline`.
    void draw(Canvas& canvas, int x, int baseline, std::string_view utf8, Rgb colour, int levels = 16) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace imagegen
