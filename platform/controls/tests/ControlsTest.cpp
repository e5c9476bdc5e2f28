// Behaviour of the built-in controls, driven through the input queue as a person
// would drive them.
#include "automation/Automation.h"
#include "backend/HeadlessBackend.h"
#include "controls/ControlStyles.h"
#include "draw/Gdi.h"
#include "kernel/Clock.h"
#include "window/Clipboard.h"
#include "window/Dialog.h"
#include "window/Display.h"
#include "window/Input.h"
#include "window/Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace automation = platform::automation;

namespace {

// Drives buttons, edits and a static control inside one dialog on a headless backend. The fixture
// builds the dialog from this template, and the tests send mouse and key input to it, pump the
// queue so the input is handled, then read the outcome through window messages or from the events
// recorded by the dialog procedure. That procedure is a plain function, so it reaches the current
// test's record through a global pointer.
constexpr const char* kTemplate = R"TPL(500 DIALOG 0, 0, 220, 140
STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_VISIBLE
CAPTION "Controles"
BEGIN
    CONTROL "Bouton", 10, "Button", BS_PUSHBUTTON | WS_TABSTOP, 8, 8, 50, 14
    CONTROL "Dessin", 11, "Button", BS_OWNERDRAW | WS_TABSTOP, 70, 8, 50, 14
    CONTROL "", 20, "Edit", ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | ES_WANTRETURN | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 8, 30, 200, 50
    CONTROL "abc", 21, "Edit", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 8, 90, 100, 12
    CONTROL "", 30, "Static", SS_BITMAP, 130, 8, 20, 20
END
)TPL";

// What the dialog procedure saw, in order of arrival: the control id of each click, and the item
// state of each owner-draw request.
struct Events {
    std::vector<int> clicks;
    std::vector<UINT> drawStates;
};
Events* g_events = nullptr;

// Records and then returns FALSE, so noting a message does not count as handling it. TRUE for
// WM_INITDIALOG leaves the initial focus to the dialog. WM_COMMAND carries the notification in the
// high word and the control id in the low word.
INT_PTR controlsProc(HWND, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED)
        g_events->clicks.push_back(LOWORD(wParam));
    if (msg == WM_DRAWITEM)
        g_events->drawStates.push_back(reinterpret_cast<DRAWITEMSTRUCT*>(lParam)->itemState);
    return msg == WM_INITDIALOG ? TRUE : FALSE;
}

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::installBackend(std::make_unique<platform::HeadlessBackend>());
        platform::addDialogResource(500, kTemplate);
        // Set before the dialog is created, because its procedure dereferences the pointer and may
        // already be called during creation.
        g_events = &m_events;
        m_dlg = CreateDialogParam(nullptr, MAKEINTRESOURCE(500), nullptr, &controlsProc, 0);
        ASSERT_TRUE(m_dlg);
        // Handles what creation queued, so a test starts from a settled dialog.
        automation::pump();
    }
    void TearDown() override {
        // The dialog goes first, as its procedure may still use the record while it is being
        // destroyed.
        DestroyWindow(m_dlg);
        g_events = nullptr;
    }
    HWND item(int id) const { return GetDlgItem(m_dlg, id); }
    // A point of a control, in the dialog's client area.
    POINT at(int id, int dx, int dy) const {
        // The window rectangle includes the border, so dx and dy count from the control's outer
        // corner. The result is converted because the mouse helpers are given points in the
        // dialog's client area.
        RECT r;
        GetWindowRect(item(id), &r);
        POINT p{r.left + dx, r.top + dy};
        ScreenToClient(m_dlg, &p);
        return p;
    }
    // Replaces the whole text with the old text plus the new, then puts the caret at the end and
    // scrolls it into view. The selection offsets are byte counts, matching std::string::size().
    void appendLog(const std::string& text) {
        HWND log = item(20);
        std::string all = automation::text(log) + text;
        SetWindowText(log, all.c_str());
        SendMessage(log, EM_SETSEL, all.size(), all.size());
        SendMessage(log, EM_SCROLLCARET, 0, 0);
    }

    // Must stay declared before the scoped clock, which is initialised from it; members are
    // initialised in declaration order.
    std::shared_ptr<platform::ManualClock> m_clock = std::make_shared<platform::ManualClock>(0);
    platform::ScopedClock m_scopedClock{m_clock};
    Events m_events;
    HWND m_dlg = nullptr;
};

} // namespace

