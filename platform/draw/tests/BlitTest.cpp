// Block transfers: clipping at every edge of the destination and of the source, window
// contexts over a shared surface, and the bookkeeping of selected objects.
#include "DrawTestSupport.h"

#include "kernel/LastError.h"

#include <memory>

using drawtest::Canvas;

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255);

// `changed` leaves out its right and bottom edges, and an all-zero rectangle means that nothing
// changes. In "negative source corner" the source starts at (-2, -1), so the first two columns and
// the first row have no source pixel: the change begins at (3 + 2, 3 + 1) = (5, 4) and still ends
// at (7, 7).
struct BlitCase {
    const char* name;
    int x, y, width, height, sourceX, sourceY;
    RECT changed; // destination pixels that take the source's colour; all others stay
};

// Destination 10 x 10 (blue), source 4 x 4 (red).
const BlitCase kCases[] = {
    {"inside", 3, 3, 4, 4, 0, 0, {3, 3, 7, 7}},
    {"off the left edge", -2, 3, 4, 4, 0, 0, {0, 3, 2, 7}},
    {"off the top edge", 3, -3, 4, 4, 0, 0, {3, 0, 7, 1}},
    {"off the right edge", 8, 3, 4, 4, 0, 0, {8, 3, 10, 7}},
    {"off the bottom edge", 3, 9, 4, 4, 0, 0, {3, 9, 7, 10}},
    {"over every edge", -1, -1, 12, 12, 0, 0, {0, 0, 3, 3}},
    {"entirely outside", 20, 20, 4, 4, 0, 0, {0, 0, 0, 0}},
    {"negative source corner", 3, 3, 4, 4, -2, -1, {5, 4, 7, 7}},
    {"source past its right and bottom", 3, 3, 4, 4, 2, 3, {3, 3, 5, 4}},
    {"source entirely outside", 3, 3, 4, 4, 4, 0, {0, 0, 0, 0}},
    {"empty extent", 3, 3, 0, 4, 0, 0, {0, 0, 0, 0}},
    {"negative extent", 3, 3, -4, 4, 0, 0, {0, 0, 0, 0}},
};

TEST(BitBlt, ClipsAtEveryEdgeOfDestinationAndSource) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Canvas dest(10, 10, kBlue), source(4, 4, kRed);
        // The blit has to report success in all the cases, including those that clip to nothing or
        // have an empty or negative extent.
        EXPECT_TRUE(
            BitBlt(dest.dc(), c.x, c.y, c.width, c.height, source.dc(), c.sourceX, c.sourceY, SRCCOPY));
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) {
                // PtInRect excludes the right and bottom edges, so {3, 3, 7, 7} covers the 16
                // pixels of the source.
                bool changed = PtInRect(&c.changed, POINT{x, y});
                ASSERT_EQ(dest.at(x, y), changed ? kRed : kBlue) << "at " << x << "," << y;
            }
    }
}

TEST(BitBlt, CopiesPixelsInPlaceWithoutSmearingAnOverlap) {
    // Each pixel gets a colour made from its own position, so a wrong source pixel shows up. A
    // plain forward copy would overwrite (1, 1) and then read it for (2, 2), giving RGB(0, 0, 0)
    // instead of RGB(10, 10, 0).
    Canvas c(6, 6, RGB(0, 0, 0));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            SetPixel(c.dc(), x, y, RGB(x * 10, y * 10, 0));
    // Down and right by one, through the same bitmap.
    ASSERT_TRUE(BitBlt(c.dc(), 1, 1, 5, 5, c.dc(), 0, 0, SRCCOPY));
    for (int y = 1; y < 6; ++y)
        for (int x = 1; x < 6; ++x)
            ASSERT_EQ(c.at(x, y), RGB((x - 1) * 10, (y - 1) * 10, 0)) << x << "," << y;
}

