// AppIcon: the program's icon, a green chip card, in a large and a small size.
#include "Pictures.h"

namespace imagegen {
namespace {

constexpr Rgb kNone = rgb(255, 0, 255); // marks transparent pixels while drawing; never stored
constexpr Rgb kBlack = rgb(0, 0, 0);
constexpr Rgb kShadow = rgb(128, 128, 128);
constexpr Rgb kDarkGreen = rgb(0, 88, 0);
constexpr Rgb kGreen = rgb(0, 160, 0);
constexpr Rgb kLightGreen = rgb(80, 208, 80);
constexpr Rgb kPaleGreen = rgb(176, 240, 176);
constexpr Rgb kGold = rgb(232, 184, 48);
constexpr Rgb kDarkGold = rgb(144, 100, 16);
constexpr Rgb kLightGold = rgb(255, 236, 144);

const std::vector<Rgb>& iconPalette() {
    static const std::vector<Rgb> palette = {
        kBlack,         kDarkGreen,     kGreen,          kLightGreen,        kPaleGreen,     kGold,
        kDarkGold,      kLightGold,     kShadow,         rgb(192, 192, 192), rgb(128, 0, 0), rgb(0, 0, 128),
        rgb(255, 0, 0), rgb(0, 0, 255), rgb(64, 64, 64), rgb(255, 255, 255)};
    return palette;
}

Canvas drawLarge() {
    Canvas c(32, 32, kNone);
    c.fillRoundRect(2, 8, 30, 20, 3, kShadow);
    c.fillRoundRect(1, 6, 30, 20, 3, kDarkGreen);
    c.fillRoundRect(2, 7, 28, 18, 2, kGreen);
    c.fillRect(3, 8, 26, 3, kLightGreen);
    c.hline(4, 27, 7, kPaleGreen);
    // The chip: gold pad with its contact lines.
    c.fillRoundRect(5, 12, 8, 7, 1, kDarkGold);
    c.fillRect(6, 13, 6, 5, kGold);
    c.hline(6, 11, 15, kDarkGold);
    c.vline(8, 13, 14, kDarkGold);
    c.vline(9, 16, 17, kDarkGold);
    c.set(6, 13, kLightGold);
    c.set(7, 13, kLightGold);
    // Printed lines on the card.
    c.hline(16, 27, 18, kPaleGreen);
    c.hline(16, 24, 21, kPaleGreen);
    return c;
}

Canvas drawSmall() {
    Canvas c(16, 16, kNone);
    c.fillRoundRect(1, 4, 15, 11, 2, kShadow);
    c.fillRoundRect(0, 3, 15, 11, 2, kDarkGreen);
    c.fillRect(1, 4, 13, 9, kGreen);
    c.hline(2, 12, 4, kLightGreen);
    c.fillRect(2, 6, 5, 4, kDarkGold);
    c.fillRect(3, 7, 3, 2, kGold);
    c.hline(8, 12, 9, kPaleGreen);
    c.hline(8, 11, 11, kPaleGreen);
    return c;
}

IconImage toIcon(Canvas canvas) {
    std::vector<bool> transparent;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            bool clear = canvas.at(x, y) == kNone;
            transparent.push_back(clear);
            if (clear)
                canvas.set(x, y, kBlack); // black under a set AND bit leaves the screen as it is
        }
    return {toIndexed(canvas, iconPalette(), 4), std::move(transparent)};
}

} // namespace

std::vector<IconImage> drawAppIcon() {
    return {toIcon(drawLarge()), toIcon(drawSmall())};
}

} // namespace imagegen