// A click needs both the press and the release on an enabled button. The second case releases 200
// pixels to the right and expects none, yet in every case the pushed state must be gone
// afterwards.
TEST_F(ControlsTest, PushButtonClicksOnlyWhenReleasedOverIt) {
    struct Case {
        const char* name;
        bool enabled;
        POINT releaseOffset; // from the press point
        std::vector<int> clicks;
    };
    const Case cases[] = {
        {"press and release", true, {0, 0}, {10}},
        {"released outside", true, {200, 0}, {}},
        {"disabled", false, {0, 0}, {}},
    };
    for (const auto& c : cases) {
        // The cases share one dialog, so clicks from the previous case have to be dropped.
        m_events.clicks.clear();
        EnableWindow(item(10), c.enabled);
        POINT p = at(10, 10, 5);
        automation::mouseDown(m_dlg, p);
        automation::pump();
        if (c.enabled) {
            EXPECT_TRUE(SendMessage(item(10), BM_GETSTATE, 0, 0) & BST_PUSHED) << c.name;
        }
        automation::mouseMove(m_dlg, {p.x + c.releaseOffset.x, p.y + c.releaseOffset.y});
        automation::mouseUp(m_dlg, {p.x + c.releaseOffset.x, p.y + c.releaseOffset.y});
        automation::pump();
        EXPECT_EQ(m_events.clicks, c.clicks) << c.name;
        EXPECT_FALSE(SendMessage(item(10), BM_GETSTATE, 0, 0) & BST_PUSHED) << c.name;
    }
}

// The press must ask for a selected and focused drawing, and the release for one no longer
// selected. The click is still reported to the parent, as for an ordinary push button.
TEST_F(ControlsTest, OwnerDrawnButtonAsksItsParentWithItsState) {
    automation::mouseDown(m_dlg, at(11, 5, 5));
    automation::pump();
    ASSERT_FALSE(m_events.drawStates.empty());
    EXPECT_TRUE(m_events.drawStates.back() & ODS_SELECTED);
    EXPECT_TRUE(m_events.drawStates.back() & ODS_FOCUS);
    automation::mouseUp(m_dlg, at(11, 5, 5));
    automation::pump();
    EXPECT_FALSE(m_events.drawStates.back() & ODS_SELECTED);
    EXPECT_EQ(m_events.clicks, std::vector<int>{11});
    // BM_SETSTYLE with redraw paints it again at once.
    m_events.drawStates.clear();
    SendMessage(item(11), BM_SETSTYLE, BS_OWNERDRAW, TRUE);
    // SendMessage returns after the handler has run, so the single drawing is counted without
    // pumping the queue.
    EXPECT_EQ(m_events.drawStates.size(), 1u);
}

