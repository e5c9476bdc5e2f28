// A small dialog to drive from outside: a counting button, a question box, a log.
#include "SampleDialog.h"

#include "controls/ControlStyles.h"
#include "draw/Resources.h"
#include "window/Dialog.h"
#include "window/MessageBox.h"
#include "window/Window.h"

#include <string>

namespace {

// Builds a dialog from a text template and runs it modally, with a click count as its only state
// of its own. Button commands reach dialogProcedure, which updates the counter text, or asks a
// question and waits for the answer, and adds a line to the log edit. Cancelling passes the count
// to EndDialog, and it comes back as the result of runSampleDialog.
constexpr int kCount = 100;
constexpr int kCounter = 101;
constexpr int kAsk = 102;
constexpr int kLog = 103;

// The control numbers are written out here and must match the constants above, and the leading 200
// must match the number used in runSampleDialog.
const char* const kTemplate = R"(200 DIALOG 0, 0, 180, 100
STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_VISIBLE
CAPTION "Exemple à piloter"
FONT 8, "MS Sans Serif"
BEGIN
    CONTROL "Compter", 100, "Button", BS_PUSHBUTTON | WS_TABSTOP, 8, 8, 60, 14
    CONTROL "clics: 0", 101, "Static", SS_LEFT, 76, 11, 90, 10
    CONTROL "Question", 102, "Button", BS_PUSHBUTTON | WS_TABSTOP, 8, 28, 60, 14
    CONTROL "", 103, "Edit", ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 8, 48, 164, 44
END
)";

int g_clicks = 0;

// Appends by reading the whole text back and setting it again. The buffer takes 4095 characters
// and the closing zero, which bounds how much log can be carried over.
void log(HWND dialog, const std::string& line) {
    char text[4096] = {};
    GetDlgItemText(dialog, kLog, text, sizeof text);
    SetDlgItemText(dialog, kLog, (std::string(text) + line + "\r\n").c_str());
}

INT_PTR dialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        log(dialog, "Prêt.");
        return TRUE;
    }
    if (message != WM_COMMAND)
        return FALSE;
    switch (LOWORD(wParam)) {
    case kCount:
        SetDlgItemText(dialog, kCounter, ("clics: " + std::to_string(++g_clicks)).c_str());
        log(dialog, "Clic " + std::to_string(g_clicks));
        return TRUE;
    case kAsk: {
        // MessageBox runs its own message loop and returns once answered, so the log line comes
        // after the answer. Any result other than IDYES is logged as `non`.
        int answer =
            MessageBox(dialog, "Continuer ?\nLa suite est à vous.", nullptr, MB_YESNO | MB_ICONQUESTION);
        log(dialog, answer == IDYES ? "Réponse: oui" : "Réponse: non");
        return TRUE;
    }
    // The dialog manager turns Esc into this command, although the template has no cancel button.
    case IDCANCEL:
        EndDialog(dialog, g_clicks);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

int runSampleDialog() {
    // The count is global, so it is reset here to let each run in one process start from zero.
    g_clicks = 0;
    platform::addDialogResource(200, kTemplate);
    return static_cast<int>(DialogBoxParam(nullptr, MAKEINTRESOURCE(200), nullptr, dialogProcedure, 0));
}
