// The speaker beep through SDL audio: a short square wave on a device opened for the
// sound and closed after it, so no audio thread runs while nothing plays.
#pragma once

#include "kernel/Types.h"

#include <SDL.h>
#include <chrono>
#include <optional>
#include <vector>

namespace platform::sdl {

// One cycle after another of a square wave at `frequency`, as signed 16-bit samples.
std::vector<Sint16> squareWave(DWORD frequency, DWORD milliseconds, int sampleRate);

class BeepPlayer {
public:
    ~BeepPlayer();
    // SDL thread. Never fails the caller: without a sound device it stays silent.
    void play(DWORD frequency, DWORD milliseconds);
    // When the open device should be closed, if one is open.
    std::optional<std::chrono::steady_clock::time_point> closeDue() const { return m_closeAt; }
    // Closes the device once its sound has played.
    void closeIfDone();
    // Closes the device now, whatever still plays.
    void close();

private:
    SDL_AudioDeviceID m_device = 0;
    // No sound device was found: later beeps stay silent without asking again (and
    // without the sound library's complaints on each try).
    bool m_noDevice = false;
    int m_sampleRate = 0;
    std::optional<std::chrono::steady_clock::time_point> m_closeAt;
};

} // namespace platform::sdl
