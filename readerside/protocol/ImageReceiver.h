// The reader's half of an image transfer: takes data chunks in order and says what to ack.
// A chunk past a gap is dropped (the host goes back and sends again); a chunk already held
// is acknowledged again; a chunk that overlaps the end of what is held gives its new tail.
#pragma once

#include <cstdint>
#include <span>

namespace readerside::protocol {

class ImageReceiver {
public:
    explicit ImageReceiver(std::uint32_t totalLength) : m_total(totalLength) {}

    // The part of `bytes` that extends the image in order (possibly empty).
    std::span<const std::uint8_t> accept(std::uint32_t offset, std::span<const std::uint8_t> bytes);
    // Offset of the first byte not yet held: the value of the next DataAck.
    std::uint32_t expected() const { return m_expected; }
    bool complete() const { return m_expected == m_total; }
    std::uint32_t total() const { return m_total; }

private:
    std::uint32_t m_total;
    std::uint32_t m_expected = 0;
};

} // namespace readerside::protocol
