// The framework classes: message maps, the modal dialog, subclassing, the bitmap
// button's faces and the application object.
#include "automation/Automation.h"
#include "backend/HeadlessBackend.h"
#include "draw/Resources.h"
#include "framework/Afx.h"
#include "window/Display.h"
#include "window/Screenshot.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace automation = platform::automation;

namespace {

// Drives dialogs, buttons and a subclassed control on a headless backend, with a clock that moves
// only when a test advances it. DoModal blocks until the dialog ends, so the modal tests first
// queue their input with runInLoop for the dialog's loop to run. Handlers in CTestDlg append to
// calls, which shows both routing and order. The drawing tests create a modeless dialog and read
// single pixels, enough to tell the faces apart because each bitmap is one flat colour.
constexpr UINT WM_TICK = WM_USER + 14;
constexpr int kTemplate = 400;

// Control order matters: 1009 is the first tab stop and 1002 the next, so one Tab from "Retour"
// lands on "Quitter". 1011 has no tab stop and serves as a focus target that is no button.
constexpr const char* kDialog = R"TPL(400 DIALOG 0, 0, 200, 100
STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_VISIBLE
CAPTION "Cadre"
BEGIN
    CONTROL "Retour", 1009, "Button", BS_PUSHBUTTON | WS_TABSTOP, 10, 70, 60, 14
    CONTROL "Quitter", 1002, "Button", BS_PUSHBUTTON | WS_TABSTOP, 80, 70, 60, 14
    CONTROL "face", 101, "Button", BS_OWNERDRAW | WS_TABSTOP, 10, 10, 40, 20
    CONTROL "00:00", 1011, "Static", SS_CENTER, 100, 10, 40, 10
END
)TPL";

// A 24-bit BMP of one colour, as a resource holds it.
std::vector<std::byte> solidBmp(int width, int height, BYTE r, BYTE g, BYTE b) {
    // Rows are padded to a multiple of four bytes: width 30 needs 90 bytes and takes (90 + 3) & ~3
    // = 92, so a 30 by 12 picture has size 54 + 92 * 12 = 1158.
    int row = (width * 3 + 3) & ~3;
    int size = 54 + row * height;
    std::vector<std::byte> data(static_cast<std::size_t>(size));
    // Writes the value low byte first, as BMP fields are stored; 1158 (0x486) in four bytes
    // becomes 86 04 00 00.
    auto put = [&](int at, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            data[static_cast<std::size_t>(at + i)] = static_cast<std::byte>((value >> (8 * i)) & 0xFF);
    };
    put(0, 'B', 1);
    put(1, 'M', 1);
    put(2, static_cast<std::uint32_t>(size), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<std::uint32_t>(width), 4);
    put(22, static_cast<std::uint32_t>(height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int at = 54 + y * row + x * 3;
            put(at, b, 1);
            put(at + 1, g, 1);
            put(at + 2, r, 1);
        }
    return data;
}

class CTestDlg : public CDialog {
public:
    CTestDlg() : CDialog(kTemplate) {}
    std::vector<std::string> calls;
    HICON m_hIcon = reinterpret_cast<HICON>(0x1234);
    CBitmapButton m_btn;

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        calls.push_back("init");
        // The button's window exists by now; its caption "face" is the stem of the bitmap names
        // registered in SetUp.
        m_btn.AutoLoad(101, this);
        return TRUE;
    }
    void OnOK() override { calls.push_back("ok"); }

protected:
    afx_msg void OnQuit() {
        calls.push_back("quit");
        EndDialog(7);
    }
    afx_msg void OnReturn() { calls.push_back("return"); }
    afx_msg LRESULT OnTick(WPARAM wParam, LPARAM) {
        calls.push_back("tick " + std::to_string(wParam));
        return 0;
    }
    afx_msg void OnTimer(UINT_PTR id) { calls.push_back("timer " + std::to_string(id)); }
    afx_msg HCURSOR OnQueryDragIcon() { return m_hIcon; }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestDlg, CDialog)
ON_WM_QUERYDRAGICON()
ON_WM_TIMER()
ON_BN_CLICKED(1002, &CTestDlg::OnQuit)
ON_BN_CLICKED(1009, &CTestDlg::OnReturn)
ON_MESSAGE(WM_TICK, &CTestDlg::OnTick)
END_MESSAGE_MAP()

class CTestApp : public CWinApp {};

class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::installBackend(std::make_unique<platform::HeadlessBackend>());
        platform::addDialogResource(kTemplate, kDialog);
        static const auto normal = solidBmp(30, 12, 255, 0, 0);
        static const auto pressed = solidBmp(30, 12, 0, 255, 0);
        static const auto focused = solidBmp(30, 12, 0, 0, 255);
        platform::draw::registerResource(RT_BITMAP, "faceU", normal);
        platform::draw::registerResource(RT_BITMAP, "faceD", pressed);
        platform::draw::registerResource(RT_BITMAP, "faceF", focused);
    }
    // Declared before m_scopedClock, whose initialiser reads it. Both are built before SetUp runs,
    // so the backend is installed with the manual clock already in force.
    std::shared_ptr<platform::ManualClock> m_clock = std::make_shared<platform::ManualClock>(0);
    platform::ScopedClock m_scopedClock{m_clock};
};

// The colour the window shows at the centre of a control.
COLORREF shownAt(HWND control) {
    HWND top = GetAncestor(control, GA_ROOT);
    auto picture = platform::windowImage(top, false);
    RECT r;
    GetWindowRect(control, &r);
    POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ScreenToClient(top, &centre);
    return platform::draw::colorFromPixel(picture->at(centre.x, centre.y));
}

} // namespace

