// Contexts on windows: handed out again after ReleaseDC, each starts as a new one.
#include "window/tests/WindowFixture.h"

#include "draw/Gdi.h"
#include "window/Paint.h"

using namespace wintest;

namespace {

class WindowDCTest : public WindowTest {};

COLORREF pixelOf(HWND w, int x, int y) {
    HDC dc = GetDC(w);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(w, dc);
    return c;
}

} // namespace

// What one user of a window's context changed (objects selected and left so, colours,
// modes, saved states) is gone for the next, and the objects it left selected can be
// deleted; a context given back draws nowhere, even on the window it came from.
TEST_F(WindowDCTest, AContextHandedOutAgainStartsNew) {
    HWND first = makeWindow();
    HWND second = makeWindow();
    HDC dc = GetDC(first);
    ASSERT_NE(dc, nullptr);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HPEN blue = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    SelectObject(dc, red);
    SelectObject(dc, blue);
    SetTextColor(dc, RGB(1, 2, 3));
    SetBkMode(dc, TRANSPARENT);
    SaveDC(dc);
    ReleaseDC(first, dc);
    EXPECT_TRUE(DeleteObject(red)) << "no longer selected anywhere";
    EXPECT_TRUE(DeleteObject(blue));

    RECT all{0, 0, 20, 20};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_NE(pixelOf(first, 5, 5), RGB(0, 0, 0)) << "a context given back draws nowhere";

    HDC again = GetDC(second);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GetCurrentObject(again, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(GetCurrentObject(again, OBJ_PEN), GetStockObject(BLACK_PEN));
    EXPECT_EQ(GetTextColor(again), RGB(0, 0, 0));
    EXPECT_EQ(GetBkMode(again), OPAQUE);
    EXPECT_FALSE(RestoreDC(again, -1)) << "no saved state carried over";
    // It draws on the window it was asked for, at that window's place.
    FillRect(again, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(second, again);
    EXPECT_EQ(pixelOf(second, 5, 5), RGB(0, 0, 0));
    EXPECT_NE(pixelOf(first, 5, 5), RGB(0, 0, 0));

    // Several open at once are distinct contexts.
    HDC a = GetDC(first), b = GetDC(second);
    EXPECT_NE(a, b);
    ReleaseDC(first, a);
    ReleaseDC(second, b);
}
