// In-order receiver of image chunks.
#include "protocol/ImageReceiver.h"

namespace readerside::protocol {

std::span<const std::uint8_t> ImageReceiver::accept(std::uint32_t offset,
                                                    std::span<const std::uint8_t> bytes) {
    if (offset > m_expected)
        return {};
    const std::uint64_t end = static_cast<std::uint64_t>(offset) + bytes.size();
    if (end <= m_expected || end > m_total)
        return {};
    const auto fresh = bytes.subspan(m_expected - offset);
    m_expected = static_cast<std::uint32_t>(end);
    return fresh;
}

} // namespace readerside::protocol
