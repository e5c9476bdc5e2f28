// Reference pictures: PNG files read with libpng, compared pixel by pixel.
#include "controls/tests/ReferenceImage.h"

#include "draw/Png.h"

#include <png.h>

#include <cstdlib>
#include <optional>

namespace looktest {

namespace {

using platform::draw::Pixel;
using platform::draw::Surface;

// Compares a rendered picture with a stored PNG and returns an empty string for a match or a
// message saying what differs. Sizes are checked first, then pixels outside the tolerance are
// counted, and too many of them cause the picture and an error map to be saved under relative
// paths. When UPDATE_REFERENCES is 1 the picture overwrites the reference and nothing is compared.
constexpr int kChannelTolerance = 48;
// A share of all pixels, not a count: a picture of 200 by 100 may have 100 that differ.
constexpr double kPixelsAllowed = 0.005;

std::optional<Surface> readPng(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return std::nullopt;
    // libpng converts the file to this layout whatever its own format, giving four bytes per pixel
    // in the order blue, green, red, alpha.
    image.format = PNG_FORMAT_BGRA;
    Surface surface(static_cast<int>(image.width), static_cast<int>(image.height));
    std::vector<png_byte> buffer(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr)) {
        // Releases what the begin call allocated when reading stops halfway.
        png_image_free(&image);
        return std::nullopt;
    }
    for (int y = 0; y < surface.height(); ++y)
        for (int x = 0; x < surface.width(); ++x) {
            const png_byte* p =
                &buffer[(static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(x)) * 4];
            // Packs the bytes as 0xRRGGBB and drops the alpha.
            surface.set(x, y, (Pixel(p[2]) << 16) | (Pixel(p[1]) << 8) | p[0]);
        }
    return surface;
}

// Each colour channel is judged alone: 100 against 148 still passes, 149 does not. Bits above the
// lower 24 are ignored.
bool near(Pixel a, Pixel b) {
    for (int shift : {0, 8, 16}) {
        int ca = static_cast<int>((a >> shift) & 0xFF), cb = static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(ca - cb) > kChannelTolerance)
            return false;
    }
    return true;
}

} // namespace

std::string compareWithReference(const Surface& picture, const std::string& name) {
    std::string reference = std::string(REFERENCE_FOLDER) + "/" + name + ".png";
    const char* update = std::getenv("UPDATE_REFERENCES");
    if (update && std::string(update) == "1") {
        platform::draw::savePng(picture, reference);
        return {};
    }
    auto expected = readPng(reference);
    if (!expected)
        return "no reference " + reference + " (UPDATE_REFERENCES=1 writes it)";
    std::string actualPath = name + "_actual.png", errorPath = name + "_err.png";
    // The pixel loop reads both pictures at the same coordinates, so unequal sizes must return
    // before it.
    if (expected->width() != picture.width() || expected->height() != picture.height()) {
        platform::draw::savePng(picture, actualPath);
        return "size differs from " + reference + "; picture in " + actualPath;
    }
    Surface errors(picture.width(), picture.height());
    int differing = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            bool same = near(picture.at(x, y), expected->at(x, y));
            differing += same ? 0 : 1;
            // Differences in red over a faded copy of the picture.
            Pixel faded = (picture.at(x, y) >> 2) & 0x3F3F3F;
            // Fading quarters each channel, and the mask removes bits shifted in from its
            // neighbour. Adding 0xC0 then cannot carry: 0x80 becomes 0x20, then 0xE0.
            errors.set(x, y, same ? faded + 0xC0C0C0 : 0xFF0000);
        }
    double share = static_cast<double>(differing) / (picture.width() * picture.height());
    if (share <= kPixelsAllowed)
        return {};
    platform::draw::savePng(picture, actualPath);
    platform::draw::savePng(errors, errorPath);
    return std::to_string(differing) + " pixels differ from " + reference + "; see " + errorPath;
}

} // namespace looktest
