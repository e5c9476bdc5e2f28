// The four icons of message boxes, drawn pixel by pixel in the classic style.
#include "window/MessageBox.h"

#include "window/src/Geometry.h"
#include "window/src/SurfaceDC.h"
#include "window/src/WindowTable.h"

#include <cmath>
#include <optional>

namespace platform {

namespace {

using Pixel = std::optional<COLORREF>;

// Draws a 32 by 32 message box icon by working out each pixel's colour from geometry.
// paintMessageBoxIcon samples the centre of a pixel and asks the function for the wanted kind,
// which returns a colour, or nothing where the background must stay. The error icon is laid over a
// disc, while the information and question icons share a balloon and put their blue sign only on
// its white inside. No state is kept between pixels or calls.
double distance(double x, double y, double cx, double cy) { return std::hypot(x - cx, y - cy); }

// A disc with an outline, the common ground of three icons.
Pixel disc(double x, double y, COLORREF fill, COLORREF edge) {
    // Samples lie at half coordinates, so 15.5 is the centre of pixel 15. Pixel 30 is 15.0 away
    // and belongs to the disc, pixel 31 is 16.0 away and does not: the disc is 31 pixels wide.
    double d = distance(x, y, 15.5, 15.5);
    if (d > 15.5)
        return std::nullopt;
    return d > 14.2 ? edge : fill;
}

Pixel errorIcon(double x, double y) {
    Pixel base = disc(x, y, RGB(255, 0, 0), RGB(128, 0, 0));
    if (!base)
        return base;
    // The two diagonals are bands where dx - dy or dx + dy stays within 2, and the box from 9 to
    // 23 cuts off their ends. At (18.5, 18.5) the difference is 0, so it is white; at (20.5, 15.5)
    // both values are 5, so the red stays.
    bool inCross = x >= 9 && x <= 23 && y >= 9 && y <= 23 &&
                   (std::fabs((x - 15.5) - (y - 15.5)) <= 2.0 || std::fabs((x - 15.5) + (y - 15.5)) <= 2.0);
    return inCross ? RGB(255, 255, 255) : *base;
}

Pixel warningIcon(double x, double y) {
    // Triangle with its apex at the top centre.
    double top = 1.0, bottom = 30.5;
    if (y < top || y > bottom)
        return std::nullopt;
    // Half the triangle's width at this height: 0.5 at the apex, 8.0 at y = 15.75 and 15.5 at the
    // base.
    double half = (y - top) * 15.0 / (bottom - top) + 0.5;
    double dx = std::fabs(x - 15.5);
    if (dx > half)
        return std::nullopt;
    if (dx > half - 1.2 || y > bottom - 1.2)
        return RGB(0, 0, 0);
    bool bar = x >= 14 && x < 18 && y >= 9 && y < 21;
    bool dot = x >= 14 && x < 18 && y >= 23 && y < 27;
    return (bar || dot) ? RGB(0, 0, 0) : RGB(255, 255, 0);
}

// The speech balloon of the information and question icons: an oval with a tail to the
// lower left, outlined in black, with a grey shadow down and to the right.
bool insideBalloon(double x, double y) {
    // Scales the oval, with radii 13.5 and 11, to a unit circle.
    double ex = (x - 15.0) / 13.5, ey = (y - 12.5) / 11.0;
    if (ex * ex + ey * ey <= 1.0)
        return true;
    // The tail: a triangle from the oval's lower left down to its tip.
    constexpr double ax = 7, ay = 19, bx = 14, by = 23, tx = 4, ty = 29;
    auto side = [](double px, double py, double qx, double qy, double rx, double ry) {
        return (qx - px) * (ry - py) - (qy - py) * (rx - px);
    };
    double d1 = side(ax, ay, bx, by, x, y), d2 = side(bx, by, tx, ty, x, y), d3 = side(tx, ty, ax, ay, x, y);
    // A point lies in the triangle when the three cross products do not mix signs. Zero counts as
    // inside, and the test works for either direction of the corners.
    bool anyNegative = d1 < 0 || d2 < 0 || d3 < 0;
    bool anyPositive = d1 > 0 || d2 > 0 || d3 > 0;
    return !(anyNegative && anyPositive);
}

Pixel balloon(double x, double y) {
    if (insideBalloon(x, y)) {
        // A body pixel with a neighbour outside is outline. Oval and tail are tested as one shape,
        // so no line is drawn where they join.
        bool edge = !insideBalloon(x - 1, y) || !insideBalloon(x + 1, y) || !insideBalloon(x, y - 1) ||
                    !insideBalloon(x, y + 1);
        return edge ? RGB(0, 0, 0) : RGB(255, 255, 255);
    }
    // The same shape moved by 2 pixels; the body was handled first and so covers its own shadow.
    if (insideBalloon(x - 2, y - 2))
        return RGB(128, 128, 128);
    return std::nullopt;
}

Pixel informationIcon(double x, double y) {
    Pixel base = balloon(x, y);
    if (!base || *base != RGB(255, 255, 255))
        return base;
    bool dot = distance(x, y, 15.5, 6.5) <= 1.8;
    bool stem = x >= 14 && x < 17 && y >= 10 && y < 19;
    bool serifTop = x >= 12 && x < 14 && y >= 10 && y < 12;
    bool serifFoot = x >= 12 && x < 19 && y >= 18 && y < 20;
    return (dot || stem || serifTop || serifFoot) ? RGB(0, 0, 255) : *base;
}

Pixel questionIcon(double x, double y) {
    Pixel base = balloon(x, y);
    if (!base || *base != RGB(255, 255, 255))
        return base;
    static const char* glyph[] = {
        ".XXXX.", "XX..XX", "XX..XX", "....XX", "...XX.", "..XX..", "..XX..", "......", "..XX..",
    };
    // Each glyph cell covers 2 by 2 pixels, starting at (9, 4). The floor matters left of and
    // above the glyph: x = 8.5 gives -0.25, which must become -1, while a bare cast would give 0
    // and repeat the first column.
    int gx = static_cast<int>(std::floor((x - 9) / 2)), gy = static_cast<int>(std::floor((y - 4) / 2));
    if (gx >= 0 && gx < 6 && gy >= 0 && gy < 9 && glyph[gy][gx] == 'X')
        return RGB(0, 0, 255);
    return *base;
}

} // namespace

void paintMessageBoxIcon(HWND hwnd, UINT kind) {
    auto* w = win::ownWindow(hwnd);
    if (!w)
        return;
    // The pixels are drawn on the top-level window's surface, so the icon is shifted by the client
    // origin within it and clipped to the visible part.
    win::WindowObject* top = win::topLevelOf(*w);
    POINT origin = win::clientOriginInTop(*w);
    RECT visible = win::visibleClientInTop(*w);
    for (int py = 0; py < 32; ++py)
        for (int px = 0; px < 32; ++px) {
            double x = px + 0.5, y = py + 0.5;
            Pixel colour;
            switch (kind) {
            case MB_ICONERROR:
                colour = errorIcon(x, y);
                break;
            case MB_ICONWARNING:
                colour = warningIcon(x, y);
                break;
            case MB_ICONINFORMATION:
                colour = informationIcon(x, y);
                break;
            case MB_ICONQUESTION:
                colour = questionIcon(x, y);
                break;
            // An unknown kind leaves the colour empty, and nothing is painted.
            default:
                break;
            }
            if (!colour)
                continue;
            RECT dot{origin.x + px, origin.y + py, origin.x + px + 1, origin.y + py + 1};
            RECT cut;
            if (win::intersect(cut, dot, visible))
                win::fillSurface(*top, cut, *colour);
        }
}

} // namespace platform
