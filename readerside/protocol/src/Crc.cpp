// Table-driven CRCs; the tables are built once at compile time.
#include "protocol/Crc.h"

#include <array>

namespace readerside::protocol {
namespace {

// Computes the two checksums one byte at a time, with a single table lookup standing in for eight
// shift steps. The 16-bit sum shifts left and indexes by its high byte, the 32-bit one shifts
// right and indexes by its low byte, so each table must be built in the same direction as the loop
// that reads it.
constexpr std::array<std::uint16_t, 256> makeCrc16Table() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        // The byte starts in the high half. For i = 1, seven shifts give 0x8000 and the eighth
        // leaves 0x1021.
        std::uint16_t c = static_cast<std::uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 0x8000) ? static_cast<std::uint16_t>((c << 1) ^ 0x1021)
                             : static_cast<std::uint16_t>(c << 1);
        table[i] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> makeCrc32Table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr auto kCrc16Table = makeCrc16Table();
constexpr auto kCrc32Table = makeCrc32Table();

} // namespace

// The result has no final XOR, so passing it back as crc continues the sum over a following piece.
std::uint16_t crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc) {
    for (std::uint8_t b : bytes)
        crc = static_cast<std::uint16_t>((crc << 8) ^ kCrc16Table[((crc >> 8) ^ b) & 0xFF]);
    return crc;
}

std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t b : bytes)
        crc = (crc >> 8) ^ kCrc32Table[(crc ^ b) & 0xFF];
    // The final XOR means an empty span yields 0.
    return crc ^ 0xFFFFFFFFu;
}

} // namespace readerside::protocol
