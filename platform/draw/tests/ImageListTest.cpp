// Image lists: cutting a strip into frames, masks from a colour, from a mask bitmap and
// from an icon, and what each draw style leaves where a frame is transparent.
#include "DrawTestSupport.h"

#include "framework/CDC.h"
#include "framework/CImageList.h"

#include <cmath>

using drawtest::Canvas;

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255), kGrey = RGB(192, 192, 192), kUnder = RGB(10, 20, 30);

COLORREF frameColor(int frame) {
    return RGB(40 * frame, 0, 100);
}

// A strip of `frames` frames of 84 x 100, each filled with its own colour except a white
// square at (10..19, 10..19), the transparent part once white is the mask colour.
HBITMAP makeStrip(int frames) {
    Canvas strip(84 * frames, 100, 0);
    for (int f = 0; f < frames; ++f) {
        strip.Fill(RECT{84 * f, 0, 84 * (f + 1), 100}, frameColor(f));
        strip.Fill(RECT{84 * f + 10, 10, 84 * f + 20, 20}, kWhite);
    }
    // Hand the bitmap out: copy it, since the canvas deletes its own.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP copy = CreateCompatibleBitmap(dc, 84 * frames, 100);
    HGDIOBJ old = SelectObject(dc, copy);
    BitBlt(dc, 0, 0, 84 * frames, 100, strip.dc(), 0, 0, SRCCOPY);
    SelectObject(dc, old);
    DeleteDC(dc);
    return copy;
}

TEST(ImageList, AStripOf504CutBy84GivesSixFrames) {
    HBITMAP strip = makeStrip(6);
    BITMAP info{};
    GetObject(strip, sizeof info, &info);
    // The masked lists of the picture control: ILC_MASK with a colour flag of 16 to the
    // power of the bitmap's planes.
    UINT flags = ILC_MASK | static_cast<UINT>(std::pow(16, info.bmPlanes));
    EXPECT_EQ(flags, 0x11u);
    HIMAGELIST list = ImageList_Create(84, info.bmHeight, flags, 100, 2);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(platform::draw::imageListFlags(list), ILC_COLOR16 | ILC_MASK);
    EXPECT_EQ(ImageList_GetBkColor(list), CLR_NONE) << "no background colour until one is given";
    EXPECT_EQ(ImageList_AddMasked(list, strip, kWhite), 0);
    EXPECT_EQ(ImageList_GetImageCount(list), 6);
    EXPECT_EQ(ImageList_AddMasked(list, strip, kWhite), 6) << "a second strip goes after the first";
    EXPECT_EQ(ImageList_GetImageCount(list), 12);

    Canvas canvas(84, 100, kUnder);
    EXPECT_TRUE(ImageList_Draw(list, 5, canvas.dc(), 0, 0, ILD_NORMAL));
    EXPECT_EQ(canvas.at(50, 50), frameColor(5));
    EXPECT_FALSE(ImageList_Draw(list, 12, canvas.dc(), 0, 0, ILD_NORMAL)) << "no frame 12";
    EXPECT_FALSE(ImageList_Draw(list, -1, canvas.dc(), 0, 0, ILD_NORMAL));
    ImageList_Destroy(list);
    DeleteObject(strip);
}

