// Frames of the line protocol over the layer's channel: requests with their replies, bounded
// in time, and the frames that come unasked (acknowledgements of image data).
#pragma once

#include "LayerChannel.h"
#include "protocol/FrameParser.h"
#include "protocol/Messages.h"

#include <chrono>
#include <optional>

namespace atlw32 {

enum class LinkState {
    Open,
    LineGone,    // the reader's line went away: as good as a silent reader
    ChannelGone, // the layer's server went away
};

struct Reply {
    enum Kind { Answered, Silent, Failed } kind = Silent;
    readerside::protocol::Frame frame; // the reply, or the reader's ErrorReply
};

class ReaderLink {
public:
    using Clock = std::chrono::steady_clock;

    explicit ReaderLink(LayerChannel& channel);

    // Sends the request and waits for its reply (or the reader's error reply) up to timeout.
    // A request asked again may name the seq of its first try: a late reply to any try since
    // answers it as well (a busy machine may hold the first one back past the next try).
    Reply request(readerside::protocol::MessageType type, std::span<const std::uint8_t> payload,
                  readerside::protocol::MessageType replyType, std::chrono::milliseconds timeout,
                  std::optional<std::uint16_t> firstTry = std::nullopt);
    bool send(const std::vector<std::uint8_t>& bytes);
    // The next whole frame before the deadline.
    std::optional<readerside::protocol::Frame> nextFrame(Clock::time_point deadline);
    std::uint16_t nextSeq() { return m_seq++; }
    // The seq the next request will carry.
    std::uint16_t peekSeq() const { return m_seq; }
    LinkState state() const { return m_state; }
    int baud() const { return m_channel.baud(); }

private:
    LayerChannel& m_channel;
    readerside::protocol::FrameParser m_parser;
    std::uint16_t m_seq;
    LinkState m_state = LinkState::Open;
};

} // namespace atlw32
