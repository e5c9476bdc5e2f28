// BMP and ICO decoding against files made by ImageMagick (see fixtures/make-fixtures.sh),
// and the compiled-in resource table: look-ups by identifier and by name.
#include "DrawTestSupport.h"

#include "draw/Bmp.h"
#include "draw/Resources.h"
#include "draw/Surface.h"
#include "kernel/LastError.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

using drawtest::Canvas;
using platform::draw::colorFromPixel;

namespace {

// Reads the whole file in binary mode. A file that cannot be opened yields an empty vector, not an
// error, so a caller has to check for emptiness if it wants to tell a missing fixture from bad
// data.
std::vector<std::byte> readFixture(const std::string& name) {
    std::ifstream in(std::string(DRAW_FIXTURES) + "/" + name, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::byte> out(bytes.size());
    std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
}

TEST(Bmp, DecodesTheDepthsConvertWrites) {
    struct Case {
        const char* file;
        int width, height, bits;
    } cases[] = {
        {"bits4.bmp", 4, 3, 4},    {"bits8.bmp", 20, 4, 8},   {"rle8.bmp", 20, 4, 8},
        {"bits24.bmp", 20, 4, 24}, {"bits32.bmp", 20, 4, 32},
    };
    // Every file starts its top row with red, green and blue, so one set of checks catches swapped
    // channels, a wrong palette or flipped rows at each depth. The run-length file still reports 8
    // bits, its stored depth.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto data = readFixture(c.file);
        ASSERT_FALSE(data.empty());
        auto image = platform::draw::decodeBmp(data);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixels.width(), c.width);
        EXPECT_EQ(image->pixels.height(), c.height);
        EXPECT_EQ(image->bitsPerPixel, c.bits);
        auto at = [&](int x, int y) { return colorFromPixel(image->pixels.at(x, y)); };
        EXPECT_EQ(at(0, 0), RGB(255, 0, 0));
        EXPECT_EQ(at(1, 0), RGB(0, 255, 0));
        EXPECT_EQ(at(2, 0), RGB(0, 0, 255));
        if (c.width == 4) {
            EXPECT_EQ(at(3, 2), RGB(0, 0, 0));
            EXPECT_EQ(at(3, 0), RGB(255, 255, 255));
        } else {
            // The wider images end with a grey ramp in row 3, rising by 12 a column from 0 to 228,
            // which shows up a column shift or a bad palette index anywhere along the row.
            EXPECT_EQ(at(19, 1), RGB(255, 255, 255));
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(at(x, 3), RGB(x * 12, x * 12, x * 12)) << "grey " << x;
        }
    }
}

TEST(Bmp, RefusesDataItCannotTrust) {
    auto good = readFixture("bits24.bmp");
    // The headers stay intact and still promise four full rows, so the decoder has to compare that
    // promise with the bytes it was given.
    std::vector<std::byte> truncated(good.begin(),
                                     good.begin() + static_cast<std::ptrdiff_t>(good.size() - 10));
    EXPECT_FALSE(platform::draw::decodeBmp(truncated)) << "rows cut short";
    // Twenty bytes hold the 14-byte file header and only the first 6 bytes of the info header.
    EXPECT_FALSE(platform::draw::decodeBmp(std::span<const std::byte>(good.data(), 20)))
        << "header cut short";
    auto huge = good;
    // Bytes 18 to 21 are the width, lowest byte first, so this makes it 0x7FFFFFFF. It is still
    // positive, so a test of the sign alone would let it through, and multiplying it by the pixel
    // size overflows 32 bits.
    huge[18] = std::byte{0xFF}, huge[19] = std::byte{0xFF}, huge[20] = std::byte{0xFF},
    huge[21] = std::byte{0x7F};
    EXPECT_FALSE(platform::draw::decodeBmp(huge)) << "absurd width";
    auto jpeg = good;
    jpeg[30] = std::byte{4}; // compression: embedded JPEG
    EXPECT_FALSE(platform::draw::decodeBmp(jpeg));
    EXPECT_FALSE(platform::draw::decodeBmp({}));

    // The same pixels without the file header, as the platform keeps bitmaps in resources,
    // and top-down.
    std::vector<std::byte> dib(good.begin() + 14, good.end());
    // The info header now sits at offset 0, and the decoder has to recognise that the 14-byte file
    // header is absent.
    auto image = platform::draw::decodeBmp(dib);
    ASSERT_TRUE(image);
    EXPECT_EQ(colorFromPixel(image->pixels.at(2, 0)), RGB(0, 0, 255));
    // Negating the height makes the rows top-down: the first stored row is the top.
    std::int32_t height = -4;
    // The height is at offset 22 in a file, hence 8 here. Its magnitude stays 4, so only the row
    // order changes: the ramp, stored first as the bottom row, becomes row 0, and the red, green
    // and blue row moves to row 3.
    std::memcpy(dib.data() + 8, &height, 4);
    image = platform::draw::decodeBmp(dib);
    ASSERT_TRUE(image);
    EXPECT_EQ(colorFromPixel(image->pixels.at(0, 0)), RGB(0, 0, 0)) << "the grey row is stored first";
    EXPECT_EQ(colorFromPixel(image->pixels.at(2, 3)), RGB(0, 0, 255));
}

