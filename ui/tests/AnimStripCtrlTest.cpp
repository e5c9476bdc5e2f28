// The image-strip control's frame sequences: wrap, bounce, cycle bounds and loop
// limits, driven by its own timer under a manual clock.
#include "ui/AnimStripCtrl.h"

#include "automation/Automation.h"
#include "kernel/Kernel.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr UINT INTERVAL = 100;

class AnimStripCtrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("UI_BACKEND", "headless", 1);
        m_clock = std::make_shared<platform::ManualClock>();
        m_scoped = std::make_unique<platform::ScopedClock>(m_clock);
        m_parent = CreateWindowEx(0, "Static", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                                  nullptr, nullptr);
        CreateWindowEx(0, "Static", "", WS_CHILD | WS_VISIBLE, 10, 10, 100, 120, m_parent,
                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(1007)), nullptr, nullptr);
        ASSERT_TRUE(m_anim.SubclassDlgItem(1007, CWnd::FromHandle(m_parent)));
    }
    void TearDown() override {
        m_anim.Stop();
        m_anim.DestroyWindow();
        DestroyWindow(m_parent);
        m_scoped.reset();
    }
    // A list of `frames` frames of 84 by 100.
    void MakeFrames(int frames) {
        CBitmap frame;
        frame.CreateBitmap(84, 100, 1, 32, nullptr);
        ASSERT_TRUE(m_anim.CreateForBitmap(&frame));
        CBitmap strip;
        strip.CreateBitmap(84 * frames, 100, 1, 32, nullptr);
        ASSERT_EQ(m_anim.AddMaskedBitmap(&strip, RGB(255, 255, 255)), 0);
        ASSERT_EQ(m_anim.FrameCount(), frames);
    }
    // The frames the next `ticks` ticks show (fewer when the timer stops).
    std::vector<int> Ticks(int ticks) {
        std::vector<int> shown;
        for (int i = 0; i < ticks && m_anim.IsPlaying(); ++i) {
            shown.push_back(m_anim.GetCurrentFrame());
            m_clock->advance(INTERVAL);
            platform::automation::pump();
        }
        return shown;
    }

    std::shared_ptr<platform::ManualClock> m_clock;
    std::unique_ptr<platform::ScopedClock> m_scoped;
    HWND m_parent = nullptr;
    CAnimStripCtrl m_anim;
};

