// What the window system tells the display: windows, titles, states, icons, frames
// and beeps.
#include "window/tests/WindowFixture.h"

#include "automation/Automation.h"
#include "draw/Gdi.h"
#include "draw/Icons.h"
#include "kernel/Sound.h"
#include "window/Dialog.h"
#include "window/Paint.h"

using namespace wintest;
namespace automation = platform::automation;

namespace {

// Installs a fresh headless backend for each test and keeps a plain pointer to it, so a test can
// act through the window calls and then read back what the display was told.
class BackendTest : public WindowTest {
protected:
    // Replaces the fixture's SetUp instead of extending it. The raw pointer has to be taken before
    // the move, which leaves `backend` empty; it stays good only while this backend stays
    // installed.
    void SetUp() override {
        auto backend = std::make_unique<platform::HeadlessBackend>();
        m_backend = backend.get();
        platform::installBackend(std::move(backend));
        received().clear();
    }
    platform::HeadlessBackend* m_backend = nullptr;
};

} // namespace

TEST_F(BackendTest, TopLevelWindowsAndTheirStateReachTheDisplay) {
    HWND owner = makeWindow(WS_POPUP | WS_CAPTION | WS_VISIBLE);
    HWND child = makeWindow(WS_CHILD | WS_VISIBLE, owner, 5);
    auto windows = m_backend->windows();
    // Stops the test here if the record is missing, since the at() calls below would throw.
    ASSERT_EQ(windows.count(owner), 1u);
    EXPECT_EQ(windows.count(child), 0u) << "children are the window system's business";

    SetWindowText(owner, "Mise à jour");
    EnableWindow(owner, FALSE);
    SendMessage(owner, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(LoadIconA(nullptr, IDI_WARNING)));
    auto record = m_backend->windows().at(owner);
    EXPECT_EQ(record.info.title, "Mise à jour");
    EXPECT_FALSE(record.enabled);
    EXPECT_TRUE(record.hasIcon);

    // Pixels go out once painted, when the thread has nothing else to do.
    int before = record.presents;
    InvalidateRect(owner, nullptr, TRUE);
    automation::pump();
    // Asks the backend again, because `record` is a copy taken before the repaint.
    EXPECT_GT(m_backend->windows().at(owner).presents, before);

    // A hidden window keeps its record and merely loses the visible flag; destroying it removes
    // the record.
    ShowWindow(owner, SW_HIDE);
    EXPECT_FALSE(m_backend->windows().at(owner).info.visible);
    DestroyWindow(owner);
    EXPECT_EQ(m_backend->windows().count(owner), 0u);
}

TEST_F(BackendTest, BeepPlaysThroughTheDisplay) {
    Beep(440, 200);
    auto beeps = m_backend->beeps();
    ASSERT_EQ(beeps.size(), 1u);
    EXPECT_EQ(beeps[0], (std::pair<DWORD, DWORD>{440, 200}));
}

// The display is told which part of a window's pixels changed: what contexts drew on
// (their clip, in the window's pixels), all of it at first, nothing while nothing moves.
TEST_F(BackendTest, ThePresentSaysWhichPartChanged) {
    HWND top = makeWindow(WS_POPUP | WS_VISIBLE);
    HWND child = makeWindow(WS_CHILD | WS_VISIBLE, top, 5);
    SetWindowPos(child, nullptr, 30, 20, 40, 10, SWP_NOZORDER);
    MSG msg;
    // Empties the queue so that the first paint and its present are over before the count is
    // taken.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);
    const int presents = m_backend->windows()[top].presents;
    EXPECT_GT(presents, 0);

    HDC dc = GetDC(child);
    RECT r{0, 0, 5, 5};
    // Fills 5 by 5 pixels, yet the change expected below is the context's whole clip: the child at
    // (30, 20), sized 40 by 10, gives 30, 20, 70, 30.
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(child, dc);
    // Finding no message is also what lets the present go out, so this call must come before the
    // count is read.
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    auto record = m_backend->windows()[top];
    EXPECT_EQ(record.presents, presents + 1);
    EXPECT_EQ(record.lastChanged.left, 30);
    EXPECT_EQ(record.lastChanged.top, 20);
    EXPECT_EQ(record.lastChanged.right, 70);
    EXPECT_EQ(record.lastChanged.bottom, 30);

    // A second idle turn without drawing in between must leave the count alone.
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m_backend->windows()[top].presents, presents + 1) << "nothing changed, nothing presented";
}
