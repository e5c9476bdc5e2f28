// Fuzz target: header parsing and image verification on arbitrary files.
#include "firmware/Image.h"

#include <cstdlib>

using namespace readerside::firmware;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const auto header = parseHeader(bytes);
    const auto image = verifyImage(bytes, "3517");
    if (image && !header)
        std::abort();
    if (header) {
        // What was parsed encodes to a header that parses to the same fields.
        const auto encoded = encodeHeader(header.value);
        const auto back = parseHeader(encoded);
        if (!back || back.value.family != header.value.family || back.value.version != header.value.version ||
            back.value.kind != header.value.kind || back.value.payloadLength != header.value.payloadLength ||
            back.value.digest != header.value.digest)
            std::abort();
    }
    return 0;
}
