// BMP decoding: the file header is optional, the info header may be the core, the
// classic or a later one; pixels are 1, 4 or 8 bits through a palette, or 16, 24, 32 bits
// direct (with bit-field masks when given). Every read is checked against the data size.
#include "draw/Bmp.h"

#include "Objects.h"

#include <bit>
#include <cstring>

namespace platform::draw {
namespace {

// The limit is checked before any buffer is sized. At 32 bits the widest row is 16384 * 4 = 65536
// bytes, and 16384 such rows make 1 GiB, which the size arithmetic below can hold.
constexpr int kMaxSide = 16384;
constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3;

// Multi-byte values are put together low byte first, whatever the host's byte order. The u8, u16
// and u32 readers do no checking of their own, so a caller must first have has() confirm the
// range.
struct Reader {
    std::span<const std::byte> data;
    bool has(std::size_t offset, std::size_t count) const {
        // Comparing with the remaining size avoids the sum offset + count, which could wrap; the
        // first test keeps the subtraction from going below zero. With 10 bytes of data, has(8, 2)
        // holds and has(8, 3) does not.
        return offset <= data.size() && count <= data.size() - offset;
    }
    std::uint32_t u8(std::size_t o) const { return std::to_integer<std::uint32_t>(data[o]); }
    std::uint32_t u16(std::size_t o) const { return u8(o) | (u8(o + 1) << 8); }
    std::uint32_t u32(std::size_t o) const { return u16(o) | (u16(o + 2) << 16); }
};

// Palette indexes of a run-length image, bottom row first in the data; pixels the runs
// skip keep index 0. Nothing when the runs are malformed.
std::optional<std::vector<std::uint8_t>> decodeRuns(const Reader& r, std::size_t at, int width, int height,
                                                    bool fourBits) {
    std::vector<std::uint8_t> indexes(static_cast<std::size_t>(width) * height, 0);
    int x = 0, y = height - 1; // y counts rows from the top of the image
    auto put = [&](std::uint32_t index) {
        // A run may pass the right edge: those pixels are dropped, but x still advances, and they
        // do not wrap into the next row.
        if (x < width && y >= 0)
            indexes[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(index);
        ++x;
    };
    while (r.has(at, 2)) {
        std::uint32_t count = r.u8(at), value = r.u8(at + 1);
        at += 2;
        if (count > 0) {
            // A four-bit run alternates the two halves of its byte, high half first: count 5 with
            // value 0x12 gives 1, 2, 1, 2, 1.
            for (std::uint32_t k = 0; k < count; ++k)
                put(fourBits ? (k % 2 == 0 ? value >> 4 : value & 0x0F) : value);
        } else if (value == 0) {
            x = 0, --y;
        } else if (value == 1) {
            return indexes;
        } else if (value == 2) {
            // This escape moves the position without drawing. Its two bytes are a step to the
            // right and a step up the image, hence the subtraction from y.
            if (!r.has(at, 2))
                return std::nullopt;
            x += static_cast<int>(r.u8(at));
            y -= static_cast<int>(r.u8(at + 1));
            at += 2;
        } else {
            // Two four-bit pixels share a byte, so an odd count rounds up: 5 literals take 3
            // bytes, and the padding below then moves on by 4.
            std::size_t bytes = fourBits ? (value + 1) / 2 : value;
            if (!r.has(at, bytes))
                return std::nullopt;
            for (std::uint32_t k = 0; k < value; ++k) {
                std::uint32_t b = r.u8(at + (fourBits ? k / 2 : k));
                put(fourBits ? (k % 2 == 0 ? b >> 4 : b & 0x0F) : b);
            }
            at += bytes + (bytes & 1); // runs of literals are padded to 16 bits
        }
        // y only ever decreases, so once it has passed the top row no later run can draw anything.
        if (y < 0)
            return indexes;
    }
    return indexes; // data ended without its end mark: keep what was there
}

// Scales a masked field to 8 bits.
std::uint32_t channel(std::uint32_t value, std::uint32_t mask) {
    // An absent mask leaves its channel at 0. The early return also keeps the shift below from
    // reaching 32, the zero count of an empty mask.
    if (!mask)
        return 0;
    int shift = std::countr_zero(mask);
    int bits = std::popcount(mask);
    std::uint32_t v = (value & mask) >> shift;
    // Wider fields keep their top 8 bits: the 10-bit value 1023 becomes 1023 >> 2 = 255.
    if (bits >= 8)
        return v >> (bits - 8);
    std::uint32_t max = (1u << bits) - 1;
    // Adding half of max rounds to the nearest value. In a five-bit field 31 becomes 255, and 16
    // becomes (4080 + 15) / 31 = 132.
    return (v * 255 + max / 2) / max;
}

} // namespace

std::optional<DecodedImage> decodeBmp(std::span<const std::byte> data) {
    Reader r{data};
    std::size_t base = 0;
    std::size_t pixelOffset = 0;
    bool fileHeader = r.has(0, 14) && r.u8(0) == 'B' && r.u8(1) == 'M';
    if (fileHeader) {
        base = 14;
        pixelOffset = r.u32(10);
    }
    if (!r.has(base, 4))
        return std::nullopt;
    std::uint32_t headerSize = r.u32(base);
    int width = 0, height = 0, bpp = 0;
    std::uint32_t compression = kRgb, colorsUsed = 0;
    std::size_t paletteEntry = 4;
    // The core header has 16-bit sides, three-byte palette entries and no compression field, so
    // compression keeps its uncompressed default.
    if (headerSize == 12) {
        if (!r.has(base, 12))
            return std::nullopt;
        width = static_cast<std::int16_t>(r.u16(base + 4));
        height = static_cast<std::int16_t>(r.u16(base + 6));
        bpp = static_cast<int>(r.u16(base + 10));
        paletteEntry = 3;
    } else if (headerSize >= 40 && r.has(base, headerSize)) {
        width = static_cast<std::int32_t>(r.u32(base + 4));
        height = static_cast<std::int32_t>(r.u32(base + 8));
        bpp = static_cast<int>(r.u16(base + 14));
        compression = r.u32(base + 16);
        colorsUsed = r.u32(base + 32);
    } else {
        return std::nullopt;
    }
    // A negative height means the rows are stored top first. The sign is remembered for the row
    // order, and the height continues as a plain count.
    bool topDown = height < 0;
    if (topDown)
        height = -height;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return std::nullopt;
    bool runs = (compression == kRle8 && bpp == 8) || (compression == kRle4 && bpp == 4);
    if (compression != kRgb && compression != kBitfields && !runs)
        return std::nullopt; // embedded JPEG or PNG and odd pairings are not taken
    // decodeRuns starts at the bottom row and works upwards, so it has no way to read a top-down
    // image.
    if (runs && topDown)
        return std::nullopt;
    if (compression == kBitfields && bpp != 16 && bpp != 32)
        return std::nullopt;

    std::size_t next = base + headerSize;
    std::uint32_t masks[3] = {0, 0, 0};
    // Default masks for files that bring none: five bits for each channel at 16 bits, with the top
    // bit ignored, and eight bits for each at 32.
    if (bpp == 16)
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    else if (bpp == 32)
        masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    if (compression == kBitfields) {
        // The classic header is followed by the masks; later headers hold them inside.
        std::size_t at = headerSize == 40 ? next : base + 40;
        if (!r.has(at, 12))
            return std::nullopt;
        for (int i = 0; i < 3; ++i)
            masks[i] = r.u32(at + 4 * static_cast<std::size_t>(i));
        if (headerSize == 40)
            next += 12;
    }

    std::vector<Pixel> palette;
    if (bpp == 1 || bpp == 4 || bpp == 8) {
        // A zero colour count means a full palette, such as 16 entries at 4 bits. A shorter
        // palette is accepted, which is why the look-ups further down compare the index with the
        // palette size and fall back to 0.
        std::size_t count = colorsUsed ? colorsUsed : (std::size_t{1} << bpp);
        if (count > 256 || !r.has(next, count * paletteEntry))
            return std::nullopt;
        for (std::size_t i = 0; i < count; ++i) {
            std::size_t at = next + i * paletteEntry;
            // Entries are stored blue, green, red; a fourth byte, where there is one, is skipped
            // by the entry size.
            palette.push_back((r.u8(at + 2) << 16) | (r.u8(at + 1) << 8) | r.u8(at));
        }
        next += count * paletteEntry;
    } else if (bpp != 16 && bpp != 24 && bpp != 32) {
        return std::nullopt;
    }
    // Without a stated offset the pixels are taken to follow directly after the headers, masks and
    // palette, which is where next has arrived.
    if (!fileHeader || pixelOffset == 0)
        pixelOffset = next;

    DecodedImage image;
    image.bitsPerPixel = bpp;
    image.pixels.resize(width, height);
    if (runs) {
        auto indexes = decodeRuns(r, pixelOffset, width, height, bpp == 4);
        if (!indexes)
            return std::nullopt;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                std::uint8_t index = (*indexes)[static_cast<std::size_t>(y) * width + x];
                image.pixels.set(x, y, index < palette.size() ? palette[index] : 0);
            }
        return image;
    }

