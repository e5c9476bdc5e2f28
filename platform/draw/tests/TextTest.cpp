// Text: the dialog font's measures, UTF-8 accents, word breaks at spaces, prefixes and
// the placement flags of DrawText.
#include "DrawTestSupport.h"

#include <string>

using drawtest::Canvas;

namespace {

constexpr COLORREF kPaper = RGB(255, 255, 255), kInk = RGB(0, 0, 0);

class Text : public ::testing::Test {
protected:
    void SetUp() override {
        font = platform::draw::CreateDialogFont("MS Sans Serif", 8);
        ASSERT_NE(font, nullptr);
    }
    void TearDown() override { DeleteObject(font); }

    SIZE extent(HDC dc, const std::string& s) {
        SIZE size{};
        EXPECT_TRUE(GetTextExtentPoint32(dc, s.c_str(), static_cast<int>(s.size()), &size));
        return size;
    }
    // The bounding box of every pixel that is not paper.
    static RECT inked(const Canvas& c, int width, int height) {
        RECT box{width, height, -1, -1};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (c.at(x, y) != kPaper) {
                    box.left = std::min<LONG>(box.left, x), box.top = std::min<LONG>(box.top, y);
                    box.right = std::max<LONG>(box.right, x + 1),
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
        return box;
    }

    HFONT font = nullptr;
};

TEST_F(Text, TheDialogFontHasTheMeasuresDialogsAreLaidOutWith) {
    Canvas c(10, 10, kPaper);
    SelectObject(c.dc(), font);
    TEXTMETRIC tm{};
    ASSERT_TRUE(GetTextMetrics(c.dc(), &tm));
    EXPECT_EQ(tm.tmHeight, 13);
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
    SIZE units = platform::draw::dialogBaseUnits(font);
    EXPECT_GE(units.cx, 5);
    EXPECT_LE(units.cx, 7);
    EXPECT_EQ(units.cy, 13);
    // The stock GUI font is the same face and size.
    EXPECT_EQ(platform::draw::dialogBaseUnits(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT))).cx,
              units.cx);
    LOGFONT lf{};
    ASSERT_EQ(GetObject(font, sizeof lf, &lf), static_cast<int>(sizeof lf));
    EXPECT_EQ(lf.lfHeight, -11);
    EXPECT_STREQ(lf.lfFaceName, "MS Sans Serif");
}

TEST_F(Text, ExtentsAreStableAndAddUp) {
    Canvas c(10, 10, kPaper);
    SelectObject(c.dc(), font);
    const std::string texts[] = {"Détection du lecteur", "Préparation du lecteur (étape 1)",
                                 "Installation de la mise à jour", "Quitter"};
    for (const auto& t : texts) {
        SIZE first = extent(c.dc(), t), again = extent(c.dc(), t);
        EXPECT_EQ(first.cx, again.cx) << t;
        EXPECT_EQ(first.cy, 13);
        EXPECT_GT(first.cx, static_cast<LONG>(t.size()) * 2) << t;
        // Whole-pixel advances and no kerning: the parts add up to the whole.
        std::size_t half = t.find(' ') == std::string::npos ? 3 : t.find(' ');
        EXPECT_EQ(first.cx, extent(c.dc(), t.substr(0, half)).cx + extent(c.dc(), t.substr(half)).cx) << t;
    }
    // An accented letter is one character, as wide as a letter, not two odd bytes.
    EXPECT_EQ(extent(c.dc(), "é").cx, extent(c.dc(), "e").cx);
    // Bytes that are not UTF-8 are taken as Latin-1: 0xE9 is é as well.
    EXPECT_EQ(extent(c.dc(), "\xE9").cx, extent(c.dc(), "é").cx);
    EXPECT_EQ(extent(c.dc(), "").cx, 0);
}

TEST_F(Text, AccentsAreDrawnAboveTheirLetters) {
    // "é" inks rows above those of "e": the accent is there.
    Canvas plain(20, 20, kPaper), accented(20, 20, kPaper);
    for (Canvas* c : {&plain, &accented}) {
        SelectObject(c->dc(), font);
        SetTextColor(c->dc(), kInk);
        SetBkMode(c->dc(), TRANSPARENT);
    }
    ASSERT_TRUE(TextOut(plain.dc(), 2, 2, "e", 1));
    ASSERT_TRUE(TextOut(accented.dc(), 2, 2, "é", -1));
    RECT e = inked(plain, 20, 20), eAcute = inked(accented, 20, 20);
    EXPECT_LT(eAcute.top, e.top - 1);
    EXPECT_EQ(eAcute.bottom, e.bottom);
}

