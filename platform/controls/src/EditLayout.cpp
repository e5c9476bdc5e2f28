// Line layout and measures of the edit control's text.
#include "controls/src/EditLayout.h"

#include "draw/Gdi.h"

#include <algorithm>

namespace platform::controls {

namespace {

// Breaks UTF-8 text into lines and converts between byte offsets, line numbers and pixel
// positions. update must run after a change of text, font or width, because the measuring methods
// read the lines and font it stored. The movement methods need the text alone and treat a
// multi-byte character, or a CR LF pair, as one step.
bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Measures in a temporary memory DC, so no window is needed. The old font is selected back before
// the DC is deleted.
int heightOf(HFONT font) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    DeleteDC(dc);
    return tm.tmHeight > 0 ? tm.tmHeight : 13;
}

} // namespace

void EditLayout::setText(std::string value) {
    text = std::move(value);
    m_dirty = true;
}

// Rebuilds the lines only when an input has changed. There is always at least one line, so
// clamping to lineCount() - 1 stays valid for empty text.
void EditLayout::update(HFONT font, int width, bool multiLine) {
    if (!m_dirty && font == m_font && width == m_width && multiLine == m_multiLine)
        return;
    m_font = font;
    m_width = width;
    m_multiLine = multiLine;
    m_dirty = false;
    m_lineHeight = heightOf(font);
    UINT format = DT_NOPREFIX | DT_EXPANDTABS | (multiLine ? DT_WORDBREAK | DT_EDITCONTROL : DT_SINGLELINE);
    m_lines = draw::layoutText(font, text, std::max(1, width), format);
    if (m_lines.empty())
        m_lines.push_back({0, 0, 0});
    // After a final line end the caret stands on a line of its own.
    if (multiLine && !text.empty() && text.back() == '\n' && m_lines.back().end < text.size())
        m_lines.push_back({text.size(), text.size(), 0});
}

int EditLayout::lineOf(std::size_t offset) const {
    int line = 0;
    for (int i = 1; i < lineCount(); ++i)
        if (lineBegin(i) <= offset)
            line = i;
    return line;
}

int EditLayout::xOf(std::size_t offset) const {
    int line = lineOf(offset);
    std::size_t begin = lineBegin(line);
    // An offset inside the line break is measured at the line's end.
    std::size_t end = std::min(std::max(offset, begin), lineEnd(line));
    return draw::textWidth(m_font, std::string_view(text).substr(begin, end - begin));
}

std::size_t EditLayout::offsetInLine(int line, int x) const {
    line = std::clamp(line, 0, lineCount() - 1);
    std::size_t begin = lineBegin(line), end = lineEnd(line);
    std::size_t best = begin;
    int previousWidth = 0;
    for (std::size_t at = begin; at < end;) {
        std::size_t following = at + 1;
        while (following < end && continuation(text[following]))
            ++following;
        int width = draw::textWidth(m_font, std::string_view(text).substr(begin, following - begin));
        // Picks the nearer side of a character. For a first one 10 wide the limit is 11 / 2 = 5: x
        // = 4 stays before it, x = 5 goes after.
        if (x < (previousWidth + width + 1) / 2)
            return at;
        best = following;
        previousWidth = width;
        at = following;
    }
    return best;
}

std::size_t EditLayout::snap(std::size_t offset) const {
    offset = std::min(offset, text.size());
    while (offset > 0 && offset < text.size() && continuation(text[offset]))
        --offset;
    // In "a\r\nb" offset 2 lies between CR and LF and becomes 1.
    if (offset > 0 && offset < text.size() && text[offset - 1] == '\r' && text[offset] == '\n')
        --offset;
    return offset;
}

std::size_t EditLayout::previous(std::size_t offset) const {
    if (offset == 0)
        return 0;
    std::size_t at = offset - 1;
    while (at > 0 && continuation(text[at]))
        --at;
    // From offset 3 in "a\r\nb" this lands on 1, in front of the pair.
    if (at > 0 && text[at] == '\n' && text[at - 1] == '\r')
        --at;
    return at;
}

std::size_t EditLayout::next(std::size_t offset) const {
    if (offset >= text.size())
        return text.size();
    if (text[offset] == '\r' && offset + 1 < text.size() && text[offset + 1] == '\n')
        return offset + 2;
    // Steps over the lead byte, then over its continuation bytes.
    std::size_t at = offset + 1;
    while (at < text.size() && continuation(text[at]))
        ++at;
    return at;
}

} // namespace platform::controls
