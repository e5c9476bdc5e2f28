// Dialogs from templates, the dialog window class and the modal loop.
#include "window/Dialog.h"

#include "draw/Gdi.h"
#include "draw/Resources.h"
#include "kernel/LastError.h"
#include "window/Paint.h"
#include "window/Window.h"
#include "window/src/DialogFont.h"
#include "window/src/Frames.h"
#include "window/src/Geometry.h"

#include "window/src/WindowTable.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <strings.h>

using namespace platform::win;

namespace {

// Builds dialogs from templates, runs them modally and gives them their standard behaviour.
// DialogBoxParam loads a template, createDialog makes the window with its controls and sends
// WM_INITDIALOG, and runModal pumps messages until EndDialog sets the ended flag. They meet in the
// DialogState attached to the window, which also holds the program's procedure, the default id and
// the last focus. DefDlgProc offers each message to that procedure first and answers itself when
// it declines. Templates added at run time sit in a map guarded by g_resourceMutex.
std::mutex g_resourceMutex;
// The map is never freed, so it can still be used while static objects are destroyed at exit.
// Callers hold g_resourceMutex.
std::map<int, std::string>& dialogResources() {
    static auto* map = new std::map<int, std::string>;
    return *map;
}

// Null both for a window that is gone and for one without dialog state, which lets runModal treat
// a destroyed dialog as finished.
DialogState* dialogOf(HWND hwnd) {
    auto* w = ownWindow(hwnd);
    return w ? w->dialog.get() : nullptr;
}

HWND firstTabStop(HWND dlg) {
    return GetNextDlgTabItem(dlg, nullptr, FALSE);
}

} // namespace

