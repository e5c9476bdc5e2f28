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

double distance(double x, double y, double cx, double cy) { return std::hypot(x - cx, y - cy); }

// A disc with an outline, the common ground of three icons.
Pixel disc(double x, double y, COLORREF fill, COLORREF edge) {
    double d = distance(x, y, 15.5, 15.5);
    if (d > 15.5)
        return std::nullopt;
    return d > 14.2 ? edge : fill;
}

Pixel errorIcon(double x, double y) {
    Pixel base = disc(x, y, RGB(255, 0, 0), RGB(128, 0, 0));
    if (!base)
        return base;
    bool inCross = x >= 9 && x <= 23 && y >= 9 && y <= 23 &&
                   (std::fabs((x - 15.5) - (y - 15.5)) <= 2.0 || std::fabs((x - 15.5) + (y - 15.5)) <= 2.0);
    return inCross ? RGB(255, 255, 255) : *base;
}

Pixel warningIcon(double x, double y) {
    // Triangle with its apex at the top centre.
    double top = 1.0, bottom = 30.5;
    if (y < top || y > bottom)
        return std::nullopt;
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

Pixel informationIcon(double x, double y) {
    Pixel base = disc(x, y, RGB(255, 255, 255), RGB(0, 0, 0));
    if (!base)
        return base;
    bool dot = distance(x, y, 16, 8.5) <= 2.3;
    bool stem = x >= 14 && x < 18 && y >= 12 && y < 25;
    bool serifTop = x >= 12 && x < 14 && y >= 12 && y < 14;
    bool serifFoot = x >= 12 && x < 20 && y >= 23 && y < 25;
    return (dot || stem || serifTop || serifFoot) ? RGB(0, 0, 255) : *base;
}

Pixel questionIcon(double x, double y) {
    Pixel base = disc(x, y, RGB(255, 255, 255), RGB(0, 0, 0));
    if (!base)
        return base;
    static const char* glyph[] = {
        ".XXXX.", "XX..XX", "XX..XX", "....XX", "...XX.", "..XX..", "..XX..", "......", "..XX..",
    };
    int gx = static_cast<int>(std::floor((x - 10) / 2)), gy = static_cast<int>(std::floor((y - 7) / 2));
    if (gx >= 0 && gx < 6 && gy >= 0 && gy < 9 && glyph[gy][gx] == 'X')
        return RGB(0, 0, 255);
    return *base;
}

} // namespace

void paintMessageBoxIcon(HWND hwnd, UINT kind) {
    auto* w = win::ownWindow(hwnd);
    if (!w)
        return;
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
