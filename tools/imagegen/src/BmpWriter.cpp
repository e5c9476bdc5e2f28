// BmpWriter: little-endian BMP and ICO encoding (BITMAPINFOHEADER, bottom-up rows,
// rows padded to four bytes, no compression).
#include "BmpWriter.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

namespace imagegen {
namespace {

// Canvas pixels first become palette indices: toIndexed and toIndexedAdaptive differ in where the
// palette comes from, then share mapToPalette and lookup. encodeBmp and encodeIco serialise the
// result through a ByteSink, using the same header, palette and pixel writers in that order. The
// image sizes in the headers are computed from rowBytes and not counted from the output, so any
// change to how rows are emitted must be matched there. writeFile stores the finished bytes.
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kFileHeaderSize = 14;

// Growing buffer that splits integers by shifting, low byte first, so the output does not depend
// on the byte order of the host.
class ByteSink {
public:
    // The mask lets the wider writers pass values unshifted: u32(0x01020304) ends up as 04 03 02
    // 01.
    void u8(std::uint32_t v) { m_bytes.push_back(static_cast<std::uint8_t>(v & 0xFF)); }
    void u16(std::uint32_t v) {
        u8(v);
        u8(v >> 8);
    }
    void u32(std::uint32_t v) {
        u16(v);
        u16(v >> 16);
    }
    // Moves the buffer out, so this must be the last call on the sink.
    std::vector<std::uint8_t> take() { return std::move(m_bytes); }
    std::size_t size() const { return m_bytes.size(); }

private:
    std::vector<std::uint8_t> m_bytes;
};

// Rounds the row up to whole 32-bit units: 70 pixels at 8 bits are 560 bits, which take 18 units
// or 72 bytes.
std::uint32_t rowBytes(int width, int bits) {
    return static_cast<std::uint32_t>(((width * bits + 31) / 32) * 4);
}

std::uint32_t pixelBytes(const IndexedImage& image) {
    return rowBytes(image.width, image.bits) * static_cast<std::uint32_t>(image.height);
}

// The height is a separate argument because an icon entry announces twice the height of its image.
void putInfoHeader(ByteSink& out, const IndexedImage& image, int heightInHeader, std::uint32_t imageSize) {
    out.u32(kInfoHeaderSize);
    out.u32(static_cast<std::uint32_t>(image.width));
    out.u32(static_cast<std::uint32_t>(heightInHeader));
    out.u16(1); // planes
    out.u16(static_cast<std::uint32_t>(image.bits));
    out.u32(0); // BI_RGB: no compression
    out.u32(imageSize);
    out.u32(0); // pixels per metre, x and y: unspecified
    out.u32(0);
    // Must equal the number of entries putPalette writes, since a reader finds the pixels right
    // after them.
    out.u32(static_cast<std::uint32_t>(image.palette.size()));
    out.u32(0); // all colours important
}

// Four bytes per entry, blue first; the pixel offset in encodeBmp counts on that size.
void putPalette(ByteSink& out, const IndexedImage& image) {
    for (Rgb c : image.palette) {
        out.u8(static_cast<std::uint32_t>(blue(c)));
        out.u8(static_cast<std::uint32_t>(green(c)));
        out.u8(static_cast<std::uint32_t>(red(c)));
        out.u8(0);
    }
}

void putPixels(ByteSink& out, const IndexedImage& image) {
    std::uint32_t stride = rowBytes(image.width, image.bits);
    for (int y = image.height - 1; y >= 0; --y) {
        // Starting from zeros at full stride leaves the padding zero and lets the 4-bit case OR
        // its halves in.
        std::vector<std::uint8_t> row(stride, 0);
        for (int x = 0; x < image.width; ++x) {
            std::uint8_t v = image.indices[static_cast<std::size_t>(y * image.width + x)];
            // Any depth other than 8 is packed two pixels to a byte, the left one in the high
            // half: indices 3 and 10 become 0x3A. An index above 15 would spill into its
            // neighbour.
            if (image.bits == 8)
                row[static_cast<std::size_t>(x)] = v;
            else
                row[static_cast<std::size_t>(x / 2)] |= static_cast<std::uint8_t>(x % 2 == 0 ? v << 4 : v);
        }
        for (std::uint8_t b : row)
            out.u8(b);
    }
}

// The mask has its own stride, 4 bytes for widths of 16 and 32 alike, and needs one flag per pixel
// in `transparent`.
void putMask(ByteSink& out, const IconImage& icon) {
    const IndexedImage& image = icon.image;
    std::uint32_t stride = rowBytes(image.width, 1);
    for (int y = image.height - 1; y >= 0; --y) {
        // The leftmost pixel is the top bit: x = 10 sets 0x20 in byte 1.
        std::vector<std::uint8_t> row(stride, 0);
        for (int x = 0; x < image.width; ++x)
            if (icon.transparent[static_cast<std::size_t>(y * image.width + x)])
                row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        for (std::uint8_t b : row)
            out.u8(b);
    }
}

// Squared distance is enough for comparing and stays in integers; its maximum, 3 * 255 * 255 =
// 195075, fits an int.
int distance(Rgb a, Rgb b) {
    int dr = red(a) - red(b), dg = green(a) - green(b), db = blue(a) - blue(b);
    return dr * dr + dg * dg + db * db;
}

// Index of the palette entry nearest to the colour; with `exact`, only an equal one.
int lookup(const std::vector<Rgb>& palette, Rgb c, bool exact) {
    // -1 means no candidate yet. The strict comparison below keeps the first of equally near
    // entries. The palette must not be empty; both callers supply 2^bits entries.
    int best = -1;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        if (best < 0 || distance(palette[i], c) < distance(palette[static_cast<std::size_t>(best)], c))
            best = static_cast<int>(i);
    }
    // An equal colour has distance 0 and would have won, so a nearest entry that differs proves
    // the colour is absent.
    if (exact && palette[static_cast<std::size_t>(best)] != c) {
        char text[16];
        std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(c));
        throw std::runtime_error(std::string("colour ") + text + " is not in the palette");
    }
    return best;
}

