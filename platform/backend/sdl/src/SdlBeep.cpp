// Square-wave beeps played with SDL's queued audio.
#include "backend/sdl/src/SdlBeep.h"

#include <algorithm>

namespace platform::sdl {

namespace {

// Synthesizes a square wave in memory, queues it on an audio device opened at the first beep, and
// notes when that device may go. The engine's loop reads the noted time to bound its wait and then
// calls closeIfDone(), which ends in close(). A beep that comes while the device is open joins the
// queue and sets the closing time anew.
constexpr DWORD kLongestBeepMs = 3000;
constexpr Sint16 kAmplitude = 6000;
// A little silence after the sound before the device goes.
constexpr auto kTail = std::chrono::milliseconds(100);

} // namespace

std::vector<Sint16> squareWave(DWORD frequency, DWORD milliseconds, int sampleRate) {
    frequency = std::clamp<DWORD>(frequency, 37, 20000);
    milliseconds = std::min(milliseconds, kLongestBeepMs);
    std::size_t count = static_cast<std::size_t>(sampleRate) * milliseconds / 1000;
    std::vector<Sint16> samples(count);
    // Multiplying before dividing keeps the pitch from drifting when half a period is no whole
    // number of samples: for 1000 Hz at 22050 samples a second, samples 0 to 11 are high and 12 to
    // 22 low.
    for (std::size_t i = 0; i < count; ++i) {
        // Which half of its period sample i falls in.
        bool high = (i * frequency * 2 / static_cast<std::size_t>(sampleRate)) % 2 == 0;
        samples[i] = high ? kAmplitude : static_cast<Sint16>(-kAmplitude);
    }
    return samples;
}

BeepPlayer::~BeepPlayer() {
    close();
}

void BeepPlayer::play(DWORD frequency, DWORD milliseconds) {
    if (milliseconds == 0 || m_noDevice)
        return;
    if (!m_device) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            m_noDevice = true;
            return;
        }
        SDL_AudioSpec want{};
        want.freq = 22050;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = 1024;
        SDL_AudioSpec have{};
        m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (!m_device) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            m_noDevice = true;
            return;
        }
        m_sampleRate = have.freq;
    }
    auto samples = squareWave(frequency, milliseconds, m_sampleRate);
    SDL_QueueAudio(m_device, samples.data(), static_cast<Uint32>(samples.size() * sizeof(Sint16)));
    SDL_PauseAudioDevice(m_device, 0);
    // Counts what earlier beeps left in the queue too, so the device outlasts them all: 44100
    // bytes at 22050 samples a second give 1000 ms.
    auto queuedMs =
        SDL_GetQueuedAudioSize(m_device) / sizeof(Sint16) * 1000 / static_cast<unsigned>(m_sampleRate);
    m_closeAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(queuedMs) + kTail;
}

void BeepPlayer::closeIfDone() {
    if (m_closeAt && std::chrono::steady_clock::now() >= *m_closeAt)
        close();
}

void BeepPlayer::close() {
    m_closeAt.reset();
    if (!m_device)
        return;
    SDL_CloseAudioDevice(m_device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m_device = 0;
}

} // namespace platform::sdl