TEST(ImageList, MaskedPixelsFollowTheDrawStyleAndTheBackgroundColour) {
    struct Case {
        const char* name;
        UINT style;
        COLORREF background;
        COLORREF expectedInMask;
    } cases[] = {
        {"normal without background keeps what was there", ILD_NORMAL, CLR_NONE, kUnder},
        {"normal with a background fills with it", ILD_NORMAL, kGrey, kGrey},
        {"transparent without background keeps what was there", ILD_TRANSPARENT, CLR_NONE, kUnder},
        {"transparent with a background still keeps what was there", ILD_TRANSPARENT, kGrey, kUnder},
    };
    HBITMAP strip = makeStrip(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HIMAGELIST list = ImageList_Create(84, 100, ILC_MASK | ILC_COLOR16, 100, 2);
        ASSERT_EQ(ImageList_AddMasked(list, strip, kWhite), 0);
        if (c.background != CLR_NONE) {
            EXPECT_EQ(ImageList_SetBkColor(list, c.background), CLR_NONE);
        }
        // Drawn at (3, 4) on a larger canvas: the pixels around the frame are untouched.
        Canvas canvas(100, 110, kUnder);
        ASSERT_TRUE(ImageList_Draw(list, 1, canvas.dc(), 3, 4, c.style));
        for (int y = 0; y < 110; ++y)
            for (int x = 0; x < 100; ++x) {
                int fx = x - 3, fy = y - 4;
                bool inFrame = fx >= 0 && fx < 84 && fy >= 0 && fy < 100;
                bool inMask = fx >= 10 && fx < 20 && fy >= 10 && fy < 20;
                COLORREF expected = !inFrame ? kUnder : inMask ? c.expectedInMask : frameColor(1);
                ASSERT_EQ(canvas.at(x, y), expected) << "at " << x << "," << y;
            }
        ImageList_Destroy(list);
    }
    DeleteObject(strip);
}

TEST(ImageList, MaskBitmapsIconsAndUnmaskedLists) {
    HBITMAP strip = makeStrip(1);
    // A mask bitmap: white marks the transparent pixels.
    Canvas mask(84, 100, RGB(0, 0, 0));
    mask.Fill(RECT{0, 0, 42, 100}, kWhite);
    HIMAGELIST masked = ImageList_Create(84, 100, ILC_MASK | ILC_COLOR16, 0, 2);
    EXPECT_EQ(ImageList_Add(masked, strip, mask.bitmap()), 0);
    Canvas canvas(84, 100, kUnder);
    ImageList_Draw(masked, 0, canvas.dc(), 0, 0, ILD_TRANSPARENT);
    EXPECT_EQ(canvas.at(41, 50), kUnder);
    EXPECT_EQ(canvas.at(42, 50), frameColor(0));
    EXPECT_EQ(canvas.at(60, 15), frameColor(0)) << "white in the image is not transparent with a mask bitmap";

    // A list without ILC_MASK draws every pixel, the mask colour included.
    HIMAGELIST plain = ImageList_Create(84, 100, ILC_COLOR16, 0, 2);
    EXPECT_EQ(ImageList_AddMasked(plain, strip, kWhite), 0);
    ImageList_Draw(plain, 0, canvas.dc(), 0, 0, ILD_TRANSPARENT);
    EXPECT_EQ(canvas.at(15, 15), kWhite);

    // Icons are appended with index -1 and keep their own mask.
    HICON icon = LoadIcon(nullptr, IDI_WARNING);
    ASSERT_NE(icon, nullptr);
    HIMAGELIST icons = ImageList_Create(32, 32, ILC_MASK | ILC_COLOR16, 0, 2);
    EXPECT_EQ(ImageList_ReplaceIcon(icons, -1, icon), 0);
    EXPECT_EQ(ImageList_ReplaceIcon(icons, -1, icon), 1);
    EXPECT_EQ(ImageList_ReplaceIcon(icons, 5, icon), -1);
    Canvas small(32, 32, kUnder);
    ImageList_Draw(icons, 1, small.dc(), 0, 0, ILD_NORMAL);
    EXPECT_EQ(small.at(0, 0), kUnder) << "the icon's corner is transparent";
    EXPECT_NE(small.at(16, 28), kUnder) << "its triangle is not";

    ImageList_Destroy(masked);
    ImageList_Destroy(plain);
    ImageList_Destroy(icons);
    DeleteObject(strip);
}

