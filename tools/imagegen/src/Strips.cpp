// Strips: the frame sequence of each animation, laid side by side in one bitmap.
#include "Pictures.h"
#include "StripScene.h"

#include <vector>

namespace imagegen {
namespace {

// Data flowing to the reader: the screen flashes green, then a dot runs along the cable.
std::vector<Scene> sendingFrames(bool redCable) {
    std::vector<Scene> frames(1 + kDotSteps);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        frames[i].redCable = redCable;
        frames[i].dotStep = static_cast<int>(i) - 1;
    }
    frames[0].screen = Screen::Lit;
    return frames;
}

// A still picture whose light on the PC blinks between green and a second state.
std::vector<Scene> blinkingFrames(bool redCable, Light second, bool linked) {
    std::vector<Scene> frames(2);
    for (Scene& frame : frames) {
        frame.redCable = redCable;
        frame.readerLinked = linked;
    }
    frames[1].light = second;
    return frames;
}

// The hourglass runs out over twelve frames, then turns over in three.
std::vector<Scene> waitingFrames() {
    std::vector<Scene> frames(15);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        Hourglass glass;
        if (i < 12) {
            glass.fallen = static_cast<double>(i) / 11.0;
        } else {
            glass.fallen = 1;
            glass.angle = 45.0 * static_cast<double>(i - 11);
        }
        frames[i].hourglass = glass;
    }
    return frames;
}

std::vector<Scene> framesOf(Strip strip) {
    switch (strip) {
    case Strip::Detecting:
        return sendingFrames(false);
    case Strip::Connected:
        return blinkingFrames(true, Light::Off, true);
    case Strip::Idle:
        return blinkingFrames(false, Light::Red, false);
    case Strip::Sending:
        return sendingFrames(true);
    case Strip::Waiting:
        return waitingFrames();
    }
    return {};
}

} // namespace

int frameCount(Strip strip) {
    return static_cast<int>(framesOf(strip).size());
}

Canvas drawStrip(Strip strip) {
    std::vector<Scene> frames = framesOf(strip);
    Canvas out(kFrameWidth * static_cast<int>(frames.size()), kFrameHeight, kMaskColour);
    for (std::size_t i = 0; i < frames.size(); ++i)
        out.blit(drawScene(frames[i]), static_cast<int>(i) * kFrameWidth, 0);
    return out;
}

const std::vector<Rgb>& stripPalette() {
    using namespace strip;
    static const std::vector<Rgb> palette = {kClear, kBlack,       kDarkGrey, kGrey, kLightGrey, kHighlight,
                                             kBeige, kBeigeShadow, kDarkBlue, kBlue, kDarkRed,   kRed,
                                             kGreen, kBrightGreen, kGold,     kNavy};
    return palette;
}

} // namespace imagegen
