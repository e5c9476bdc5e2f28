// The frame of the line protocol, as it crosses the serial line:
//
//   A5 | type | seq (u16) | length (u16) | header CRC-16 (u16) | payload | CRC-32 (u32)
//
// Integers are little-endian. The header CRC covers type, seq and length; the CRC-32 covers
// everything from type to the end of the payload. There is no byte stuffing: the start byte
// may appear anywhere in a payload, and the receiver finds frames again by the header CRC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace readerside::protocol {

inline constexpr std::uint8_t kStartByte = 0xA5;
inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::size_t kTrailerSize = 4;
inline constexpr std::size_t kFrameOverhead = kHeaderSize + kTrailerSize;
// Largest payload either side sends or accepts; image data travels in chunks of at most this.
inline constexpr std::size_t kMaxPayload = 2048;

struct Frame {
    std::uint8_t type = 0;
    std::uint16_t seq = 0;
    std::vector<std::uint8_t> payload;

    bool operator==(const Frame&) const = default;
};

// Appends the encoded frame to `out`. Payloads longer than kMaxPayload are a caller's bug
// and are cut to kMaxPayload so that the line never carries a frame the peer would drop.
void appendFrame(std::vector<std::uint8_t>& out, std::uint8_t type, std::uint16_t seq,
                 std::span<const std::uint8_t> payload);
std::vector<std::uint8_t> encodeFrame(const Frame& frame);

} // namespace readerside::protocol
