// The host's half of an image transfer: a go-back-N window over the image payload.
// It does no I/O; the caller asks it for the next chunk to write, hands it every DataAck
// it reads, and calls onTimer when deadline() passes. Chunks stay in flight until the
// reader's cumulative ack covers them; a repeated ack (the reader saw a gap) or a silent
// reader sends the window again from the first unacknowledged byte.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace readerside::protocol {

struct SenderConfig {
    std::size_t chunkSize = 1024;
    std::size_t window = 4; // chunks in flight
    // How long without progress before the window is sent again. Must cover the line time
    // of a whole window plus the reader's turnaround (see LineTiming.h).
    std::chrono::milliseconds ackTimeout{6000};
    int maxTimeouts = 3; // consecutive timeouts before the reader counts as gone
};

struct Chunk {
    std::uint32_t offset = 0;
    std::span<const std::uint8_t> bytes;
};

class ImageSender {
public:
    using Clock = std::chrono::steady_clock;

    ImageSender(std::span<const std::uint8_t> payload, SenderConfig config);

    // The next chunk to write now, or nothing while the window is full or all is sent.
    std::optional<Chunk> nextChunk(Clock::time_point now);
    void onAck(std::uint32_t nextOffset, Clock::time_point now);
    void onTimer(Clock::time_point now);
    // When onTimer must be called next; nothing while no byte is in flight.
    std::optional<Clock::time_point> deadline() const;

    bool done() const { return m_acked >= m_payload.size(); }
    bool failed() const { return m_timeouts > m_config.maxTimeouts; }
    std::uint32_t acked() const { return static_cast<std::uint32_t>(m_acked); }
    std::size_t resentBytes() const { return m_resent; }

private:
    void goBack();

    std::span<const std::uint8_t> m_payload;
    SenderConfig m_config;
    std::size_t m_acked = 0;
    std::size_t m_next = 0;
    std::size_t m_highest = 0; // end of the furthest chunk ever sent
    bool m_wentBack = false;   // one go-back per gap: later repeats of the same ack are echoes
    int m_timeouts = 0;
    std::size_t m_resent = 0;
    Clock::time_point m_lastProgress{};
};

} // namespace readerside::protocol