    // Rows are padded to 32 bits: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4 words, so
    // 16 bytes.
    std::size_t stride = ((static_cast<std::size_t>(width) * bpp + 31) / 32) * 4;
    if (!r.has(pixelOffset, stride * static_cast<std::size_t>(height)))
        return std::nullopt;
    for (int y = 0; y < height; ++y) {
        // The output is filled from the top, so for a bottom-up file row 0 is read from the last
        // stored row.
        std::size_t row = pixelOffset + stride * static_cast<std::size_t>(topDown ? y : height - 1 - y);
        Pixel* out = image.pixels.row(y);
        for (int x = 0; x < width; ++x) {
            auto ux = static_cast<std::size_t>(x);
            Pixel p = 0;
            switch (bpp) {
            case 1:
            case 4:
            case 8: {
                std::size_t bit = ux * static_cast<std::size_t>(bpp);
                std::uint32_t byte = r.u8(row + bit / 8);
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 starts at bit 12,
                // so byte 1 is shifted by 8 - 4 - 4 = 0 and its low half is the index.
                std::uint32_t index = (byte >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                p = index < palette.size() ? palette[index] : 0;
                break;
            }
            case 16:
            case 32: {
                std::uint32_t v = bpp == 16 ? r.u16(row + ux * 2) : r.u32(row + ux * 4);
                p = (channel(v, masks[0]) << 16) | (channel(v, masks[1]) << 8) | channel(v, masks[2]);
                break;
            }
            case 24:
                p = (r.u8(row + ux * 3 + 2) << 16) | (r.u8(row + ux * 3 + 1) << 8) | r.u8(row + ux * 3);
                break;
            }
            out[x] = p;
        }
    }
    return image;
}

// The pixels are already expanded to direct colour; the source depth is kept beside them because
// GetObjectA reports it and works out the row size from it.
HBITMAP createBitmapFrom(DecodedImage image) {
    auto b = std::make_shared<BitmapObject>();
    b->pixels = std::move(image.pixels);
    b->bitsPixel = image.bitsPerPixel;
    return static_cast<HBITMAP>(addObject(std::move(b)));
}

} // namespace platform::draw
