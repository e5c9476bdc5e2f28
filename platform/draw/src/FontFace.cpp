// Finding faces through fontconfig and rasterising glyphs with FreeType at 96 dpi. The
// platform's face names are mapped to the free fonts that stand in for them; the dialog
// face is the bitmap font with its metrics where that font is installed.
#include "FontFace.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_SYNTHESIS_H
#include FT_WINFONTS_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

namespace platform::draw {

// How a face is loaded and drawn, fixed when open creates it. The object owns the FreeType face,
// which the destructor of FontFace closes.
struct FontFace::Impl {
    FT_Face face = nullptr;
    bool embolden = false;
    // A bitmap face: glyphs are found by their code page 1252 byte, and bold is made by
    // drawing each glyph twice one pixel apart, as the platform does.
    bool bitmap = false;
    FT_Int32 loadFlags = FT_LOAD_DEFAULT;
    FT_Render_Mode renderMode = FT_RENDER_MODE_NORMAL;
};

namespace {

// The state shared by the whole process: the FreeType library, the fontconfig start-up flag and
// the table of open faces. It has no lock of its own and is used under FontFace::lock.
struct Engine {
    FT_Library library = nullptr;
    bool fontconfigReady = false;
    // Weak references let equal requests share a face while someone uses it, without keeping it
    // open afterwards. An entry whose face is gone stays until the same key is opened again and
    // replaces it.
    std::map<std::tuple<std::string, int, long, int, bool>, std::weak_ptr<FontFace>> faces;

    ~Engine() {
        // Faces still alive in the handle table are never used after exit.
        if (fontconfigReady)
            FcFini();
    }
};

Engine& engine() {
    static Engine instance;
    return instance;
}

std::string lower(std::string s) {
    // The characters go through as unsigned, because tolower is undefined for negative values,
    // which bytes above 0x7F would be where char is signed.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// The free family that stands in for a face name of the platform.
std::string familyFor(const char* faceName) {
    // The table's keys are in lower case, so the name is matched without regard to case. A name
    // that is not listed goes on to fontconfig as it was given.
    std::string name = lower(faceName);
    static const std::map<std::string, std::string> standIns = {
        {"", "Liberation Sans"},
        {"ms sans serif", "Liberation Sans"},
        {"ms shell dlg", "Liberation Sans"},
        {"ms shell dlg 2", "Liberation Sans"},
        {"microsoft sans serif", "Liberation Sans"},
        {"system", "Liberation Sans"},
        {"arial", "Liberation Sans"},
        {"helv", "Liberation Sans"},
        {"tahoma", "Liberation Sans"},
        {"courier", "Liberation Mono"},
        {"courier new", "Liberation Mono"},
        {"fixedsys", "Liberation Mono"},
        {"times new roman", "Liberation Serif"},
        {"ms serif", "Liberation Serif"},
    };
    auto it = standIns.find(name);
    return it != standIns.end() ? it->second : std::string(faceName);
}

// What fontconfig chose. The weight is that of the font found, which may be lighter than the one
// asked for; open compares the two to decide whether bold must be made artificially.
struct Match {
    std::string file;
    int index = 0;
    int weight = FC_WEIGHT_REGULAR;
};

bool findFile(Engine& e, const std::string& family, bool bold, bool italic, Match& match) {
    if (!e.fontconfigReady) {
        // A failed start leaves the flag unset, so the next request tries again.
        if (!FcInit())
            return false;
        e.fontconfigReady = true;
    }
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions have to run before FcFontMatch, which expects a pattern with the
    // configured rules applied and its gaps filled.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // This gives the nearest font and not necessarily the family named, so a missing family
    // normally still leads to a usable file.
    FcPattern* found = FcFontMatch(nullptr, pattern, &result);
    bool ok = false;
    if (found) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file) {
            // The string belongs to the found pattern, so it is copied before the pattern is
            // destroyed.
            match.file = reinterpret_cast<const char*>(file);
            FcPatternGetInteger(found, FC_INDEX, 0, &match.index);
            FcPatternGetInteger(found, FC_WEIGHT, 0, &match.weight);
            ok = true;
        }
        FcPatternDestroy(found);
    }
    FcPatternDestroy(pattern);
    return ok;
}

// Where Debian's fonts-wine puts the bitmap dialog face.
constexpr const char* kBitmapDialogFace = "/usr/share/wine/fonts/sserife.fon";

bool usesBitmapDialogFace(const std::string& faceName) {
    static const std::set<std::string> names = {"", "ms sans serif", "ms shell dlg", "helv"};
    return names.count(lower(faceName)) > 0;
}

// The strike of the bitmap dialog face that fits the height (negative: the em size, as
// the platform's point sizes give; positive: the cell; 0: 8 points); null when the face
// is not installed or has no strike of that height.
FT_Face openBitmapStrike(FT_Library library, long lfHeight) {
    FT_Face face = nullptr;
    // Index -1 opens the file just to learn how many faces it holds; the strikes are then opened
    // one at a time.
    if (FT_New_Face(library, kBitmapDialogFace, -1, &face) != 0)
        return nullptr;
    FT_Long count = face->num_faces;
    FT_Done_Face(face);
    for (FT_Long i = 0; i < count; ++i) {
        if (FT_New_Face(library, kBitmapDialogFace, i, &face) != 0)
            return nullptr;
        FT_WinFNT_HeaderRec header{};
        bool fits = false;
        if (face->num_fixed_sizes > 0 && FT_Get_WinFNT_Header(face, &header) == 0) {
            long cell = header.pixel_height;
            long em = cell - header.internal_leading;
            // A strike with a cell of 13 and an internal leading of 2 has an em of 11, so heights
            // of 13 and -11 both select it. A bitmap cannot be scaled, so only an exact height
            // fits.
            fits = lfHeight < 0   ? em == -lfHeight
                   : lfHeight > 0 ? cell == lfHeight
                                  : header.nominal_point_size == 8;
        }
        // The character map is set by hand because FreeType chooses one by itself only when it is
        // Unicode, while glyph looks characters up by code page byte. The first fitting strike is
        // returned and passes to the caller; the others are closed.
        if (fits && face->num_charmaps > 0 && FT_Set_Charmap(face, face->charmaps[0]) == 0 &&
            FT_Select_Size(face, 0) == 0)
            return face;
        FT_Done_Face(face);
    }
    return nullptr;
}

// The byte of code page 1252 that shows a character; '?' for one it lacks, as the
// platform's conversion gives.
unsigned char codePage1252(char32_t c) {
    // In these ranges the code page and Unicode agree, so the value is used as it is. The rest
    // goes through the table: U+20AC gives 0x80, while U+4E2D is not there and gives a question
    // mark.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<unsigned char>(c);
    static const std::map<char32_t, unsigned char> upper = {
        {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85}, {0x2020, 0x86},
        {0x2021, 0x87}, {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A}, {0x2039, 0x8B}, {0x0152, 0x8C},
        {0x017D, 0x8E}, {0x2018, 0x91}, {0x2019, 0x92}, {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95},
        {0x2013, 0x96}, {0x2014, 0x97}, {0x02DC, 0x98}, {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B},
        {0x0153, 0x9C}, {0x017E, 0x9E}, {0x0178, 0x9F}};
    auto it = upper.find(c);
    return it != upper.end() ? it->second : static_cast<unsigned char>('?');
}

// Rounds a length in 64ths of a pixel up to whole pixels: 64 gives 1 and 65 gives 2.
int ceil26(FT_Pos v) {
    return static_cast<int>((v + 63) >> 6);
}

} // namespace

