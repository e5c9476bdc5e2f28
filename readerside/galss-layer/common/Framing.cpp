// The layer's message framing, shared by galclw32.dll and the client library.
#include "Framing.h"

namespace galss {
namespace {

// Packs messages into bytes and takes them out of a buffer that may hold part of a message or
// several. Encoding appends to its output and decoding removes what it has taken, so a caller can
// add received bytes at the back and decode until the answer is Incomplete. Malformed leaves the
// buffer as it was, so calling again gives the same answer.
bool knownType(std::uint8_t type) {
    switch (static_cast<MessageType>(type)) {
    case MessageType::Open:
    case MessageType::Write:
    case MessageType::Close:
    case MessageType::Stop:
    case MessageType::Release:
    case MessageType::Opened:
    case MessageType::Refused:
    case MessageType::Data:
    case MessageType::Stopping:
    case MessageType::Failed:
        return true;
    }
    return false;
}

} // namespace

void encodeMessage(const Message& message, std::vector<std::uint8_t>& out) {
    // Keeps to the limit that decodeMessage enforces; payload bytes past kMaxPayload are not sent.
    const std::size_t length = message.payload.size() < kMaxPayload ? message.payload.size() : kMaxPayload;
    out.push_back(static_cast<std::uint8_t>(message.type));
    // Low byte first: a length of 300 (0x012C) goes out as 2C 01.
    out.push_back(static_cast<std::uint8_t>(length));
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.insert(out.end(), message.payload.begin(),
               message.payload.begin() + static_cast<std::ptrdiff_t>(length));
}

DecodeResult decodeMessage(std::vector<std::uint8_t>& buffer, Message& out) {
    if (buffer.empty()) {
        return DecodeResult::Incomplete;
    }
    // The type is judged from the first byte alone, so a foreign stream is refused without waiting
    // for a length.
    if (!knownType(buffer[0])) {
        return DecodeResult::Malformed;
    }
    if (buffer.size() < 3) {
        return DecodeResult::Incomplete;
    }
    const std::size_t length = buffer[1] | (static_cast<std::size_t>(buffer[2]) << 8);
    // Tested before waiting for the payload, or an oversized length would keep the caller
    // collecting bytes.
    if (length > kMaxPayload) {
        return DecodeResult::Malformed;
    }
    if (buffer.size() < 3 + length) {
        return DecodeResult::Incomplete;
    }
    out.type = static_cast<MessageType>(buffer[0]);
    out.payload.assign(buffer.begin() + 3, buffer.begin() + 3 + static_cast<std::ptrdiff_t>(length));
    // Bytes behind this message belong to the next one and move to the front.
    buffer.erase(buffer.begin(), buffer.begin() + 3 + static_cast<std::ptrdiff_t>(length));
    return DecodeResult::Decoded;
}

} // namespace galss
