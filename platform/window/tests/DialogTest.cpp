// Dialog templates, dialogs made from them, the modal loop and the dialog keys.
#include "window/tests/WindowFixture.h"

#include "automation/Automation.h"
#include "controls/ControlStyles.h"
#include "draw/Gdi.h"
#include "window/Dialog.h"
#include "window/Input.h"
#include "window/Paint.h"
#include "window/Screenshot.h"
#include "window/src/DialogFont.h"
#include "window/src/Geometry.h"

using namespace wintest;
namespace automation = platform::automation;

namespace {

// The shape of the updater's main dialog, which the format must be able to say.
constexpr const char* kMainDialog = R"TPL(// main dialog
102 DIALOG 0, 0, 313, 185
STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_VISIBLE
EXSTYLE WS_EX_APPWINDOW
CAPTION "Mise à jour du logiciel lecteur en v3.00"
FONT 8, "MS Sans Serif"
BEGIN
    CONTROL "00:00", 1011, "Static", SS_CENTER | SS_CENTERIMAGE | WS_GROUP, 189, 7, 29, 60
    CONTROL "", 1007, "Static", WS_BORDER | WS_GROUP, 95, 7, 66, 59
    CONTROL "Retour à la version 2.10", 1009, "Button", BS_PUSHBUTTON | WS_TABSTOP, 94, 161, 142, 13
    CONTROL "", 1010, "Edit", ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | ES_WANTRETURN | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 93, 74, 209, 66
    CONTROL "Quitter", 1002, "Button", BS_PUSHBUTTON | WS_TABSTOP, 260, 161, 42, 13
    CONTROL "Détection du\n     lecteur\n\n Préparation du\nlecteur (étape 1)", 1012, "Static", SS_LEFTNOWORDWRAP | WS_GROUP, 6, 34, 52, 115
    CONTROL 138, 1014, "Static", SS_BITMAP, 66, 36, 13, 12
    CONTROL "", -1, "Static", SS_WHITERECT, 81, 7, 3, 171
    CONTROL "miseAjour", 101, "Button", BS_OWNERDRAW | WS_TABSTOP, 94, 142, 211, 17
    CONTROL 152, -1, "Static", SS_BITMAP, 246, 12, 47, 52
END
)TPL";

// Tab stops in order are 11, 12, 13 and 1, with 13 disabled so that tabbing has something to skip.
// Unlike the main dialog it has WS_SYSMENU and lacks WS_VISIBLE, so tests that create it modeless
// and need it on screen call ShowWindow.
constexpr const char* kSmallDialog = R"TPL(200 DIALOG 10, 10, 160, 80
STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
CAPTION "Petit"
BEGIN
    CONTROL "Texte", 10, "Static", SS_LEFT, 8, 8, 100, 10
    CONTROL "Un", 11, "Button", BS_PUSHBUTTON | WS_TABSTOP, 8, 40, 40, 14
    CONTROL "", 12, "Edit", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 56, 40, 40, 14
    CONTROL "Deux", 13, "Button", BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, 104, 40, 40, 14
    CONTROL "OK", 1, "Button", BS_DEFPUSHBUTTON | WS_TABSTOP, 8, 60, 40, 14
END
)TPL";

// What the dialog procedure saw, in order of arrival, and how it is to answer WM_INITDIALOG. TRUE
// lets the dialog manager put the focus on the first tab stop.
struct Commands {
    std::vector<int> ids;
    bool initReturnsTrue = true;
};
// A dialog procedure is a plain function and can't reach the fixture, so the running test's record
// is found through this pointer. It is null outside a test, and recordingDialog doesn't check it.
Commands* g_commands = nullptr;

// Notes the id of each click and ends the dialog on OK or Cancel, with that id as the result.
// Other buttons are recorded and leave the dialog open.
INT_PTR recordingDialog(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG)
        return g_commands->initReturnsTrue ? TRUE : FALSE;
    // The high word holds the notification code, so the edit control's own notifications don't
    // count as commands. BN_CLICKED is zero, which also lets through an IDCANCEL that comes from a
    // key or the close box and not from a button.
    if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        g_commands->ids.push_back(LOWORD(wParam));
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)
            EndDialog(dlg, LOWORD(wParam));
        return TRUE;
    }
    // FALSE leaves the message to the default dialog handling.
    return FALSE;
}

class DialogTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        g_commands = &m_commands;
        // Registered under the numbers that the tests pass through MAKEINTRESOURCE.
        platform::addDialogResource(102, kMainDialog);
        platform::addDialogResource(200, kSmallDialog);
    }
    void TearDown() override {
        g_commands = nullptr;
        WindowTest::TearDown();
    }
    Commands m_commands;
};

} // namespace

// Parses the text alone, without creating a window, and checks what the parser adds or converts as
// well as what it copies.
TEST_F(DialogTest, TemplateOfTheMainDialogReadsAsWritten) {
    platform::TemplateError error;
    auto t = platform::parseDialogTemplate(kMainDialog, &error);
    ASSERT_TRUE(t) << error.line << ": " << error.message;
    EXPECT_EQ(t->id, 102);
    EXPECT_EQ(t->cx, 313);
    EXPECT_EQ(t->cy, 185);
    EXPECT_EQ(t->caption, "Mise à jour du logiciel lecteur en v3.00");
    EXPECT_EQ(t->style, DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_VISIBLE);
    EXPECT_EQ(t->exStyle, WS_EX_APPWINDOW);
    EXPECT_EQ(t->fontName, "MS Sans Serif");
    // Must hold before the items are indexed below.
    ASSERT_EQ(t->items.size(), 10u);
    const auto& clock = t->items[0];
    EXPECT_EQ(clock.id, 1011);
    EXPECT_EQ(clock.text, "00:00");
    // The template doesn't write WS_CHILD or WS_VISIBLE for this control; the parser adds them.
    EXPECT_EQ(clock.style, WS_CHILD | WS_VISIBLE | SS_CENTER | SS_CENTERIMAGE | WS_GROUP);
    EXPECT_EQ((std::vector<int>{clock.x, clock.y, clock.cx, clock.cy}), (std::vector<int>{189, 7, 29, 60}));
    // The template is a raw string, so it holds a backslash followed by an n, which the parser
    // turns into a real line break.
    EXPECT_EQ(t->items[5].text, "Détection du\n     lecteur\n\n Préparation du\nlecteur (étape 1)");
    // A number in place of a quoted text is kept as "#138", which tells a resource number from a
    // caption.
    EXPECT_EQ(t->items[6].text, "#138");
    EXPECT_EQ(t->items[7].id, -1);
    EXPECT_EQ(t->items[8].className, "Button");
    // Button types are values within a mask and not separate bits, so the type is compared after
    // masking.
    EXPECT_EQ(t->items[8].style & BS_TYPEMASK, BS_OWNERDRAW);
}

TEST_F(DialogTest, TemplateErrorsSayWhereAndWhy) {
    struct Case {
        const char* text;
        int line;
        const char* message;
    };
    const Case cases[] = {
        {"1 DIALOG 0, 0, 10, 10\nBEGIN\n", 2, "missing END"},
        {"1 DIALOG 0, 0, 10\n", 1, "expected ','"},
        {"1 DIALOG 0, 0, 10, 10\nSTYLE WS_NOSUCH\n", 2, "unknown style 'WS_NOSUCH'"},
        {"1 DIALOG 0, 0, 10, 10\nCAPTION \"open\n", 2, "unterminated string"},
        {"1 DIALOG 0, 0, 10, 10\nBEGIN\nCONTROL \"a\", x, \"Static\", SS_LEFT, 0, 0, 1, 1\nEND\n", 3,
         "expected a number, found 'x'"},
        {"1 DIALOG 0, 0, 10, 10\nBEGIN\nPUSHBUTTON \"a\"\nEND\n", 3, "unknown statement 'PUSHBUTTON'"},
    };
    for (const auto& c : cases) {
        platform::TemplateError error;
        EXPECT_FALSE(platform::parseDialogTemplate(c.text, &error)) << c.text;
        EXPECT_EQ(error.line, c.line) << c.text;
        EXPECT_EQ(error.message, c.message) << c.text;
    }
}

