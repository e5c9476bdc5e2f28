// Image checks against damaged and foreign images, and the shipped images as built.
#include "firmware/Image.h"
#include "firmware/Catalogue.h"

#include <gtest/gtest.h>

#include <functional>

using namespace readerside::firmware;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds a sound image in memory, spoils it in one way per case and checks that verifyImage
// answers with the error belonging to that spoiling. The sample header feeds the sample image;
// changing a field then means parsing that image, altering the header and encoding it again, so
// that checks behind the header checksum can be reached. The last test leaves the made-up image
// and runs the files in IMAGE_DIR through readImageFile and verifyImage, comparing each with its
// catalogue entry.
ImageHeader sampleHeader() {
    ImageHeader h;
    h.family = "3517";
    h.kind = ImageKind::Application;
    h.version = {3, 0};
    return h;
}

// The bytes run 0, 31, 62 and so on, cut to eight bits: byte 9 is 279 - 256 = 23. As 31 is odd,
// all 256 values appear before the pattern repeats.
Bytes sampleImage() {
    Bytes payload(5000);
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<std::uint8_t>(i * 31);
    // The header passed in has no payload length set; SoundImageVerifies reads 5000 back, so
    // buildImage has to take it from the payload.
    return buildImage(sampleHeader(), payload);
}

// Rewrites the header with a changed field and a checksum that holds.
Bytes withHeader(const std::function<void(ImageHeader&)>& change) {
    Bytes image = sampleImage();
    ImageHeader h = parseHeader(image).value;
    change(h);
    const auto head = encodeHeader(h);
    // Only the front is overwritten, so the size and the payload stay those of the sound image.
    std::copy(head.begin(), head.end(), image.begin());
    return image;
}

} // namespace

TEST(Image, SoundImageVerifies) {
    const auto checked = verifyImage(sampleImage(), "3517");
    ASSERT_TRUE(checked) << describe(checked.error);
    EXPECT_EQ(checked.value.kind, ImageKind::Application);
    EXPECT_EQ(checked.value.version.text(), "3.00");
    EXPECT_EQ(checked.value.payloadLength, 5000u);
}

TEST(Image, DamageIsNamed) {
    struct Case {
        const char* name;
        Bytes image;
        ImageError expected;
    };
    // Flips just the bits set in mask, in a fresh image each time, so cases do not build on each
    // other. The position is not checked and must lie inside the image.
    const auto mutate = [](std::size_t at, std::uint8_t mask) {
        Bytes b = sampleImage();
        b[at] ^= mask;
        return b;
    };
    Bytes cutHeader = sampleImage();
    cutHeader.resize(kImageHeaderSize - 1);
    // The header still says 5000 when 4999 or 5001 bytes follow; both directions must be refused.
    Bytes cutPayload = sampleImage();
    cutPayload.pop_back();
    Bytes longer = sampleImage();
    longer.push_back(0);
    // The expected errors also fix the order of the checks: a length of 0xFFFFFFFF must fail as
    // UnknownFormat before it is compared with the real size. The family "35170" would pass a
    // comparison of the first four characters only.
    const std::vector<Case> cases{
        {"empty", {}, ImageError::TooShort},
        {"cut in header", cutHeader, ImageError::TooShort},
        {"other file", mutate(0, 0x20), ImageError::BadMagic},
        {"header bit flipped", mutate(22, 0x01), ImageError::BadHeaderChecksum},
        {"checksum flipped", mutate(63, 0x80), ImageError::BadHeaderChecksum},
        {"unknown kind", withHeader([](ImageHeader& h) { h.kind = static_cast<ImageKind>(3); }),
         ImageError::UnknownFormat},
        {"absurd length", withHeader([](ImageHeader& h) { h.payloadLength = 0xFFFFFFFF; }),
         ImageError::UnknownFormat},
        {"other model", withHeader([](ImageHeader& h) { h.family = "3518"; }), ImageError::WrongFamily},
        {"family with suffix", withHeader([](ImageHeader& h) { h.family = "35170"; }),
         ImageError::WrongFamily},
        {"payload cut", cutPayload, ImageError::LengthMismatch},
        {"payload longer", longer, ImageError::LengthMismatch},
        {"payload bit flipped", mutate(kImageHeaderSize + 4000, 0x04), ImageError::DigestMismatch},
    };
    for (const auto& c : cases)
        EXPECT_EQ(verifyImage(c.image, "3517").error, c.expected) << c.name;
}

TEST(Image, UnreadableFile) {
    EXPECT_EQ(readImageFile("/nonexistent/KOTA0301.TRS").error, ImageError::Unreadable);
    // A folder can be opened for reading on Linux, but reading from it fails, so this covers an
    // error that comes after the open.
    EXPECT_EQ(readImageFile("/").error, ImageError::Unreadable);
}

TEST(Image, ShippedImagesAreBuiltAsCatalogued) {
    for (const auto& entry : kCatalogue) {
        const auto file = readImageFile(std::string(IMAGE_DIR) + "/" + std::string(entry.fileName));
        // ASSERT ends the test here because there are no bytes to verify; the EXPECT lines further
        // down let one file report all its differences.
        ASSERT_TRUE(file) << entry.fileName;
        const auto checked = verifyImage(file.value, kFamilyCode);
        ASSERT_TRUE(checked) << entry.fileName << ": " << describe(checked.error);
        EXPECT_EQ(checked.value.kind, entry.kind) << entry.fileName;
        EXPECT_EQ(checked.value.version, entry.version) << entry.fileName;
        EXPECT_EQ(checked.value.payloadLength, entry.payloadLength) << entry.fileName;
    }
}
