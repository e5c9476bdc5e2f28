// Go-back-N sender over an image payload.
#include "protocol/ImageSender.h"

#include <algorithm>

namespace readerside::protocol {

ImageSender::ImageSender(std::span<const std::uint8_t> payload, SenderConfig config)
    : m_payload(payload), m_config(config) {
    m_config.chunkSize = std::max<std::size_t>(1, m_config.chunkSize);
    m_config.window = std::max<std::size_t>(1, m_config.window);
}

std::optional<Chunk> ImageSender::nextChunk(Clock::time_point now) {
    if (failed() || m_next >= m_payload.size())
        return std::nullopt;
    if (m_next - m_acked >= m_config.window * m_config.chunkSize)
        return std::nullopt;
    if (m_next == m_acked)
        m_lastProgress = now; // the clock of a silent reader starts with the first byte out
    const std::size_t length = std::min(m_config.chunkSize, m_payload.size() - m_next);
    Chunk chunk{static_cast<std::uint32_t>(m_next), m_payload.subspan(m_next, length)};
    if (m_next < m_highest)
        m_resent += std::min(length, m_highest - m_next);
    m_next += length;
    m_highest = std::max(m_highest, m_next);
    return chunk;
}

void ImageSender::onAck(std::uint32_t nextOffset, Clock::time_point now) {
    const std::size_t ack = nextOffset;
    if (ack > m_highest)
        return; // acknowledges bytes never sent: not a reply to this transfer
    if (ack > m_acked) {
        m_acked = ack;
        m_next = std::max(m_next, m_acked);
        m_lastProgress = now;
        m_timeouts = 0;
        m_wentBack = false;
        return;
    }
    if (ack == m_acked && m_next > m_acked && !m_wentBack) {
        goBack();
        m_lastProgress = now;
    }
}

void ImageSender::onTimer(Clock::time_point now) {
    const auto due = deadline();
    if (!due || now < *due)
        return;
    ++m_timeouts;
    goBack();
    m_lastProgress = now;
}

std::optional<ImageSender::Clock::time_point> ImageSender::deadline() const {
    if (done() || failed() || m_next == m_acked)
        return std::nullopt;
    return m_lastProgress + m_config.ackTimeout;
}

void ImageSender::goBack() {
    m_next = m_acked;
    m_wentBack = true;
}

} // namespace readerside::protocol
