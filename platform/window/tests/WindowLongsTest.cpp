// The values kept with a window, read and written by index: each index reads what was
// written and hands back the value it replaced; the dialog's own only on dialogs.
#include "window/tests/WindowFixture.h"

#include "kernel/LastError.h"
#include "window/Dialog.h"

namespace wintest {
namespace {

// Writes values through SetWindowLongPtr and reads them back through GetWindowLongPtr. One test
// runs a table of writes that must succeed, the other makes calls that must give 0 and set the
// last error. Top-level windows listed in m_windows are destroyed by the fixture's TearDown.
class WindowLongsTest : public WindowTest {};

// Becomes the child's procedure in the first table row, so it has to handle messages properly;
// from then on they bypass recorderProc.
LRESULT otherProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// FALSE means not handled, which leaves each message to the dialog's default processing.
INT_PTR quietDialog(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

TEST_F(WindowLongsTest, EachIndexKeepsWhatWasWrittenAndReturnsThePreviousValue) {
    HWND dlg = CreateWindowEx(0, WC_DIALOG, "", WS_POPUP, 0, 0, 100, 80, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(dlg, nullptr);
    // Created without makeWindow, so it is listed here for TearDown; the child is destroyed with
    // it.
    m_windows.push_back(dlg);
    HWND child = makeWindow(WS_CHILD, dlg, 7);
    struct Case {
        HWND hwnd;
        int index;
        LONG_PTR value;
    };
    const Case cases[] = {
        {child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&otherProc)},
        {child, GWLP_HINSTANCE, 0x4000},
        {child, GWLP_ID, 42},
        {child, GWL_STYLE, static_cast<LONG_PTR>(WS_CHILD | WS_VISIBLE | WS_TABSTOP)},
        {child, GWL_EXSTYLE, 0x200},
        {child, GWLP_USERDATA, 0x1234'5678},
        {dlg, DWLP_MSGRESULT, 99},
        {dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(&quietDialog)},
        {dlg, DWLP_USER, -5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // Read first, so no starting value is assumed: for GWLP_ID this is 7, the write returns 7
        // and the next read gives 42.
        LONG_PTR before = GetWindowLongPtr(c.hwnd, c.index);
        EXPECT_EQ(SetWindowLongPtr(c.hwnd, c.index, c.value), before);
        EXPECT_EQ(GetWindowLongPtr(c.hwnd, c.index), c.value);
    }
    EXPECT_EQ(GetDlgCtrlID(child), 42);
}

TEST_F(WindowLongsTest, UnknownReadOnlyAndDialogIndexesAreRefused) {
    HWND top = makeWindow();
    HWND child = makeWindow(WS_CHILD, top, 3);
    EXPECT_EQ(GetWindowLongPtr(child, GWLP_HWNDPARENT), reinterpret_cast<LONG_PTR>(top));
    SetLastError(0);
    EXPECT_EQ(SetWindowLongPtr(child, GWLP_HWNDPARENT, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GetWindowLongPtr(child, GWLP_HWNDPARENT), reinterpret_cast<LONG_PTR>(top));
    // A plain window has no dialog bytes, and no window has index 4.
    for (int index : {DWLP_MSGRESULT, DWLP_DLGPROC, DWLP_USER, 4}) {
        // Cleared before each call, or the code left by the previous refusal would satisfy the
        // next check.
        SetLastError(0);
        EXPECT_EQ(GetWindowLongPtr(top, index), 0) << index;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << index;
        SetLastError(0);
        EXPECT_EQ(SetWindowLongPtr(top, index, 1), 0) << index;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << index;
    }
    EXPECT_EQ(GetWindowLongPtr(nullptr, GWL_STYLE), 0);
}

} // namespace
} // namespace wintest