TEST(BitBlt, RasterOperationsCombineSourceAndDestination) {
    // The expected values follow bit by bit from destination 10 00 00 and source 30 FF 0F: AND
    // gives 10 00 00, OR gives 30 FF 0F, XOR gives 20 FF 0F, and the inverted source is CF 00 F0.
    struct RopCase {
        DWORD rop;
        COLORREF expected;
    } cases[] = {
        {SRCAND, RGB(0x10, 0x00, 0x00)},    {SRCPAINT, RGB(0x30, 0xFF, 0x0F)},
        {SRCINVERT, RGB(0x20, 0xFF, 0x0F)}, {NOTSRCCOPY, RGB(0xCF, 0x00, 0xF0)},
        {DSTINVERT, RGB(0xEF, 0xFF, 0xFF)}, {BLACKNESS, RGB(0, 0, 0)},
        {WHITENESS, RGB(255, 255, 255)},
    };
    for (const auto& c : cases) {
        Canvas dest(2, 2, RGB(0x10, 0x00, 0x00)), source(2, 2, RGB(0x30, 0xFF, 0x0F));
        EXPECT_TRUE(BitBlt(dest.dc(), 0, 0, 2, 2, source.dc(), 0, 0, c.rop));
        EXPECT_EQ(dest.at(1, 1), c.expected) << std::hex << c.rop;
    }
    // An unsupported operation must fail and set the error, not quietly draw nothing.
    Canvas dest(2, 2, 0), source(2, 2, 0);
    EXPECT_FALSE(
        BitBlt(dest.dc(), 0, 0, 2, 2, source.dc(), 0, 0, 0x00AA0029)); // not one the platform draws here
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// A child window's context: its (0, 0) sits at its place in the top-level surface and
// nothing lands outside its client area.
TEST(SurfaceContext, DrawsAtItsOriginAndOnlyInsideItsClip) {
    auto surface = std::make_shared<platform::draw::Surface>(40, 30, platform::draw::pixelFromColor(kBlue));
    // The clip is given in surface coordinates, not relative to the origin, so the child's client
    // area is 10 x 10.
    HDC child = platform::draw::CreateSurfaceDC(surface, POINT{10, 5}, RECT{10, 5, 20, 15});
    ASSERT_NE(child, nullptr);
    // This reaches past the client area on all four sides, so the clip alone decides what turns
    // red.
    RECT all{-50, -50, 50, 50};
    HBRUSH red = CreateSolidBrush(kRed);
    FillRect(child, &all, red);
    DeleteObject(red);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            bool inside = x >= 10 && x < 20 && y >= 5 && y < 15;
            ASSERT_EQ(platform::draw::colorFromPixel(surface->at(x, y)), inside ? kRed : kBlue)
                << x << "," << y;
        }
    // The child's (0, 0) is surface pixel (10, 5). Its (10, 0) is surface pixel (20, 5), the first
    // column outside the clip.
    EXPECT_EQ(GetPixel(child, 0, 0), kRed);
    EXPECT_EQ(GetPixel(child, 10, 0), CLR_INVALID);
    // The box comes back in the child's own coordinates: 10, 5, 20, 15 less the origin (10, 5) is
    // 0, 0, 10, 10.
    RECT box;
    EXPECT_EQ(GetClipBox(child, &box), SIMPLEREGION);
    EXPECT_TRUE(EqualRect(&box, std::make_unique<RECT>(RECT{0, 0, 10, 10}).get()));

    // A blit from the window into memory and back, the way a frame is composed.
    Canvas memory(4, 4, 0);
    // Reading starts at the child's (8, 8), so only two columns and two rows lie inside its clip.
    // Memory pixel (2, 2) would come from (10, 10) and keeps its 0.
    ASSERT_TRUE(BitBlt(memory.dc(), 0, 0, 4, 4, child, 8, 8, SRCCOPY));
    EXPECT_EQ(memory.at(1, 1), kRed);
    EXPECT_EQ(memory.at(2, 2), 0u) << "source pixels outside the child's clip are not read";
    DeleteDC(child);

    // A clip partly off the surface is cut to it.
    HDC wide = platform::draw::CreateSurfaceDC(surface, POINT{35, 0}, RECT{35, 0, 60, 30});
    // The clip runs to x = 60 but the surface is 40 wide, so the fill must stop at column 39; the
    // next check reads that last column in the last row.
    EXPECT_TRUE(PatBlt(wide, 0, 0, 100, 100, WHITENESS));
    EXPECT_EQ(platform::draw::colorFromPixel(surface->at(39, 29)), RGB(255, 255, 255));
    DeleteDC(wide);
}

