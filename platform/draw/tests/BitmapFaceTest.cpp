// The dialog face as a bitmap font: its strikes and measures, crisp pixels, the letters
// of code page 1252 from UTF-8, synthetic bold, and the scalable stand-in where no
// strike fits.
#include "DrawTestSupport.h"

#include <cstring>
#include <string>
#include <vector>

using drawtest::Canvas;

namespace {

constexpr COLORREF kPaper = RGB(255, 255, 255), kInk = RGB(0, 0, 0);
constexpr int kSide = 64;

HFONT dialogFace(int points, bool bold = false, bool italic = false) {
    LOGFONT lf{};
    lf.lfHeight = -MulDiv(points, 96, 72);
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = italic ? 1 : 0;
    std::strcpy(lf.lfFaceName, "MS Sans Serif");
    return CreateFontIndirect(&lf);
}

// The pixels of a text drawn in black on white.
std::vector<COLORREF> pixelsOf(HFONT font, const std::string& text) {
    Canvas c(kSide, kSide, kPaper);
    SelectObject(c.dc(), font);
    SetTextColor(c.dc(), kInk);
    SetBkMode(c.dc(), TRANSPARENT);
    TextOut(c.dc(), 1, 1, text.c_str(), -1);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            pixels.push_back(c.at(x, y));
    return pixels;
}

int greys(const std::vector<COLORREF>& pixels) {
    int n = 0;
    for (COLORREF p : pixels)
        n += p != kPaper && p != kInk;
    return n;
}

int width(HFONT font, const std::string& text) {
    Canvas c(4, 4, kPaper);
    SelectObject(c.dc(), font);
    SIZE size{};
    GetTextExtentPoint32(c.dc(), text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
}

TEXTMETRIC metricsOf(HFONT font) {
    Canvas c(4, 4, kPaper);
    SelectObject(c.dc(), font);
    TEXTMETRIC tm{};
    GetTextMetrics(c.dc(), &tm);
    return tm;
}

} // namespace

TEST(BitmapFace, StrikesFitTheirPointSizesAndTheRestIsScaled) {
    struct Case {
        int points;
        int height;
        int ascent;
        bool crisp; // the bitmap strike; the scalable stand-in is smoothed
    } cases[] = {{8, 13, 11, true}, {10, 16, 13, true}, {12, 20, 16, true}, {9, 0, 0, false}};
    for (const auto& c : cases) {
        HFONT font = dialogFace(c.points);
        ASSERT_TRUE(font);
        TEXTMETRIC tm = metricsOf(font);
        if (c.crisp) {
            EXPECT_EQ(tm.tmHeight, c.height) << c.points;
            EXPECT_EQ(tm.tmAscent, c.ascent) << c.points;
        } else {
            EXPECT_GT(tm.tmHeight, 13) << c.points;
            EXPECT_LT(tm.tmHeight, 20) << c.points;
        }
        auto pixels = pixelsOf(font, "Préparation (étape 1)");
        EXPECT_EQ(greys(pixels) == 0, c.crisp) << c.points << " pt: " << greys(pixels) << " grey pixels";
        DeleteObject(font);
    }
    // Italic has no strike: the stand-in draws it.
    HFONT italic = dialogFace(8, false, true);
    EXPECT_GT(greys(pixelsOf(italic, "Quitter")), 0);
    DeleteObject(italic);
}

TEST(BitmapFace, DialogBaseUnitsAreThePlatforms) {
    HFONT font = platform::draw::CreateDialogFont("MS Sans Serif", 8);
    SIZE units = platform::draw::dialogBaseUnits(font);
    EXPECT_EQ(units.cx, 6);
    EXPECT_EQ(units.cy, 13);
    TEXTMETRIC tm = metricsOf(font);
    EXPECT_EQ(tm.tmInternalLeading, 2);
    EXPECT_EQ(tm.tmAveCharWidth, 5);
    DeleteObject(font);
}

TEST(BitmapFace, TextIsReadAsUtf8AndShownInCodePage1252) {
    HFONT font = dialogFace(8);
    const auto question = pixelsOf(font, "?");
    // Letters of the code page, inside and above Latin-1, each its own glyph.
    for (const char* letter : {"é", "è", "à", "ç", "ô", "É", "œ", "€", "…", "’"}) {
        EXPECT_NE(pixelsOf(font, letter), question) << letter;
        EXPECT_GT(width(font, letter), 0) << letter;
    }
    EXPECT_NE(pixelsOf(font, "é"), pixelsOf(font, "e"));
    EXPECT_NE(pixelsOf(font, "œ"), pixelsOf(font, "oe"));
    // A stray byte is taken as Latin-1, which is the code page there.
    EXPECT_EQ(pixelsOf(font, "\xE9"), pixelsOf(font, "é"));
    // Characters the code page lacks show as "?", as the platform's conversion makes them.
    for (const char* missing : {"ł", "Ω", "✓"})
        EXPECT_EQ(pixelsOf(font, missing), question) << missing;
    DeleteObject(font);
}

TEST(BitmapFace, BoldIsTheGlyphTwiceOnePixelApart) {
    HFONT regular = dialogFace(8), bold = dialogFace(8, true);
    // One pixel more for each letter, accented ones included.
    EXPECT_EQ(width(bold, "Mise à jour v3.00"), width(regular, "Mise à jour v3.00") + 17);
    auto pixels = pixelsOf(bold, "I");
    EXPECT_EQ(greys(pixels), 0);
    // The upright of "I" is two pixels wide in bold, one in regular.
    auto inkedColumns = [](const std::vector<COLORREF>& p) {
        int columns = 0;
        for (int x = 0; x < kSide; ++x) {
            bool ink = false;
            for (int y = 0; y < kSide; ++y)
                ink = ink || p[static_cast<std::size_t>(y) * kSide + x] == kInk;
            columns += ink;
        }
        return columns;
    };
    EXPECT_EQ(inkedColumns(pixels), inkedColumns(pixelsOf(regular, "I")) + 1);
    DeleteObject(regular);
    DeleteObject(bold);
}