TEST(Resources, BitmapsByIdentifierAndByNameWithoutRegardToCase) {
    struct Case {
        LPCSTR name;
        int width;
        WORD bits;
    } cases[] = {
        {MAKEINTRESOURCE(131), 4, 4}, {"#131", 4, 4},         {"miseAjourU", 20, 24},
        {"MISEAJOURU", 20, 24},       {"miseajouru", 20, 24}, {MAKEINTRESOURCE(200), 20, 8},
    };
    for (const auto& c : cases) {
        HBITMAP bitmap = LoadBitmap(nullptr, c.name);
        ASSERT_NE(bitmap, nullptr);
        BITMAP info{};
        GetObject(bitmap, sizeof info, &info);
        EXPECT_EQ(info.bmWidth, c.width);
        // The depth is the one stored in the resource, not one shared by all loaded bitmaps: 4, 8
        // and 24 all appear in the table.
        EXPECT_EQ(info.bmBitsPixel, c.bits);
        DeleteObject(bitmap);
    }
    // Cleared first so that the error checked below can only come from the failed load.
    SetLastError(0);
    EXPECT_EQ(LoadBitmap(nullptr, MAKEINTRESOURCE(999)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    // Names must match in full; one extra character is enough to miss.
    EXPECT_EQ(LoadBitmap(nullptr, "miseAjourU2"), nullptr);
    EXPECT_EQ(LoadBitmap(nullptr, MAKEINTRESOURCE(102)), nullptr) << "a dialog is not a bitmap";
}

// A face loaded again and again must not be decoded or copied each time, yet every
// loaded bitmap stays a bitmap of its own: drawing on one leaves the others as loaded.
TEST(Resources, LoadedBitmapsSharePixelsUntilOneIsDrawnOn) {
    using platform::draw::bitmapSurface;
    HBITMAP a = LoadBitmap(nullptr, "miseAjourU");
    HBITMAP b = LoadBitmap(nullptr, "MISEAJOURU");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Sharing is below the handle level: the two loads must still give separate bitmaps, each
    // deleted on its own.
    ASSERT_NE(a, b);
    ASSERT_TRUE(bitmapSurface(a)->sharesPixels());
    EXPECT_EQ(bitmapSurface(a)->row(0), bitmapSurface(b)->row(0)) << "one decoded image behind both";

    // Reading a face, as a button does when it paints, copies nothing.
    HDC source = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(source, a);
    Canvas canvas(20, 4, RGB(0, 0, 0));
    ASSERT_TRUE(BitBlt(canvas.dc(), 0, 0, 20, 4, source, 0, 0, SRCCOPY));
    EXPECT_EQ(canvas.at(2, 0), RGB(0, 0, 255));
    // Neither selecting the bitmap nor using it as a blit source may end the sharing; only a write
    // does.
    EXPECT_TRUE(bitmapSurface(a)->sharesPixels());

    // Drawing on it gives it pixels of its own; an overlapping blit within it, which reads
    // the rows it writes, still moves the right pixels.
    ASSERT_TRUE(BitBlt(source, 1, 0, 19, 4, source, 0, 0, SRCCOPY));
    EXPECT_FALSE(bitmapSurface(a)->sharesPixels());
    // Row 0 started as red, green, blue, white. Shifted right by one, red lands in column 1 and
    // blue in column 3. A plain left-to-right copy would read pixels it had just written and smear
    // red along the row.
    EXPECT_EQ(GetPixel(source, 1, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(source, 3, 0), RGB(0, 0, 255));
    SetPixel(source, 0, 3, RGB(1, 2, 3));
    EXPECT_EQ(GetPixel(source, 0, 3), RGB(1, 2, 3));
    SelectObject(source, old);

    // The others, and a later load, still show the resource as it is.
    HBITMAP c = LoadBitmap(nullptr, "miseajouru");
    // b was loaded before the drawing and c after it, so together they show that neither an
    // existing sharer nor the image kept for later loads was written to. Each pixel read here has
    // another colour in a: (1,2,3), red and blue.
    for (HBITMAP unchanged : {b, c}) {
        SelectObject(source, unchanged);
        EXPECT_EQ(GetPixel(source, 0, 3), RGB(0, 0, 0));
        EXPECT_EQ(GetPixel(source, 1, 0), RGB(0, 255, 0));
        EXPECT_EQ(GetPixel(source, 3, 0), RGB(255, 255, 255));
        // Deselected before the next one goes in, so that no bitmap is still held by a context
        // when it is deleted at the end.
        SelectObject(source, old);
        EXPECT_TRUE(bitmapSurface(unchanged)->sharesPixels());
    }
    DeleteDC(source);
    for (HBITMAP bitmap : {a, b, c})
        EXPECT_TRUE(DeleteObject(bitmap));
}

TEST(Resources, ABitmapRegisteredAgainLoadsItsNewPixels) {
    // Static so the bytes outlast the test, as nothing here undoes the registration made with
    // them.
    static const auto four = readFixture("bits4.bmp");
    static const auto eight = readFixture("bits8.bmp");
    platform::draw::registerResource(RT_BITMAP, "Replaced", four);
    HBITMAP first = LoadBitmap(nullptr, "Replaced");
    platform::draw::registerResource(RT_BITMAP, "Replaced", eight);
    // Loaded bitmaps share a decoded image per resource, so registering the name again must stop
    // later loads from getting the old one. The bitmap loaded before keeps its 4-pixel width and
    // its 4 bits.
    HBITMAP second = LoadBitmap(nullptr, "Replaced");
    BITMAP info{};
    GetObject(first, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, 4);
    EXPECT_EQ(info.bmBitsPixel, 4);
    GetObject(second, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, 20);
    EXPECT_EQ(info.bmBitsPixel, 8);
    DeleteObject(first);
    DeleteObject(second);
}

TEST(Resources, RawLookUpGivesTheBytesOfADialogTemplate) {
    HRSRC found = FindResource(nullptr, MAKEINTRESOURCE(102), RT_DIALOG);
    ASSERT_NE(found, nullptr);
    const char* text = static_cast<const char*>(LockResource(LoadResource(nullptr, found)));
    ASSERT_NE(text, nullptr);
    std::string expected = "A dialog template in the window system's own text format.\n";
    EXPECT_EQ(SizeofResource(nullptr, found), expected.size());
    // The length comes from SizeofResource, as resource data is raw bytes and need not end in a
    // zero.
    EXPECT_EQ(std::string(text, SizeofResource(nullptr, found)), expected);
    // Type and identifier both have to match: 102 exists only as a dialog here, and 103 is not a
    // dialog at all.
    EXPECT_EQ(FindResource(nullptr, MAKEINTRESOURCE(102), RT_BITMAP), nullptr);
    EXPECT_EQ(FindResource(nullptr, MAKEINTRESOURCE(103), RT_DIALOG), nullptr);
}

TEST(Icons, LoadAndDrawThroughTheirMask) {
    struct Case {
        LPCSTR name;
        int bits;
    } cases[] = {{MAKEINTRESOURCE(128), 4}, {"appicon8", 8}, {MAKEINTRESOURCE(129), 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        HICON icon = LoadIcon(nullptr, c.name);
        ASSERT_NE(icon, nullptr);
        Canvas canvas(40, 40, RGB(192, 192, 192));
        // Drawn at (4, 4), the 32-pixel icon covers columns and rows 4 to 35, which leaves a grey
        // border to show anything painted outside; column 36 is the first one to its right.
        ASSERT_TRUE(DrawIcon(canvas.dc(), 4, 4, icon));
        EXPECT_EQ(canvas.at(4 + 1, 4 + 1), RGB(192, 192, 192)) << "transparent corner";
        EXPECT_EQ(canvas.at(4 + 16, 4 + 16), RGB(0, 128, 0)) << "the green square";
        EXPECT_EQ(canvas.at(4 + 0, 4 + 31), RGB(255, 0, 0)) << "the red pixel at the bottom left";
        EXPECT_EQ(canvas.at(4 + 32, 4 + 16), RGB(192, 192, 192)) << "right of the icon";

        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP bm{};
        GetObject(info.hbmColor, sizeof bm, &bm);
        EXPECT_EQ(bm.bmWidth, 32);
        // GetIconInfo hands out bitmaps that the caller owns, so both are deleted here, apart from
        // the icon itself.
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        EXPECT_TRUE(DestroyIcon(icon));
    }
    // The small image of the same icon, asked for by size.
    HICON small = static_cast<HICON>(LoadImage(nullptr, MAKEINTRESOURCE(128), IMAGE_ICON, 16, 16, 0));
    ASSERT_NE(small, nullptr);
    Canvas canvas(16, 16, RGB(192, 192, 192));
    // A zero width and height without DI_DEFAULTSIZE means the icon's own size, here 16 by 16.
    DrawIconEx(canvas.dc(), 0, 0, small, 0, 0, 0, nullptr, DI_NORMAL);
    // Blue marks the separate small image; the large one shrunk to 16 by 16 would show its green
    // square in the middle.
    EXPECT_EQ(canvas.at(8, 8), RGB(0, 0, 255));
    EXPECT_EQ(canvas.at(0, 0), RGB(192, 192, 192));
    DestroyIcon(small);

    // The predefined icons need no entry registered by the test, while an unknown number must
    // still fail and not fall back to one of them.
    for (LPCSTR stock : {IDI_APPLICATION, IDI_ERROR, IDI_QUESTION, IDI_WARNING, IDI_INFORMATION})
        EXPECT_NE(LoadIcon(nullptr, stock), nullptr);
    EXPECT_EQ(LoadIcon(nullptr, MAKEINTRESOURCE(555)), nullptr);
}

} // namespace
