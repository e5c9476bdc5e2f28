// The framing of the messages between the layer's client library and its server: a type
// byte, a 16-bit little-endian payload length, then the payload. galclw32.dll hands it to the
// server; the client library has it built in, which spares a library load per connection.
#pragma once

#include "galss/Pieces.h"

namespace galss {

void encodeMessage(const Message& message, std::vector<std::uint8_t>& out);
// Takes one whole message from the front of the buffer, if there is one.
DecodeResult decodeMessage(std::vector<std::uint8_t>& buffer, Message& out);

} // namespace galss
