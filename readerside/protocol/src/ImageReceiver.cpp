// Receiver of image chunks: in order, with the chunks past a gap held until it is filled.
#include "protocol/ImageReceiver.h"

namespace readerside::protocol {

std::vector<std::uint8_t> ImageReceiver::accept(std::uint32_t offset, std::span<const std::uint8_t> bytes) {
    const std::uint64_t end = static_cast<std::uint64_t>(offset) + bytes.size();
    if (bytes.empty() || end <= m_expected || end > m_total)
        return {};
    if (offset > m_expected) {
        if (end - m_expected <= m_holdAhead) {
            auto& held = m_held[offset];
            if (bytes.size() > held.size())
                held.assign(bytes.begin(), bytes.end());
        }
        return {};
    }
    std::vector<std::uint8_t> fresh(bytes.begin() + (m_expected - offset), bytes.end());
    m_expected = static_cast<std::uint32_t>(end);
    // What was held past the gap now follows on.
    while (!m_held.empty() && m_held.begin()->first <= m_expected) {
        const auto node = m_held.extract(m_held.begin());
        const std::uint64_t heldEnd = static_cast<std::uint64_t>(node.key()) + node.mapped().size();
        if (heldEnd > m_expected) {
            fresh.insert(fresh.end(), node.mapped().begin() + (m_expected - node.key()), node.mapped().end());
            m_expected = static_cast<std::uint32_t>(heldEnd);
        }
    }
    return fresh;
}

} // namespace readerside::protocol
