// Frame parser: scan for the start byte, check the header, wait for the rest, check the frame.
#include "protocol/FrameParser.h"

#include "protocol/Crc.h"

#include <algorithm>

namespace readerside::protocol {

// Turns line bytes, split anywhere, into checked frames. feed() appends to the buffer, and next()
// moves m_pos past noise and finished frames until it can return one or needs more bytes. Callers
// drain next() after each feed; when the line falls quiet, lineIdle() gives up a waiting frame and
// next() is drained again. Used bytes stay in the buffer until the next feed() compacts it.
void FrameParser::feed(std::span<const std::uint8_t> bytes) {
    compact();
    m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
}

std::optional<Frame> FrameParser::next() {
    for (;;) {
        const auto begin = m_buffer.begin() + static_cast<std::ptrdiff_t>(m_pos);
        const auto start = std::find(begin, m_buffer.end(), kStartByte);
        const auto skipped = static_cast<std::size_t>(start - begin);
        m_stats.discardedBytes += skipped;
        m_pos += skipped;
        const std::span<const std::uint8_t> rest = std::span(m_buffer).subspan(m_pos);
        if (rest.size() < kHeaderSize)
            return std::nullopt;

        const std::uint16_t length = static_cast<std::uint16_t>(rest[4] | (rest[5] << 8));
        const std::uint16_t hcrc = static_cast<std::uint16_t>(rest[6] | (rest[7] << 8));
        // Checking the header before waiting keeps a false start with a huge length from holding
        // up the frames behind it.
        if (length > kMaxPayload || crc16(rest.subspan(1, 5)) != hcrc) {
            // Not a frame start: the byte was data or noise. Try the next start byte.
            ++m_stats.headerErrors;
            ++m_stats.discardedBytes;
            ++m_pos;
            continue;
        }
        const std::size_t total = kHeaderSize + length + kTrailerSize;
        // m_pos stays on the start byte, so a later call checks this frame again with more bytes.
        if (rest.size() < total)
            return std::nullopt;

        const std::size_t crcAt = kHeaderSize + length;
        const std::uint32_t crc = static_cast<std::uint32_t>(rest[crcAt]) |
                                  (static_cast<std::uint32_t>(rest[crcAt + 1]) << 8) |
                                  (static_cast<std::uint32_t>(rest[crcAt + 2]) << 16) |
                                  (static_cast<std::uint32_t>(rest[crcAt + 3]) << 24);
        // The sum runs from the type to the payload's end: with 4 payload bytes, crcAt is 12 and
        // 11 bytes are summed.
        if (crc32(rest.subspan(1, crcAt - 1)) != crc) {
            // A damaged frame; a good one may begin inside it, so only its start byte goes.
            ++m_stats.crcErrors;
            ++m_stats.discardedBytes;
            ++m_pos;
            continue;
        }

        Frame frame;
        frame.type = rest[1];
        frame.seq = static_cast<std::uint16_t>(rest[2] | (rest[3] << 8));
        frame.payload.assign(rest.begin() + kHeaderSize, rest.begin() + static_cast<std::ptrdiff_t>(crcAt));
        m_pos += total;
        ++m_stats.frames;
        return frame;
    }
}

// Once next() has returned nothing, a full header here has passed its check and only the rest is
// missing. Dropping the start byte lets next() search the bytes behind it.
void FrameParser::lineIdle() {
    if (m_pos < m_buffer.size() && m_buffer[m_pos] == kStartByte && m_buffer.size() - m_pos >= kHeaderSize) {
        ++m_stats.cutFrames;
        ++m_stats.discardedBytes;
        ++m_pos;
    }
}

// The statistics survive a reset.
void FrameParser::reset() {
    m_buffer.clear();
    m_pos = 0;
}

void FrameParser::compact() {
    if (m_pos == 0)
        return;
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_pos));
    m_pos = 0;
}

} // namespace readerside::protocol
