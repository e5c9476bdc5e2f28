// Encoding, parsing and checking of firmware images.
#include "firmware/Image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace readerside::firmware {
namespace {

// Converts between header fields and their 64 bytes, and decides whether an image is acceptable.
// Building goes from payload to digest to header, with the header checksum last. Checking runs the
// other way, from cheap to costly: size, magic, checksum and fields, then family, payload length
// and digest, and the first failure is the one returned. Reading a file only loads its bytes;
// judging them is left to verifyImage.
constexpr std::array<std::uint8_t, 8> kMagic{'V', 'L', 'R', 'I', 'M', 'G', '\r', '\n'};

// Bitwise CRC-32 with the reflected polynomial, without a table; its callers here pass just 60
// bytes.
std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t b : bytes) {
        crc ^= b;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

// Writing byte by byte makes the layout independent of the host's byte order: 0x1234 becomes 34
// 12.
void putU16(std::uint8_t* at, std::uint16_t v) {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

void putU32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint16_t getU16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

// The casts come before the shifts because a byte is promoted to signed int, where a top byte of
// 0x80 or more would reach the sign bit.
std::uint32_t getU32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
           (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

} // namespace

std::string ImageVersion::text() const {
    char buffer[16];
    // The minor is padded to two digits, so {3, 0} gives "3.00"; the longest result, "255.255",
    // fits easily.
    std::snprintf(buffer, sizeof buffer, "%u.%02u", major, minor);
    return buffer;
}

std::string_view describe(ImageError error) {
    switch (error) {
    case ImageError::None:
        return "image is sound";
    case ImageError::Unreadable:
        return "image file cannot be read";
    case ImageError::TooShort:
        return "image file is shorter than its header";
    case ImageError::BadMagic:
        return "not a firmware image";
    case ImageError::BadHeaderChecksum:
        return "image header is damaged";
    case ImageError::UnknownFormat:
        return "image header is of an unknown format";
    case ImageError::WrongFamily:
        return "image is for another model";
    case ImageError::LengthMismatch:
        return "image payload length differs from its header";
    case ImageError::DigestMismatch:
        return "image payload is damaged";
    }
    return "unknown image error";
}

std::array<std::uint8_t, kImageHeaderSize> encodeHeader(const ImageHeader& header) {
    // Starting from zeros supplies the NUL padding of the family and the zero flags byte.
    std::array<std::uint8_t, kImageHeaderSize> out{};
    std::copy(kMagic.begin(), kMagic.end(), out.begin());
    putU16(&out[8], kFormatRevision);
    putU16(&out[10], kImageHeaderSize);
    // A longer family is cut to 8 bytes, and one of exactly 8 has no NUL after it.
    std::copy_n(header.family.begin(), std::min(header.family.size(), kFamilySize), out.begin() + 12);
    out[20] = static_cast<std::uint8_t>(header.kind);
    out[21] = header.version.major;
    out[22] = header.version.minor;
    putU32(&out[24], header.payloadLength);
    std::copy(header.digest.begin(), header.digest.end(), out.begin() + 28);
    // Must come last, since it covers all the bytes written above.
    putU32(&out[60], crc32(std::span(out).first(60)));
    return out;
}

Checked<ImageHeader> parseHeader(std::span<const std::uint8_t> bytes) {
    // The fixed offsets read below, up to byte 63, rely on this check.
    if (bytes.size() < kImageHeaderSize)
        return {ImageError::TooShort, {}};
    const std::uint8_t* h = bytes.data();
    if (!std::equal(kMagic.begin(), kMagic.end(), h))
        return {ImageError::BadMagic, {}};
    // Tested before the fields, so that a damaged header is reported as damage and not as an
    // unknown format.
    if (crc32(bytes.first(60)) != getU32(h + 60))
        return {ImageError::BadHeaderChecksum, {}};
    if (getU16(h + 8) != kFormatRevision || getU16(h + 10) != kImageHeaderSize || h[23] != 0)
        return {ImageError::UnknownFormat, {}};
    // Checked before the cast below, so a parsed header holds only a kind the enum names.
    if (h[20] != static_cast<std::uint8_t>(ImageKind::Preparation) &&
        h[20] != static_cast<std::uint8_t>(ImageKind::Application))
        return {ImageError::UnknownFormat, {}};
    ImageHeader header;
    const auto* family = reinterpret_cast<const char*>(h + 12);
    // strnlen stops after 8 bytes, as a full-length family would otherwise run on into the kind
    // byte.
    header.family.assign(family, strnlen(family, kFamilySize));
    header.kind = static_cast<ImageKind>(h[20]);
    header.version = {h[21], h[22]};
    header.payloadLength = getU32(h + 24);
    if (header.payloadLength > kMaxPayloadLength)
        return {ImageError::UnknownFormat, {}};
    std::copy_n(h + 28, header.digest.size(), header.digest.begin());
    return {ImageError::None, std::move(header)};
}

Checked<ImageHeader> verifyImage(std::span<const std::uint8_t> image, std::string_view family) {
    auto parsed = parseHeader(image);
    if (!parsed)
        return parsed;
    if (parsed.value.family != family)
        return {ImageError::WrongFamily, {}};
    const auto payload = image.subspan(kImageHeaderSize);
    // The match is exact: extra bytes after the payload are refused as well as missing ones.
    if (payload.size() != parsed.value.payloadLength)
        return {ImageError::LengthMismatch, {}};
    if (sha256(payload) != parsed.value.digest)
        return {ImageError::DigestMismatch, {}};
    return parsed;
}

std::vector<std::uint8_t> buildImage(const ImageHeader& header, std::span<const std::uint8_t> payload) {
    // Works on a copy, in which any length and digest the caller set are replaced by those of the
    // payload.
    ImageHeader h = header;
    h.payloadLength = static_cast<std::uint32_t>(payload.size());
    h.digest = sha256(payload);
    const auto head = encodeHeader(h);
    std::vector<std::uint8_t> out(kImageHeaderSize + payload.size());
    std::copy(head.begin(), head.end(), out.begin());
    std::copy(payload.begin(), payload.end(), out.begin() + kImageHeaderSize);
    return out;
}

Checked<std::vector<std::uint8_t>> readImageFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {ImageError::Unreadable, {}};
    // Read no more than the largest image plus one byte: a huge file is refused, not loaded.
    std::vector<std::uint8_t> bytes;
    // Tested between reads, so the result may pass it by less than one 64 KiB buffer; such a file
    // is already too long for any header parseHeader accepts.
    const std::size_t limit = kImageHeaderSize + kMaxPayloadLength + 1;
    std::vector<char> buffer(64 * 1024);
    while (in && bytes.size() < limit) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + in.gcount());
    }
    // The last, short read sets eof and fail as a matter of course, so only bad means an error. An
    // empty file gives an empty result, which verifyImage reports as TooShort.
    if (in.bad())
        return {ImageError::Unreadable, {}};
    return {ImageError::None, std::move(bytes)};
}

} // namespace readerside::firmware