namespace platform {

std::optional<std::string> findDialogResource(HINSTANCE, LPCSTR name) {
    // Templates compiled into the program first, then those added at run time.
    if (auto bytes = draw::findResource(RT_DIALOG, name))
        return std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    // The number 101 and the text "#101" both lead to id 101. Other names stop here, because the
    // run-time map is keyed by number.
    int id = 0;
    if (IS_INTRESOURCE(name))
        id = static_cast<int>(reinterpret_cast<ULONG_PTR>(name));
    else if (name && name[0] == '#')
        id = std::atoi(name + 1);
    else
        return std::nullopt;
    {
        std::lock_guard lock(g_resourceMutex);
        // The text is copied out while the lock is held, since addDialogResource may replace the
        // entry from another thread.
        if (auto it = dialogResources().find(id); it != dialogResources().end())
            return it->second;
    }
    // Templates compiled in from a program's resource list live in the drawing table.
    if (auto bytes = platform::draw::findResource(RT_DIALOG, MAKEINTRESOURCE(id)))
        return std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    return std::nullopt;
}

void addDialogResource(int id, std::string text) {
    std::lock_guard lock(g_resourceMutex);
    // A second template with the same id replaces the first; dialogs already made from it are not
    // touched.
    dialogResources()[id] = std::move(text);
}

HWND createDialog(const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param) {
    SIZE base = dialogBaseUnits(t.fontName, t.fontPoints);
    auto px = [&](int v) { return dialogUnitsToPixelsX(v, base); };
    auto py = [&](int v) { return dialogUnitsToPixelsY(v, base); };
    // WS_VISIBLE is held back so that the controls exist and WM_INITDIALOG has run before the
    // dialog appears. WS_CHILD is dropped and WS_POPUP forced, because this function makes
    // top-level windows only.
    DWORD style = (t.style & ~WS_VISIBLE) & ~WS_CHILD;
    if (!(style & WS_POPUP))
        style |= WS_POPUP;
    DWORD exStyle = t.exStyle;
    if (t.style & DS_MODALFRAME)
        exStyle |= WS_EX_DLGMODALFRAME;
    RECT frame = topLevelFrame(style, exStyle);
    // The template's size is that of the client area, so the frame is added around it. With base
    // units of 6 by 13, a width of 200 becomes 300 pixels; borders of 3 on each side make the
    // window 306 wide.
    int clientW = px(t.cx), clientH = py(t.cy);
    int width = clientW + frame.left + frame.right, height = clientH + frame.top + frame.bottom;
    int x = px(t.x), y = py(t.y);
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (owner)
        GetWindowRect(owner, &area);
    if (t.style & DS_CENTER) {
        // Centred on the owner's window, or on the screen without one. For an owner from 100 to
        // 900 and a width of 300, x is 100 + (800 - 300) / 2 = 350.
        x = area.left + (area.right - area.left - width) / 2;
        y = area.top + (area.bottom - area.top - height) / 2;
    } else if (owner) {
        // A position that is not centred counts from the owner's client area, not from its outer
        // frame.
        POINT origin{0, 0};
        ClientToScreen(owner, &origin);
        x += origin.x;
        y += origin.y;
    }
    HWND dlg = CreateWindowEx(exStyle, WC_DIALOG, t.caption.c_str(), style, x, y, width, height, owner,
                              nullptr, nullptr, nullptr);
    if (!dlg)
        return nullptr;
    auto* w = ownWindow(dlg);
    // DefDlgProc may have made the state already, during the messages of CreateWindowEx. The
    // program's procedure is attached after that call, so its first messages come from the steps
    // below.
    if (!w->dialog)
        w->dialog = std::make_unique<DialogState>();
    w->dialog->dlgProc = reinterpret_cast<LONG_PTR>(proc);
    HFONT font = dialogFont(t.fontName, t.fontPoints);
    // Kept on the window so that MapDialogRect later converts with the base units used for this
    // template.
    w->font = font;
    for (const auto& item : t.items) {
        DWORD itemStyle = item.style | WS_CHILD;
        DWORD itemEx = item.exStyle;
        // The 3D look: bordered edit fields are sunken.
        if (strcasecmp(item.className.c_str(), "Edit") == 0 && (itemStyle & WS_BORDER)) {
            itemStyle &= ~WS_BORDER;
            itemEx |= WS_EX_CLIENTEDGE;
        }
        RECT r = templateRectToPixels(item.x, item.y, item.cx, item.cy, base);
        HWND child = CreateWindowEx(
            itemEx, item.className.c_str(), item.text.c_str(), itemStyle, r.left, r.top, r.right - r.left,
            r.bottom - r.top, dlg, reinterpret_cast<HMENU>(static_cast<LONG_PTR>(item.id)), nullptr, nullptr);
        // One control that cannot be made gives up the whole dialog, so the caller gets either all
        // the controls or null.
        if (!child) {
            DestroyWindow(dlg);
            return nullptr;
        }
        SendMessage(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    }
    HWND focus = firstTabStop(dlg);
    // The procedure may hide, disable or add controls, or destroy the dialog, during
    // WM_INITDIALOG. That is why the window is checked and the first tab stop looked up again
    // instead of using the one sent.
    if (SendMessage(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), param) && IsWindow(dlg)) {
        if (HWND first = firstTabStop(dlg))
            SetFocus(first);
    }
    if (IsWindow(dlg) && (t.style & WS_VISIBLE))
        ShowWindow(dlg, SW_SHOWNORMAL);
    // Null also when the dialog was destroyed while it was being set up, so that callers never get
    // a dead handle.
    return IsWindow(dlg) ? dlg : nullptr;
}

INT_PTR runModal(HWND dlg, HWND owner) {
    // Remembers whether this call disabled the owner. An owner that was disabled before, by
    // another box for instance, stays so afterwards.
    bool disabledOwner = false;
    if (owner && IsWindowEnabled(owner)) {
        EnableWindow(owner, FALSE);
        disabledOwner = true;
    }
    // A dialog ended during WM_INITDIALOG is not shown; the loop below then leaves at its first
    // check.
    if (IsWindow(dlg) && !IsWindowVisible(dlg) && !(dialogOf(dlg) && dialogOf(dlg)->ended))
        ShowWindow(dlg, SW_SHOWNORMAL);
    MSG msg;
    for (;;) {
        // Fetched anew on each round, because the message handled last may have destroyed the
        // dialog and its state.
        auto* state = dialogOf(dlg);
        if (!state || state->ended)
            break;
        if (!GetMessage(&msg, nullptr, 0, 0)) {
            // Quit the loops below too.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        // Messages for other windows of the thread, such as the owner's repaints, are not taken by
        // IsDialogMessage and go the usual way.
        if (!IsDialogMessage(dlg, &msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    // Stays -1 when the dialog was destroyed without leaving a state to read.
    INT_PTR result = -1;
    if (auto* state = dialogOf(dlg))
        result = state->result;
    // The owner is enabled before it is activated: if it is a dialog too, DefDlgProc puts the
    // focus back on WM_ACTIVATE only while the window is enabled.
    if (disabledOwner && IsWindow(owner)) {
        EnableWindow(owner, TRUE);
        SetActiveWindow(owner);
    }
    if (IsWindow(dlg))
        DestroyWindow(dlg);
    return result;
}

} // namespace platform

namespace {

// On failure the last error tells the two cases apart: no template of that name, or a text that
// does not parse.
std::optional<platform::DialogTemplate> loadTemplate(HINSTANCE instance, LPCSTR name) {
    auto text = platform::findDialogResource(instance, name);
    if (!text)
        return platform::failWith<std::optional<platform::DialogTemplate>>(ERROR_RESOURCE_NAME_NOT_FOUND,
                                                                           std::nullopt);
    auto parsed = platform::parseDialogTemplate(*text);
    if (!parsed)
        SetLastError(ERROR_INVALID_PARAMETER);
    return parsed;
}

} // namespace

HWND CreateDialogParam(HINSTANCE instance, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param) {
    auto t = loadTemplate(instance, name);
    return t ? platform::createDialog(*t, parent, proc, param) : nullptr;
}

INT_PTR DialogBoxParam(HINSTANCE instance, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param) {
    auto t = loadTemplate(instance, name);
    if (!t)
        return -1;
    // runModal disables the window it is given. Were a child passed on as it is, only that child
    // would be blocked and the rest of its top-level window would still take input.
    if (parent)
        parent = GetAncestor(parent, GA_ROOT);
    // Made hidden, then shown by the loop once the owner is disabled.
    auto hidden = *t;
    hidden.style &= ~WS_VISIBLE;
    HWND dlg = platform::createDialog(hidden, parent, proc, param);
    if (!dlg)
        return -1;
    return platform::runModal(dlg, parent);
}

// Only marks and hides the dialog; runModal destroys it after reading the result. A dialog without
// a modal loop therefore still exists after this call.
BOOL EndDialog(HWND hDlg, INT_PTR result) {
    auto* state = dialogOf(hDlg);
    if (!state)
        return FALSE;
    state->result = result;
    state->ended = true;
    ShowWindow(hDlg, SW_HIDE);
    // The modal loop looks at the flag after each message: make sure one comes, also when
    // the end was asked from a queued call while the loop slept in GetMessage.
    PostMessage(hDlg, WM_NULL, 0, 0);
    return TRUE;
}

LRESULT DefDlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* w = ownWindow(hDlg);
    if (!w)
        return 0;
    // Made on the first message that finds none, so the code below can rely on it, also for a
    // window that createDialog did not make.
    if (!w->dialog)
        w->dialog = std::make_unique<DialogState>();
    if (auto proc = reinterpret_cast<DLGPROC>(w->dialog->dlgProc)) {
        INT_PTR handled = proc(hDlg, msg, wParam, lParam);
        // The procedure may have destroyed the window, and w with it, so it is looked up again
        // before use.
        w = ownWindow(hDlg);
        if (!w)
            return handled;
        if (handled) {
            // For the messages listed, the procedure's return value is itself the answer, such as
            // a brush or an icon. For the others a nonzero value only says "handled", and the
            // answer is read from msgResult.
            switch (msg) {
            case WM_INITDIALOG:
            case WM_QUERYDRAGICON:
            case WM_CTLCOLOREDIT:
            case WM_CTLCOLORBTN:
            case WM_CTLCOLORDLG:
            case WM_CTLCOLORSTATIC:
                return handled;
            default:
                return w->dialog ? w->dialog->msgResult : handled;
            }
        }
    }
    switch (msg) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_ERASEBKGND:
        if (wParam) {
            RECT client = clientRect(*w);
            FillRect(reinterpret_cast<HDC>(wParam), &client, GetSysColorBrush(COLOR_3DFACE));
        }
        return 1;
    // Closing becomes a Cancel command, posted and not acted on here, so the program's procedure
    // decides whether the dialog ends.
    case WM_CLOSE:
        // Without a system menu there is no close box: nothing to do.
        if (w->style & WS_SYSMENU)
            PostMessage(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0),
                        reinterpret_cast<LPARAM>(GetDlgItem(hDlg, IDCANCEL)));
        return 0;
    case WM_SETFOCUS: {
        // The dialog passes the focus on to a control. IsChild guards against a remembered control
        // that has since been destroyed.
        HWND target = w->dialog->lastFocus && IsChild(hDlg, w->dialog->lastFocus) ? w->dialog->lastFocus
                                                                                  : firstTabStop(hDlg);
        if (target)
            SetFocus(target);
        return 0;
    }
    case WM_ACTIVATE:
        // SetFocus activates the new window before it changes the focus, so GetFocus still names
        // this dialog's control here and it can be remembered.
        if (!wParam) {
            HWND focus = GetFocus();
            if (focus && IsChild(hDlg, focus))
                w->dialog->lastFocus = focus;
        } else if (!(GetFocus() && IsChild(hDlg, GetFocus())) && IsWindowEnabled(hDlg)) {
            // Back from a box: the keyboard is where it was, so that it can go on from there.
            HWND last = w->dialog->lastFocus;
            HWND target = last && IsChild(hDlg, last) && IsWindowEnabled(last) && IsWindowVisible(last)
                              ? last
                              : firstTabStop(hDlg);
            if (target)
                SetFocus(target);
        }
        return 0;
    case DM_GETDEFID:
        return MAKELONG(w->dialog->defId, DC_HASDEFID);
    case DM_SETDEFID:
        w->dialog->defId = static_cast<int>(wParam);
        return TRUE;
    // With a nonzero low word in lParam, wParam is the window to focus; otherwise wParam gives the
    // direction, nonzero meaning backwards.
    case WM_NEXTDLGCTL: {
        HWND target = LOWORD(lParam) ? reinterpret_cast<HWND>(wParam)
                                     : GetNextDlgTabItem(hDlg, GetFocus(), wParam ? TRUE : FALSE);
        if (target)
            SetFocus(target);
        return 0;
    }
    default:
        return DefWindowProc(hDlg, msg, wParam, lParam);
    }
}

// Looks at direct children only, in their stored order, and wraps round: with stops A, B and C,
// the one after C is A and the one before A is C. An hCtl that is null or no stop gives the first,
// or the last when going back.
HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL previous) {
    auto* w = ownWindow(hDlg);
    if (!w)
        return nullptr;
    std::vector<HWND> stops;
    for (HWND child : w->children)
        if (auto c = findWindow(child))
            if ((c->style & WS_TABSTOP) && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED))
                stops.push_back(child);
    if (stops.empty())
        return nullptr;
    auto it = std::find(stops.begin(), stops.end(), hCtl);
    if (it == stops.end())
        return previous ? stops.back() : stops.front();
    if (previous)
        return it == stops.begin() ? stops.back() : *(it - 1);
    return (it + 1 == stops.end()) ? stops.front() : *(it + 1);
}

