// The host's half of an image transfer over a window of bytes in flight. It does no I/O: the
// caller asks it for the next chunk to write (giving the seq of the frame that will carry
// it), hands it every DataAck with the seq that ack echoes, and calls onTimer when deadline()
// passes.
//
// Recovery. The reader holds chunks that come past a damaged one and acks cumulatively, and
// the line keeps frames in order; so an ack that answers a frame written after the last send
// of the first missing chunk, and still asks for that chunk, proves the chunk was lost: it is
// sent again at once, alone. After the last chunk, and after a resend that no new chunk
// follows (the window is full), a small empty chunk (an ack request) is written, so that a
// loss there shows the same way. The timer is left for a reader that
// says nothing at all; any ack resets the count of timeouts, so only a silent reader fails.
// Chunks shrink as the line shows damage, so that a damaged chunk costs little.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>

namespace readerside::protocol {

struct SenderConfig {
    std::size_t chunkSize = 1024; // largest chunk, and the unit of the window
    std::size_t window = 4;       // bytes in flight: at most window * chunkSize
    // How long an answer may take beyond the line time of what was written: the reader's and
    // the machine's turnaround. Without a line rate it must cover a whole window as well.
    std::chrono::milliseconds ackTimeout{6000};
    int maxTimeouts = 3;           // timeouts in a row, with no ack between, before the reader counts as gone
    double lineBytesPerSecond = 0; // the line's rate, to know when it has carried what was written; 0 unknown
    std::size_t minChunkSize = 64; // chunks never shrink below this (nor below chunkSize)
    // Resends of the same chunk with no progress before the transfer is given up: a reader
    // that answers but never takes the chunk.
    int maxResendsWithoutProgress = 200;
};

struct Chunk {
    std::uint32_t offset = 0;
    std::span<const std::uint8_t> bytes; // empty: an ack request after the last chunk
};

class ImageSender {
public:
    using Clock = std::chrono::steady_clock;

    ImageSender(std::span<const std::uint8_t> payload, SenderConfig config);

    // The next chunk to write now, carried by a frame with `seq`; nothing while the window is
    // full or all is sent.
    std::optional<Chunk> nextChunk(Clock::time_point now, std::uint16_t seq);
    // A DataAck: the next offset the reader expects, and the seq of the frame it answers.
    void onAck(std::uint32_t nextOffset, std::uint16_t seq, Clock::time_point now);
    void onTimer(Clock::time_point now);
    // When onTimer must be called next; nothing while no byte is in flight.
    std::optional<Clock::time_point> deadline() const;

    bool done() const { return m_acked >= m_payload.size(); }
    bool failed() const {
        return m_timeouts > m_config.maxTimeouts ||
               m_resendsWithoutProgress > m_config.maxResendsWithoutProgress;
    }
    std::uint32_t acked() const { return static_cast<std::uint32_t>(m_acked); }
    std::size_t resentBytes() const { return m_resent; }
    std::size_t lostChunks() const { return m_lost; }
    // The size new chunks have now.
    std::size_t currentChunkSize() const;

private:
    struct InFlight {
        std::uint32_t offset;
        std::uint32_t length;
        std::uint16_t seq; // of the last frame that carried it
    };

    void written(std::size_t frameBytes, Clock::time_point now);
    Clock::duration lineTime(std::size_t bytes) const;
    void lose();

    std::span<const std::uint8_t> m_payload;
    SenderConfig m_config;
    std::size_t m_acked = 0;
    std::size_t m_next = 0;
    std::deque<InFlight> m_inFlight; // from m_acked up to m_next, in order
    bool m_resendFirst = false;      // the first chunk in flight was lost: it goes next
    bool m_askAck = false;           // an ack request follows the chunk just written at the end
    int m_timeouts = 0;
    int m_resendsWithoutProgress = 0;
    std::size_t m_resent = 0;
    std::size_t m_lost = 0;
    std::size_t m_written = 0; // bytes on the line, frames included, for the damage estimate
    Clock::time_point m_lastHeard{};
    Clock::time_point m_lineFreeAt{}; // when the line will have carried all that was written
};

} // namespace readerside::protocol