TEST_F(AnimStripCtrlTest, FrameSequences) {
    struct Case {
        const char* name;
        int frames;
        int first, last, loopLimit;
        bool bounce;
        int ticks;
        std::vector<int> shown;
        int currentAfter;
        bool playingAfter;
    } cases[] = {
        {"wrap", 6, 0, -1, -1, false, 9, {0, 1, 2, 3, 4, 5, 0, 1, 2}, 3, true},
        {"bounce", 4, 0, -1, -1, true, 13, {0, 1, 2, 3, 3, 2, 1, 0, 0, 1, 2, 3, 3}, 2, true},
        {"loop limit 0", 6, 0, -1, 0, false, 5, {0}, 1, false},
        {"one loop", 6, 0, -1, 1, false, 10, {0, 1, 2, 3, 4, 5}, 0, false},
        {"one bounced loop", 4, 0, -1, 1, true, 12, {0, 1, 2, 3, 3, 2, 1}, 0, false},
        {"two bounced loops", 4, 0, -1, 2, true, 12, {0, 1, 2, 3, 3, 2, 1, 0}, 0, false},
        {"last beyond the list", 6, 0, 9, -1, false, 8, {0, 1, 2, 3, 4, 5, 0, 1}, 2, true},
        {"cycle 2 to 4", 6, 2, 4, 1, false, 9, {0, 1, 2, 3, 4, 2, 3, 4, 2}, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeFrames(c.frames);
        m_anim.SetFirstFrame(c.first);
        m_anim.SetLastFrame(c.last);
        m_anim.SetLoopLimit(c.loopLimit);
        m_anim.SetBounce(c.bounce);
        m_anim.SetReverse(FALSE);
        m_anim.SetFrame(0, FALSE);
        m_anim.SetInterval(INTERVAL);
        m_anim.Play();
        EXPECT_EQ(Ticks(c.ticks), c.shown);
        EXPECT_EQ(m_anim.GetCurrentFrame(), c.currentAfter);
        EXPECT_EQ(m_anim.IsPlaying() != FALSE, c.playingAfter);
        m_anim.Stop();
    }
}

TEST_F(AnimStripCtrlTest, LoopCountRisesWhenTheAdvanceLandsOnTheStart) {
    MakeFrames(6);
    m_anim.SetInterval(INTERVAL);
    m_anim.Play();
    Ticks(5);
    EXPECT_EQ(m_anim.GetLoopCount(), 0);
    Ticks(1); // shows 5, lands on 0
    EXPECT_EQ(m_anim.GetLoopCount(), 1);
    // A setting that restarts the timer restarts the count from the current frame.
    Ticks(2);
    m_anim.SetAlignment(7);
    EXPECT_EQ(m_anim.GetLoopCount(), 0);
    Ticks(5);
    EXPECT_EQ(m_anim.GetLoopCount(), 0);
    Ticks(1);
    EXPECT_EQ(m_anim.GetLoopCount(), 1);
}

TEST_F(AnimStripCtrlTest, StripsFromTheResources) {
    struct Case {
        UINT id;
        int frames;
    } cases[] = {{131, 6}, {132, 2}, {133, 2}, {134, 6}, {135, 15}};
    for (const Case& c : cases) {
        m_anim.LoadStrip(c.id, 84, RGB(255, 255, 255));
        EXPECT_EQ(m_anim.FrameCount(), c.frames) << c.id;
    }
    m_anim.LoadStrip(999u, 84, RGB(255, 255, 255));
    EXPECT_EQ(m_anim.FrameCount(), 0) << "a strip that does not exist leaves no list";
    EXPECT_TRUE(m_anim.SizeToFrame());
}

// One frame of `size`, `colour` all over but for a `hole` of white (the mask colour).
void SolidFrame(CBitmap& bitmap, CSize size, COLORREF colour, CRect hole = CRect(0, 0, 0, 0)) {
    CDC memory;
    memory.CreateCompatibleDC(nullptr);
    bitmap.CreateBitmap(size.cx, size.cy, 1, 32, nullptr);
    CBitmap* old = memory.SelectObject(&bitmap);
    memory.FillSolidRect(0, 0, size.cx, size.cy, colour);
    if (!hole.IsRectEmpty())
        memory.FillSolidRect(&hole, RGB(255, 255, 255));
    memory.SelectObject(old);
}

// Frames are composed in a canvas that lives from one draw to the next: each draw must
// still start from what the control shows now, and follow the frame size when it changes.
TEST_F(AnimStripCtrlTest, EachDrawComposesOverWhatTheControlShowsNow) {
    // The control is 100 by 120: a centred frame of 40 by 50 sits at (30, 35), one of 84
    // by 100 at (8, 10).
    constexpr COLORREF grey = RGB(192, 192, 192), red = RGB(255, 0, 0), blue = RGB(0, 0, 255);
    constexpr COLORREF green = RGB(0, 128, 0);
    auto at = [&](int x, int y) {
        CClientDC dc(&m_anim);
        return dc.GetPixel(x, y);
    };
    CBitmap small;
    SolidFrame(small, CSize(40, 50), red);
    ASSERT_TRUE(m_anim.CreateForBitmap(&small));
    ASSERT_EQ(m_anim.AddMaskedBitmap(&small, RGB(255, 255, 255)), 0);
    m_anim.SetBkColour(grey);
    EXPECT_EQ(at(50, 60), red);
    EXPECT_EQ(at(20, 20), grey);

    // Larger frames: the whole of the new frame reaches the control.
    CBitmap large, holed;
    SolidFrame(large, CSize(84, 100), blue);
    SolidFrame(holed, CSize(84, 100), red, CRect(32, 40, 52, 60));
    ASSERT_TRUE(m_anim.CreateForBitmap(&large));
    m_anim.AddMaskedBitmap(&large, RGB(255, 255, 255));
    m_anim.AddMaskedBitmap(&holed, RGB(255, 255, 255));
    m_anim.SetFrame(0, TRUE);
    for (CPoint p : {CPoint(8, 10), CPoint(91, 109), CPoint(50, 60)})
        EXPECT_EQ(at(p.x, p.y), blue) << p.x << "," << p.y;
    EXPECT_EQ(at(95, 115), grey) << "outside the frame";

    // Through the mask, the hole shows whatever the control shows at the time of the draw.
    m_anim.SetTransparent(TRUE);
    {
        CClientDC dc(&m_anim);
        dc.FillSolidRect(0, 0, 100, 120, green);
    }
    m_anim.SetFrame(1, TRUE);
    EXPECT_EQ(at(50, 60), green);
    EXPECT_EQ(at(8, 10), red);
    m_anim.SetFrame(0, TRUE);
    m_anim.SetFrame(1, TRUE);
    EXPECT_EQ(at(50, 60), blue) << "the frame drawn just before shows through";
}

} // namespace
