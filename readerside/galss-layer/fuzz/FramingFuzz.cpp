// Fuzz target: the framing of the messages between client library and server, as either side
// takes them from its socket. The first byte chooses the side and how the rest is split into reads.
#include "MessageFields.h"
#include "galss/Pieces.h"

#include <cstdlib>

using namespace galss;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const FramingInterface& framing = *galssFramingInterface();
    const bool serverSide = (data[0] & 0x80) != 0;
    const std::size_t piece = 1 + data[0] % 64;
    std::vector<std::uint8_t> buffer;
    for (std::size_t at = 1; at < size; at += piece) {
        buffer.insert(buffer.end(), data + at, data + std::min(size, at + piece));
        Message message;
        DecodeResult result;
        while ((result = framing.decode(buffer, message)) == DecodeResult::Decoded) {
            // A message that was taken must come out of the encoder byte for byte the same.
            std::vector<std::uint8_t> again;
            framing.encode(message, again);
            Message copy;
            if (framing.decode(again, copy) != DecodeResult::Decoded || copy.type != message.type ||
                copy.payload != message.payload || !again.empty()) {
                std::abort();
            }
            // The fields each side reads from the payloads it takes.
            FieldReader fields(message.payload);
            if (serverSide) {
                message.type == MessageType::Stop ? fields.number(8) : fields.rest().size();
            } else {
                fields.number(message.type == MessageType::Opened ? 4 : 2);
                if (message.type == MessageType::Refused) {
                    statusText(static_cast<Status>(fields.number(4)));
                }
                fields.rest();
            }
        }
        if (result == DecodeResult::Malformed) {
            return 0; // the connection is dropped
        }
        // An incomplete message never holds more than one header and the largest payload.
        if (buffer.size() > 3 + kMaxPayload) {
            std::abort();
        }
    }
    return 0;
}
