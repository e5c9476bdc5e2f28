// Logo: our own emblem: a chip card inside a turning arrow (the update) on a blue tile,
// with the version below. Shapes are antialiased by sampling each pixel 4 by 4 times.
#include "Pictures.h"
#include "TextRenderer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace imagegen {
namespace {

// Composes the emblem back to front on a grey canvas: tile, arrow, card, then the version text. A
// Shape answers whether a point is inside and a Paint gives the colour at a point; paint() turns
// the share of samples inside into an alpha and blends over the pixels already there. Edges
// therefore take on whatever lies beneath them, and the drawing order cannot be changed freely.
// The finest card details are set as whole pixels instead.
constexpr int kWidth = 70;
constexpr int kHeight = 84;
constexpr Rgb kDialogFace = rgb(192, 192, 192);
constexpr Rgb kTileTop = rgb(80, 140, 228);
constexpr Rgb kTileBottom = rgb(16, 48, 128);
constexpr Rgb kTileEdge = rgb(8, 28, 84);
constexpr Rgb kArrow = rgb(250, 250, 250);
constexpr Rgb kCardDark = rgb(0, 96, 0);
constexpr Rgb kCard = rgb(16, 168, 48);
constexpr Rgb kCardLight = rgb(120, 220, 120);
constexpr Rgb kGold = rgb(236, 188, 56);
constexpr Rgb kGoldDark = rgb(150, 104, 20);
constexpr Rgb kText = rgb(16, 48, 128);

using Shape = std::function<bool(double x, double y)>;
using Paint = std::function<Rgb(double x, double y)>;

// The colour is asked for once per touched pixel, at its centre; only coverage is sampled, at
// offsets 0.125, 0.375, 0.625 and 0.875 on each axis.
void paint(Canvas& c, const Shape& inside, const Paint& colour) {
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) {
            int hits = 0;
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i)
                    hits += inside(x + (i + 0.5) / 4, y + (j + 0.5) / 4) ? 1 : 0;
            // Scales 0 to 16 hits to an alpha of 0 to 255: 8 hits give 127, all 16 give 255 and
            // replace the pixel fully.
            if (hits > 0)
                c.blend(x, y, colour(x + 0.5, y + 0.5), hits * 255 / 16);
        }
}

void paint(Canvas& c, const Shape& inside, Rgb colour) {
    paint(c, inside, [colour](double, double) { return colour; });
}

Shape roundRect(double x, double y, double w, double h, double r) {
    // Captures by value because the returned function outlives the arguments.
    return [=](double px, double py) {
        double dx = std::max({0.0, x + r - px, px - (x + w - r)});
        double dy = std::max({0.0, y + r - py, py - (y + h - r)});
        return px >= x && px <= x + w && py >= y && py <= y + h && dx * dx + dy * dy <= r * r;
    };
}

// A piece of a ring, angles in degrees, clockwise from three o'clock (y grows downwards).
Shape arc(double cx, double cy, double radius, double halfThickness, double from, double to) {
    return [=](double px, double py) {
        double d = std::hypot(px - cx, py - cy);
        double a = std::atan2(py - cy, px - cx) * 180 / std::numbers::pi;
        // atan2 gives -180 to 180. Raising the angle to at least `from` leaves one comparison with
        // `to`: for an arc from 15 to 155, -170 becomes 190 and is rejected, though -170 itself
        // would pass.
        while (a < from)
            a += 360;
        return std::abs(d - radius) <= halfThickness && a <= to;
    };
}

Shape triangle(PointF a, PointF b, PointF d) {
    return [=](double px, double py) {
        // The sign tells on which side of the line p to q the point lies. It is inside when all
        // three agree, so the corners may be given in either direction; points on an edge count as
        // inside.
        auto side = [&](PointF p, PointF q) { return (q.x - p.x) * (py - p.y) - (q.y - p.y) * (px - p.x); };
        double s1 = side(a, b), s2 = side(b, d), s3 = side(d, a);
        return (s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0);
    };
}

