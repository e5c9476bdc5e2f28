// Screenshots as PNG files, written with libpng: 8-bit RGB, rows top to bottom.
#include "draw/Png.h"

#include "Objects.h"
#include "kernel/LastError.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

namespace platform::draw {

// Checks the surface, opens the file, sets up libpng's two structures, then packs and writes one
// row at a time through a single reused buffer. The bitmap overload only resolves its handle and
// passes the pixels on. Each failure sets the last error and returns false, and a file already
// opened stays on disk, perhaps incomplete.
bool savePng(const Surface& surface, const std::string& path) {
    if (surface.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file) {
        platform::failWithErrno(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    // Made before setjmp, so a jump back does not skip its destructor. Three bytes a pixel: a
    // width of 5 gives 15.
    std::vector<png_byte> row(static_cast<std::size_t>(surface.width()) * 3);
    // libpng reports failures by jumping back here; nothing with a destructor is made
    // between this point and the jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        // An error libpng raises itself need not set errno, so zero is reported as EIO.
        platform::failWithErrno(errno ? errno : EIO);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(surface.width()),
                 static_cast<png_uint_32>(surface.height()), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < surface.height(); ++y) {
        const Pixel* in = surface.row(y);
        for (int x = 0; x < surface.width(); ++x) {
            // Red comes from bits 16 to 23 and the top byte is dropped: 0x00123456 is written as
            // 0x12, 0x34, 0x56.
            row[static_cast<std::size_t>(x) * 3] = static_cast<png_byte>((in[x] >> 16) & 0xFF);
            row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<png_byte>((in[x] >> 8) & 0xFF);
            row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<png_byte>(in[x] & 0xFF);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // The closing fclose has its result ignored, so buffered bytes are forced out here, where a
    // full disk can still be reported.
    if (std::fflush(file.get()) != 0) {
        platform::failWithErrno(errno);
        return false;
    }
    return true;
}

bool savePng(HBITMAP bitmap, const std::string& path) {
    auto b = findBitmap(bitmap);
    if (!b) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return savePng(b->pixels, path);
}

} // namespace platform::draw
