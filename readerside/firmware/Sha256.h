// SHA-256 through libcrypto, whole or piece by piece (the reader hashes an image as it arrives).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

struct evp_md_ctx_st;

namespace readerside::firmware {

using Digest = std::array<std::uint8_t, 32>;

class Sha256 {
public:
    Sha256();
    void update(std::span<const std::uint8_t> bytes);
    Digest finish(); // the object starts afresh afterwards
    // libcrypto could not be used (out of memory): no digest made here can be trusted.
    bool failed() const { return m_failed; }

private:
    struct Free {
        void operator()(evp_md_ctx_st* ctx) const;
    };
    std::unique_ptr<evp_md_ctx_st, Free> m_ctx;
    bool m_failed = false;
};

// Nothing when libcrypto fails.
std::optional<Digest> sha256(std::span<const std::uint8_t> bytes);

} // namespace readerside::firmware
