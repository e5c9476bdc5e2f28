// StartButtonFaces: the faces of the blinking start button. The label stays in the same
// place on every face, so the blink only shows and hides the mouse pictogram.
#include "Pictures.h"
#include "TextRenderer.h"

#include <iterator>

namespace imagegen {
namespace {

constexpr int kWidth = 312;
constexpr int kHeight = 26;
constexpr const char* kLabel = "Mise à jour 3.00";

constexpr Rgb kFace = rgb(192, 192, 192);
constexpr Rgb kWhite = rgb(255, 255, 255);
constexpr Rgb kLight = rgb(223, 223, 223);
constexpr Rgb kShadow = rgb(128, 128, 128);
constexpr Rgb kBlack = rgb(0, 0, 0);
constexpr Rgb kMouseBody = rgb(244, 244, 240);
constexpr Rgb kMouseShade = rgb(176, 176, 172);
constexpr Rgb kClickRed = rgb(224, 40, 40);

void drawRaised(Canvas& c, int inset) {
    int w = kWidth - 2 * inset, h = kHeight - 2 * inset;
    c.hline(inset, inset + w - 1, inset, kWhite);
    c.vline(inset, inset, inset + h - 1, kWhite);
    c.hline(inset, inset + w - 1, inset + h - 1, kBlack);
    c.vline(inset + w - 1, inset, inset + h - 1, kBlack);
    c.hline(inset + 1, inset + w - 2, inset + 1, kLight);
    c.vline(inset + 1, inset + 1, inset + h - 2, kLight);
    c.hline(inset + 1, inset + w - 2, inset + h - 2, kShadow);
    c.vline(inset + w - 2, inset + 1, inset + h - 2, kShadow);
}

void drawSunken(Canvas& c) {
    c.frameRect(0, 0, kWidth, kHeight, kBlack);
    c.frameRect(1, 1, kWidth - 2, kHeight - 2, kShadow);
}

// Dotted focus rectangle, one pixel on, one off.
void drawFocusRect(Canvas& c, int x, int y, int w, int h) {
    for (int i = x; i < x + w; i += 2) {
        c.set(i, y, kBlack);
        c.set(i, y + h - 1, kBlack);
    }
    for (int j = y; j < y + h; j += 2) {
        c.set(x, j, kBlack);
        c.set(x + w - 1, j, kBlack);
    }
}

// A small mouse with its cord and its left button lit: "click here". One letter a pixel:
// k outline, r lit button, h its shine, w body, s body shade.
void drawMouse(Canvas& c, int x, int y) {
    static const char* const kSprite[] = {
        "........kkk", ".......k...", "......k....", "...kkkkk...", ".kkrrkwwkk.",
        ".krrrkwwwk.", "krhrrkwwwsk", "krrrrkwwwsk", "krrrrkwwwsk", "kkkkkkkkkkk",
        "kwwwwwwwwsk", "kwwwwwwwwsk", "kwwwwwwwwsk", "kwwwwwwwwsk", "kwwwwwwwwsk",
        "kwwwwwwwssk", ".kwwwwwwsk.", ".kksssssk..", "...kkkkk...",
    };
    for (int j = 0; j < static_cast<int>(std::size(kSprite)); ++j)
        for (int i = 0; kSprite[j][i] != 0; ++i) {
            char p = kSprite[j][i];
            if (p == '.')
                continue;
            c.set(x + i, y + j,
                  p == 'k'   ? kBlack
                  : p == 'r' ? kClickRed
                  : p == 'h' ? kWhite
                  : p == 's' ? kMouseShade
                             : kMouseBody);
        }
    // Two short strokes beside the lit button: the click.
    c.line(x - 4, y + 3, x - 2, y + 5, kBlack);
    c.line(x - 5, y + 8, x - 2, y + 8, kBlack);
}

struct Look {
    bool pressed = false;
    bool focused = false;
    bool mouse = false;
    bool greyed = false;
};

Look lookOf(StartFace face) {
    Look look;
    look.pressed = face == StartFace::Pressed;
    look.focused = face == StartFace::Focused || face == StartFace::FocusedPlain;
    look.mouse = face == StartFace::Raised || face == StartFace::Focused;
    look.greyed = face == StartFace::Unavailable;
    return look;
}

} // namespace

Canvas drawStartFace(StartFace face) {
    Look look = lookOf(face);
    Canvas c(kWidth, kHeight, kFace);
    if (look.pressed) {
        drawSunken(c);
    } else if (look.focused) {
        c.frameRect(0, 0, kWidth, kHeight, kBlack);
        drawRaised(c, 1);
    } else {
        drawRaised(c, 0);
    }

    TextRenderer font(findFont("LiberationSans-Bold.ttf"), 15);
    int textWidth = font.measure(kLabel);
    int x = (kWidth - textWidth) / 2;
    int baseline = (kHeight + font.capHeight()) / 2;
    int shift = look.pressed ? 1 : 0;
    if (look.greyed) {
        // Etched text, as the system draws a disabled label.
        font.draw(c, x + 1, baseline + 1, kLabel, kWhite, 8);
        font.draw(c, x, baseline, kLabel, kShadow, 8);
    } else {
        font.draw(c, x + shift, baseline + shift, kLabel, kBlack, 8);
    }
    if (look.focused)
        drawFocusRect(c, x - 6, 4, textWidth + 12, kHeight - 8);
    if (look.mouse)
        drawMouse(c, 16, 3);
    return c;
}

} // namespace imagegen