TEST_F(FrameworkTest, MessageMapRoutesCommandsMessagesAndTimers) {
    CTestApp app;
    CTestDlg dlg;
    // With this set, closing the dialog takes the main-window branch of CWndBinding::onNcDestroy,
    // which clears the pointer.
    app.m_pMainWnd = &dlg;
    // The timer callback must convert to a plain function pointer, so it can't capture dlg and
    // reaches it through this static.
    static CTestDlg* s_dlg = nullptr;
    s_dlg = &dlg;
    automation::runInLoop([&] {
        dlg.PostMessage(WM_TICK, 3);
        dlg.SetTimer(5, 1000, nullptr);
        // Due with timer 5 and set after it, so it comes after it.
        ::SetTimer(nullptr, 0, 1000, [](HWND, UINT, UINT_PTR id, DWORD) {
            ::KillTimer(nullptr, id);
            EXPECT_EQ(reinterpret_cast<HICON>(s_dlg->SendMessage(WM_QUERYDRAGICON)), s_dlg->m_hIcon);
            automation::pressKey(VK_TAB);
            automation::pressKey(VK_SPACE); // "Quitter" now
        });
        // Makes both timers due at once, yet the click and the Enter are handled before either, so
        // both "return" entries precede "timer 5" in the expected list.
        m_clock->advance(1000);
        automation::click(dlg.GetDlgItem(1009)->m_hWnd);
        automation::pressKey(VK_RETURN, 0, dlg.m_hWnd); // the focused push button
    });
    INT_PTR result = dlg.DoModal();
    EXPECT_EQ(result, 7);
    EXPECT_EQ(dlg.calls, (std::vector<std::string>{"init", "tick 3", "return", "return", "timer 5", "quit"}));
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_EQ(app.m_pMainWnd, nullptr) << "the main window is forgotten once gone";
}

TEST_F(FrameworkTest, EnterReachesOnOkAndEscTheBaseOnCancel) {
    CTestDlg dlg;
    automation::runInLoop([&] {
        // Focus on a control that is no button: Enter means IDOK.
        ::SetFocus(::GetDlgItem(dlg.m_hWnd, 1011));
        automation::pressKey(VK_RETURN, 0, dlg.m_hWnd);
        // OnOK doesn't call its base, so the dialog is still open for Escape; OnCancel isn't
        // overridden, and the base ends the dialog with IDCANCEL.
        automation::runInLoop([] { automation::pressKey(VK_ESCAPE); });
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.calls, (std::vector<std::string>{"init", "ok"}));
}

TEST_F(FrameworkTest, BitmapButtonShowsItsFacesAndFallsBackToNormal) {
    CTestDlg dlg;
    ASSERT_TRUE(dlg.Create(kTemplate));
    HWND button = dlg.m_btn.m_hWnd;
    ASSERT_TRUE(button);
    RECT r;
    ::GetWindowRect(button, &r);
    EXPECT_EQ(r.right - r.left, 30) << "sized to its normal face";
    EXPECT_EQ(r.bottom - r.top, 12);

    struct Case {
        const char* name;
        std::function<void()> act;
        COLORREF expected;
    };
    // Run in order, each on the state the last one left: the button still has the focus when
    // pressed, so the pressed face must win over the focused one, and it is released before being
    // disabled.
    const Case cases[] = {
        {"normal", [] { ::SetFocus(nullptr); }, RGB(255, 0, 0)},
        {"focused", [&] { ::SetFocus(button); }, RGB(0, 0, 255)},
        {"pressed", [&] { dlg.m_btn.SetState(TRUE); }, RGB(0, 255, 0)},
        {"disabled, no face: normal",
         [&] {
             dlg.m_btn.SetState(FALSE);
             ::EnableWindow(button, FALSE);
         },
         RGB(255, 0, 0)},
    };
    for (const auto& c : cases) {
        c.act();
        EXPECT_EQ(shownAt(button), c.expected) << c.name;
    }
    // Reloading drops the faces held: with no pressed face the normal one shows.
    ::EnableWindow(button, TRUE);
    // The blue picture now serves as the normal face. Had the old pressed face been kept, the
    // pressed button would show green.
    dlg.m_btn.LoadBitmaps("faceF", nullptr, nullptr, nullptr);
    dlg.m_btn.SetState(TRUE);
    EXPECT_EQ(shownAt(button), RGB(0, 0, 255));
    dlg.DestroyWindow();
}

namespace {

class CClock : public CWnd {
public:
    int paints = 0;

protected:
    afx_msg void OnPaint() {
        ++paints;
        // CPaintDC validates the update region; without it WM_PAINT would keep coming back.
        CPaintDC dc(this);
        RECT r;
        GetClientRect(&r);
        dc.FillSolidRect(&r, RGB(1, 2, 3));
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CClock, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

} // namespace

TEST_F(FrameworkTest, SubclassedControlGetsItsMessagesFirst) {
    CDialog dlg(kTemplate);
    ASSERT_TRUE(dlg.Create(kTemplate));
    CClock clock;
    ASSERT_TRUE(clock.SubclassDlgItem(1011, &dlg));
    EXPECT_EQ(CWnd::FromHandle(::GetDlgItem(dlg.m_hWnd, 1011)), &clock);
    clock.Invalidate();
    // Sends WM_PAINT at once, without a message loop, so the count can be checked right after.
    clock.UpdateWindow();
    EXPECT_EQ(clock.paints, 1);
    EXPECT_EQ(shownAt(clock.m_hWnd), RGB(1, 2, 3));
    CString text;
    clock.GetWindowText(text);
    EXPECT_STREQ(static_cast<LPCSTR>(text), "00:00") << "what it does not handle reaches the control";
    // Destroys the control while clock is still alive, so its m_hWnd can be seen to go null.
    dlg.DestroyWindow();
    EXPECT_EQ(clock.m_hWnd, nullptr);
}
