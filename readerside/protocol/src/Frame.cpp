// Frame encoding: the one place that writes the byte layout described in Frame.h.
#include "protocol/Frame.h"

#include "protocol/Crc.h"

#include <algorithm>

namespace readerside::protocol {

// Appends one complete frame to a buffer that may already hold others, so several can go out in
// one write. Multi-byte fields go low byte first, and each checksum is taken from the bytes
// already written. The payload must not point into out, because reserving space may move its
// storage.
void appendFrame(std::vector<std::uint8_t>& out, std::uint8_t type, std::uint16_t seq,
                 std::span<const std::uint8_t> payload) {
    // A longer payload is cut without notice, and the length field states the cut size.
    payload = payload.first(std::min(payload.size(), kMaxPayload));
    const std::size_t start = out.size();
    const auto length = static_cast<std::uint16_t>(payload.size());
    out.reserve(start + kFrameOverhead + payload.size());
    out.push_back(kStartByte);
    out.push_back(type);
    out.push_back(static_cast<std::uint8_t>(seq));
    out.push_back(static_cast<std::uint8_t>(seq >> 8));
    out.push_back(static_cast<std::uint8_t>(length));
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    const std::uint16_t hcrc = crc16(std::span(out).subspan(start + 1, 5));
    out.push_back(static_cast<std::uint8_t>(hcrc));
    out.push_back(static_cast<std::uint8_t>(hcrc >> 8));
    out.insert(out.end(), payload.begin(), payload.end());
    // Covers type through payload, header CRC included, but not the start byte.
    const std::uint32_t crc = crc32(std::span(out).subspan(start + 1));
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(crc >> shift));
}

std::vector<std::uint8_t> encodeFrame(const Frame& frame) {
    std::vector<std::uint8_t> out;
    appendFrame(out, frame.type, frame.seq, frame.payload);
    return out;
}

} // namespace readerside::protocol
