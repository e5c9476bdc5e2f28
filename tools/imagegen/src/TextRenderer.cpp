// TextRenderer: a thin FreeType wrapper; one library and one face per renderer.
#include "TextRenderer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace imagegen {
namespace {

// Turns UTF-8 text into blended pixels through two walks over the same code points. measure sums
// kerning and advances so that a caller can place the text, and draw repeats that walk while
// blending each glyph's bitmap onto the canvas. Both get their code points from decodeUtf8 and
// their glyphs from Impl, which owns the FreeType handles. A face has a single glyph slot, so what
// load puts there must be used before the next load.
std::vector<char32_t> decodeUtf8(std::string_view text) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        // The lead byte tells how many continuation bytes follow, and 0x3F >> extra keeps its
        // payload bits. For à, bytes C3 A0, extra is 1, C3 & 1F leaves 3, and (3 << 6) | 20 gives
        // E0.
        int extra = byte < 0x80 ? 0 : byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3;
        char32_t cp = extra == 0 ? byte : byte & (0x3F >> extra);
        for (int k = 1; k <= extra && i + static_cast<std::size_t>(k) < text.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

} // namespace

std::filesystem::path findFont(std::string_view fileName) {
    std::vector<std::filesystem::path> dirs;
    // The environment folder goes first, so it wins when a system folder holds the same font.
    if (const char* env = std::getenv("IMAGEGEN_FONT_DIR"))
        dirs.emplace_back(env);
    dirs.emplace_back("/usr/share/fonts/truetype/liberation");
    dirs.emplace_back("/usr/share/fonts/truetype/liberation2");
    for (const auto& dir : dirs) {
        auto candidate = dir / fileName;
        if (std::filesystem::exists(candidate))
            return candidate;
    }
    throw std::runtime_error("font not found: " + std::string(fileName) + " (install fonts-liberation)");
}

struct TextRenderer::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    // Also runs when the constructor throws halfway, hence the null checks. The face goes before
    // the library it was made from.
    ~Impl() {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }

    void load(char32_t cp) const {
        if (FT_Load_Char(face, cp, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0)
            throw std::runtime_error("cannot render a glyph");
    }

    // The result is in 1/64 pixel, like the advances, so it can be added to the pen directly. A
    // left of 0 marks the start of the text.
    long kerning(char32_t left, char32_t right) const {
        if (!FT_HAS_KERNING(face) || left == 0)
            return 0;
        FT_Vector delta{};
        FT_Get_Kerning(face, FT_Get_Char_Index(face, left), FT_Get_Char_Index(face, right),
                       FT_KERNING_DEFAULT, &delta);
        return delta.x;
    }
};

TextRenderer::TextRenderer(const std::filesystem::path& fontFile, int pixelSize)
    : m_impl(std::make_unique<Impl>()) {
    if (FT_Init_FreeType(&m_impl->library) != 0)
        throw std::runtime_error("cannot start FreeType");
    if (FT_New_Face(m_impl->library, fontFile.c_str(), 0, &m_impl->face) != 0)
        throw std::runtime_error("cannot open font " + fontFile.string());
    FT_Set_Pixel_Sizes(m_impl->face, 0, static_cast<FT_UInt>(pixelSize));
}

// Defined here because unique_ptr needs the complete Impl to delete it.
TextRenderer::~TextRenderer() = default;

int TextRenderer::measure(std::string_view utf8) const {
    long pen = 0;
    char32_t previous = 0;
    for (char32_t cp : decodeUtf8(utf8)) {
        pen += m_impl->kerning(previous, cp);
        m_impl->load(cp);
        pen += m_impl->face->glyph->advance.x;
        previous = cp;
    }
    // Adding 32 rounds to the nearest pixel: 100 units give 132 >> 6 = 2.
    return static_cast<int>((pen + 32) >> 6);
}

int TextRenderer::capHeight() const {
    m_impl->load(U'H');
    return m_impl->face->glyph->bitmap_top;
}

void TextRenderer::draw(Canvas& canvas, int x, int baseline, std::string_view utf8, Rgb colour,
                        int levels) const {
    // The pen keeps 1/64 pixels so that fractions carry over from glyph to glyph; only the placing
    // of a bitmap rounds.
    long pen = static_cast<long>(x) << 6;
    char32_t previous = 0;
    for (char32_t cp : decodeUtf8(utf8)) {
        pen += m_impl->kerning(previous, cp);
        m_impl->load(cp);
        FT_GlyphSlot slot = m_impl->face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        int left = static_cast<int>((pen + 32) >> 6) + slot->bitmap_left;
        int top = baseline - slot->bitmap_top;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            for (unsigned col = 0; col < bitmap.width; ++col) {
                int coverage = bitmap.buffer[static_cast<long>(row) * bitmap.pitch + col];
                // Round the coverage to one of `levels` steps.
                int step = (coverage * (levels - 1) + 127) / 255;
                // With 8 levels, coverage 128 becomes step 1023 / 255 = 4 and is blended at 4 *
                // 255 / 7 = 145. Coverage below 19 gives step 0 and leaves the canvas untouched.
                if (step > 0)
                    canvas.blend(left + static_cast<int>(col), top + static_cast<int>(row), colour,
                                 step * 255 / (levels - 1));
            }
        }
        pen += slot->advance.x;
        previous = cp;
    }
}

} // namespace imagegen
