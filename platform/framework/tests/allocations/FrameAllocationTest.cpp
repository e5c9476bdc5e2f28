// A frame of an animated picture, drawn the way the picture control draws one (a client
// context, the screen under the frame into a kept canvas, the image list's frame over it,
// the canvas back), allocates nothing once warm: this program counts every operator new.
#include "backend/HeadlessBackend.h"
#include "framework/Afx.h"
#include "window/Display.h"
#include "window/Screenshot.h"

#include "testing/AllocationCounter.h"

#include <gtest/gtest.h>

namespace {

constexpr int kFrameWidth = 84;
constexpr int kFrameHeight = 100;
constexpr int kFrames = 6;
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kGrey = RGB(192, 192, 192);

COLORREF frameColour(int frame) {
    return RGB(40 * frame, 30, 200 - 20 * frame);
}

// Six frames: white (the mask colour) around a body of the frame's own colour.
HBITMAP makeStrip() {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP strip = CreateCompatibleBitmap(dc, kFrameWidth * kFrames, kFrameHeight);
    HGDIOBJ old = SelectObject(dc, strip);
    RECT all{0, 0, kFrameWidth * kFrames, kFrameHeight};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    for (int f = 0; f < kFrames; ++f) {
        RECT body{kFrameWidth * f + 10, 20, kFrameWidth * f + 74, 80};
        HBRUSH brush = CreateSolidBrush(frameColour(f));
        FillRect(dc, &body, brush);
        DeleteObject(brush);
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    return strip;
}

class CFramePicture : public CWnd {
public:
    CFramePicture() {
        HBITMAP strip = makeStrip();
        m_list.Create(kFrameWidth, kFrameHeight, ILC_MASK | ILC_COLOR16, 100, 2);
        m_list.Add(CBitmap::FromHandle(strip), kWhite);
        m_list.SetBkColor(kGrey);
        DeleteObject(strip);
    }
    ~CFramePicture() override {
        if (m_canvas.GetSafeHdc())
            ::SelectObject(m_canvas.GetSafeHdc(), m_oldBitmap);
    }
    int m_nFrame = 0;

protected:
    afx_msg void OnTimer(UINT_PTR) {
        CClientDC dc(this);
        if (!m_canvas.GetSafeHdc()) {
            m_canvas.CreateCompatibleDC(&dc);
            m_bitmap.CreateCompatibleBitmap(&dc, kFrameWidth, kFrameHeight);
            m_oldBitmap = ::SelectObject(m_canvas.GetSafeHdc(), m_bitmap.GetSafeHandle());
        }
        m_canvas.BitBlt(0, 0, kFrameWidth, kFrameHeight, &dc, 0, 0, SRCCOPY);
        m_list.Draw(&m_canvas, m_nFrame, CPoint(0, 0), ILD_NORMAL);
        dc.BitBlt(0, 0, kFrameWidth, kFrameHeight, &m_canvas, 0, 0, SRCCOPY);
        m_nFrame = (m_nFrame + 1) % kFrames;
        Default();
    }

private:
    CImageList m_list;
    CDC m_canvas;
    CBitmap m_bitmap;
    HGDIOBJ m_oldBitmap = nullptr;

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CFramePicture, CWnd)
ON_WM_TIMER()
END_MESSAGE_MAP()

TEST(FrameAllocations, AWarmFrameAllocatesNothing) {
    platform::installBackend(std::make_unique<platform::HeadlessBackend>());
    HWND top = CreateWindowEx(0, "Static", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 150, nullptr, nullptr,
                              nullptr, nullptr);
    HWND child = CreateWindowEx(0, "Static", "", WS_CHILD | WS_VISIBLE, 20, 10, kFrameWidth, kFrameHeight,
                                top, nullptr, nullptr, nullptr);
    ASSERT_TRUE(top && child);
    {
        CFramePicture picture;
        ASSERT_TRUE(picture.SubclassWindow(child));
        UpdateWindow(top); // painted first, so no paint covers the frames later
        // Warm: the canvas, the kept contexts and the lists' room are made here.
        for (int i = 0; i < 2 * kFrames; ++i)
            picture.SendMessage(WM_TIMER, 123);

        platform::testing::startCountingAllocations();
        for (int i = 0; i < 3 * kFrames; ++i)
            picture.SendMessage(WM_TIMER, 123);
        const long allocations = platform::testing::stopCountingAllocations();
        EXPECT_EQ(allocations, 0) << "operator new calls over " << 3 * kFrames << " warm frames";

        // And the frames did reach the window: the last one drawn shows.
        auto image = platform::windowImage(top, false);
        const int last = (picture.m_nFrame + kFrames - 1) % kFrames;
        EXPECT_EQ(platform::draw::colorFromPixel(image->at(20 + 42, 10 + 50)), frameColour(last));
        EXPECT_EQ(platform::draw::colorFromPixel(image->at(20 + 2, 10 + 2)), kGrey);
        picture.UnsubclassWindow();
    }
    DestroyWindow(top);
}

} // namespace
