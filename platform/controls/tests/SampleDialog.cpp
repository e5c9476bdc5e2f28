// The sample dialog: every control in its usual dress.
#include "controls/tests/SampleDialog.h"

#include "controls/ControlStyles.h"
#include "draw/Gdi.h"
#include "draw/Text.h"
#include "window/Dialog.h"
#include "window/Window.h"

#include <string>

namespace sample {

namespace {

// Registers a dialog script held as text, creates a modeless dialog from it, then fills in what
// the script cannot carry: the picture and the log text. Later, the dialog procedure paints the
// owner-drawn button whenever WM_DRAWITEM arrives. Control numbers in the script must agree with
// the constants in the header, since the filling code finds its controls by them.
constexpr const char* kTemplate = R"TPL(300 DIALOG 0, 0, 260, 170
STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE
CAPTION "Exemple de dialogue"
FONT 8, "MS Sans Serif"
BEGIN
    CONTROL "Texte à gauche, assez long pour passer à la ligne.", 101, "Static", SS_LEFT, 8, 4, 80, 26
    CONTROL "Centré", 102, "Static", SS_CENTER | WS_BORDER, 8, 32, 80, 10
    CONTROL "00:00", 103, "Static", SS_CENTER | SS_CENTERIMAGE, 96, 8, 30, 24
    CONTROL "Sans retour\n   à la ligne", 104, "Static", SS_LEFTNOWORDWRAP, 8, 48, 80, 20
    CONTROL "", -1, "Static", SS_WHITERECT, 92, 36, 2, 124
    CONTROL "", 130, "Static", SS_BITMAP, 134, 8, 20, 20
    CONTROL "Désactivé", 105, "Static", SS_LEFT | WS_DISABLED, 8, 72, 60, 10
    CONTROL "", 120, "Edit", ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | ES_WANTRETURN | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 100, 36, 150, 60
    CONTROL "Saisie", 121, "Edit", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 100, 102, 150, 12
    CONTROL "Dessiné", 110, "Button", BS_OWNERDRAW | WS_TABSTOP, 8, 90, 80, 16
    CONTROL "Inactif", 111, "Button", BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, 8, 112, 80, 14
    CONTROL "OK", 1, "Button", BS_DEFPUSHBUTTON | WS_TABSTOP, 100, 148, 70, 14
    CONTROL "Annuler", 2, "Button", BS_PUSHBUTTON | WS_TABSTOP, 180, 148, 70, 14
END
)TPL";

INT_PTR sampleProc(HWND dlg, UINT msg, WPARAM, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_DRAWITEM: {
        auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        // A flat green face that turns dark when pressed.
        HBRUSH face = CreateSolidBrush((item->itemState & ODS_SELECTED) ? RGB(0, 96, 0) : RGB(0, 160, 0));
        FillRect(item->hDC, &item->rcItem, face);
        // FillRect takes the brush without selecting it, so it can go at once.
        DeleteObject(face);
        SetBkMode(item->hDC, TRANSPARENT);
        SetTextColor(item->hDC, RGB(255, 255, 255));
        // Borrows the dialog's own font so the face matches the other controls; the context is
        // handed back with its former font below.
        HGDIOBJ old = SelectObject(item->hDC, reinterpret_cast<HGDIOBJ>(SendMessage(dlg, WM_GETFONT, 0, 0)));
        RECT r = item->rcItem;
        DrawTextA(item->hDC, "Dessiné", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        SelectObject(item->hDC, old);
        return TRUE;
    }
    // Every command counts as handled and nothing is destroyed here, so OK and Annuler leave the
    // dialog open.
    case WM_COMMAND:
        return TRUE;
    default:
        return FALSE;
    }
}

// A 20 x 20 picture: a blue square with a yellow diagonal.
HBITMAP samplePicture() {
    HDC screen = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 20, 20);
    HGDIOBJ old = SelectObject(screen, bitmap);
    RECT all{0, 0, 20, 20};
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 160));
    FillRect(screen, &all, blue);
    DeleteObject(blue);
    for (int i = 0; i < 20; ++i)
        SetPixel(screen, i, i, RGB(255, 255, 0));
    // The bitmap must leave this context before it is returned: one still selected here could not
    // be selected into another.
    SelectObject(screen, old);
    DeleteDC(screen);
    return bitmap;
}

} // namespace

HWND openSampleDialog() {
    // Must come first, as the creation below looks the template up by this number.
    platform::addDialogResource(kTemplateId, kTemplate);
    HWND dlg = CreateDialogParam(nullptr, MAKEINTRESOURCE(kTemplateId), nullptr, &sampleProc, 0);
    if (!dlg)
        return nullptr;
    // Made once, on the first successful opening, and shared by later dialogs, so no dialog may
    // delete it.
    static HBITMAP picture = samplePicture();
    SendDlgItemMessage(dlg, kPicture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture));
    std::string log;
    for (int i = 1; i <= 12; ++i)
        log += "Ligne " + std::to_string(i) + " du journal de la mise à jour.\r\n";
    HWND edit = GetDlgItem(dlg, kLog);
    SetWindowText(edit, log.c_str());
    // An empty selection at the end puts the caret after the last line. The box is 60 units high,
    // under eight text lines at cy / 8 pixels a unit, so the twelve lines overflow and the next
    // message scrolls to the newest.
    SendMessage(edit, EM_SETSEL, log.size(), log.size());
    SendMessage(edit, EM_SCROLLCARET, 0, 0);
    return dlg;
}

} // namespace sample
