// The text of an edit control cut into lines at its width, with the measures the
// control needs to place its caret and map clicks to positions. Offsets are bytes of
// UTF-8 text, always on a character boundary and never inside a "\r\n".
#pragma once

#include "draw/Text.h"
#include "kernel/Types.h"

#include <string>
#include <vector>

namespace platform::controls {

class EditLayout {
public:
    std::string text;

    void setText(std::string value);
    void invalidate() { m_dirty = true; }
    void update(HFONT font, int width, bool multiLine);

    int lineCount() const { return static_cast<int>(m_lines.size()); }
    int lineHeight() const { return m_lineHeight; }
    std::size_t lineBegin(int line) const { return m_lines[static_cast<std::size_t>(line)].begin; }
    std::size_t lineEnd(int line) const { return m_lines[static_cast<std::size_t>(line)].end; }
    int lineOf(std::size_t offset) const;
    // Pixels from the line's start to the offset.
    int xOf(std::size_t offset) const;
    // The offset nearest to x on a line.
    std::size_t offsetInLine(int line, int x) const;

    std::size_t snap(std::size_t offset) const;
    std::size_t previous(std::size_t offset) const;
    std::size_t next(std::size_t offset) const;

private:
    HFONT m_font = nullptr;
    int m_width = -1;
    bool m_multiLine = false;
    bool m_dirty = true;
    int m_lineHeight = 13;
    std::vector<draw::TextLine> m_lines{draw::TextLine{}};
};

} // namespace platform::controls