TEST_F(Text, WordBreaksFallAtSpaces) {
    const std::string text =
        "Préparation du lecteur (étape 1) puis installation de la mise à jour du lecteur.";
    for (int width : {60, 100, 150, 313}) {
        SCOPED_TRACE(width);
        auto lines = platform::draw::layoutText(font, text, width, DT_WORDBREAK);
        ASSERT_GE(lines.size(), 1u);
        std::string joined;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const auto& l = lines[i];
            EXPECT_LE(l.width, width);
            EXPECT_EQ(l.width, platform::draw::textWidth(font, text.substr(l.begin, l.end - l.begin)));
            if (i + 1 < lines.size()) {
                EXPECT_EQ(text[l.end], ' ') << "line " << i << " ends before a space";
                EXPECT_NE(text[l.end - 1], ' ');
            }
            joined += (i ? " " : "") + text.substr(l.begin, l.end - l.begin);
        }
        EXPECT_EQ(joined, text) << "nothing but the spaces at the breaks goes missing";
    }
    // Line ends always break; a word wider than the line stays whole unless in an edit control.
    auto lines = platform::draw::layoutText(font, "un\r\ndeux\ntrois", 500, DT_WORDBREAK);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].begin, 4u);
    EXPECT_EQ(lines[1].end, 8u);
    EXPECT_EQ(platform::draw::layoutText(font, "anticonstitutionnellement", 30, DT_WORDBREAK).size(), 1u);
    auto cut =
        platform::draw::layoutText(font, "anticonstitutionnellement", 30, DT_WORDBREAK | DT_EDITCONTROL);
    EXPECT_GT(cut.size(), 3u);
    for (const auto& l : cut)
        EXPECT_LE(l.width, 30);
}

TEST_F(Text, DrawTextPlacesAndMeasuresAsItsFlagsSay) {
    Canvas c(200, 60, kPaper);
    SelectObject(c.dc(), font);
    SetTextColor(c.dc(), kInk);
    SetBkMode(c.dc(), TRANSPARENT);
    const char* text = "Quitter";
    LONG width = extent(c.dc(), text).cx;

    RECT calc{10, 10, 10, 10};
    EXPECT_EQ(DrawText(c.dc(), text, -1, &calc, DT_SINGLELINE | DT_CALCRECT), 13);
    EXPECT_EQ(calc.right - calc.left, width);
    EXPECT_EQ(calc.bottom - calc.top, 13);
    EXPECT_EQ(inked(c, 200, 60).right, -1) << "DT_CALCRECT draws nothing";

    RECT box{0, 0, 200, 60};
    DrawText(c.dc(), text, -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    RECT ink = inked(c, 200, 60);
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 100, 3);
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 30, 4);

    // Prefixes: "&Quitter" shows the same word, underlined; "&&" is one ampersand.
    EXPECT_EQ(platform::draw::layoutText(font, "&Quitter", 500, 0)[0].width, width);
    EXPECT_EQ(platform::draw::layoutText(font, "&Quitter", 500, DT_NOPREFIX)[0].width,
              width + platform::draw::textWidth(font, "&"));
    EXPECT_EQ(platform::draw::layoutText(font, "a&&b", 500, 0)[0].width,
              platform::draw::textWidth(font, "a&b"));

    // Opaque background fills the text's box; clipping keeps ink inside the rectangle.
    Canvas o(100, 30, kPaper);
    SelectObject(o.dc(), font);
    SetBkColor(o.dc(), RGB(0, 0, 255));
    RECT small{5, 5, 25, 30};
    DrawText(o.dc(), "Installation", -1, &small, DT_LEFT);
    EXPECT_EQ(o.at(6, 6), RGB(0, 0, 255));
    EXPECT_EQ(inked(o, 100, 30).right, 25) << "cut at the rectangle's right";
}

} // namespace
