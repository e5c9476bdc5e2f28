// SHA-256 by OpenSSL's EVP interface.
#include "firmware/Sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace readerside::firmware {

void Sha256::Free::operator()(evp_md_ctx_st* ctx) const {
    EVP_MD_CTX_free(ctx);
}

Sha256::Sha256() : m_ctx(EVP_MD_CTX_new()) {
    // Failing here means libcrypto itself is broken or out of memory: nothing to recover.
    if (!m_ctx || EVP_DigestInit_ex(m_ctx.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 unavailable");
}

void Sha256::update(std::span<const std::uint8_t> bytes) {
    if (!bytes.empty())
        EVP_DigestUpdate(m_ctx.get(), bytes.data(), bytes.size());
}

Digest Sha256::finish() {
    Digest digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_ctx.get(), digest.data(), &length);
    EVP_DigestInit_ex(m_ctx.get(), EVP_sha256(), nullptr);
    return digest;
}

Digest sha256(std::span<const std::uint8_t> bytes) {
    Sha256 h;
    h.update(bytes);
    return h.finish();
}

} // namespace readerside::firmware
