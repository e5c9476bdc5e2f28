// HourglassPicture: the hourglass of the waiting strip, upright while its sand runs
// down, turned at any angle while it is turned over.
#include "HourglassPicture.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace imagegen {
namespace {

using namespace strip;

// Half width of the hourglass's glass at row offset v from the neck (0 at the neck,
// 10 next to a cap).
constexpr int kGlassHalfWidths[11] = {0, 1, 2, 3, 4, 5, 5, 6, 6, 6, 5};
constexpr int kSandRows = 7; // rows of the upper bulb that the sand fills

int halfWidth(int v) {
    return kGlassHalfWidths[std::abs(v)];
}

int sandPixels() {
    int total = 0;
    for (int v = 1; v <= kSandRows; ++v)
        total += 2 * halfWidth(v) + 1;
    return total;
}

// The hourglass upright on its own canvas, 31 by 31, centre at (15, 15).
Canvas uprightHourglass(double fallen) {
    Canvas g(31, 31, kClear);
    const int cx = 15;
    // Glass outline and inside.
    for (int v = -10; v <= 10; ++v) {
        int w = halfWidth(v);
        g.hline(cx - w - 1, cx + w + 1, 15 + v, kDarkGrey);
        g.hline(cx - w, cx + w, 15 + v, kHighlight);
    }
    g.set(cx, 15, kHighlight);

    // Sand, counted in pixels so that every step of the run moves some: the upper bulb
    // drains from the middle of its surface, the lower one grows a mound.
    const int sandRows = kSandRows;
    int total = sandPixels();
    int upper = static_cast<int>(std::lround((1 - fallen) * total));
    int lower = total - upper;
    for (int v = 1; v <= sandRows && upper > 0; ++v) {
        int width = 2 * halfWidth(v) + 1;
        int take = std::min(upper, width);
        upper -= take;
        int gap = width - take; // left open in the middle
        int left = cx - halfWidth(v);
        for (int i = 0; i < width; ++i)
            if (i < (width - gap) / 2 || i >= (width - gap) / 2 + gap)
                g.set(left + i, 15 - v, kGold);
    }
    int surface = 10;
    for (int v = 9; v > 9 - sandRows && lower > 0; --v) {
        int width = 2 * halfWidth(v) + 1;
        int take = std::min(lower, width);
        lower -= take;
        g.hline(cx - take / 2, cx - take / 2 + take - 1, 15 + v, kGold);
        surface = v;
    }
    if (fallen > 0 && fallen < 1)
        g.vline(cx, 15, 15 + surface - 1, kGold);

    // Caps and posts.
    for (int side : {-1, 1}) {
        int y = side < 0 ? 2 : 26;
        g.fillRect(cx - 9, y, 19, 3, kBlack);
        g.fillRect(cx - 8, y + 1, 17, 1, kBeigeShadow);
        g.vline(cx + side * 8, 5, 25, kGrey);
    }
    g.hline(cx - 8, cx + 8, 3, kBeige);
    g.hline(cx - 8, cx + 8, 27, kBeige);
    return g;
}

// The turned hourglass at a point (u, v) of its own upright frame (origin at the neck),
// sand left out. Worked out from the shape rather than from the upright pixels, so that
// thin lines stay whole at any angle.
Rgb turnedHourglassAt(double u, double v) {
    double au = std::abs(u), av = std::abs(v);
    if (av >= 10.5 && av <= 13.5 && au <= 9.5)
        return av >= 11.5 && av <= 12.5 && au <= 8.5 ? kBeige : kBlack;
    if (av > 10.5)
        return kClear;
    if (au >= 7.5 && au <= 8.5)
        return kGrey;
    int row = std::min(10, static_cast<int>(std::floor(av)));
    double share = av - row;
    double width =
        kGlassHalfWidths[row] + share * (kGlassHalfWidths[std::min(10, row + 1)] - kGlassHalfWidths[row]);
    if (au <= width + 0.5)
        return kHighlight;
    if (au <= width + 1.5)
        return kDarkGrey;
    return kClear;
}

} // namespace

void drawHourglass(Canvas& c, const Hourglass& h, int centreX, int centreY) {
    if (h.angle == 0) {
        c.blit(uprightHourglass(h.fallen), centreX - 15, centreY - 15, kClear);
        return;
    }
    double angle = h.angle * std::numbers::pi / 180;
    double cs = std::cos(angle), sn = std::sin(angle);
    // Each pixel centre is taken back through the rotation into the upright frame.
    std::vector<std::pair<int, int>> lowerBulb;
    for (int y = centreY - 22; y <= centreY + 22; ++y)
        for (int x = centreX - 22; x <= centreX + 22; ++x) {
            double dx = x - centreX, dy = y - centreY;
            double v = -sn * dx + cs * dy;
            Rgb p = turnedHourglassAt(cs * dx + sn * dy, v);
            if (p != kClear)
                c.set(x, y, p);
            if (p == kHighlight && v > 0.5)
                lowerBulb.emplace_back(x, y);
        }
    // While it turns, the sand (all of it in the lower bulb) lies at the bulb's lowest
    // point with a level surface: fill from the bottom row up, each row from its middle.
    std::sort(lowerBulb.begin(), lowerBulb.end(),
              [](auto a, auto b) { return a.second != b.second ? a.second > b.second : a.first < b.first; });
    std::size_t left = static_cast<std::size_t>(sandPixels());
    for (std::size_t i = 0; i < lowerBulb.size() && left > 0;) {
        std::size_t end = i;
        while (end < lowerBulb.size() && lowerBulb[end].second == lowerBulb[i].second)
            ++end;
        std::size_t take = std::min(left, end - i);
        std::size_t skip = (end - i - take) / 2;
        for (std::size_t k = i + skip; k < i + skip + take; ++k)
            c.set(lowerBulb[k].first, lowerBulb[k].second, kGold);
        left -= take;
        i = end;
    }
}

} // namespace imagegen
