// DibReader: little-endian header reads with bounds checks; only palette images.
#include "DibReader.h"

#include <fstream>
#include <iterator>

namespace {

// Parses BMP and ICO files held in memory into palettes and top-down index arrays. readBmp and
// readIco check their own file headers, then both hand the bitmap part to readDib, which reads
// header, palette and pixels in file order. Bytes is the cursor they share: each read moves it on,
// so even unwanted fields must be read to reach the next one. The first failed check fills error
// and ends the parse with nullopt.
class Bytes {
public:
    // Keeps a reference, so the vector must outlive the reader.
    Bytes(const std::vector<std::uint8_t>& data, std::size_t start) : m_data(data), m_pos(start) {}
    bool has(std::size_t n) const { return m_pos + n <= m_data.size(); }
    std::uint32_t u8() { return m_data.at(m_pos++); }
    std::uint32_t u16() {
        // The low byte is read in its own statement because C++ does not fix the order in which
        // the operands of | are evaluated.
        std::uint32_t lo = u8();
        return lo | (u8() << 8);
    }
    std::uint32_t u32() {
        std::uint32_t lo = u16();
        return lo | (u16() << 16);
    }
    std::size_t pos() const { return m_pos; }
    void seek(std::size_t pos) { m_pos = pos; }

private:
    const std::vector<std::uint8_t>& m_data;
    std::size_t m_pos;
};

// A pixelsAt of 0 means the pixels follow the palette directly, and a pictureRows of 0 means the
// header's height is the row count.
std::optional<Dib> readDib(const std::vector<std::uint8_t>& data, std::size_t start, std::size_t pixelsAt,
                           int pictureRows, std::string& error) {
    Bytes in(data, start);
    // The length test comes first and covers all 40 header bytes read below.
    if (!in.has(40) || in.u32() != 40) {
        error = "no BITMAPINFOHEADER";
        return std::nullopt;
    }
    Dib dib;
    dib.width = static_cast<int>(in.u32());
    dib.height = static_cast<int>(in.u32());
    if (in.u16() != 1) {
        error = "planes != 1";
        return std::nullopt;
    }
    dib.bits = static_cast<int>(in.u16());
    dib.compression = in.u32();
    in.u32(); // image size
    in.u32();
    in.u32();
    std::uint32_t used = in.u32();
    in.u32();
    if (dib.bits != 4 && dib.bits != 8) {
        error = "not a palette image";
        return std::nullopt;
    }
    // A count of 0 stands for the full palette: 16 colours at 4 bits, 256 at 8.
    std::size_t colours = used != 0 ? used : (std::size_t{1} << dib.bits);
    if (!in.has(colours * 4)) {
        error = "palette cut short";
        return std::nullopt;
    }
    for (std::size_t i = 0; i < colours; ++i) {
        std::uint32_t b = in.u8(), g = in.u8(), r = in.u8();
        in.u8();
        dib.palette.push_back((r << 16) | (g << 8) | b);
    }
    if (pixelsAt == 0)
        pixelsAt = in.pos();
    int rows = pictureRows > 0 ? pictureRows : dib.height;
    // Rows are padded to whole 4-byte units: 19 pixels at 4 bits are 76 bits, and 107 / 32 = 3
    // units make 12 bytes.
    std::size_t stride = static_cast<std::size_t>(((dib.width * dib.bits + 31) / 32) * 4);
    if (pixelsAt + stride * static_cast<std::size_t>(rows) > data.size()) {
        error = "pixels cut short";
        return std::nullopt;
    }
    dib.indices.resize(static_cast<std::size_t>(dib.width) * static_cast<std::size_t>(rows));
    for (int y = 0; y < rows; ++y) {
        // Rows are stored bottom-up, so y = 0 reads the last one in the file.
        std::size_t row = pixelsAt + stride * static_cast<std::size_t>(rows - 1 - y);
        for (int x = 0; x < dib.width; ++x) {
            // At 4 bits a byte holds two pixels, the left one in the high half.
            std::uint8_t v =
                dib.bits == 8
                    ? data[row + static_cast<std::size_t>(x)]
                    : static_cast<std::uint8_t>(
                          (data[row + static_cast<std::size_t>(x / 2)] >> (x % 2 == 0 ? 4 : 0)) & 0x0F);
            if (v >= dib.palette.size()) {
                error = "index outside the palette";
                return std::nullopt;
            }
            dib.indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(dib.width) +
                        static_cast<std::size_t>(x)] = v;
        }
    }
    // For an icon this counts the AND mask, which follows the colour rows.
    dib.bytesAfterPixels = data.size() - (pixelsAt + stride * static_cast<std::size_t>(rows));
    return dib;
}

} // namespace

// A file that cannot be opened gives an empty vector, which readBmp and readIco then reject as
// having no header.
std::vector<std::uint8_t> readBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::optional<Dib> readBmp(const std::vector<std::uint8_t>& bytes, std::string& error) {
    Bytes in(bytes, 0);
    if (!in.has(14) || in.u8() != 'B' || in.u8() != 'M') {
        error = "no BM header";
        return std::nullopt;
    }
    if (in.u32() != bytes.size()) {
        error = "file size in the header is wrong";
        return std::nullopt;
    }
    in.u32();
    std::size_t offset = in.u32();
    // The bitmap header starts right after the 14-byte file header, while the pixels are looked
    // for at the offset the file states.
    return readDib(bytes, 14, offset, 0, error);
}

std::optional<std::vector<IcoEntry>> readIco(const std::vector<std::uint8_t>& bytes, std::string& error) {
    Bytes in(bytes, 0);
    if (!in.has(6) || in.u16() != 0 || in.u16() != 1) {
        error = "no icon header";
        return std::nullopt;
    }
    std::uint32_t count = in.u16();
    std::vector<IcoEntry> entries;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!in.has(16)) {
            error = "directory cut short";
            return std::nullopt;
        }
        IcoEntry entry;
        entry.width = static_cast<int>(in.u8());
        entry.height = static_cast<int>(in.u8());
        in.u8();
        in.u8();
        in.u16();
        entry.bits = static_cast<int>(in.u16());
        std::size_t size = in.u32();
        std::size_t offset = in.u32();
        if (offset + size > bytes.size()) {
            error = "entry outside the file";
            return std::nullopt;
        }
        // The entry gets its own copy so that readDib's bounds checks and trailing byte count stop
        // at the entry's end, not the file's.
        std::vector<std::uint8_t> image(bytes.begin() + static_cast<long>(offset),
                                        bytes.begin() + static_cast<long>(offset + size));
        // The height comes from the directory because an icon's bitmap header counts picture and
        // mask rows together, 64 for a 32-row icon.
        auto dib = readDib(image, 0, 0, entry.height, error);
        if (!dib)
            return std::nullopt;
        entry.dib = std::move(*dib);
        entries.push_back(std::move(entry));
    }
    return entries;
}
