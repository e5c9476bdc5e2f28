// SHA-256, whole or piece by piece (the reader hashes an image as it arrives). Our own code, so
// that the libraries that verify images load no crypto library of the system.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace readerside::firmware {

using Digest = std::array<std::uint8_t, 32>;

class Sha256 {
public:
    Sha256() { reset(); }
    void update(std::span<const std::uint8_t> bytes);
    Digest finish(); // the object starts afresh afterwards

private:
    void reset();
    void compress(const std::uint8_t* block);

    std::array<std::uint32_t, 8> m_state{};
    std::array<std::uint8_t, 64> m_block{};
    std::size_t m_blockUsed = 0;
    std::uint64_t m_totalBytes = 0;
};

Digest sha256(std::span<const std::uint8_t> bytes);

} // namespace readerside::firmware
