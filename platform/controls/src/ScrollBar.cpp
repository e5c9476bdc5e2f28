// Scroll bar parts and drawing.
#include "controls/src/ScrollBar.h"

#include "draw/Gdi.h"

#include <algorithm>

namespace platform::controls {

// Splits a vertical bar into two arrows and a track, and converts between lines of text and thumb
// pixels. Hit testing and painting share this geometry, so a click lands on the part that was
// drawn there. Positions count from the top of the bar. A length of 100 gives arrows of 16 and a
// track of 68; a length of 20 gives arrows of 10 and no track.
ScrollBarGeometry::ScrollBarGeometry(int length, ScrollInfo info)
    : m_length(length), m_arrow(std::min(16, length / 2)), m_track(std::max(0, length - 2 * m_arrow)),
      m_info(info) {}

int ScrollBarGeometry::thumbHeight() const {
    if (!scrollable())
        return 0;
    // With a track of 68 and 10 of 40 lines visible, the thumb is 68 * 10 / 40 = 17 pixels.
    // scrollable() has already ensured a track of at least 8, which std::clamp needs to keep its
    // bounds in order.
    return std::clamp(m_track * m_info.visible / std::max(1, m_info.total), 8, m_track);
}

int ScrollBarGeometry::thumbTop() const {
    int range = m_info.total - m_info.visible;
    if (!scrollable() || range <= 0)
        return m_arrow;
    return m_arrow + (m_track - thumbHeight()) * std::clamp(m_info.first, 0, range) / range;
}

ScrollPart ScrollBarGeometry::partAt(int y) const {
    if (y < 0 || y >= m_length)
        return ScrollPart::None;
    // Arrows are tested before scrollable(), so they are still reported when there is nothing to
    // scroll.
    if (y < m_arrow)
        return ScrollPart::UpArrow;
    if (y >= m_length - m_arrow)
        return ScrollPart::DownArrow;
    if (!scrollable())
        return ScrollPart::None;
    if (y < thumbTop())
        return ScrollPart::PageUp;
    if (y >= thumbTop() + thumbHeight())
        return ScrollPart::PageDown;
    return ScrollPart::Thumb;
}

int ScrollBarGeometry::firstLineForThumbAt(int top) const {
    int room = m_track - thumbHeight();
    int range = m_info.total - m_info.visible;
    if (room <= 0 || range <= 0)
        return 0;
    int along = std::clamp(top - m_arrow, 0, room);
    return (along * range + room / 2) / room;
}

namespace {

void raisedBox(HDC dc, RECT r) {
    FillRect(dc, &r, GetSysColorBrush(COLOR_3DFACE));
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
}

// A small solid triangle pointing up or down, centred in the box.
void arrowGlyph(HDC dc, RECT box, bool up, bool enabled) {
    int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    auto draw = [&](int dx, int dy, COLORREF colour) {
        HBRUSH brush = CreateSolidBrush(colour);
        for (int row = 0; row < 4; ++row) {
            // The rows are 1, 3, 5 and 7 pixels wide, counted from the tip.
            int half = up ? row : 3 - row;
            RECT line{cx - half + dx - 1, cy - 2 + row + dy, cx + half + dx, cy - 1 + row + dy};
            FillRect(dc, &line, brush);
        }
        DeleteObject(brush);
    };
    if (enabled) {
        draw(0, 0, GetSysColor(COLOR_BTNTEXT));
    } else {
        draw(1, 1, GetSysColor(COLOR_3DHILIGHT));
        draw(0, 0, GetSysColor(COLOR_3DSHADOW));
    }
}

} // namespace

void paintScrollBar(HDC dc, RECT bar, ScrollInfo info, bool enabled) {
    int length = bar.bottom - bar.top;
    if (length <= 0 || bar.right <= bar.left)
        return;
    ScrollBarGeometry geometry(length, info);
    bool active = enabled && geometry.scrollable();
    // The track: the classic dither of white and light grey.
    COLORREF light = GetSysColor(COLOR_3DHILIGHT), face = GetSysColor(COLOR_3DFACE);
    for (int y = bar.top + geometry.arrow(); y < bar.bottom - geometry.arrow(); ++y)
        for (int x = bar.left; x < bar.right; ++x)
            SetPixel(dc, x, y, ((x + y) & 1) ? light : face);
    RECT up{bar.left, bar.top, bar.right, bar.top + geometry.arrow()};
    RECT down{bar.left, bar.bottom - geometry.arrow(), bar.right, bar.bottom};
    raisedBox(dc, up);
    raisedBox(dc, down);
    arrowGlyph(dc, up, true, active);
    arrowGlyph(dc, down, false, active);
    if (active) {
        RECT thumb{bar.left, bar.top + geometry.thumbTop(), bar.right,
                   bar.top + geometry.thumbTop() + geometry.thumbHeight()};
        raisedBox(dc, thumb);
    }
}

} // namespace platform::controls
