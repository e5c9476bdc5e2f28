// The vertical scroll bar of the edit control: its parts, and its classic look.
#pragma once

#include "kernel/Types.h"

namespace platform::controls {

struct ScrollInfo {
    int total = 0;   // lines of text
    int visible = 0; // lines that fit
    int first = 0;   // first line shown
};

enum class ScrollPart { None, UpArrow, DownArrow, PageUp, PageDown, Thumb };

class ScrollBarGeometry {
public:
    ScrollBarGeometry(int length, ScrollInfo info);
    bool scrollable() const { return m_info.total > m_info.visible && m_track >= 8; }
    int arrow() const { return m_arrow; }
    int thumbTop() const;
    int thumbHeight() const;
    ScrollPart partAt(int y) const;
    // The first line that puts the thumb's top nearest to `top`.
    int firstLineForThumbAt(int top) const;

private:
    int m_length;
    int m_arrow;
    int m_track;
    ScrollInfo m_info;
};

void paintScrollBar(HDC dc, RECT bar, ScrollInfo info, bool enabled);

} // namespace platform::controls
