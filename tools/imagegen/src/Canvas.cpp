// Canvas: plain pixel drawing, no antialiasing except through blend().
#include "Canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace imagegen {

// All drawing ends in one row-by-row pixel array, and the shape functions reach it through set(),
// which drops points outside the canvas, so shapes may hang over an edge. blend() is the variant
// that mixes with the pixel already there, using this function: a weighted average per channel,
// where adding 127 before dividing by 255 rounds to the nearest value. Filled round shapes and
// polygons decide by the pixel centre, hence the 0.5 in their loops.
Rgb mix(Rgb under, Rgb over, int alpha) {
    auto channel = [alpha](int u, int o) { return (u * (255 - alpha) + o * alpha + 127) / 255; };
    return rgb(channel(red(under), red(over)), channel(green(under), green(over)),
               channel(blue(under), blue(over)));
}

// Both sides are widened before multiplying, so the product is not formed in int; neither may be
// negative.
Canvas::Canvas(int width, int height, Rgb fill)
    : m_width(width), m_height(height),
      m_pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill) {}

void Canvas::set(int x, int y, Rgb c) {
    if (contains(x, y))
        m_pixels[index(x, y)] = c;
}

// The result depends on what was drawn before, so overlapping blends must keep their order.
void Canvas::blend(int x, int y, Rgb c, int alpha) {
    if (contains(x, y))
        m_pixels[index(x, y)] = mix(m_pixels[index(x, y)], c, alpha);
}

void Canvas::fillRect(int x, int y, int w, int h, Rgb c) {
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            set(i, j, c);
}

// The far edges lie at x + w - 1 and y + h - 1, so the frame stays inside the w by h area.
void Canvas::frameRect(int x, int y, int w, int h, Rgb c) {
    hline(x, x + w - 1, y, c);
    hline(x, x + w - 1, y + h - 1, c);
    vline(x, y, y + h - 1, c);
    vline(x + w - 1, y, y + h - 1, c);
}

void Canvas::fillRoundRect(int x, int y, int w, int h, int radius, Rgb c) {
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            // Distance from the nearest inner corner centre decides the rounded corners.
            double dx = std::max({0.0, radius - (i + 0.5), (i + 0.5) - (w - radius)});
            double dy = std::max({0.0, radius - (j + 0.5), (j + 0.5) - (h - radius)});
            // With radius 2 the corner pixel has dx = dy = 1.5, and 4.5 > 4 leaves it out; its
            // neighbour has 0.5 and 1.5, and 2.5 is drawn.
            if (dx * dx + dy * dy <= radius * radius)
                set(x + i, y + j, c);
        }
    }
}

// Both ends are included and may come in either order, so a run of w pixels ends at x + w - 1.
void Canvas::hline(int x0, int x1, int y, Rgb c) {
    for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x)
        set(x, y, c);
}

void Canvas::vline(int x, int y0, int y1, Rgb c) {
    for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y)
        set(x, y, c);
}

// Bresenham's algorithm: dy is kept negative so that a single error term can serve both axes and
// all directions.
void Canvas::line(int x0, int y0, int x1, int y1, Rgb c) {
    int dx = std::abs(x1 - x0);
    int dy = -std::abs(y1 - y0);
    int sx = x0 < x1 ? 1 : -1;
    int sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        set(x0, y0, c);
        // Tested after drawing, so the end point is included and a line of zero length still sets
        // one pixel.
        if (x0 == x1 && y0 == y1)
            break;
        // Taken once so that both tests see the same error; when both pass, the step is diagonal.
        // From (0, 0) to (2, 1) the pixels are (0, 0), (1, 1) and (2, 1).
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// Rounding outwards makes the box large enough for any fractional centre; the distance test does
// the real selection.
void Canvas::fillCircle(double cx, double cy, double radius, Rgb c) {
    int x0 = static_cast<int>(std::floor(cx - radius));
    int x1 = static_cast<int>(std::ceil(cx + radius));
    int y0 = static_cast<int>(std::floor(cy - radius));
    int y1 = static_cast<int>(std::ceil(cy + radius));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            double dx = x + 0.5 - cx;
            double dy = y + 0.5 - cy;
            if (dx * dx + dy * dy <= radius * radius)
                set(x, y, c);
        }
}

void Canvas::fillCapsule(PointF a, PointF b, double radius, Rgb c) {
    int x0 = static_cast<int>(std::floor(std::min(a.x, b.x) - radius));
    int x1 = static_cast<int>(std::ceil(std::max(a.x, b.x) + radius));
    int y0 = static_cast<int>(std::floor(std::min(a.y, b.y) - radius));
    int y1 = static_cast<int>(std::ceil(std::max(a.y, b.y) + radius));
    double vx = b.x - a.x;
    double vy = b.y - a.y;
    double length2 = vx * vx + vy * vy;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            double px = x + 0.5 - a.x;
            double py = y + 0.5 - a.y;
            // Position of the nearest point along the segment, clamped to its ends, which makes
            // the ends round. When a and b coincide, t stays 0 and the shape is a circle.
            double t = length2 > 0 ? std::clamp((px * vx + py * vy) / length2, 0.0, 1.0) : 0.0;
            double dx = px - t * vx;
            double dy = py - t * vy;
            if (dx * dx + dy * dy <= radius * radius)
                set(x, y, c);
        }
}

void Canvas::fillPolygon(const std::vector<PointF>& points, Rgb c) {
    if (points.size() < 3)
        return;
    for (int y = 0; y < m_height; ++y) {
        double sy = y + 0.5;
        std::vector<double> crossings;
        for (std::size_t i = 0; i < points.size(); ++i) {
            PointF a = points[i];
            // The modulo joins the last point to the first, so callers need not repeat it.
            PointF b = points[(i + 1) % points.size()];
            // Including only the upper end of an edge counts a vertex on the sample line once for
            // a path passing through it. Horizontal edges never match, so the division below
            // cannot be by zero.
            if ((a.y <= sy && b.y > sy) || (b.y <= sy && a.y > sy))
                crossings.push_back(a.x + (sy - a.y) * (b.x - a.x) / (b.y - a.y));
        }
        // Sorted crossings pair up as entry and exit. The exit itself is excluded, so polygons
        // sharing an edge do not both claim a centre on it.
        std::sort(crossings.begin(), crossings.end());
        for (std::size_t i = 0; i + 1 < crossings.size(); i += 2)
            for (int x = 0; x < m_width; ++x) {
                double sx = x + 0.5;
                if (sx >= crossings[i] && sx < crossings[i + 1])
                    set(x, y, c);
            }
    }
}

void Canvas::blit(const Canvas& src, int x, int y) {
    for (int j = 0; j < src.height(); ++j)
        for (int i = 0; i < src.width(); ++i)
            set(x + i, y + j, src.at(i, j));
}

// The comparison is for exact equality, so pixels already mixed with the skip colour are still
// copied.
void Canvas::blit(const Canvas& src, int x, int y, Rgb skip) {
    for (int j = 0; j < src.height(); ++j)
        for (int i = 0; i < src.width(); ++i)
            if (src.at(i, j) != skip)
                set(x + i, y + j, src.at(i, j));
}

// contains() has to come before at(), which does not check: x = -1 in row 1 would read the last
// pixel of row 0.
void Canvas::replace(int x, int y, int w, int h, Rgb from, Rgb to) {
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            if (contains(i, j) && at(i, j) == from)
                set(i, j, to);
}

} // namespace imagegen