// Arrowhead at the clockwise end of an arc.
Shape arrowHead(double cx, double cy, double radius, double angle) {
    double t = angle * std::numbers::pi / 180;
    PointF on{cx + radius * std::cos(t), cy + radius * std::sin(t)};
    PointF radial{std::cos(t), std::sin(t)};
    // Tangent towards growing angles, which is clockwise on screen: at angle 0 it is (0, 1),
    // straight down.
    PointF ahead{-std::sin(t), std::cos(t)};
    // The base reaches 5.5 to either side of the ring's centre line, well beyond the 2.4 of the
    // arrow's shaft, and the tip lies 7.5 ahead of it.
    const double half = 5.5, length = 7.5;
    return triangle({on.x + radial.x * half, on.y + radial.y * half},
                    {on.x - radial.x * half, on.y - radial.y * half},
                    {on.x + ahead.x * length, on.y + ahead.y * length});
}

// Each layer leaves part of the previous one visible: the grey one is shifted by 2 as a shadow,
// and the gradient is inset by 1 so that a rim of kTileEdge remains.
void drawTile(Canvas& c) {
    paint(c, roundRect(5, 4, 63, 62, 9), rgb(150, 150, 150));
    paint(c, roundRect(3, 2, 63, 62, 9), kTileEdge);
    paint(c, roundRect(4, 3, 61, 60, 8), [](double, double y) {
        // Runs from 0 at y = 2 to 255 at y = 64, so y = 33 gives 127, an even mix. The clamp keeps
        // the share within what mix() expects.
        int share = std::clamp(static_cast<int>((y - 2) * 255 / 62), 0, 255);
        return mix(kTileTop, kTileBottom, share);
    });
    // A soft gloss on the upper half.
    paint(c, roundRect(6, 4, 57, 24, 8), [](double, double y) {
        // Falls from 60 at y = 4 to 0 at y = 28; halfway, at y = 16, it is 30, about 12 percent
        // white.
        int share = std::clamp(static_cast<int>((28 - y) * 60 / 24), 0, 60);
        return mix(kTileTop, rgb(255, 255, 255), share);
    });
}

// The arcs are half a turn apart, and each head uses the end angle of its arc, so those numbers
// must change together. The centre is that of the tile's gradient area.
void drawTurningArrow(Canvas& c) {
    const double cx = 34.5, cy = 33, r = 22.5, half = 2.4;
    paint(c, arc(cx, cy, r, half, -165, -25), kArrow);
    paint(c, arc(cx, cy, r, half, 15, 155), kArrow);
    paint(c, arrowHead(cx, cy, r, -25), kArrow);
    paint(c, arrowHead(cx, cy, r, 155), kArrow);
}

void drawCard(Canvas& c) {
    paint(c, roundRect(20.5, 23.5, 28, 19, 2.5), kCardDark);
    // The gradient is over after 9 rows: kCardLight at y = 24.5, plain kCard from y = 33.5 down.
    paint(c, roundRect(21.5, 24.5, 26, 17, 1.8), [](double, double y) {
        return mix(kCardLight, kCard, std::clamp(static_cast<int>((y - 24.5) * 255 / 9), 0, 255));
    });
    paint(c, roundRect(24.5, 29, 8, 7, 1.2), kGoldDark);
    paint(c, roundRect(25.5, 30, 6, 5, 0.8), kGold);
    c.hline(26, 31, 32, kGoldDark);
    c.vline(28, 30, 31, kGoldDark);
    c.vline(29, 33, 34, kGoldDark);
    c.hline(36, 44, 34, kCardLight);
    c.hline(36, 42, 37, kCardLight);
}

} // namespace

Canvas drawLogo() {
    Canvas c(kWidth, kHeight, kDialogFace);
    drawTile(c);
    drawTurningArrow(c);
    drawCard(c);

    TextRenderer font(findFont("LiberationSans-Bold.ttf"), 16);
    const char* version = "v3.00";
    // Centres the text by its measured width: 40 pixels would start at x = 15.
    int x = (kWidth - font.measure(version)) / 2;
    font.draw(c, x, 81, version, kText, 16);
    return c;
}

} // namespace imagegen