// Guards the engine and the opening and closing of FreeType faces, which share one library. It is
// not recursive and the destructor takes it, so the last reference to a face must not be dropped
// while it is held.
std::mutex& FontFace::lock() {
    static std::mutex m;
    return m;
}

FontFace::~FontFace() {
    if (m_impl && m_impl->face) {
        std::lock_guard guard(lock());
        FT_Done_Face(m_impl->face);
    }
}

std::shared_ptr<FontFace> FontFace::open(const LOGFONTA& font) {
    std::lock_guard guard(lock());
    Engine& e = engine();
    if (!e.library && FT_Init_FreeType(&e.library) != 0)
        return nullptr;
    // The extra zeroed byte ends the string even when the name fills its whole field.
    char faceName[LF_FACESIZE + 1] = {};
    std::copy(font.lfFaceName, font.lfFaceName + LF_FACESIZE, faceName);
    bool bold = font.lfWeight >= 600;
    bool italic = font.lfItalic != 0;
    bool mono = font.lfQuality == NONANTIALIASED_QUALITY;
    std::string family = familyFor(faceName);
    // The names that may open the bitmap face are kept apart from the family that stands
    // in for them where it is missing.
    std::string keyName = usesBitmapDialogFace(faceName) ? "bitmap:" + lower(faceName) : lower(family);
    // Weights are reduced to bold or not, so 600 and 700 share a face. Arial and Tahoma share one
    // as well, since both lead to the same family, but "helv" has the key "bitmap:helv" and stays
    // apart.
    auto key = std::make_tuple(keyName, bold ? 1 : 0, static_cast<long>(font.lfHeight), italic ? 1 : 0, mono);
    if (auto it = e.faces.find(key); it != e.faces.end())
        if (auto alive = it->second.lock())
            return alive;

    if (!italic && usesBitmapDialogFace(faceName)) {
        if (FT_Face strike = openBitmapStrike(e.library, font.lfHeight)) {
            auto result = std::shared_ptr<FontFace>(new FontFace);
            result->m_impl = std::make_unique<Impl>();
            result->m_impl->face = strike;
            result->m_impl->bitmap = true;
            result->m_impl->embolden = bold;
            result->file = kBitmapDialogFace;
            result->weight = bold ? FW_BOLD : FW_NORMAL;
            FT_WinFNT_HeaderRec header{};
            FT_Get_WinFNT_Header(strike, &header);
            result->ascent = header.ascent;
            result->height = header.pixel_height;
            result->descent = result->height - result->ascent;
            result->internalLeading = header.internal_leading;
            // The extra pixel matches the one overstrike adds to the advance of each bold glyph,
            // so text measured by these widths agrees with what is drawn.
            result->aveCharWidth = header.avg_width + (bold ? 1 : 0);
            result->maxCharWidth = header.max_width + (bold ? 1 : 0);
            e.faces[key] = result;
            return result;
        }
    }

    Match match;
    if (!findFile(e, family, bold, italic, match))
        return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(e.library, match.file.c_str(), match.index, &face) != 0)
        return nullptr;

    auto result = std::shared_ptr<FontFace>(new FontFace);
    result->m_impl = std::make_unique<Impl>();
    result->m_impl->face = face;
    // Bold is made artificially only where the font found is lighter than bold; a real bold file
    // would otherwise be thickened twice.
    result->m_impl->embolden = bold && match.weight < FC_WEIGHT_BOLD;
    if (mono) {
        // The load target and the render mode go together: the outline is hinted for black and
        // white and then drawn without grey levels.
        result->m_impl->loadFlags = FT_LOAD_TARGET_MONO;
        result->m_impl->renderMode = FT_RENDER_MODE_MONO;
    }
    result->file = match.file;
    result->weight = bold ? FW_BOLD : FW_NORMAL;

    // The platform's heights: negative is the em size, positive the whole cell.
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    double unitsPerEm = face->units_per_EM ? face->units_per_EM : 2048;
    double winAscent = os2 ? os2->usWinAscent : face->ascender;
    // The table's descent is a positive distance, while FreeType's descender is normally negative,
    // hence the sign change.
    double winDescent = os2 ? os2->usWinDescent : -face->descender;
    double em = 0;
    if (font.lfHeight < 0)
        em = -font.lfHeight;
    else if (font.lfHeight > 0)
        em = font.lfHeight * unitsPerEm / (winAscent + winDescent);
    else
        em = 11; // the size of the dialog font
    // At 72 dpi a point is one pixel, so the em in pixels can be passed directly, in 64ths: 16
    // becomes 1024.
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(em * 64)), 72, 72);
    double scale = em / unitsPerEm;
    // Rounding up leaves room for the whole glyph, and the small allowance keeps a rounding error
    // from adding a pixel. In the example above the ascent is 1920 / 128 = 15 and the descent 5,
    // so the cell is 20 again and the internal leading 4.
    result->ascent = static_cast<int>(std::ceil(winAscent * scale - 0.01));
    result->descent = static_cast<int>(std::ceil(winDescent * scale - 0.01));
    result->height = result->ascent + result->descent;
    result->internalLeading = std::max(0, result->height - static_cast<int>(std::lround(em)));
    result->aveCharWidth = os2 ? static_cast<int>(std::lround(os2->xAvgCharWidth * scale)) : 0;
    // Uses the scale set by FT_Set_Char_Size, so it has to come after that call.
    result->maxCharWidth = ceil26(FT_MulFix(face->max_advance_width, face->size->metrics.x_scale));
    e.faces[key] = result;
    return result;
}

