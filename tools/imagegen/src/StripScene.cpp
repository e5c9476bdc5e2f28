// StripScene: the PC (monitor on a desktop case) at the top left, the card reader with
// a chip card at the right, the cable between them, and an hourglass under the PC.
#include "StripScene.h"

#include "HourglassPicture.h"
#include "Pictures.h"

#include <cmath>
#include <vector>

namespace imagegen {
namespace {

using namespace strip;

void drawMonitor(Canvas& c, Screen screen) {
    c.fillRoundRect(4, 6, 40, 34, 2, kBlack);
    c.fillRect(5, 7, 38, 32, kBeige);
    c.hline(5, 42, 7, kHighlight);
    c.vline(5, 7, 38, kHighlight);
    c.hline(6, 42, 38, kBeigeShadow);
    c.vline(42, 8, 38, kBeigeShadow);

    // Screen in its recess.
    c.frameRect(8, 10, 32, 24, kGrey);
    c.hline(8, 39, 10, kBeigeShadow);
    c.vline(8, 10, 33, kBeigeShadow);
    c.hline(9, 39, 33, kHighlight);
    c.vline(39, 11, 33, kHighlight);
    if (screen == Screen::Lit) {
        c.fillRect(9, 11, 30, 22, kBrightGreen);
        c.hline(11, 20, 13, kGreen);
        c.hline(11, 26, 16, kGreen);
        c.hline(11, 23, 19, kGreen);
        c.hline(11, 16, 22, kGreen);
    } else {
        c.fillRect(9, 11, 30, 22, kNavy);
        c.hline(11, 20, 13, kGreen);
        c.hline(11, 26, 16, kGreen);
        c.hline(11, 14, 19, kGreen);
        c.fillRect(16, 18, 2, 2, kBrightGreen);
    }
    c.set(9, 11, kDarkBlue); // a touch of glare in the corner
    c.set(10, 11, kDarkBlue);
    c.set(9, 12, kDarkBlue);

    // Monitor chin: power lamp.
    c.fillRect(37, 35, 2, 2, kGreen);

    // Neck.
    c.fillRect(18, 40, 12, 3, kBeigeShadow);
    c.vline(17, 40, 42, kBlack);
    c.vline(30, 40, 42, kBlack);
}

void drawCase(Canvas& c, Light light) {
    c.fillRoundRect(2, 43, 44, 16, 1, kBlack);
    c.fillRect(3, 44, 42, 14, kBeige);
    c.hline(3, 44, 44, kHighlight);
    c.vline(3, 44, 57, kHighlight);
    c.hline(4, 44, 57, kBeigeShadow);
    c.vline(44, 45, 57, kBeigeShadow);

    // Floppy drive bay with its slot and eject button.
    c.frameRect(6, 47, 17, 7, kBeigeShadow);
    c.hline(7, 22, 53, kHighlight);
    c.hline(8, 19, 49, kBlack);
    c.fillRect(18, 51, 3, 1, kGrey);
    // Air vents.
    for (int y = 48; y <= 53; y += 2)
        c.hline(26, 33, y, kBeigeShadow);
    // Power button and the activity light.
    c.fillRect(38, 52, 4, 3, kGrey);
    c.hline(38, 41, 52, kLightGrey);
    Rgb lamp = light == Light::Green ? kBrightGreen : light == Light::Red ? kRed : kDarkGrey;
    c.frameRect(37, 46, 6, 5, kBeigeShadow);
    c.fillRect(38, 47, 4, 3, lamp);
    if (light != Light::Off)
        c.set(38, 47, kHighlight);
}

void drawReader(Canvas& c, bool linked) {
    // The chip card stands in the slot at the top; the body hides its lower end.
    c.fillRoundRect(61, 13, 17, 22, 2, kBlack);
    c.fillRect(62, 14, 15, 20, kGreen);
    c.hline(63, 75, 14, kBrightGreen);
    c.fillRoundRect(64, 17, 6, 5, 1, kBlack);
    c.fillRect(65, 18, 4, 3, kGold);
    c.set(67, 18, kBeigeShadow);
    c.set(67, 20, kBeigeShadow);
    c.hline(65, 68, 19, kBeigeShadow);
    c.hline(72, 75, 18, kBrightGreen);
    c.hline(72, 74, 20, kBrightGreen);

    c.fillRoundRect(56, 31, 26, 54, 4, kBlack);
    c.fillRoundRect(57, 32, 24, 52, 3, kDarkGrey);
    c.vline(57, 35, 80, kGrey);
    c.hline(60, 78, 32, kGrey);
    // Card slot.
    c.hline(61, 76, 33, kBlack);

    // Display.
    c.fillRect(59, 37, 20, 11, kBlack);
    c.fillRect(60, 38, 18, 9, kLightGrey);
    if (linked) {
        // A small tick: the reader answers.
        c.line(64, 42, 66, 44, kBlack);
        c.line(66, 44, 71, 39, kBlack);
        c.line(64, 43, 66, 45, kBlack);
        c.line(66, 45, 71, 40, kBlack);
    } else {
        c.hline(62, 70, 40, kGrey);
        c.hline(62, 67, 43, kGrey);
    }

    // Keypad, then the cancel, correction and validation keys.
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col) {
            int x = 60 + col * 7;
            int y = 51 + row * 5;
            c.fillRect(x, y, 5, 3, kHighlight);
            c.hline(x, x + 4, y + 3, kBlack);
        }
    const Rgb keys[3] = {kRed, kGold, kGreen};
    for (int col = 0; col < 3; ++col) {
        int x = 60 + col * 7;
        c.fillRect(x, 72, 5, 4, keys[col]);
        c.hline(x, x + 4, 76, kBlack);
    }
    // Plug at the bottom.
    c.fillRect(66, 84, 7, 3, kGrey);
    c.hline(66, 72, 86, kBlack);
}

PointF bezier(PointF p0, PointF p1, PointF p2, PointF p3, double t) {
    double u = 1 - t;
    double a = u * u * u, b = 3 * u * u * t, d = 3 * u * t * t, e = t * t * t;
    return {a * p0.x + b * p1.x + d * p2.x + e * p3.x, a * p0.y + b * p1.y + d * p2.y + e * p3.y};
}

// The cable's centre line, from the back of the case to the reader's plug, sampled finely.
std::vector<PointF> cablePath() {
    std::vector<PointF> points;
    const PointF a0{46, 51.5}, a1{53, 51.5}, a2{51, 60}, a3{51, 72};
    const PointF b0 = a3, b1{51, 95}, b2{69.5, 98}, b3{69.5, 87};
    for (int i = 0; i <= 200; ++i)
        points.push_back(bezier(a0, a1, a2, a3, i / 200.0));
    for (int i = 1; i <= 200; ++i)
        points.push_back(bezier(b0, b1, b2, b3, i / 200.0));
    return points;
}

PointF pointAlong(const std::vector<PointF>& path, double share) {
    std::vector<double> lengths{0};
    for (std::size_t i = 1; i < path.size(); ++i)
        lengths.push_back(lengths.back() + std::hypot(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y));
    double wanted = share * lengths.back();
    for (std::size_t i = 1; i < path.size(); ++i)
        if (lengths[i] >= wanted)
            return path[i];
    return path.back();
}

void drawCable(Canvas& c, const Scene& scene) {
    Rgb dark = scene.redCable ? kDarkRed : kDarkBlue;
    Rgb light = scene.redCable ? kRed : kBlue;
    std::vector<PointF> path = cablePath();
    for (std::size_t i = 1; i < path.size(); ++i)
        c.fillCapsule(path[i - 1], path[i], 1.5, dark);
    for (std::size_t i = 1; i < path.size(); ++i)
        c.fillCapsule(path[i - 1], path[i], 0.5, light);
    // Plug at the back of the case.
    c.fillRect(45, 49, 3, 5, kGrey);
    c.vline(47, 49, 53, kBlack);
}

// The data on its way: a red bead over the cable, drawn above everything else.
void drawDataDot(Canvas& c, int step) {
    static const char* const kBead[7] = {"..kkk..", ".krrrk.", "krwrrrk", "krrrrrk",
                                         "krrrrdk", ".krddk.", "..kkk.."};
    PointF at = pointAlong(cablePath(), (step + 0.5) / kDotSteps);
    int left = static_cast<int>(std::floor(at.x)) - 3;
    int top = static_cast<int>(std::floor(at.y)) - 3;
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) {
            char p = kBead[y][x];
            if (p != '.')
                c.set(left + x, top + y,
                      p == 'k'   ? kBlack
                      : p == 'w' ? kHighlight
                      : p == 'd' ? kDarkRed
                                 : kRed);
        }
}

} // namespace

Canvas drawScene(const Scene& scene) {
    Canvas c(kFrameWidth, kFrameHeight, kClear);
    drawCable(c, scene);
    drawCase(c, scene.light);
    drawMonitor(c, scene.screen);
    drawReader(c, scene.readerLinked);
    if (scene.dotStep >= 0)
        drawDataDot(c, scene.dotStep);
    if (scene.hourglass)
        drawHourglass(c, *scene.hourglass, 24, 78);
    return c;
}

} // namespace imagegen