IndexedImage mapToPalette(const Canvas& canvas, std::vector<Rgb> palette, int bits, bool exact) {
    // The palette is moved into the image here, so the lookups below must read image.palette and
    // not the parameter.
    IndexedImage image{canvas.width(), canvas.height(), bits, std::move(palette), {}};
    image.indices.reserve(canvas.pixels().size());
    // Remembers the index of each colour already seen, so the palette is searched once per
    // distinct colour and not once per pixel.
    std::map<Rgb, std::uint8_t> known;
    for (Rgb c : canvas.pixels()) {
        auto it = known.find(c);
        if (it == known.end())
            it = known.emplace(c, static_cast<std::uint8_t>(lookup(image.palette, c, exact))).first;
        image.indices.push_back(it->second);
    }
    return image;
}

} // namespace

// The palette must fill the depth completely, for example 16 entries for 4 bits, or this throws
// before mapping.
IndexedImage toIndexed(const Canvas& canvas, const std::vector<Rgb>& palette, int bits) {
    if (palette.size() != (std::size_t{1} << bits))
        throw std::runtime_error("palette size does not match the colour depth");
    return mapToPalette(canvas, palette, bits, true);
}

IndexedImage toIndexedAdaptive(const Canvas& canvas, int bits) {
    std::size_t capacity = std::size_t{1} << bits;
    // The map iterates in ascending colour order, and the stable sort keeps that order among equal
    // counts, so the same canvas gives the same palette each time.
    std::map<Rgb, std::size_t> counts;
    for (Rgb c : canvas.pixels())
        ++counts[c];
    // The most used colours stay exact (the flat areas, the background); the rare ones,
    // mostly antialiased edges, take their nearest neighbour.
    std::vector<std::pair<Rgb, std::size_t>> byUse(counts.begin(), counts.end());
    std::stable_sort(byUse.begin(), byUse.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    if (byUse.size() > capacity)
        byUse.resize(capacity);
    std::vector<Rgb> palette;
    for (const auto& [c, n] : byUse)
        palette.push_back(c);
    // Sort before padding: the used colours then take the first indices and the black filler stays
    // at the end. Padding first would move the zeros to the front.
    std::sort(palette.begin(), palette.end());
    palette.resize(capacity, 0);
    return mapToPalette(canvas, std::move(palette), bits, false);
}

std::vector<std::uint8_t> encodeBmp(const IndexedImage& image) {
    ByteSink out;
    // Headers plus four bytes per colour: 14 + 40 + 64 = 118 for 16 colours, 1078 for 256.
    std::uint32_t offset =
        kFileHeaderSize + kInfoHeaderSize + 4 * static_cast<std::uint32_t>(image.palette.size());
    std::uint32_t size = pixelBytes(image);
    out.u8('B');
    out.u8('M');
    out.u32(offset + size);
    out.u32(0); // reserved
    out.u32(offset);
    putInfoHeader(out, image, image.height, size);
    putPalette(out, image);
    putPixels(out, image);
    return out.take();
}

std::vector<std::uint8_t> encodeIco(const std::vector<IconImage>& images) {
    // Each entry is a DIB of twice the height: the colour (XOR) rows, then the AND mask.
    std::vector<std::vector<std::uint8_t>> entries;
    // Entries are encoded before the directory because the directory states their byte sizes and
    // offsets.
    for (const IconImage& icon : images) {
        ByteSink entry;
        // Covers both parts: a 32 by 32 icon at 4 bits has 512 colour bytes and 128 mask bytes, so
        // 640, with 64 as the height in the header.
        std::uint32_t size = pixelBytes(icon.image) +
                             rowBytes(icon.image.width, 1) * static_cast<std::uint32_t>(icon.image.height);
        putInfoHeader(entry, icon.image, icon.image.height * 2, size);
        putPalette(entry, icon.image);
        putPixels(entry, icon.image);
        putMask(entry, icon);
        entries.push_back(entry.take());
    }

    ByteSink out;
    out.u16(0); // reserved
    out.u16(1); // type: icon
    out.u16(static_cast<std::uint32_t>(images.size()));
    // The first entry follows the 6-byte header and 16 bytes per directory record, so with two
    // images it starts at 38.
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const IndexedImage& image = images[i].image;
        // Only the low byte is kept, so a width or height of 256 is written as 0, which is how the
        // ICO format expresses it.
        out.u8(static_cast<std::uint32_t>(image.width));
        out.u8(static_cast<std::uint32_t>(image.height));
        // 16 for a 4-bit image; 256 colours do not fit the byte and are given as 0.
        out.u8(image.bits < 8 ? (1u << image.bits) : 0u);
        out.u8(0);  // reserved
        out.u16(1); // planes
        out.u16(static_cast<std::uint32_t>(image.bits));
        out.u32(static_cast<std::uint32_t>(entries[i].size()));
        out.u32(offset);
        offset += static_cast<std::uint32_t>(entries[i].size());
    }
    std::vector<std::uint8_t> bytes = out.take();
    // Must append in the order the directory was written, or the offsets point at the wrong
    // entries.
    for (const auto& entry : entries)
        bytes.insert(bytes.end(), entry.begin(), entry.end());
    return bytes;
}

void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A stream that failed to open stays failed and ignores the write, so this one test catches
    // both cases.
    if (!file)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace imagegen
