// The reader's half of an image transfer: takes data chunks and says what to ack.
// Chunks that come past a gap (the one before them was damaged on the line) are held, up to
// `holdAhead` bytes beyond what is in order, so that resending the damaged chunk alone fills
// the gap; the cumulative ack then jumps over everything held. A chunk already held is
// acknowledged again; a chunk that overlaps the end of what is held gives its new tail.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace readerside::protocol {

class ImageReceiver {
public:
    explicit ImageReceiver(std::uint32_t totalLength, std::uint32_t holdAhead = 0)
        : m_total(totalLength), m_holdAhead(holdAhead) {}

    // The bytes that now extend the image in order (possibly none, possibly more than given).
    std::vector<std::uint8_t> accept(std::uint32_t offset, std::span<const std::uint8_t> bytes);
    // Offset of the first byte not yet held in order: the value of the next DataAck.
    std::uint32_t expected() const { return m_expected; }
    bool complete() const { return m_expected == m_total; }
    std::uint32_t total() const { return m_total; }

private:
    std::uint32_t m_total;
    std::uint32_t m_holdAhead;
    std::uint32_t m_expected = 0;
    std::map<std::uint32_t, std::vector<std::uint8_t>> m_held; // by offset, all past m_expected
};

} // namespace readerside::protocol