// Template rectangles (x, y, width, height) and the pixels the platform makes of them:
// each value rounded on its own, halves away from zero.
struct UnitCase {
    // Width and height in pixels of the font's base units: a horizontal unit is a quarter of the
    // width, a vertical one an eighth of the height.
    SIZE base;
    int x, y, cx, cy;
    RECT pixels;
};
// Right and bottom are the rounded origin plus the rounded size. For the separator, x is 81 * 6 /
// 4 = 121.5, so 122, and the width is 3 * 6 / 4 = 4.5, so 5, which puts the right edge at 127.
// Below zero, -3 * 6 / 4 = -4.5 becomes -5.
constexpr UnitCase kUnitCases[] = {
    {{6, 13}, 0, 0, 313, 185, {0, 0, 470, 301}},       // the main dialog's client area
    {{6, 13}, 6, 34, 52, 115, {9, 55, 87, 242}},       // the step labels
    {{6, 13}, 81, 7, 3, 171, {122, 11, 127, 289}},     // the separator: 4.5 wide, 277.9 high
    {{6, 13}, 93, 74, 209, 66, {140, 120, 454, 227}},  // the log pane
    {{6, 13}, 94, 161, 142, 13, {141, 262, 354, 283}}, // "Retour à la version 2.10"
    {{6, 13}, 189, 7, 29, 60, {284, 11, 328, 109}},    // the clock
    {{6, 13}, -3, -5, 0, 1, {-5, -8, -5, -6}},         // halves away from zero below it too
    {{7, 15}, 10, 10, 15, 9, {18, 19, 44, 36}},
    {{8, 16}, 313, 185, 2, 1, {626, 370, 630, 372}}, // whole pixels stay whole
};

TEST(DialogUnits, TemplateRectanglesRoundEachValueAsThePlatformDoes) {
    for (const auto& c : kUnitCases) {
        RECT r = platform::templateRectToPixels(c.x, c.y, c.cx, c.cy, c.base);
        EXPECT_TRUE(EqualRect(&r, &c.pixels))
            << c.x << "," << c.y << "," << c.cx << "," << c.cy << " with " << c.base.cx << "x" << c.base.cy
            << " gave " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
}

// Checks the same arithmetic on real windows, then the focus and tab order that the template leads
// to.
TEST_F(DialogTest, DialogUnitsBecomePixelsWithTheFontsBaseUnits) {
    HWND dlg = CreateDialogParam(nullptr, MAKEINTRESOURCE(102), nullptr, &recordingDialog, 0);
    ASSERT_TRUE(dlg);
    m_windows.push_back(dlg);
    // The dialog font, whichever face stands in for it, has the platform's base units.
    LONG base = GetDialogBaseUnits();
    // The pixel values below all assume base units of 6 by 13, so the test stops if the font gives
    // others.
    ASSERT_EQ(LOWORD(base), 6);
    ASSERT_EQ(HIWORD(base), 13);
    RECT client;
    GetClientRect(dlg, &client);
    // The template's size is that of the client area, without the frame: 313 * 6 / 4 = 469.5 gives
    // 470, and 185 * 13 / 8 = 300.6 gives 301.
    EXPECT_EQ(client.right, 470);
    EXPECT_EQ(client.bottom, 301);
    // A child's rectangle comes in screen coordinates, so both corners are converted to the
    // dialog's client area, where the template's positions are measured.
    auto placeOf = [&](HWND child) {
        RECT rect;
        GetWindowRect(child, &rect);
        POINT a{rect.left, rect.top}, b{rect.right, rect.bottom};
        ScreenToClient(dlg, &a);
        ScreenToClient(dlg, &b);
        return RECT{a.x, a.y, b.x, b.y};
    };
    struct Placed {
        int id;
        RECT pixels;
    };
    for (auto [id, pixels] : {Placed{1012, {9, 55, 87, 242}}, Placed{1010, {140, 120, 454, 227}},
                              Placed{1009, {141, 262, 354, 283}}, Placed{1011, {284, 11, 328, 109}}}) {
        HWND child = GetDlgItem(dlg, id);
        ASSERT_TRUE(child) << id;
        RECT r = placeOf(child);
        EXPECT_TRUE(EqualRect(&r, &pixels))
            << id << " at " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
    // MapDialogRect converts each edge: the separator's right edge from x + width.
    RECT mapped{81, 7, 84, 178};
    // Here the right edge is 84 * 6 / 4 = 126, one pixel less than the 127 that
    // templateRectToPixels gives for the same separator, so the two conversions can't replace each
    // other.
    ASSERT_TRUE(MapDialogRect(dlg, &mapped));
    RECT expected{122, 11, 126, 289};
    EXPECT_TRUE(EqualRect(&mapped, &expected));
    HWND edit = GetDlgItem(dlg, 1010);
    EXPECT_EQ(automation::text(GetDlgItem(dlg, 1009)), "Retour à la version 2.10");
    // WM_INITDIALOG said TRUE: the first tab stop has the focus.
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 1009));
    // Controls 1011 and 1007 come first in the template but have no WS_TABSTOP, so the order
    // starts at 1009 and goes on to the edit control.
    EXPECT_EQ(GetNextDlgTabItem(dlg, GetFocus(), FALSE), edit);
    // Going back from the first tab stop wraps round to the last one, 101; the bitmap after it in
    // the template is not a tab stop.
    EXPECT_EQ(GetNextDlgTabItem(dlg, GetFocus(), TRUE), GetDlgItem(dlg, 101));
}

