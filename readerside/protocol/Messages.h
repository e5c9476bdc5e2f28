// The messages of the line protocol: what each frame type carries, and typed helpers to
// encode and decode the payloads. Requests go from the host to the reader; each has one
// reply carrying the request's sequence number, except data frames, which are acknowledged
// cumulatively (see ImageSender.h / ImageReceiver.h).
#pragma once

#include "protocol/Frame.h"
#include "protocol/ReaderCodes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace readerside::protocol {

enum class MessageType : std::uint8_t {
    // host -> reader
    StatusQuery = 0x01,   // empty
    VersionQuery = 0x02,  // empty
    TransferStart = 0x10, // TransferStart
    TransferData = 0x11,  // offset (u32), bytes
    TransferEnd = 0x12,   // total length (u32)
    TransferAbort = 0x13, // empty
    // reader -> host
    StatusReply = 0x81,    // StatusReply
    VersionReply = 0x82,   // VersionReply
    TransferReady = 0x90,  // TransferReady
    DataAck = 0x91,        // next expected offset (u32)
    TransferResult = 0x92, // code (u16)
    RebootNotice = 0xA0,   // RebootNotice
    ErrorReply = 0xFF,     // code (u16)
};

enum class ReaderState : std::uint8_t {
    Application = 1, // runs its application software, idle screen
    Prepared = 2,    // runs the preparation software, waits for an application image
    Interrupted = 3, // an installation was cut short; asks for the previous version again
};

inline constexpr std::uint8_t kStatusCardPresent = 0x01;

struct StatusReply {
    ReaderState state = ReaderState::Application;
    std::uint8_t major = 0;
    std::uint8_t minor = 0;
    std::uint8_t flags = 0; // kStatusCardPresent
};

inline constexpr std::size_t kKernelVersionSize = 12;

struct VersionReply {
    std::uint8_t major = 0;
    std::uint8_t minor = 0;
    std::array<char, kKernelVersionSize> kernel{}; // text, NUL-padded, not NUL-terminated
};

struct TransferStart {
    std::uint32_t totalLength = 0;         // bytes of image payload that will follow
    std::uint16_t chunkSize = 0;           // largest data chunk the host will send
    std::uint8_t window = 0;               // frames the host keeps unacknowledged
    std::vector<std::uint8_t> imageHeader; // the image file's header, as in the file
};

struct TransferReady {
    ReaderCode code = ReaderCode::Ok; // anything but Ok refuses the image
    std::uint16_t chunkSize = 0;      // largest chunk the reader takes (<= the host's)
    std::uint8_t window = 0;          // window the reader agrees to (<= the host's)
};

struct TransferData {
    std::uint32_t offset = 0;
    std::span<const std::uint8_t> bytes; // points into the frame it was decoded from
};

struct RebootNotice {
    std::uint32_t downMilliseconds = 0; // how long the reader expects to stay silent
};

// Encoders build the payload only; wrap it with appendFrame/encodeFrame.
std::vector<std::uint8_t> encode(const StatusReply& m);
std::vector<std::uint8_t> encode(const VersionReply& m);
std::vector<std::uint8_t> encode(const TransferStart& m);
std::vector<std::uint8_t> encode(const TransferReady& m);
std::vector<std::uint8_t> encode(const RebootNotice& m);
std::vector<std::uint8_t> encodeU32(std::uint32_t value);
std::vector<std::uint8_t> encodeCode(ReaderCode code);
void appendDataFrame(std::vector<std::uint8_t>& out, std::uint16_t seq, std::uint32_t offset,
                     std::span<const std::uint8_t> bytes);

// Decoders refuse a payload of the wrong size.
std::optional<StatusReply> decodeStatusReply(std::span<const std::uint8_t> p);
std::optional<VersionReply> decodeVersionReply(std::span<const std::uint8_t> p);
std::optional<TransferStart> decodeTransferStart(std::span<const std::uint8_t> p);
std::optional<TransferReady> decodeTransferReady(std::span<const std::uint8_t> p);
std::optional<TransferData> decodeTransferData(std::span<const std::uint8_t> p);
std::optional<RebootNotice> decodeRebootNotice(std::span<const std::uint8_t> p);
std::optional<std::uint32_t> decodeU32(std::span<const std::uint8_t> p);
std::optional<ReaderCode> decodeCode(std::span<const std::uint8_t> p);

inline std::uint8_t typeByte(MessageType t) {
    return static_cast<std::uint8_t>(t);
}

} // namespace readerside::protocol
