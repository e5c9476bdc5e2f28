// The firmware image format: a 64-byte header followed by the payload.
//
//   offset size
//    0      8   magic "VLRIMG\r\n"
//    8      2   format revision (1)
//   10      2   header size (64)
//   12      8   family code, ASCII, NUL-padded ("3517")
//   20      1   kind: 1 preparation, 2 application
//   21      1   version major
//   22      1   version minor (2.98 is 2, 98; 3.00 is 3, 0)
//   23      1   flags (0)
//   24      4   payload length
//   28     32   SHA-256 of the payload
//   60      4   CRC-32 of bytes 0 to 59
//
// Integers are little-endian. Both the reader service library and the reader check an image
// with verifyImage before they trust any field of it.
#pragma once

#include "firmware/Sha256.h"

#include <array>
#include <compare>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace readerside::firmware {

inline constexpr std::size_t kImageHeaderSize = 64;
inline constexpr std::size_t kFamilySize = 8;
inline constexpr std::uint16_t kFormatRevision = 1;
// The largest payload anybody will take; a header claiming more is not an image of ours.
inline constexpr std::uint32_t kMaxPayloadLength = 16u * 1024 * 1024;

enum class ImageKind : std::uint8_t { Preparation = 1, Application = 2 };

struct ImageVersion {
    std::uint8_t major = 0;
    std::uint8_t minor = 0;

    auto operator<=>(const ImageVersion&) const = default;
    std::string text() const; // "2.98", "3.00"
};

struct ImageHeader {
    std::string family; // "3517"
    ImageKind kind = ImageKind::Application;
    ImageVersion version;
    std::uint32_t payloadLength = 0;
    Digest digest{};
};

enum class ImageError {
    None,
    Unreadable,        // the file could not be opened or read
    TooShort,          // fewer bytes than a header
    BadMagic,          // not an image file
    BadHeaderChecksum, // header damaged
    UnknownFormat,     // a format revision, header size, kind or length we do not know
    WrongFamily,       // an image for another model
    LengthMismatch,    // payload shorter or longer than the header says
    DigestMismatch,    // payload damaged
};

std::string_view describe(ImageError error);

template <typename T> struct Checked {
    ImageError error = ImageError::None;
    T value{};

    explicit operator bool() const { return error == ImageError::None; }
};

std::array<std::uint8_t, kImageHeaderSize> encodeHeader(const ImageHeader& header);
// Checks magic, checksum and fields of the header alone.
Checked<ImageHeader> parseHeader(std::span<const std::uint8_t> bytes);
// Header checks, then the family code, then length and digest of the payload that follows.
Checked<ImageHeader> verifyImage(std::span<const std::uint8_t> image, std::string_view family);

std::vector<std::uint8_t> buildImage(const ImageHeader& header, std::span<const std::uint8_t> payload);
Checked<std::vector<std::uint8_t>> readImageFile(const std::string& path);

} // namespace readerside::firmware
