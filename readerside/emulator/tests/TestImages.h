// Small firmware images for tests: the reader's rules do not depend on an image's size.
#pragma once

#include "firmware/Catalogue.h"
#include "firmware/Image.h"

namespace readerside::emutest {

// Builds complete firmware images in memory, so that tests need no image files. A patterned
// payload goes through buildImage, which fills in the length and digest, and the two helpers below
// fix the kind.
inline std::vector<std::uint8_t> smallImage(firmware::ImageKind kind, firmware::ImageVersion version,
                                            std::size_t size = 20000, std::string family = "3517") {
    std::vector<std::uint8_t> payload(size);
    // The minor version is mixed in, so 3.00 and 3.01 differ in payload, while 2.00 and 3.00 get
    // the same bytes.
    for (std::size_t i = 0; i < size; ++i)
        payload[i] = static_cast<std::uint8_t>((i * 131) ^ (i >> 7) ^ version.minor);
    firmware::ImageHeader header;
    header.family = family;
    header.kind = kind;
    header.version = version;
    return firmware::buildImage(header, payload);
}

inline std::vector<std::uint8_t> preparation(std::size_t size = 20000) {
    return smallImage(firmware::ImageKind::Preparation, {2, 98}, size);
}
inline std::vector<std::uint8_t> application(firmware::ImageVersion v, std::size_t size = 20000) {
    return smallImage(firmware::ImageKind::Application, v, size);
}

} // namespace readerside::emutest
