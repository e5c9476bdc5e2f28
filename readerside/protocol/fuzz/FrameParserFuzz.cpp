// Fuzz target: the frame parser and the message decoders on arbitrary line bytes.
// The first input byte chooses how the rest is split into reads.
#include "protocol/FrameParser.h"
#include "protocol/Messages.h"

#include <cstdlib>

using namespace readerside::protocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t piece = 1 + data[0] % 64;
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    FrameParser parser;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        parser.feed(bytes.subspan(at, std::min(piece, bytes.size() - at)));
        if (data[0] & 0x80)
            parser.lineIdle();
        while (auto frame = parser.next()) {
            // A frame that was taken must come out of the encoder byte for byte the same.
            FrameParser again;
            again.feed(encodeFrame(*frame));
            const auto copy = again.next();
            if (!copy || *copy != *frame)
                std::abort();
            decodeStatusReply(frame->payload);
            decodeVersionReply(frame->payload);
            decodeTransferStart(frame->payload);
            decodeTransferReady(frame->payload);
            decodeTransferData(frame->payload);
            decodeRebootNotice(frame->payload);
            decodeCode(frame->payload);
        }
        if (parser.buffered() > kHeaderSize + kMaxPayload + kTrailerSize + piece)
            std::abort();
    }
    return 0;
}