TEST(GdiObjects, SelectionReturnsWhatItReplacesAndGuardsSelectedObjects) {
    HDC first = CreateCompatibleDC(nullptr), second = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(first, 8, 8);
    // The replaced bitmap is kept because selecting it again is what frees `bitmap` for deletion
    // further down.
    HGDIOBJ original = SelectObject(first, bitmap);
    ASSERT_NE(original, nullptr);
    BITMAP info{};
    ASSERT_EQ(GetObject(original, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, 1); // every memory context starts with a 1 x 1 monochrome bitmap
    EXPECT_EQ(info.bmBitsPixel, 1);

    EXPECT_EQ(SelectObject(second, bitmap), nullptr) << "a bitmap lives in one context at a time";
    EXPECT_FALSE(DeleteObject(bitmap)) << "a selected bitmap cannot be deleted";
    // Putting the original back returns the bitmap that was selected, and after that the same
    // DeleteObject call succeeds.
    EXPECT_EQ(SelectObject(first, original), bitmap);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_EQ(GetObjectType(bitmap), 0u) << "a deleted handle is dead";
    EXPECT_EQ(SelectObject(first, bitmap), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    HBRUSH brush = CreateSolidBrush(kRed);
    HGDIOBJ oldBrush = SelectObject(first, brush);
    // A new memory context starts with the stock white brush, which is why the selection hands
    // that one back.
    EXPECT_EQ(oldBrush, GetStockObject(WHITE_BRUSH));
    EXPECT_FALSE(DeleteObject(brush));
    SelectObject(first, oldBrush);
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH))) << "stock objects ignore deletion";
    // Deletion reported success above, yet the stock brush must still be a live object.
    EXPECT_NE(GetObjectType(GetStockObject(WHITE_BRUSH)), 0u);
    DeleteDC(first);
    DeleteDC(second);
}

TEST(GdiObjects, BitmapsReportTheDepthTheyWereMadeWith) {
    HDC dc = CreateCompatibleDC(nullptr);
    // `dc` still holds its 1-bit starting bitmap, yet the compatible bitmap is expected to be 32
    // bits deep. The others report the depth passed to CreateBitmap.
    struct {
        HBITMAP bitmap;
        WORD bits;
    } cases[] = {{CreateCompatibleBitmap(dc, 5, 3), 32},
                 {CreateBitmap(5, 3, 1, 1, nullptr), 1},
                 {CreateBitmap(5, 3, 1, 4, nullptr), 4},
                 {CreateBitmap(5, 3, 1, 8, nullptr), 8}};
    for (auto& c : cases) {
        BITMAP info{};
        ASSERT_TRUE(GetObject(c.bitmap, sizeof info, &info));
        EXPECT_EQ(info.bmWidth, 5);
        EXPECT_EQ(info.bmHeight, 3);
        EXPECT_EQ(info.bmPlanes, 1);
        EXPECT_EQ(info.bmBitsPixel, c.bits);
        DeleteObject(c.bitmap);
    }
    // A null buffer asks for the size needed instead of the data.
    EXPECT_EQ(GetObject(GetStockObject(WHITE_BRUSH), 0, nullptr), static_cast<int>(sizeof(LOGBRUSH)));
    DeleteDC(dc);
}

TEST(Shapes, SystemColoursEdgesAndLines) {
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(192, 192, 192));
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
    EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), RGB(128, 128, 128));
    EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
    EXPECT_EQ(GetSystemMetrics(SM_CYSMICON), 16);

    // This starting colour is not in the system scheme, so the grey checked after the fill must
    // come from FillRect.
    Canvas c(10, 10, RGB(1, 2, 3));
    RECT r{0, 0, 10, 10};
    // The platform's (HBRUSH)(COLOR_xxx + 1) stands for the system colour's brush.
    FillRect(c.dc(), &r, reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_BTNFACE + 1)));
    EXPECT_EQ(c.at(5, 5), RGB(192, 192, 192));
    RECT edge = r;
    // A sunken edge is two rings: the outer one goes from shadow at the top left to highlight at
    // the bottom right, the inner one from dark shadow to light. BF_ADJUST then shrinks the
    // rectangle by both rings, from 0..10 to 2..8.
    DrawEdge(c.dc(), &edge, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    EXPECT_EQ(c.at(0, 0), GetSysColor(COLOR_3DSHADOW));
    EXPECT_EQ(c.at(9, 9), GetSysColor(COLOR_3DHILIGHT));
    EXPECT_EQ(c.at(1, 1), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(c.at(8, 8), GetSysColor(COLOR_3DLIGHT));
    EXPECT_TRUE(EqualRect(&edge, std::make_unique<RECT>(RECT{2, 2, 8, 8}).get()));

    HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    HGDIOBJ old = SelectObject(c.dc(), pen);
    MoveToEx(c.dc(), 2, 5, nullptr);
    // The line from x = 2 to x = 7 covers columns 2 to 6.
    LineTo(c.dc(), 7, 5);
    EXPECT_EQ(c.at(2, 5), kRed);
    EXPECT_EQ(c.at(6, 5), kRed);
    EXPECT_NE(c.at(7, 5), kRed) << "the end point is not drawn";
    // The old pen goes back first, so that the red one is no longer selected when it is deleted.
    SelectObject(c.dc(), old);
    DeleteObject(pen);
}

} // namespace
