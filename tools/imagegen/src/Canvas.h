// Canvas: an RGB pixel grid with the few drawing operations the pictures need.
// Colours are 0xRRGGBB. Every operation clips to the canvas.
#pragma once

#include <cstdint>
#include <vector>

namespace imagegen {

using Rgb = std::uint32_t;

constexpr Rgb rgb(int r, int g, int b) {
    return (static_cast<Rgb>(r) << 16) | (static_cast<Rgb>(g) << 8) | static_cast<Rgb>(b);
}
constexpr int red(Rgb c) {
    return static_cast<int>((c >> 16) & 0xFF);
}
constexpr int green(Rgb c) {
    return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int blue(Rgb c) {
    return static_cast<int>(c & 0xFF);
}

// Mixes `over` onto `under`; alpha runs from 0 (under only) to 255 (over only).
Rgb mix(Rgb under, Rgb over, int alpha);

struct PointF {
    double x;
    double y;
};

class Canvas {
public:
    Canvas(int width, int height, Rgb fill);

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }
    Rgb at(int x, int y) const { return m_pixels[index(x, y)]; }
    const std::vector<Rgb>& pixels() const { return m_pixels; }

    void set(int x, int y, Rgb c);
    void blend(int x, int y, Rgb c, int alpha);

    // Rectangles take their top-left corner and their size.
    void fillRect(int x, int y, int w, int h, Rgb c);
    void frameRect(int x, int y, int w, int h, Rgb c);
    void fillRoundRect(int x, int y, int w, int h, int radius, Rgb c);
    void hline(int x0, int x1, int y, Rgb c);
    void vline(int x, int y0, int y1, Rgb c);
    void line(int x0, int y0, int x1, int y1, Rgb c);
    // Every pixel whose centre lies within `radius` of the centre.
    void fillCircle(double cx, double cy, double radius, Rgb c);
    // Every pixel whose centre lies within `radius` of the segment from a to b.
    void fillCapsule(PointF a, PointF b, double radius, Rgb c);
    // Even-odd fill of a polygon, sampled at pixel centres.
    void fillPolygon(const std::vector<PointF>& points, Rgb c);
    // Copies `src` with its top-left corner at (x, y); pixels equal to `skip` are left out.
    void blit(const Canvas& src, int x, int y);
    void blit(const Canvas& src, int x, int y, Rgb skip);
    // Replaces every pixel of colour `from` inside the rectangle.
    void replace(int x, int y, int w, int h, Rgb from, Rgb to);

private:
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x);
    }

    int m_width;
    int m_height;
    std::vector<Rgb> m_pixels;
};

} // namespace imagegen
