// Payload encoders and decoders of the line protocol's messages.
#include "protocol/Messages.h"

#include <algorithm>

namespace readerside::protocol {
namespace {

// Translates between message structs and payload bytes, low byte first. The encoders append fields
// through the put helpers, and each decoder checks the payload size before the get helpers index
// into it. A field's offset therefore has to agree in both directions, and a changed layout needs
// a new size check as well.
void putU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Does no bounds check: the caller must have made sure that at + 1 lies inside p.
std::uint16_t getU16(std::span<const std::uint8_t> p, std::size_t at) {
    return static_cast<std::uint16_t>(p[at] | (p[at + 1] << 8));
}

// The casts come before the shifts because a byte would otherwise promote to signed int, where a
// top byte of 0x80 or more reaches the sign bit.
std::uint32_t getU32(std::span<const std::uint8_t> p, std::size_t at) {
    return static_cast<std::uint32_t>(p[at]) | (static_cast<std::uint32_t>(p[at + 1]) << 8) |
           (static_cast<std::uint32_t>(p[at + 2]) << 16) | (static_cast<std::uint32_t>(p[at + 3]) << 24);
}

// Mirrors the values of ReaderState; a new state must be added here or its replies are refused.
bool knownState(std::uint8_t s) {
    return s >= 1 && s <= 3;
}

} // namespace

std::vector<std::uint8_t> encode(const StatusReply& m) {
    return {static_cast<std::uint8_t>(m.state), m.major, m.minor, m.flags};
}

std::vector<std::uint8_t> encode(const VersionReply& m) {
    std::vector<std::uint8_t> out(2 + kKernelVersionSize);
    out[0] = m.major;
    out[1] = m.minor;
    // All 12 characters go out, padding included, which keeps the payload at a fixed 14 bytes.
    std::copy(m.kernel.begin(), m.kernel.end(), out.begin() + 2);
    return out;
}

std::vector<std::uint8_t> encode(const TransferStart& m) {
    std::vector<std::uint8_t> out;
    putU32(out, m.totalLength);
    putU16(out, m.chunkSize);
    out.push_back(m.window);
    // The image header has no length field: it is whatever follows the first seven bytes, so it
    // must stay last.
    out.insert(out.end(), m.imageHeader.begin(), m.imageHeader.end());
    return out;
}

std::vector<std::uint8_t> encode(const TransferReady& m) {
    std::vector<std::uint8_t> out;
    putU16(out, static_cast<std::uint16_t>(m.code));
    putU16(out, m.chunkSize);
    out.push_back(m.window);
    return out;
}

std::vector<std::uint8_t> encode(const RebootNotice& m) {
    return encodeU32(m.downMilliseconds);
}

std::vector<std::uint8_t> encodeU32(std::uint32_t value) {
    std::vector<std::uint8_t> out;
    putU32(out, value);
    return out;
}

// SameVersion, 0xF033, goes out as 33 F0.
std::vector<std::uint8_t> encodeCode(ReaderCode code) {
    std::vector<std::uint8_t> out;
    putU16(out, static_cast<std::uint16_t>(code));
    return out;
}

// With no bytes the payload is just the offset, the form ImageSender uses to ask for an ack. The
// offset counts towards kMaxPayload, so a chunk may hold at most kMaxPayload - 4 bytes before
// appendFrame cuts it.
void appendDataFrame(std::vector<std::uint8_t>& out, std::uint16_t seq, std::uint32_t offset,
                     std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> payload;
    payload.reserve(4 + bytes.size());
    putU32(payload, offset);
    payload.insert(payload.end(), bytes.begin(), bytes.end());
    appendFrame(out, typeByte(MessageType::TransferData), seq, payload);
}

std::optional<StatusReply> decodeStatusReply(std::span<const std::uint8_t> p) {
    // The state is checked before the cast, so a StatusReply from here holds a named ReaderState.
    if (p.size() != 4 || !knownState(p[0]))
        return std::nullopt;
    return StatusReply{static_cast<ReaderState>(p[0]), p[1], p[2], p[3]};
}

std::optional<VersionReply> decodeVersionReply(std::span<const std::uint8_t> p) {
    if (p.size() != 2 + kKernelVersionSize)
        return std::nullopt;
    VersionReply m;
    m.major = p[0];
    m.minor = p[1];
    std::copy(p.begin() + 2, p.end(), m.kernel.begin());
    return m;
}

std::optional<TransferStart> decodeTransferStart(std::span<const std::uint8_t> p) {
    // Seven bytes are the fixed fields, 4 + 2 + 1; exactly seven is accepted and gives an empty
    // image header.
    if (p.size() < 7)
        return std::nullopt;
    TransferStart m;
    m.totalLength = getU32(p, 0);
    m.chunkSize = getU16(p, 4);
    m.window = p[6];
    m.imageHeader.assign(p.begin() + 7, p.end());
    return m;
}

std::optional<TransferReady> decodeTransferReady(std::span<const std::uint8_t> p) {
    if (p.size() != 5)
        return std::nullopt;
    // The code is not checked against the enumerators, so a value without a name still reaches the
    // caller as a refusal.
    return TransferReady{static_cast<ReaderCode>(getU16(p, 0)), getU16(p, 2), p[4]};
}

std::optional<TransferData> decodeTransferData(std::span<const std::uint8_t> p) {
    if (p.size() < 4)
        return std::nullopt;
    // The bytes are a view, not a copy, so the frame's payload must outlive the result.
    return TransferData{getU32(p, 0), p.subspan(4)};
}

std::optional<RebootNotice> decodeRebootNotice(std::span<const std::uint8_t> p) {
    const auto v = decodeU32(p);
    if (!v)
        return std::nullopt;
    return RebootNotice{*v};
}

std::optional<std::uint32_t> decodeU32(std::span<const std::uint8_t> p) {
    if (p.size() != 4)
        return std::nullopt;
    return getU32(p, 0);
}

// Accepts any 16-bit value, named or not; describe() has a text for the rest.
std::optional<ReaderCode> decodeCode(std::span<const std::uint8_t> p) {
    if (p.size() != 2)
        return std::nullopt;
    return static_cast<ReaderCode>(getU16(p, 0));
}

} // namespace readerside::protocol
