// Sender of an image payload: a window of bytes in flight, lost chunks sent again alone.
#include "protocol/ImageSender.h"

#include "protocol/Frame.h"

#include <algorithm>
#include <cmath>

namespace readerside::protocol {
namespace {

// A data frame around its chunk: the frame's own bytes and the chunk's offset.
constexpr std::size_t kDataFrameOverhead = kFrameOverhead + 4;
// What the damage estimate assumes before the line has shown anything: one damaged frame in
// this many bytes, which keeps whole chunks on a clean line.
constexpr double kPriorBytes = 50000;

bool later(std::uint16_t a, std::uint16_t b) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(a - b)) > 0;
}

} // namespace

ImageSender::ImageSender(std::span<const std::uint8_t> payload, SenderConfig config)
    : m_payload(payload), m_config(config) {
    m_config.chunkSize = std::max<std::size_t>(1, m_config.chunkSize);
    m_config.window = std::max<std::size_t>(1, m_config.window);
    m_config.minChunkSize = std::clamp<std::size_t>(m_config.minChunkSize, 1, m_config.chunkSize);
}

std::size_t ImageSender::currentChunkSize() const {
    // A chunk of L bytes costs L + overhead, and is lost with a chance of about p (L + overhead)
    // for a damage rate p per byte; the cost per byte carried is least near sqrt(overhead / p).
    const double rate = (static_cast<double>(m_lost) + 0.5) / (static_cast<double>(m_written) + kPriorBytes);
    const double best = std::sqrt(static_cast<double>(kDataFrameOverhead) / rate);
    std::size_t size = m_config.chunkSize;
    while (size / 2 >= m_config.minChunkSize && static_cast<double>(size) > best * std::sqrt(2.0))
        size /= 2;
    return size;
}

std::optional<Chunk> ImageSender::nextChunk(Clock::time_point now, std::uint16_t seq) {
    if (failed() || done())
        return std::nullopt;
    if (m_inFlight.empty())
        m_lastHeard = now; // the clock of a silent reader starts with the first byte out
    if (m_resendFirst && !m_inFlight.empty()) {
        m_resendFirst = false;
        // A chunk too long for the line as it now shows goes again in smaller parts: the
        // rest stays in flight under its old seq and goes when the reader asks for it.
        if (const std::size_t size = currentChunkSize(); m_inFlight.front().length > size) {
            const InFlight whole = m_inFlight.front();
            m_inFlight.front().length = static_cast<std::uint32_t>(size);
            m_inFlight.insert(m_inFlight.begin() + 1,
                              InFlight{whole.offset + static_cast<std::uint32_t>(size),
                                       whole.length - static_cast<std::uint32_t>(size), whole.seq});
        }
        InFlight& first = m_inFlight.front();
        first.seq = seq;
        m_resent += first.length;
        written(first.length + kDataFrameOverhead, now);
        // Unless new chunks follow it, nothing after the resend would show its loss.
        m_askAck = true;
        return Chunk{first.offset, m_payload.subspan(first.offset, first.length)};
    }
    const std::size_t length = std::min(currentChunkSize(), m_payload.size() - m_next);
    if (m_next < m_payload.size() && m_next - m_acked + length <= m_config.window * m_config.chunkSize) {
        m_inFlight.push_back({static_cast<std::uint32_t>(m_next), static_cast<std::uint32_t>(length), seq});
        const Chunk chunk{static_cast<std::uint32_t>(m_next), m_payload.subspan(m_next, length)};
        m_next += length;
        written(length + kDataFrameOverhead, now);
        m_askAck = m_next >= m_payload.size();
        return chunk;
    }
    if (m_askAck) {
        m_askAck = false;
        written(kDataFrameOverhead, now);
        return Chunk{static_cast<std::uint32_t>(m_payload.size()), {}};
    }
    return std::nullopt;
}

void ImageSender::onAck(std::uint32_t nextOffset, std::uint16_t seq, Clock::time_point now) {
    const std::size_t ack = nextOffset;
    if (ack > m_next)
        return; // acknowledges bytes never sent: not a reply to this transfer
    m_lastHeard = now;
    m_timeouts = 0;
    if (ack > m_acked) {
        m_acked = ack;
        m_resendsWithoutProgress = 0;
        while (!m_inFlight.empty() && m_inFlight.front().offset + m_inFlight.front().length <= m_acked)
            m_inFlight.pop_front();
        if (!m_inFlight.empty() && m_inFlight.front().offset < m_acked) {
            // Cannot come from a reader that takes whole chunks; keep the books straight anyway.
            InFlight& first = m_inFlight.front();
            first.length -= static_cast<std::uint32_t>(m_acked - first.offset);
            first.offset = static_cast<std::uint32_t>(m_acked);
        }
        m_resendFirst = false;
    }
    // The reader has heard all up to the frame it answers: what is left on the line is at most
    // what is in flight. Without this, a line faster than its rate says (an emulated one) would
    // push the estimate ever further ahead, and a silent reader would take that long to show.
    const std::size_t inFlight = (m_next - m_acked) + m_inFlight.size() * kDataFrameOverhead;
    m_lineFreeAt = std::min(m_lineFreeAt, now + lineTime(inFlight));
    if (ack < m_acked || m_inFlight.empty() || m_resendFirst)
        return;
    // The reader heard a frame written after the first missing chunk last went out, and
    // still asks for it: that send was lost.
    if (later(seq, m_inFlight.front().seq))
        lose();
}

void ImageSender::onTimer(Clock::time_point now) {
    const auto due = deadline();
    if (!due || now < *due)
        return;
    ++m_timeouts;
    m_lastHeard = now;
    if (!m_resendFirst)
        lose();
}

std::optional<ImageSender::Clock::time_point> ImageSender::deadline() const {
    if (done() || failed() || m_inFlight.empty())
        return std::nullopt;
    return std::max(m_lastHeard, m_lineFreeAt) + m_config.ackTimeout;
}

ImageSender::Clock::duration ImageSender::lineTime(std::size_t bytes) const {
    if (m_config.lineBytesPerSecond <= 0)
        return Clock::duration::zero();
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(bytes) / m_config.lineBytesPerSecond));
}

void ImageSender::written(std::size_t frameBytes, Clock::time_point now) {
    m_written += frameBytes;
    m_lineFreeAt = std::max(m_lineFreeAt, now) + lineTime(frameBytes);
}

void ImageSender::lose() {
    m_resendFirst = true;
    ++m_lost;
    ++m_resendsWithoutProgress;
}

} // namespace readerside::protocol