TEST_F(DialogTest, ModalLoopDisablesTheOwnerUntilEndDialog) {
    HWND owner = makeWindow();
    bool ownerEnabledInside = true;
    // Has to be queued before DialogBoxParam, which doesn't return until the dialog has ended; the
    // function runs inside the modal loop.
    automation::runInLoop([&] {
        HWND dlg = automation::findWindow("Petit");
        ASSERT_TRUE(dlg);
        ownerEnabledInside = IsWindowEnabled(owner);
        automation::click(GetDlgItem(dlg, 11));
        // OK is clicked in a later turn of the loop, after the click on 11. The handle is captured
        // by value because the outer function, and its local `dlg`, are gone by then.
        automation::runInLoop([dlg] { automation::click(GetDlgItem(dlg, IDOK)); });
    });
    INT_PTR result = DialogBoxParam(nullptr, MAKEINTRESOURCE(200), owner, &recordingDialog, 0);
    // The result is the value that the procedure gave to EndDialog.
    EXPECT_EQ(result, IDOK);
    EXPECT_FALSE(ownerEnabledInside);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(m_commands.ids, (std::vector<int>{11, IDOK}));
    EXPECT_FALSE(automation::findWindow("Petit"));
}

// The keys a person uses in a dialog, in a loop that calls IsDialogMessage and in one
// that does not.
TEST_F(DialogTest, DialogKeysComeOnlyWhereIsDialogMessageIsCalled) {
    // One key pressed with the focus on a given control. The last two fields describe the loop
    // with dialog keys; what a plain loop should do is worked out from them further down.
    struct Case {
        const char* name;
        int focusId;
        UINT key;
        UINT modifiers;
        std::vector<int> commands; // with dialog keys
        int focusAfter;            // with dialog keys
    };
    // From 12, Tab passes the disabled 13 and lands on IDOK. Enter on button 11 clicks that
    // button, while Enter in the edit control goes to the default button. A focus of 0 means that
    // no control has it, as GetDlgCtrlID gives 0 for a null window.
    const Case cases[] = {
        {"tab", 11, VK_TAB, 0, {}, 12},
        {"tab skips the disabled button", 12, VK_TAB, 0, {}, IDOK},
        {"shift tab wraps", 11, VK_TAB, platform::kModShift, {}, IDOK},
        {"enter on a button clicks it", 11, VK_RETURN, 0, {11}, 11},
        // The dialog ends, and its focus goes with it.
        {"enter elsewhere is IDOK", 12, VK_RETURN, 0, {IDOK}, 0},
        {"esc is IDCANCEL", 12, VK_ESCAPE, 0, {IDCANCEL}, 0},
        {"space clicks the focused button", 11, VK_SPACE, 0, {11}, 11},
    };
    for (bool dialogKeys : {true, false}) {
        for (const auto& c : cases) {
            m_commands.ids.clear();
            // Each case gets a new dialog, since some of the keys end it.
            HWND dlg = CreateDialogParam(nullptr, MAKEINTRESOURCE(200), nullptr, &recordingDialog, 0);
            ASSERT_TRUE(dlg);
            ShowWindow(dlg, SW_SHOW);
            // Comes after creation, because answering TRUE to WM_INITDIALOG has already put the
            // focus on the first tab stop.
            SetFocus(GetDlgItem(dlg, c.focusId));
            automation::pressKey(c.key, c.modifiers, dlg);
            MSG msg;
            // PeekMessage ends the loop once the queue is empty, where GetMessage would wait for
            // more.
            while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
                // When IsDialogMessage returns true it has dealt with the message, and dispatching
                // it again would handle the key twice.
                if (dialogKeys && IsDialogMessage(dlg, &msg))
                    continue;
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
            if (dialogKeys) {
                EXPECT_EQ(m_commands.ids, c.commands) << c.name;
                EXPECT_EQ(GetDlgCtrlID(GetFocus()), c.focusAfter) << c.name;
            } else {
                // A plain loop: only the focused button's own Space does anything.
                std::vector<int> expected = c.key == VK_SPACE ? c.commands : std::vector<int>{};
                EXPECT_EQ(m_commands.ids, expected) << c.name << " without dialog keys";
                // Without dialog keys neither Tab nor Esc moves the focus or ends the dialog, so
                // it stays where the case put it.
                EXPECT_EQ(GetDlgCtrlID(GetFocus()), c.focusId) << c.name << " without dialog keys";
            }
            DestroyWindow(dlg);
        }
    }
}

