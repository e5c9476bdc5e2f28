// Checksums of the line protocol: CRC-16/CCITT-FALSE guards a frame's header, CRC-32 (IEEE)
// guards the whole frame.
#pragma once

#include <cstdint>
#include <span>

namespace readerside::protocol {

std::uint16_t crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc = 0xFFFF);
std::uint32_t crc32(std::span<const std::uint8_t> bytes);

} // namespace readerside::protocol
