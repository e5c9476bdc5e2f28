// Incremental frame parser: takes bytes as they come off the line, in any split, and yields
// whole frames whose CRCs hold. Garbage between frames, a false start byte or a damaged
// frame costs only the bytes involved: the parser drops the start byte it was trying and
// looks for the next one, so a good frame that follows (or starts inside) the damage is found.
#pragma once

#include "protocol/Frame.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace readerside::protocol {

struct ParserStats {
    std::size_t frames = 0;         // good frames delivered
    std::size_t discardedBytes = 0; // bytes skipped while looking for a frame
    std::size_t headerErrors = 0;   // start bytes whose header CRC or length was wrong
    std::size_t crcErrors = 0;      // frames whose header held but whose CRC-32 did not
    std::size_t cutFrames = 0;      // frames given up when the line went quiet
};

class FrameParser {
public:
    void feed(std::span<const std::uint8_t> bytes);
    // The next complete good frame, or nothing until more bytes are fed.
    std::optional<Frame> next();
    // Gives up the frame being waited for when the line has gone quiet in its middle (a
    // frame cut short): its start byte is dropped and the bytes after it are scanned again.
    // Without this, a cut frame that announced a long payload would hide the short frames
    // that follow it until enough bytes arrived to fill it.
    void lineIdle();
    // Forgets buffered bytes (after a line reset, or when the peer is known to restart).
    void reset();

    const ParserStats& stats() const { return m_stats; }
    std::size_t buffered() const { return m_buffer.size() - m_pos; }

private:
    void compact();

    std::vector<std::uint8_t> m_buffer;
    std::size_t m_pos = 0;
    ParserStats m_stats;
};

} // namespace readerside::protocol
