// StepImages: the indicators beside the five step names: blank, a green check mark,
// three green dots.
#include "Pictures.h"

namespace imagegen {
namespace {

constexpr Rgb kWhite = rgb(255, 255, 255);
constexpr Rgb kDarkGreen = rgb(0, 96, 0);
constexpr Rgb kGreen = rgb(0, 168, 0);
constexpr Rgb kLightGreen = rgb(112, 224, 112);
constexpr int kWidth = 19;
constexpr int kHeight = 20;

void drawCheckMark(Canvas& c) {
    const PointF a{4.0, 10.5}, b{8.0, 14.5}, d{15.5, 5.0};
    c.fillCapsule(a, b, 2.3, kDarkGreen);
    c.fillCapsule(b, d, 2.3, kDarkGreen);
    c.fillCapsule(a, b, 1.4, kGreen);
    c.fillCapsule(b, d, 1.4, kGreen);
    c.fillCapsule({9.5, 11.5}, {14.5, 5.5}, 0.5, kLightGreen);
}

void drawDots(Canvas& c) {
    for (int i = 0; i < 3; ++i) {
        double cx = 4.0 + 5.5 * i;
        c.fillCircle(cx, 10.0, 2.4, kDarkGreen);
        c.fillCircle(cx, 10.0, 1.6, kGreen);
        c.set(static_cast<int>(cx) - 1, 9, kLightGreen);
    }
}

} // namespace

Canvas drawStepImage(StepImage which) {
    Canvas c(kWidth, kHeight, kWhite);
    if (which == StepImage::Done)
        drawCheckMark(c);
    else if (which == StepImage::Active)
        drawDots(c);
    return c;
}

const std::vector<Rgb>& stepPalette() {
    // The usual sixteen colours, with the greens of the marks in place of the dark ones.
    static const std::vector<Rgb> palette = {
        rgb(0, 0, 0),       kDarkGreen,       kGreen,           kLightGreen,
        rgb(128, 0, 0),     rgb(128, 0, 128), rgb(0, 128, 128), rgb(128, 128, 128),
        rgb(192, 192, 192), rgb(255, 0, 0),   rgb(0, 255, 0),   rgb(255, 255, 0),
        rgb(0, 0, 255),     rgb(255, 0, 255), rgb(0, 255, 255), kWhite};
    return palette;
}

} // namespace imagegen
