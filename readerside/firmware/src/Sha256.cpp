// SHA-256 of FIPS 180-4: 64-byte blocks, big-endian words, the length in bits at the end.
#include "firmware/Sha256.h"

#include <algorithm>
#include <bit>

namespace readerside::firmware {

namespace {

// Computes SHA-256 over input that may arrive in pieces of any size. update feeds full 64-byte
// blocks to compress and keeps the remainder in m_block, while m_totalBytes counts everything for
// the final length field. finish pads what is left, writes out the state and resets the object, so
// that it can hash the next message.
constexpr std::array<std::uint32_t, 64> kRoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::array<std::uint32_t, 8> kInitialState = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

std::uint32_t loadBigEndian(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

} // namespace

void Sha256::reset() {
    m_state = kInitialState;
    m_blockUsed = 0;
    m_totalBytes = 0;
}

void Sha256::compress(const std::uint8_t* block) {
    std::array<std::uint32_t, 64> w;
    for (int t = 0; t < 16; ++t)
        w[t] = loadBigEndian(block + 4 * t);
    // Stretches the 16 words of the block to 64, one for each round; the additions wrap modulo
    // 2^32, as the algorithm requires.
    for (int t = 16; t < 64; ++t) {
        const std::uint32_t s0 = std::rotr(w[t - 15], 7) ^ std::rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
        const std::uint32_t s1 = std::rotr(w[t - 2], 17) ^ std::rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    // The binding copies the state, so m_state keeps its old value for the addition after the
    // rounds.
    auto [a, b, c, d, e, f, g, h] = m_state;
    for (int t = 0; t < 64; ++t) {
        const std::uint32_t sum1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
        const std::uint32_t choose = (e & f) ^ (~e & g);
        const std::uint32_t t1 = h + sum1 + choose + kRoundConstants[t] + w[t];
        const std::uint32_t sum0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
        const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const std::uint32_t t2 = sum0 + majority;
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    const std::array<std::uint32_t, 8> worked = {a, b, c, d, e, f, g, h};
    for (int i = 0; i < 8; ++i)
        m_state[i] += worked[i];
}

void Sha256::update(std::span<const std::uint8_t> bytes) {
    m_totalBytes += bytes.size();
    // A block begun earlier is filled first to keep the bytes in order. With 60 bytes held and 10
    // arriving, 4 complete the block and 6 remain for the code below.
    if (m_blockUsed > 0) {
        const std::size_t take = std::min(bytes.size(), m_block.size() - m_blockUsed);
        std::copy_n(bytes.begin(), take, m_block.begin() + m_blockUsed);
        m_blockUsed += take;
        bytes = bytes.subspan(take);
        if (m_blockUsed < m_block.size())
            return;
        compress(m_block.data());
        m_blockUsed = 0;
    }
    // Whole blocks straight from the caller's bytes; only a tail is copied.
    while (bytes.size() >= m_block.size()) {
        compress(bytes.data());
        bytes = bytes.subspan(m_block.size());
    }
    // Fewer than 64 bytes are left and m_block is free here, so the tail starts at its front and
    // m_blockUsed stays below 64 between calls.
    std::copy(bytes.begin(), bytes.end(), m_block.begin());
    m_blockUsed = bytes.size();
}

Digest Sha256::finish() {
    // Padding is written straight into m_block and never enters this count.
    const std::uint64_t bitLength = m_totalBytes * 8;
    // There is room for this byte because update never leaves a full block behind.
    m_block[m_blockUsed++] = 0x80;
    // The length needs the last 8 bytes. A 55-byte tail reaches 56 with the marker and still fits;
    // a 56-byte tail reaches 57, so this block is closed with zeros and the length goes into
    // another.
    if (m_blockUsed > 56) {
        std::fill(m_block.begin() + m_blockUsed, m_block.end(), 0);
        compress(m_block.data());
        m_blockUsed = 0;
    }
    std::fill(m_block.begin() + m_blockUsed, m_block.begin() + 56, 0);
    for (int i = 0; i < 8; ++i)
        m_block[56 + i] = static_cast<std::uint8_t>(bitLength >> (56 - 8 * i));
    compress(m_block.data());

    Digest digest;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<std::uint8_t>(m_state[i] >> (24 - 8 * j));
    // The digest has been copied out by now; resetting earlier would lose the state.
    reset();
    return digest;
}

Digest sha256(std::span<const std::uint8_t> bytes) {
    Sha256 h;
    h.update(bytes);
    return h.finish();
}

} // namespace readerside::firmware