namespace {

// Bold from a bitmap face: the glyph drawn again one pixel to the right, one pixel wider.
void overstrike(Glyph& g) {
    g.advance += 1;
    // A glyph without pixels, such as a space, still gets the wider advance.
    if (g.width == 0)
        return;
    std::vector<std::uint8_t> wide(static_cast<std::size_t>(g.width + 1) * g.height, 0);
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            std::uint8_t v = g.coverage[static_cast<std::size_t>(y) * g.width + x];
            auto* row = wide.data() + static_cast<std::size_t>(y) * (g.width + 1);
            // Neighbouring pixels write to the same column, so the larger value is kept: a row of
            // 255, 0, 0 becomes 255, 255, 0, 0. Plain assignment would let the empty pixel erase
            // the copy beside it.
            row[x] = std::max(row[x], v);
            row[x + 1] = std::max(row[x + 1], v);
        }
    g.width += 1;
    g.coverage = std::move(wide);
}

} // namespace

// Rasterises a character on first use and keeps the result, even an empty one after a failed load,
// so the work is not repeated. It takes no lock, yet changes the glyph table and the face's single
// glyph slot, so calls on the same face must not overlap.
const Glyph& FontFace::glyph(char32_t ch) {
    if (auto it = m_glyphs.find(ch); it != m_glyphs.end())
        return it->second;
    Glyph g;
    FT_Face face = m_impl->face;
    FT_Error loaded = 0;
    if (m_impl->bitmap) {
        FT_UInt index = FT_Get_Char_Index(face, codePage1252(ch));
        // Index 0 means the face has no such glyph, so the question mark is drawn instead.
        if (index == 0)
            index = FT_Get_Char_Index(face, '?');
        loaded = FT_Load_Glyph(face, index, FT_LOAD_DEFAULT);
    } else {
        loaded = FT_Load_Char(face, ch, m_impl->loadFlags);
    }
    if (loaded == 0) {
        FT_GlyphSlot slot = face->glyph;
        // Outlines are thickened before the advance is read and the glyph is rendered, because
        // thickening changes both. Bitmap glyphs wait for overstrike, which works on the copied
        // pixels.
        if (m_impl->embolden && !m_impl->bitmap)
            FT_GlyphSlot_Embolden(slot);
        // Rounds 64ths to the nearest pixel: 480, or 7.5 pixels, gives (480 + 32) >> 6 = 8.
        g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        if (FT_Render_Glyph(slot, m_impl->renderMode) == 0) {
            const FT_Bitmap& bm = slot->bitmap;
            g.left = slot->bitmap_left;
            g.top = slot->bitmap_top;
            g.width = static_cast<int>(bm.width);
            g.height = static_cast<int>(bm.rows);
            g.coverage.resize(static_cast<std::size_t>(g.width) * g.height);
            for (int y = 0; y < g.height; ++y) {
                // Rows are stepped by pitch, as they may be padded beyond the width.
                const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
                for (int x = 0; x < g.width; ++x) {
                    // One-bit pixels are spread to 0 or 255, so users of the coverage see one
                    // format. The highest bit is the leftmost: x = 10 is bit 5 of byte 1.
                    std::uint8_t v = bm.pixel_mode == FT_PIXEL_MODE_MONO
                                         ? ((row[x / 8] >> (7 - x % 8)) & 1) * 255
                                         : row[x];
                    g.coverage[static_cast<std::size_t>(y) * g.width + x] = v;
                }
            }
            if (m_impl->embolden && m_impl->bitmap)
                overstrike(g);
        }
    }
    return m_glyphs.emplace(ch, std::move(g)).first->second;
}