// Masked frames are drawn a row's opaque stretch at a time: ragged masks (runs that
// start and end on the frame's edges, rows all masked or all opaque) drawn at places
// where the canvas cuts them on either side give, pixel for pixel, what the mask says.
TEST(ImageList, RaggedMasksCutByTheCanvasMatchTheMaskPixelForPixel) {
    constexpr int kW = 23, kH = 9;
    // Transparent where this says so: whole rows, edges, lone pixels, long stretches.
    auto transparent = [](int x, int y) {
        if (y == 0)
            return true;
        if (y == 1)
            return false;
        return (x * 7 + y * 3) % 5 == 0 || x == 0 || x == kW - 1 || (y == 5 && x > 4 && x < 19);
    };
    Canvas source(kW, kH, 0);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            SetPixel(source.dc(), x, y, transparent(x, y) ? kWhite : RGB(x * 10, y * 20, 77));
    struct Case {
        UINT style;
        COLORREF background;
        int x;
        int y;
    } cases[] = {
        {ILD_NORMAL, kGrey, 0, 0},       {ILD_NORMAL, kGrey, -6, 2},        {ILD_NORMAL, kGrey, 11, -3},
        {ILD_TRANSPARENT, kGrey, -1, 0}, {ILD_TRANSPARENT, CLR_NONE, 9, 4}, {ILD_NORMAL, CLR_NONE, -22, 0},
        {ILD_NORMAL, kGrey, 19, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "style " << c.style << " at " << c.x << "," << c.y);
        HIMAGELIST list = ImageList_Create(kW, kH, ILC_MASK | ILC_COLOR16, 1, 2);
        ASSERT_EQ(ImageList_AddMasked(list, source.bitmap(), kWhite), 0);
        ImageList_SetBkColor(list, c.background);
        Canvas canvas(20, 12, kUnder);
        ASSERT_TRUE(ImageList_Draw(list, 0, canvas.dc(), c.x, c.y, c.style));
        bool fills = c.style == ILD_NORMAL && c.background != CLR_NONE;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 20; ++x) {
                int fx = x - c.x, fy = y - c.y;
                COLORREF expected = kUnder;
                if (fx >= 0 && fx < kW && fy >= 0 && fy < kH)
                    expected = !transparent(fx, fy) ? RGB(fx * 10, fy * 20, 77) : fills ? kGrey : kUnder;
                ASSERT_EQ(canvas.at(x, y), expected) << "at " << x << "," << y;
            }
        ImageList_Destroy(list);
    }
}

// The picture control's way of drawing a frame: copy what the window shows into a memory
// bitmap, draw the frame there, copy it back in one blit; nothing outside the frame moves.
TEST(ImageList, FrameComposedOffScreenReachesTheWindowInOneBlit) {
    auto surface =
        std::make_shared<platform::draw::Surface>(200, 150, platform::draw::pixelFromColor(kUnder));
    HDC window = platform::draw::CreateSurfaceDC(surface, POINT{20, 10}, RECT{20, 10, 120, 120});
    HBITMAP strip = makeStrip(6);

    CImageList list;
    ASSERT_TRUE(list.Create(84, 100, ILC_MASK | ILC_COLOR16, 100, 2));
    ASSERT_EQ(list.Add(CBitmap::FromHandle(strip), kWhite), 0);
    list.SetBkColor(kGrey);

    CDC* dc = CDC::FromHandle(window);
    CRect frame(-10, 5, 74, 105); // partly left of the window: clipped by it
    CDC memory;
    ASSERT_TRUE(memory.CreateCompatibleDC(dc));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(dc, frame.Width(), frame.Height()));
    CBitmap* old = memory.SelectObject(&bitmap);
    memory.BitBlt(0, 0, frame.Width(), frame.Height(), dc, frame.left, frame.top, SRCCOPY);
    list.Draw(&memory, 3, CPoint(0, 0), ILD_NORMAL);
    dc->BitBlt(frame.left, frame.top, frame.Width(), frame.Height(), &memory, 0, 0, SRCCOPY);
    EXPECT_EQ(memory.SelectObject(old), &bitmap) << "selecting back gives the owning object";

    auto at = [&](int x, int y) { return platform::draw::colorFromPixel(surface->at(x, y)); };
    EXPECT_EQ(at(20 + 0, 10 + 5 + 50), frameColor(3));
    EXPECT_EQ(at(20 + 5, 10 + 5 + 15), kGrey) << "masked pixels take the list's background";
    EXPECT_EQ(at(19, 60), kUnder) << "left of the window is not the window's";
    EXPECT_EQ(at(20 + 74, 60), kUnder) << "right of the frame is untouched";
    EXPECT_EQ(at(30, 10 + 4), kUnder) << "above the frame is untouched";
    DeleteDC(window);
    DeleteObject(strip);
}

} // namespace