// Appended pieces join on one line until a line end arrives, and the view follows the caret once
// the text outgrows the control.
TEST_F(ControlsTest, LogAppendsScrollToTheEndAndKeepsTheCaretThere) {
    HWND log = item(20);
    appendLog("Cliquer pour commencer.\r\n");
    appendLog("début ");
    appendLog("et fin\r\n");
    EXPECT_EQ(automation::text(log), "Cliquer pour commencer.\r\ndébut et fin\r\n");
    DWORD from = 0, to = 0;
    SendMessage(log, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    // The accented letter takes two bytes, so this holds only when the edit reports byte offsets.
    EXPECT_EQ(from, automation::text(log).size());
    EXPECT_EQ(to, from);
    // Two lines and the empty last one still fit, so scrolling to the caret must not move the
    // view.
    EXPECT_EQ(SendMessage(log, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    for (int i = 0; i < 30; ++i)
        appendLog("Ligne " + std::to_string(i) + "\r\n");
    int lines = static_cast<int>(SendMessage(log, EM_GETLINECOUNT, 0, 0));
    EXPECT_EQ(lines, 33) << "32 lines and the empty one after the last line end";
    int first = static_cast<int>(SendMessage(log, EM_GETFIRSTVISIBLELINE, 0, 0));
    EXPECT_GT(first, 20) << "the end is in view";
}

// The 122 characters contain no line end, so a second line can only come from wrapping.
TEST_F(ControlsTest, LongLinesWrapAtTheControlsWidth) {
    HWND log = item(20);
    appendLog(std::string(40, 'a') + " " + std::string(40, 'b') + " " + std::string(40, 'c'));
    EXPECT_GE(SendMessage(log, EM_GETLINECOUNT, 0, 0), 2);
}

TEST_F(ControlsTest, ScrollBarArrowsThumbAndWheelScrollTheLog) {
    HWND log = item(20);
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "Ligne " + std::to_string(i) + "\r\n";
    SetWindowText(log, text.c_str());
    auto first = [&] { return static_cast<int>(SendMessage(log, EM_GETFIRSTVISIBLELINE, 0, 0)); };
    RECT window, client;
    GetWindowRect(log, &window);
    GetClientRect(log, &client);
    // Skips the 2-pixel border and half of the 16-pixel bar, measured from the right edge.
    int barX = window.right - window.left - 2 - 8; // the middle of the bar
    auto clickBar = [&](int y) {
        automation::mouseDown(m_dlg, at(20, barX, y));
        automation::mouseUp(m_dlg, at(20, barX, y));
        automation::pump();
    };
    int height = window.bottom - window.top;
    clickBar(height - 2 - 8); // down arrow
    EXPECT_EQ(first(), 1);
    clickBar(2 + 8); // up arrow
    EXPECT_EQ(first(), 0);
    // From the bottom this passes the border and the 16-pixel arrow, and lands 4 pixels into the
    // track.
    clickBar(height - 2 - 20); // the track below the thumb: a page
    EXPECT_GT(first(), 1);

    // The press that follows lands 3 pixels below the up arrow, so it needs the thumb back at the
    // top.
    SetWindowText(log, text.c_str());
    // Drag the thumb from the top to the bottom of the bar.
    automation::mouseDown(m_dlg, at(20, barX, 2 + 16 + 3));
    automation::mouseMove(m_dlg, at(20, barX, height));
    automation::mouseUp(m_dlg, at(20, barX, height));
    automation::pump();
    int lastPage = 41 - client.bottom / 13;
    EXPECT_NEAR(first(), lastPage, 1);

    // One notch upwards is expected to move three lines back.
    automation::wheel(m_dlg, at(20, 20, 20), WHEEL_DELTA);
    automation::pump();
    EXPECT_NEAR(first(), lastPage - 3, 1);
}

TEST_F(ControlsTest, SelectAllAndCopyPutTheLogOnTheClipboard) {
    HWND log = item(20);
    appendLog("Première ligne\r\nSeconde ligne\r\n");
    // Emptied first, so that text left from earlier cannot satisfy the check.
    platform::setClipboardText("");
    // The click gives the log the focus, which the key presses depend on.
    automation::click(log);
    automation::pressKey('A', platform::kModControl);
    automation::pressKey('C', platform::kModControl);
    automation::pump();
    EXPECT_EQ(platform::clipboardText(), "Première ligne\r\nSeconde ligne\r\n");
    // A drag selects from the press to the release.
    automation::mouseDown(m_dlg, at(20, 4, 6));
    // The release is well past the end of the first line, so the selection stops at its last
    // character and leaves out the line end.
    automation::mouseMove(m_dlg, at(20, 200, 6));
    automation::mouseUp(m_dlg, at(20, 200, 6));
    automation::pressKey('C', platform::kModControl);
    automation::pump();
    EXPECT_EQ(platform::clipboardText(), "Première ligne");
}

// Both edits receive typed text and a Backspace; only the writable one may change.
TEST_F(ControlsTest, ReadOnlyEditIgnoresTypingAndAWritableOneTakesIt) {
    appendLog("fixe");
    SetFocus(item(20));
    platform::windowInputSink().text(m_dlg, "x");
    automation::pressKey(VK_BACK);
    automation::pump();
    EXPECT_EQ(automation::text(item(20)), "fixe");

    HWND entry = item(21);
    SetFocus(entry);
    SendMessage(entry, EM_SETSEL, 3, 3);
    platform::windowInputSink().text(m_dlg, "dé");
    // The text is now "abcdé" with the caret at the end. Left steps over both bytes of the
    // accented letter, so Backspace removes the "d" and leaves "abcé".
    automation::pressKey(VK_LEFT);
    automation::pressKey(VK_BACK);
    automation::pump();
    EXPECT_EQ(automation::text(entry), "abcé");
}

// Each STM_SETIMAGE must return the bitmap it replaces, and the control must take the size of the
// new one.
TEST_F(ControlsTest, BitmapStaticTakesAnImageAndGivesBackTheOldOne) {
    HDC screen = CreateCompatibleDC(nullptr);
    HBITMAP first = CreateCompatibleBitmap(screen, 19, 20);
    HBITMAP second = CreateCompatibleBitmap(screen, 19, 20);
    DeleteDC(screen);
    HWND picture = item(30);
    // The template gives this control an empty text, so no image was loaded and there is no old
    // one to return.
    EXPECT_EQ(SendMessage(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(first)), 0);
    EXPECT_EQ(SendMessage(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(second)),
              reinterpret_cast<LRESULT>(first));
    EXPECT_EQ(automation::image(picture), second);
    RECT r;
    GetClientRect(picture, &r);
    EXPECT_EQ(r.right, 19) << "sized to its image";
    EXPECT_EQ(r.bottom, 20);
    // Both bitmaps are still the test's to delete, since the control does not own images set by
    // message.
    DeleteObject(first);
    DeleteObject(second);
}
