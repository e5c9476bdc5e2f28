// Small helpers shared by the drawing tests: bitmaps filled with a colour, a memory
// context around them, pixels read back.
#pragma once

#include "draw/Draw.h"
#include "draw/Surface.h"

#include <gtest/gtest.h>

#include <string>

namespace drawtest {

// A memory context with a bitmap of its own, both released at the end of the scope.
class Canvas {
public:
    Canvas(int width, int height, COLORREF fill) {
        m_dc = CreateCompatibleDC(nullptr);
        m_bitmap = CreateCompatibleBitmap(m_dc, width, height);
        m_old = SelectObject(m_dc, m_bitmap);
        Fill(RECT{0, 0, width, height}, fill);
    }
    ~Canvas() {
        SelectObject(m_dc, m_old);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC dc() const { return m_dc; }
    HBITMAP bitmap() const { return m_bitmap; }
    COLORREF at(int x, int y) const { return GetPixel(m_dc, x, y); }
    void Fill(RECT r, COLORREF color) {
        HBRUSH brush = CreateSolidBrush(color);
        FillRect(m_dc, &r, brush);
        DeleteObject(brush);
    }

private:
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
};

inline std::string outputPath(const std::string& name) {
    std::string dir = DRAW_OUTPUT;
    std::string command = "mkdir -p '" + dir + "'";
    if (std::system(command.c_str()) != 0)
        ADD_FAILURE() << "cannot make " << dir;
    return dir + "/" + name;
}

} // namespace drawtest
