// SHA-256 by OpenSSL's EVP interface.
#include "firmware/Sha256.h"

#include <openssl/evp.h>

namespace readerside::firmware {

void Sha256::Free::operator()(evp_md_ctx_st* ctx) const {
    EVP_MD_CTX_free(ctx);
}

Sha256::Sha256() : m_ctx(EVP_MD_CTX_new()) {
    m_failed = !m_ctx || EVP_DigestInit_ex(m_ctx.get(), EVP_sha256(), nullptr) != 1;
}

void Sha256::update(std::span<const std::uint8_t> bytes) {
    if (m_failed || bytes.empty())
        return;
    m_failed = EVP_DigestUpdate(m_ctx.get(), bytes.data(), bytes.size()) != 1;
}

Digest Sha256::finish() {
    Digest digest{};
    if (m_failed)
        return digest;
    unsigned int length = 0;
    m_failed = EVP_DigestFinal_ex(m_ctx.get(), digest.data(), &length) != 1 ||
               EVP_DigestInit_ex(m_ctx.get(), EVP_sha256(), nullptr) != 1;
    return digest;
}

std::optional<Digest> sha256(std::span<const std::uint8_t> bytes) {
    Sha256 h;
    h.update(bytes);
    const Digest digest = h.finish();
    if (h.failed())
        return std::nullopt;
    return digest;
}

} // namespace readerside::firmware
