// Fonts as GDI objects, text layout (lines, word breaks, prefixes, tabs) and drawing of
// text into a context with its text colour and background mode.
#include "FontFace.h"
#include "Objects.h"

#include "kernel/LastError.h"

#include <algorithm>
#include <cstring>

namespace platform::draw {
namespace {

FontObject* fontOf(HFONT font) {
    return find<FontObject>(font, Kind::Font);
}

bool isLineEnd(char c) {
    return c == '\n' || c == '\r';
}
bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

// Measures text with the prefix and tab rules of a format; the caller holds the lock.
struct Measurer {
    FontFace& face;
    UINT format;
    // The lower bound of 1 keeps the tab width above zero, which walk needs because it divides by
    // it. An average width of 5 gives a stop every 40 pixels.
    int tabWidth() const { return 8 * std::max(face.aveCharWidth, 1); }
    bool prefixes() const { return !(format & DT_NOPREFIX); }

    // Visits each character shown in [begin, end): (byte offset, character, x, advance,
    // underlined). Returns the width.
    template <class Visit>
    int walk(std::string_view text, std::size_t begin, std::size_t end, Visit&& visit) {
        // x counts from `begin`, not from the left of the context, so tab stops are relative to
        // the start of the range measured.
        int x = 0;
        bool underlineNext = false;
        for (std::size_t i = begin; i < end;) {
            std::size_t at = i;
            char32_t c = nextChar(text, i);
            // In "a&b" the "&" is dropped and "b" is visited as underlined. A lone "&" at the end
            // of the range shows nothing and takes no width.
            if (c == '&' && prefixes()) {
                if (i < end && text[i] == '&') {
                    ++i; // "&&" shows one "&"
                } else {
                    underlineNext = true;
                    continue;
                }
            }
            int advance;
            // Line ends are skipped without a visit or an advance, which is what lets a
            // single-line layout pass over them.
            if (c == '\n' || c == '\r')
                continue;
            // With stops every 40 pixels, a tab at x = 13 advances 27, and one at x = 40 advances
            // a full 40.
            if (c == '\t' && (format & DT_EXPANDTABS))
                advance = tabWidth() - x % tabWidth();
            else if (c == '\t')
                advance = face.glyph(U' ').advance;
            else
                advance = face.glyph(c).advance;
            // DT_HIDEPREFIX removes just the underline; the "&" itself was already dropped above.
            visit(at, c, x, advance, underlineNext && !(format & DT_HIDEPREFIX));
            underlineNext = false;
            x += advance;
        }
        return x;
    }
    int width(std::string_view text, std::size_t begin, std::size_t end) {
        return walk(text, begin, end, [](std::size_t, char32_t, int, int, bool) {});
    }
};

// Lines of one paragraph (no line ends inside), broken at spaces to fit `width`. The
// spaces at a break belong to neither line; those before the first word stay.
void breakParagraph(Measurer& m, std::string_view text, std::size_t begin, std::size_t end, int width,
                    std::vector<TextLine>& lines) {
    if (!(m.format & DT_WORDBREAK)) {
        lines.push_back(TextLine{begin, end, m.width(text, begin, end)});
        return;
    }
    // Tabs depend on where the line starts, so they need the whole line measured again.
    bool tabs = m.format & DT_EXPANDTABS;
    // [lineBegin, lineEnd) is the text accepted so far and lineWidth its width. lineEmpty stays
    // true until a word has been accepted, even if spaces came first.
    std::size_t lineBegin = begin, lineEnd = begin;
    int lineWidth = 0;
    bool lineEmpty = true;
    std::size_t i = begin;
    while (i < end) {
        while (i < end && isSpace(text[i]))
            ++i;
        std::size_t word = i;
        while (i < end && !isSpace(text[i]))
            ++i;
        std::size_t wordEnd = i;
        if (word == wordEnd) { // spaces at the end of the paragraph stay on its last line
            lineWidth =
                tabs ? m.width(text, lineBegin, wordEnd) : lineWidth + m.width(text, lineEnd, wordEnd);
            lineEnd = wordEnd;
            break;
        }
        // The candidate is the line with the spaces before this word and the word itself. With
        // words 20 wide, spaces 5 and a limit of 50, "aa bb" measures 45 and fits; " cc" would
        // make it 70, so "aa bb" is closed at 45 and "cc" starts a new line at 20.
        int candidate =
            tabs ? m.width(text, lineBegin, wordEnd) : lineWidth + m.width(text, lineEnd, wordEnd);
        // An empty line is not closed here, so a first word that is too wide does not leave a
        // blank line above it.
        if (!lineEmpty && candidate > width) {
            lines.push_back(TextLine{lineBegin, lineEnd, lineWidth});
            // Starting at the word rather than at lineEnd is what leaves the spaces at the break
            // out of both lines.
            lineBegin = lineEnd = word;
            lineWidth = 0;
            lineEmpty = true;
            candidate = m.width(text, word, wordEnd);
        }
        // A word wider than the line is cut between characters only in edit controls.
        if (lineEmpty && (m.format & DT_EDITCONTROL) && candidate > width) {
            std::size_t piece = lineBegin;
            for (std::size_t k = lineBegin; k < wordEnd;) {
                std::size_t next = k;
                // Stepping by nextChar keeps the bytes of one character together, so a cut cannot
                // fall inside it.
                nextChar(text, next);
                // The test k > piece gives each piece at least one character, even when the limit
                // is narrower than that character.
                if (k > piece && m.width(text, piece, next) > width) {
                    lines.push_back(TextLine{piece, k, m.width(text, piece, k)});
                    piece = k;
                }
                k = next;
            }
            // The last piece is not closed: it becomes the current line, and following words may
            // still join it.
            lineBegin = piece;
            candidate = m.width(text, piece, wordEnd);
        }
        lineEmpty = false;
        lineEnd = wordEnd;
        lineWidth = candidate;
    }
    // This also runs for an empty paragraph and adds a line of width 0, so blank lines take up
    // height.
    lines.push_back(TextLine{lineBegin, lineEnd, lineWidth});
}

// The lines hold byte offsets into `text`, so they are of use only with the same text. The caller
// must hold the font lock, as measuring asks the face for glyphs.
std::vector<TextLine> layout(FontFace& face, std::string_view text, int width, UINT format) {
    Measurer m{face, format};
    std::vector<TextLine> lines;
    if (format & DT_SINGLELINE) {
        // Line ends are not breaks here, and show nothing.
        lines.push_back(TextLine{0, text.size(), m.width(text, 0, text.size())});
        return lines;
    }
    std::size_t start = 0;
    // The loop goes one step past the last character to close the final paragraph. "a\n\nb" gives
    // three lines, "a\n" gives two and an empty text gives one.
    for (std::size_t k = 0;; ++k) {
        if (k == text.size() || isLineEnd(text[k])) {
            breakParagraph(m, text, start, k, width, lines);
            if (k == text.size())
                break;
            // "\r\n" counts as one break; without this step it would add a blank line.
            if (text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n')
                ++k;
            start = k + 1;
        }
    }
    return lines;
}

void blendGlyph(const Target& t, const RECT& clip, const Glyph& g, int penX, int baseline, Pixel color) {
    // The glyph's top is measured upwards from the baseline, so it is subtracted; t.ox and t.oy
    // then move the box from context to surface coordinates.
    int x0 = penX + g.left + t.ox, y0 = baseline - g.top + t.oy;
    RECT box{x0, y0, x0 + g.width, y0 + g.height}, c;
    if (!intersect(box, clip, c))
        return;
    const Pixel r = (color >> 16) & 0xFF, gr = (color >> 8) & 0xFF, b = color & 0xFF;
    for (int y = c.top; y < c.bottom; ++y) {
        // Taking x0 off here lets the loop index coverage with the surface x: at x == x0 it reads
        // the first byte of the glyph's row.
        const std::uint8_t* cov = g.coverage.data() + static_cast<std::size_t>(y - y0) * g.width - x0;
        Pixel* row = t.surface->row(y);
        for (int x = c.left; x < c.right; ++x) {
            Pixel a = cov[x];
            if (a == 0)
                continue;
            if (a == 255) {
                row[x] = color;
                continue;
            }
            Pixel d = row[x], inv = 255 - a;
            // Adding 127 rounds to the nearest value instead of down. Ink 0 over 100 with coverage
            // 128 gives (0 + 100 * 127 + 127) / 255 = 50, where plain division would give 49.
            Pixel nr = (r * a + ((d >> 16) & 0xFF) * inv + 127) / 255;
            Pixel ng = (gr * a + ((d >> 8) & 0xFF) * inv + 127) / 255;
            Pixel nb = (b * a + (d & 0xFF) * inv + 127) / 255;
            row[x] = (nr << 16) | (ng << 8) | nb;
        }
    }
}

// Draws one line with its top-left corner at (x, y), cut to `clip` (surface coordinates).
void drawLine(const Target& t, const RECT& clip, Measurer& m, std::string_view text, const TextLine& line,
              int x, int y, const DCState& state) {
    Pixel ink = pixelFromColor(state.textColor);
    int baseline = y + m.face.ascent;
    // The background has to go down before the glyphs. It spans the measured line width and the
    // face height; glyph pixels that reach beyond it are still drawn, within `clip`.
    if (state.bkMode == OPAQUE) {
        RECT box{x + t.ox, y + t.oy, x + line.width + t.ox, y + m.face.height + t.oy}, c;
        // The box is already in surface coordinates, so the target passed on has a zero origin and
        // the offset is not applied twice.
        if (intersect(box, clip, c))
            fillRect(Target{t.surface, 0, 0, c}, c, pixelFromColor(state.bkColor));
    }
    // This is the same walk that measured the line, so positions agree with line.width as long as
    // `m` carries the format used for the layout.
    m.walk(text, line.begin, line.end, [&](std::size_t, char32_t c, int at, int advance, bool underlined) {
        if (c != '\t')
            blendGlyph(t, clip, m.face.glyph(c), x + at, baseline, ink);
        if (underlined) {
            RECT u{x + at + t.ox, baseline + 1 + t.oy, x + at + advance + t.ox, baseline + 2 + t.oy}, cu;
            if (intersect(u, clip, cu))
                fillRect(Target{t.surface, 0, 0, cu}, cu, ink);
        }
    });
}

} // namespace

HFONT CreateDialogFont(std::string_view faceName, int pointSize, bool bold) {
    LOGFONTA font{};
    // A negative height asks for the character height rather than the cell height. At 8 points, 8
    // * 96 / 72 rounds to 11, so lfHeight is -11.
    font.lfHeight = -MulDiv(pointSize, 96, 72);
    font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    // Longer names are cut so that the last byte keeps the zero from the initialiser.
    std::size_t n = std::min<std::size_t>(faceName.size(), LF_FACESIZE - 1);
    std::memcpy(font.lfFaceName, faceName.data(), n);
    return CreateFontIndirectA(&font);
}

SIZE dialogBaseUnits(HFONT font) {
    auto f = fontOf(font);
    if (!f || !f->face)
        return SIZE{4, 8}; // a font with no face still lays dialogs out in whole pixels
    static constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // textWidth takes the font lock itself, so it is not held here. The sum below averages the 52
    // letters with rounding: a width of 300 gives 300 / 26 = 11, then (11 + 1) / 2 = 6.
    int width = textWidth(font, letters);
    return SIZE{(width / 26 + 1) / 2, f->face->height};
}

// A font without a face gives no lines, whereas an empty text with a usable face gives one line of
// width 0.
std::vector<TextLine> layoutText(HFONT font, std::string_view text, int width, UINT format) {
    auto f = fontOf(font);
    if (!f || !f->face)
        return {};
    std::lock_guard guard(FontFace::lock());
    return layout(*f->face, text, width, format);
}

int textWidth(HFONT font, std::string_view text) {
    auto f = fontOf(font);
    if (!f || !f->face)
        return 0;
    std::lock_guard guard(FontFace::lock());
    // With these flags "&" is measured as an ordinary character and a tab is as wide as a space.
    Measurer m{*f->face, DT_NOPREFIX};
    return m.width(text, 0, text.size());
}

} // namespace platform::draw

using namespace platform::draw;

namespace {

// A negative count means the text ends at its NUL. A null text gives an empty view whatever the
// count says.
std::string_view viewOf(LPCSTR text, int count) {
    if (!text)
        return {};
    return count < 0 ? std::string_view(text) : std::string_view(text, static_cast<std::size_t>(count));
}

} // namespace

HFONT CreateFontIndirectA(const LOGFONTA* font) {
    if (!font) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto f = std::make_shared<FontObject>();
    f->logFont = *font;
    // The caller may have filled the whole name array, so it is terminated before the face is
    // looked up.
    f->logFont.lfFaceName[LF_FACESIZE - 1] = '\0';
    // A font whose face cannot be found still exists; it draws nothing.
    f->face = FontFace::open(f->logFont);
    return static_cast<HFONT>(addObject(std::move(f)));
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCSTR faceName) {
    // The zeroed structure terminates the name, since strncpy below adds no NUL when it fills its
    // limit. The byte casts keep the low eight bits, so an italic flag of 256 would become 0.
    LOGFONTA font{};
    font.lfHeight = height;
    font.lfWidth = width;
    font.lfEscapement = escapement;
    font.lfOrientation = orientation;
    font.lfWeight = weight;
    font.lfItalic = static_cast<BYTE>(italic);
    font.lfUnderline = static_cast<BYTE>(underline);
    font.lfStrikeOut = static_cast<BYTE>(strikeOut);
    font.lfCharSet = static_cast<BYTE>(charSet);
    font.lfOutPrecision = static_cast<BYTE>(outPrecision);
    font.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    font.lfQuality = static_cast<BYTE>(quality);
    font.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    if (faceName)
        std::strncpy(font.lfFaceName, faceName, LF_FACESIZE - 1);
    return CreateFontIndirectA(&font);
}

// Returns the distance from the top of the rectangle to the bottom of the last line, or 0 when the
// context, rectangle or face is missing.
int DrawTextA(HDC hdc, LPCSTR text, int count, LPRECT rect, UINT format) {
    auto dc = findDC(hdc);
    if (!dc || !rect)
        return 0;
    auto font = dc->state.font;
    if (!font || !font->face)
        return 0;
    std::string_view view = viewOf(text, count);
    FontFace& face = *font->face;
    // The lock is held from the layout to the last glyph drawn, as both ask the face for glyphs.
    std::lock_guard guard(FontFace::lock());
    Measurer m{face, format};
    int width = rect->right - rect->left;
    std::vector<TextLine> lines = layout(face, view, width, format);
    int lineHeight = face.height;
    int total = lineHeight * static_cast<int>(lines.size());

    // Measuring changes just the right and bottom edges and comes before the target is fetched, so
    // it works without a surface. An empty text still gets the height of one line.
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const auto& l : lines)
            widest = std::max(widest, l.width);
        rect->right = rect->left + widest;
        rect->bottom = rect->top + total;
        return total;
    }

    int y = rect->top;
    // Vertical alignment applies to single lines only. In a rectangle 40 high, a line of 13 starts
    // (40 - 13) / 2 = 13 below the top; a line taller than the rectangle starts above it.
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            y = rect->bottom - lineHeight;
    }
    Target t = targetOf(*dc);
    // With nothing to draw on, or nothing left after clipping below, the result is still the
    // height that drawing would have returned.
    if (!t.surface)
        return (y - rect->top) + total;
    RECT clip = t.clip;
    // DT_NOCLIP lifts the limit of the rectangle but not the context's own clip. The rectangle is
    // moved to surface coordinates first, because t.clip is in those.
    if (!(format & DT_NOCLIP)) {
        RECT r{rect->left + t.ox, rect->top + t.oy, rect->right + t.ox, rect->bottom + t.oy};
        if (!intersect(clip, r, clip))
            return (y - rect->top) + total;
    }
    for (const auto& line : lines) {
        // A centred line wider than the rectangle gets a negative offset and sticks out on both
        // sides.
        int x = rect->left;
        if (format & DT_CENTER)
            x = rect->left + (width - line.width) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - line.width;
        drawLine(t, clip, m, view, line, x, y, dc->state);
        y += lineHeight;
    }
    return y - rect->top;
}

BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int count) {
    auto dc = findDC(hdc);
    if (!dc)
        return FALSE;
    auto font = dc->state.font;
    if (!font || !font->face)
        return FALSE;
    std::string_view view = viewOf(text, count);
    std::lock_guard guard(FontFace::lock());
    // Tabs are not expanded here: they advance by one space and draw no glyph. Line ends show
    // nothing, so the text stays on one line.
    Measurer m{*font->face, DT_NOPREFIX | DT_SINGLELINE};
    TextLine line{0, view.size(), m.width(view, 0, view.size())};
    Target t = targetOf(*dc);
    // A context without a surface still counts as success.
    if (t.surface)
        drawLine(t, t.clip, m, view, line, x, y, dc->state);
    return TRUE;
}

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, LPSIZE size) {
    auto dc = findDC(hdc);
    if (!dc || !size)
        return FALSE;
    auto font = dc->state.font;
    // The size is cleared before the call fails, so a caller that ignores the result reads zeros.
    if (!font || !font->face) {
        *size = SIZE{0, 0};
        return FALSE;
    }
    std::string_view view = viewOf(text, count);
    std::lock_guard guard(FontFace::lock());
    Measurer m{*font->face, DT_NOPREFIX};
    *size = SIZE{m.width(view, 0, view.size()), font->face->height};
    return TRUE;
}

