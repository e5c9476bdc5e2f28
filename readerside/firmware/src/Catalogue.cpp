// Contents of the shipped images.
#include "firmware/Catalogue.h"

#include <string>

namespace readerside::firmware {

// Produces the payload and the finished image of a catalogue entry from the entry alone. A label
// line comes first and xorshift output fills the rest, so no image data has to be stored.
std::vector<std::uint8_t> cataloguePayload(const CatalogueEntry& entry) {
    std::vector<std::uint8_t> payload(entry.payloadLength);
    const std::string label =
        std::string(entry.kind == ImageKind::Preparation ? "VORLAN preparation " : "VORLAN application ") +
        entry.version.text() + "\n";
    // Xorshift would stay at zero forever from a zero seed; the constant's high bits prevent that.
    // Version 2.98 changes only the low bits, by 0x0262.
    std::uint64_t x =
        0x9E3779B97F4A7C15ull ^ (static_cast<std::uint64_t>(entry.version.major) << 8) ^ entry.version.minor;
    for (std::size_t i = 0; i < payload.size(); ++i) {
        if (i < label.size()) {
            payload[i] = static_cast<std::uint8_t>(label[i]);
            continue;
        }
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        payload[i] = static_cast<std::uint8_t>(x >> 32);
    }
    return payload;
}

std::vector<std::uint8_t> buildCatalogueImage(const CatalogueEntry& entry) {
    ImageHeader header;
    header.family = std::string(kFamilyCode);
    header.kind = entry.kind;
    header.version = entry.version;
    return buildImage(header, cataloguePayload(entry));
}

} // namespace readerside::firmware