// Dialog 102 has a caption but no WS_SYSMENU, so a close request must do nothing there; dialog 200
// has the style and gets IDCANCEL.
TEST_F(DialogTest, CloseBoxCancelsOnlyADialogWithASystemMenu) {
    for (int id : {102, 200}) {
        m_commands.ids.clear();
        HWND dlg = CreateDialogParam(nullptr, MAKEINTRESOURCE(id), nullptr, &recordingDialog, 0);
        ASSERT_TRUE(dlg);
        ShowWindow(dlg, SW_SHOW);
        // Goes in through the input sink, the way a close request from the display arrives, and
        // not by sending a message to the dialog.
        platform::windowInputSink().closeRequested(dlg);
        automation::pump();
        EXPECT_EQ(m_commands.ids, id == 200 ? std::vector<int>{IDCANCEL} : std::vector<int>{}) << id;
        DestroyWindow(dlg);
    }
}

TEST_F(DialogTest, CaptionShowsTheIconOnlyWithASystemMenu) {
    for (int id : {102, 200}) {
        HWND dlg = CreateDialogParam(nullptr, MAKEINTRESOURCE(id), nullptr, &recordingDialog, 0);
        ASSERT_TRUE(dlg);
        // Both dialogs get the same icon, so the system menu decides whether it is drawn.
        SendMessage(dlg, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(LoadIcon(nullptr, IDI_WARNING)));
        // An empty title keeps letters out of the area searched for icon pixels.
        SetWindowText(dlg, "");
        auto picture = platform::windowImage(dlg);
        ASSERT_TRUE(picture);
        // The frame's left value is the border's width, and its top value is that border plus the
        // caption. The search below uses the left value for the upper border as well.
        RECT frame =
            platform::win::topLevelFrame(GetWindowLong(dlg, GWL_STYLE), GetWindowLong(dlg, GWL_EXSTYLE));
        // The caption's colour runs across it, so each column is compared with its own top.
        int marked = 0;
        // Looks at the 16 columns where a small icon would sit at the left end of the caption.
        // Each pixel is compared with the caption's first row in the same column, so the colour
        // gradient doesn't count as a difference.
        for (int x = frame.left + 1; x < frame.left + 17; ++x)
            for (int y = frame.left + 1; y < frame.top - 1; ++y)
                marked += picture->at(x, y) != picture->at(x, frame.left);
        EXPECT_EQ(marked > 0, id == 200) << id << ": " << marked << " pixels of an icon";
        DestroyWindow(dlg);
    }
}
