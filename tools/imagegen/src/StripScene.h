// StripScene: one frame of the picture of the PC, the cable and the card reader.
// The strips are sequences of these frames (Strips.cpp).
#pragma once

#include "Canvas.h"

#include <optional>

namespace imagegen {

// The 16 colours of the strips; white is the transparent colour and nothing else.
namespace strip {
constexpr Rgb kClear = rgb(255, 255, 255);
constexpr Rgb kBlack = rgb(0, 0, 0);
constexpr Rgb kDarkGrey = rgb(64, 64, 64);
constexpr Rgb kGrey = rgb(128, 128, 128);
constexpr Rgb kLightGrey = rgb(168, 168, 168);
constexpr Rgb kHighlight = rgb(236, 236, 232);
constexpr Rgb kBeige = rgb(216, 208, 184);
constexpr Rgb kBeigeShadow = rgb(168, 156, 128);
constexpr Rgb kDarkBlue = rgb(16, 60, 144);
constexpr Rgb kBlue = rgb(60, 120, 224);
constexpr Rgb kDarkRed = rgb(160, 0, 0);
constexpr Rgb kRed = rgb(240, 48, 48);
constexpr Rgb kGreen = rgb(0, 140, 0);
constexpr Rgb kBrightGreen = rgb(80, 240, 80);
constexpr Rgb kGold = rgb(232, 184, 48);
constexpr Rgb kNavy = rgb(16, 32, 64);
} // namespace strip

enum class Screen { Prompt, Lit };
enum class Light { Off, Green, Red };

struct Hourglass {
    double fallen = 0; // share of the sand already in the lower bulb, 0 to 1
    double angle = 0;  // degrees, clockwise
};

struct Scene {
    bool redCable = false;
    Screen screen = Screen::Prompt;
    Light light = Light::Green;
    int dotStep = -1;          // 0 to 4: where the data dot is on its way to the reader
    bool readerLinked = false; // the reader's display shows the link
    std::optional<Hourglass> hourglass;
};

constexpr int kDotSteps = 5;

Canvas drawScene(const Scene& scene);

} // namespace imagegen