LRESULT SendDlgItemMessage(HWND hDlg, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND item = GetDlgItem(hDlg, id);
    return item ? SendMessage(item, msg, wParam, lParam) : 0;
}

BOOL SetDlgItemText(HWND hDlg, int id, LPCSTR text) {
    HWND item = GetDlgItem(hDlg, id);
    return item ? SetWindowText(item, text) : FALSE;
}

UINT GetDlgItemText(HWND hDlg, int id, LPSTR out, int max) {
    HWND item = GetDlgItem(hDlg, id);
    if (!item) {
        // A missing control leaves an empty string, so the caller never reads an unset buffer.
        if (out && max > 0)
            out[0] = '\0';
        return 0;
    }
    return static_cast<UINT>(GetWindowText(item, out, max));
}

BOOL MapDialogRect(HWND hDlg, LPRECT rect) {
    auto* w = ownWindow(hDlg);
    if (!w || !rect)
        return FALSE;
    SIZE base = platform::dialogBaseUnitsOfFont(w->font);
    // Each edge is converted as a position, unlike a template's width. With a base width of 6,
    // edges 1 and 4 become 2 and 6, while a template item at 1 with width 3 ends at 2 + 5 = 7.
    rect->left = platform::dialogUnitsToPixelsX(rect->left, base);
    rect->right = platform::dialogUnitsToPixelsX(rect->right, base);
    rect->top = platform::dialogUnitsToPixelsY(rect->top, base);
    rect->bottom = platform::dialogUnitsToPixelsY(rect->bottom, base);
    return TRUE;
}

LONG GetDialogBaseUnits() {
    SIZE base = platform::dialogBaseUnits("MS Sans Serif", 8);
    return MAKELONG(base.cx, base.cy);
}