// Decodes one UTF-8 character at i and moves i past it. The caller must make sure i is inside the
// text, as the first byte is read unchecked.
char32_t nextChar(std::string_view text, std::size_t& i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char b0 = byte(i);
    // The leading bits give the length: 0xC3 >> 5 is 6, so two bytes. A stray continuation byte
    // gives 0 and falls through to the single-byte case.
    int length = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : (b0 >> 3) == 30 ? 4 : 0;
    if (length > 1 && i + length <= text.size()) {
        // The mask strips the length bits from the first byte, and each further byte adds six
        // bits: 0xC3 0xA9 gives 3, then (3 << 6) | 0x29 = 0xE9.
        char32_t c = b0 & (0x7F >> length);
        bool valid = true;
        for (int k = 1; k < length; ++k) {
            unsigned char b = byte(i + k);
            valid = valid && (b & 0xC0) == 0x80;
            c = (c << 6) | (b & 0x3F);
        }
        // The smallest value that needs each length, indexed by the length. It turns away overlong
        // forms such as 0xC0 0x80, which would decode to 0.
        static constexpr char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (valid && c >= minimum[length] && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF)) {
            i += static_cast<std::size_t>(length);
            return c;
        }
    }
    // Plain ASCII ends here, and so does malformed input, whose byte is returned as the character
    // of the same number. One byte is consumed either way, so a loop over the text always moves
    // forward.
    i += 1;
    return b0;
}

} // namespace platform::draw
