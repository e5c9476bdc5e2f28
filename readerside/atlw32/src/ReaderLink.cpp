// Requests and replies of the line protocol over the channel, with stale replies dropped.
#include "ReaderLink.h"

#include <algorithm>

namespace atlw32 {
namespace {

using namespace readerside::protocol;

// Silence after which a frame cut short is given up. A reader sends a frame without pauses,
// but the bytes reach this thread through the layer's server, and a busy machine may hold
// either back for a moment in the middle of a frame: only a long silence means a cut frame.
constexpr auto kLineIdle = std::chrono::milliseconds(500);

// Rounded up: a wait of 0.3 ms sleeps 1 ms; rounding down would poll with 0 again and again
// through the last millisecond of every wait.
int millisecondsUntil(ReaderLink::Clock::time_point deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - ReaderLink::Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

ReaderLink::ReaderLink(LayerChannel& channel)
    // Each call starts its sequence elsewhere, so that a late reply to an earlier call is stale.
    : m_channel(channel), m_seq(static_cast<std::uint16_t>(Clock::now().time_since_epoch().count() >> 10)) {}

bool ReaderLink::send(const std::vector<std::uint8_t>& bytes) {
    if (m_state != LinkState::Open) {
        return false;
    }
    if (const galss::Status status = m_channel.write(bytes); status != galss::Status::Ok) {
        m_state = status == galss::Status::LineLost ? LinkState::LineGone : LinkState::ChannelGone;
        return false;
    }
    return true;
}

std::optional<Frame> ReaderLink::nextFrame(Clock::time_point deadline) {
    bool polled = false;
    for (;;) {
        if (auto frame = m_parser.next()) {
            return frame;
        }
        const int left = millisecondsUntil(deadline);
        if (m_state != LinkState::Open || (left == 0 && polled)) {
            return std::nullopt;
        }
        polled = true;
        const int idle = static_cast<int>(kLineIdle.count());
        const int wait = m_parser.buffered() > 0 ? std::min(left, idle) : left;
        std::uint8_t buffer[4096];
        galss::Status status = galss::Status::Ok;
        const long count = m_channel.read(buffer, wait, status);
        if (count < 0) {
            m_state = status == galss::Status::LineLost ? LinkState::LineGone : LinkState::ChannelGone;
            return std::nullopt;
        }
        if (count == 0) {
            if (m_parser.buffered() > 0 && wait >= idle) {
                m_parser.lineIdle();
            }
            continue;
        }
        m_parser.feed(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(count)));
    }
}

Reply ReaderLink::request(MessageType type, std::span<const std::uint8_t> payload, MessageType replyType,
                          std::chrono::milliseconds timeout, std::optional<std::uint16_t> firstTry) {
    const std::uint16_t seq = nextSeq();
    const std::uint16_t first = firstTry.value_or(seq);
    // Seqs wrap around: count how far back from this request each reply's seq lies.
    const auto ours = [&](std::uint16_t replySeq) {
        return static_cast<std::uint16_t>(seq - replySeq) <= static_cast<std::uint16_t>(seq - first);
    };
    std::vector<std::uint8_t> bytes;
    appendFrame(bytes, typeByte(type), seq, payload);
    Reply reply;
    if (!send(bytes)) {
        reply.kind = Reply::Failed;
        return reply;
    }
    const auto deadline = Clock::now() + timeout;
    while (auto frame = nextFrame(deadline)) {
        const bool answer =
            frame->type == typeByte(replyType) || frame->type == typeByte(MessageType::ErrorReply);
        if (answer && ours(frame->seq)) {
            reply.kind = Reply::Answered;
            reply.frame = std::move(*frame);
            return reply;
        }
        // Anything else is stale: a reply to an earlier request, or an echo of old data.
    }
    reply.kind = m_state == LinkState::ChannelGone ? Reply::Failed : Reply::Silent;
    return reply;
}

} // namespace atlw32