BOOL GetTextMetricsA(HDC hdc, LPTEXTMETRICA metrics) {
    auto dc = findDC(hdc);
    if (!dc || !metrics)
        return FALSE;
    auto font = dc->state.font;
    if (!font || !font->face)
        return FALSE;
    // This reads measures stored in the face and takes no lock; asking for a glyph here would need
    // one.
    const FontFace& f = *font->face;
    *metrics = TEXTMETRICA{};
    metrics->tmHeight = f.height;
    metrics->tmAscent = f.ascent;
    metrics->tmDescent = f.descent;
    metrics->tmInternalLeading = f.internalLeading;
    metrics->tmAveCharWidth = f.aveCharWidth;
    metrics->tmMaxCharWidth = f.maxCharWidth;
    // The weight comes from the face that was opened, whereas tmItalic below repeats what the
    // caller asked for.
    metrics->tmWeight = f.weight;
    metrics->tmDigitizedAspectX = 96;
    metrics->tmDigitizedAspectY = 96;
    metrics->tmFirstChar = 0x20;
    metrics->tmLastChar = 0xFF;
    metrics->tmDefaultChar = '?';
    metrics->tmBreakChar = ' ';
    metrics->tmItalic = font->logFont.lfItalic;
    metrics->tmPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    metrics->tmCharSet = DEFAULT_CHARSET;
    return TRUE;
}
