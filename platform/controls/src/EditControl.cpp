// The edit control: single or multi-line, word wrap, read-only, selection with the
// mouse and keys, copy to the clipboard, and a vertical scroll bar.
#include "controls/ControlStyles.h"
#include "controls/src/ControlProcs.h"
#include "controls/src/EditLayout.h"
#include "controls/src/Look.h"
#include "controls/src/ScrollBar.h"
#include "draw/Gdi.h"
#include "draw/Text.h"
#include "window/Clipboard.h"
#include "window/Dialog.h"
#include "window/Input.h"
#include "window/Paint.h"
#include "window/WinEvents.h"
#include "window/Window.h"
#include "window/WindowData.h"

#include <algorithm>

namespace platform::controls {

namespace {

// Turns window messages into edits, selection changes, scrolling and painting for one text field.
// editProc sends each message to a handler, and handlers that change something go through a few
// shared steps: replaceSelection for text, select for the caret and scrollTo for the view. All of
// them work on one EditState kept with the window and created at first use. Positions are byte
// offsets into the layout's text, while lines are display lines after wrapping, so code that asks
// about lines calls relayout first.
constexpr int kMargin = 2;

// The caret may lie before the anchor, after a drag to the left for example, so code that needs a
// range takes it from selection(). firstLine counts display lines and is changed through scrollTo,
// which keeps it in range; onSetText alone sets it directly, to 0.
struct EditState {
    EditLayout layout;
    std::size_t anchor = 0; // selection runs from anchor to caret
    std::size_t caret = 0;
    int firstLine = 0;
    bool focused = false;
    bool selecting = false;
    std::optional<int> thumbGrab; // dragging the thumb, grabbed this far below its top
};

// Creates the state on demand, so a message that arrives before WM_CREATE finds one too.
EditState& stateOf(HWND hwnd) {
    auto* state = windowDataAs<EditState>(hwnd);
    if (!state) {
        setWindowData(hwnd, std::make_shared<EditState>());
        state = windowDataAs<EditState>(hwnd);
    }
    return *state;
}

DWORD styleOf(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
}
bool multiLine(HWND hwnd) {
    return (styleOf(hwnd) & ES_MULTILINE) != 0;
}
bool readOnly(HWND hwnd) {
    return (styleOf(hwnd) & ES_READONLY) != 0;
}

// The live text, not a copy. Changes belong in setText, which also tells DefWindowProc.
std::string& textOf(HWND hwnd) {
    return stateOf(hwnd).layout.text;
}

RECT textArea(HWND hwnd) {
    RECT client;
    GetClientRect(hwnd, &client);
    InflateRect(&client, -kMargin, 0);
    // A client narrower than both margins would come out inverted: a width of 3 gives left 2 and
    // right 1. Pulling right back to 2 makes the width 0 rather than negative.
    if (client.right < client.left)
        client.right = client.left;
    return client;
}

// Wrapping depends on the font, the width and the style, so all three are read afresh here. Call
// it before using line numbers or x positions.
void relayout(HWND hwnd) {
    RECT area = textArea(hwnd);
    stateOf(hwnd).layout.update(controlFont(hwnd), area.right - area.left, multiLine(hwnd));
}

// Counts whole lines only: a client 100 high with lines of 16 shows 6. The inner max avoids a
// division by zero, and the outer one keeps at least one line so that paging and scrolling still
// move in a tiny control.
int visibleLines(HWND hwnd) {
    RECT client;
    GetClientRect(hwnd, &client);
    return std::max(1, static_cast<int>(client.bottom) / std::max(1, stateOf(hwnd).layout.lineHeight()));
}

// With 20 lines and 6 visible the result is 14, which puts the last line at the bottom. Text that
// fits gives 0.
int maxFirstLine(HWND hwnd) {
    relayout(hwnd);
    return std::max(0, stateOf(hwnd).layout.lineCount() - visibleLines(hwnd));
}

// Callers may pass a line out of range, such as firstLine - 1 at the top; it is clamped here. An
// unchanged line causes no repaint. RDW_FRAME is needed because the scroll bar is drawn in the
// non-client area.
void scrollTo(HWND hwnd, int line) {
    EditState& state = stateOf(hwnd);
    line = std::clamp(line, 0, maxFirstLine(hwnd));
    if (line == state.firstLine)
        return;
    state.firstLine = line;
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
}

void scrollCaretIntoView(HWND hwnd) {
    EditState& state = stateOf(hwnd);
    relayout(hwnd);
    int line = state.layout.lineOf(state.caret);
    if (line < state.firstLine)
        scrollTo(hwnd, line);
    else if (line >= state.firstLine + visibleLines(hwnd))
        scrollTo(hwnd, line - visibleLines(hwnd) + 1);
}

// SendMessage returns only after the parent has handled the notification, so the control's state
// must be complete before this is called.
void notifyParent(HWND hwnd, UINT code) {
    if (HWND parent = GetParent(hwnd))
        SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code), reinterpret_cast<LPARAM>(hwnd));
}

// DefWindowProc gets the text as well, since messages like WM_GETTEXT are left to it. Calling it
// directly, not through SendMessage, keeps onSetText from running and resetting the selection and
// scroll position on every edit.
void setText(HWND hwnd, const std::string& text) {
    EditState& state = stateOf(hwnd);
    state.layout.setText(text);
    DefWindowProc(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(state.layout.text.c_str()));
}

// Both offsets pass through the layout's snap before they are stored. The view does not scroll
// here: callers that want the caret visible call scrollCaretIntoView afterwards.
void select(HWND hwnd, std::size_t anchor, std::size_t caret) {
    EditState& state = stateOf(hwnd);
    state.anchor = state.layout.snap(anchor);
    state.caret = state.layout.snap(caret);
    InvalidateRect(hwnd, nullptr, FALSE);
    NotifyWinEvent(EVENT_OBJECT_TEXTSELECTIONCHANGED, hwnd, OBJID_CLIENT, CHILDID_SELF);
}

std::pair<std::size_t, std::size_t> selection(const EditState& state) {
    return {std::min(state.anchor, state.caret), std::max(state.anchor, state.caret)};
}

// Typing, deleting and EM_REPLACESEL all end here. Replacing bytes 1 to 3 of "hello" with "XY"
// gives "hXYlo" with the caret at 1 + 2 = 3; an empty selection inserts. The caret is set before
// scrolling, which reads it, and the parent is told last so that it sees the finished edit.
// ES_READONLY is not checked here: the keyboard handlers do that themselves.
void replaceSelection(HWND hwnd, const std::string& with) {
    EditState& state = stateOf(hwnd);
    auto [from, to] = selection(state);
    std::string text = textOf(hwnd);
    text.replace(from, to - from, with);
    setText(hwnd, text);
    state.anchor = state.caret = from + with.size();
    relayout(hwnd);
    scrollCaretIntoView(hwnd);
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
    NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, hwnd, OBJID_CLIENT, CHILDID_SELF);
    notifyParent(hwnd, EN_CHANGE);
}

void copySelection(HWND hwnd) {
    EditState& state = stateOf(hwnd);
    auto [from, to] = selection(state);
    // An empty selection leaves the clipboard as it was.
    if (from < to)
        setClipboardText(textOf(hwnd).substr(from, to - from));
}

// Encodes one code point as one to four UTF-8 bytes. U+20AC falls in the three-byte range: its top
// 4 bits give E2, the next 6 give 82 and the last 6 give AC.
std::string utf8Of(UINT cp) {
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

std::size_t offsetAt(HWND hwnd, POINT p) {
    EditState& state = stateOf(hwnd);
    relayout(hwnd);
    int line = state.firstLine + (p.y < 0 ? -1 : p.y / std::max(1, state.layout.lineHeight()));
    // A point below the text falls on the last line, and one above the start on the first.
    line = std::clamp(line, 0, state.layout.lineCount() - 1);
    return state.layout.offsetInLine(line, p.x - kMargin);
}

// Up, Down and the page keys carry the caret's present x to the target line and take the offset
// found there. Line numbers stay within the text, so Up on the first line and Down on the last
// leave the caret where it is.
void moveCaret(HWND hwnd, UINT key, bool extend, bool control) {
    EditState& state = stateOf(hwnd);
    relayout(hwnd);
    const EditLayout& layout = state.layout;
    std::size_t caret = state.caret;
    int line = layout.lineOf(caret);
    int x = layout.xOf(caret);
    switch (key) {
    case VK_LEFT:
        caret = layout.previous(caret);
        break;
    case VK_RIGHT:
        caret = layout.next(caret);
        break;
    case VK_UP:
        caret = line > 0 ? layout.offsetInLine(line - 1, x) : caret;
        break;
    case VK_DOWN:
        caret = line + 1 < layout.lineCount() ? layout.offsetInLine(line + 1, x) : caret;
        break;
    case VK_PRIOR:
        caret = layout.offsetInLine(std::max(0, line - visibleLines(hwnd)), x);
        break;
    case VK_NEXT:
        caret = layout.offsetInLine(std::min(layout.lineCount() - 1, line + visibleLines(hwnd)), x);
        break;
    case VK_HOME:
        caret = control ? 0 : layout.lineBegin(line);
        break;
    case VK_END:
        caret = control ? layout.text.size() : layout.lineEnd(line);
        break;
    default:
        // Other keys leave before select, which would otherwise drop the selection when, say,
        // Shift is pressed alone.
        return;
    }
    // Extending keeps the anchor and moves only the caret; otherwise both meet at the new place
    // and the selection becomes empty.
    select(hwnd, extend ? state.anchor : caret, caret);
    scrollCaretIntoView(hwnd);
}

// Fills the whole client area before drawing, which is why WM_ERASEBKGND has nothing to do.
void paintText(HWND hwnd, HDC dc) {
    EditState& state = stateOf(hwnd);
    relayout(hwnd);
    RECT client;
    GetClientRect(hwnd, &client);
    bool greyBack = readOnly(hwnd) || !IsWindowEnabled(hwnd);
    HBRUSH background = greyBack ? controlColours(hwnd, dc, WM_CTLCOLORSTATIC, GetSysColorBrush(COLOR_3DFACE))
                                 : controlColours(hwnd, dc, WM_CTLCOLOREDIT, GetSysColorBrush(COLOR_WINDOW));
    if (!greyBack)
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    FillRect(dc, &client, background);
    // Read after controlColours, so a text colour set on the DC there is used, and before the
    // pieces below set their own.
    COLORREF textColour = IsWindowEnabled(hwnd) ? GetTextColor(dc) : GetSysColor(COLOR_GRAYTEXT);
    HGDIOBJ oldFont = SelectObject(dc, controlFont(hwnd));
    const EditLayout& layout = state.layout;
    auto [selFrom, selTo] = selection(state);
    // Without the focus the selection is still kept but not shown, unless ES_NOHIDESEL is set.
    bool showSelection = state.focused || (styleOf(hwnd) & ES_NOHIDESEL);
    int height = layout.lineHeight();
    // One line more than fits, so that a partly visible line at the bottom is painted too.
    int last = std::min(layout.lineCount(), state.firstLine + visibleLines(hwnd) + 1);
    for (int line = state.firstLine; line < last; ++line) {
        int y = (line - state.firstLine) * height;
        std::size_t begin = layout.lineBegin(line), end = layout.lineEnd(line);
        auto piece = [&](std::size_t from, std::size_t to, bool selected) {
            if (from >= to)
                return;
            int x = kMargin + layout.xOf(from);
            std::string part = layout.text.substr(from, to - from);
            SetBkMode(dc, selected ? OPAQUE : TRANSPARENT);
            SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
            SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : textColour);
            TextOutA(dc, x, y, part.c_str(), static_cast<int>(part.size()));
        };
        if (!showSelection || selTo <= begin || selFrom >= end) {
            piece(begin, end, false);
        } else {
            // Splits the line into text before, inside and after the selection. For a line of 10
            // to 20 and a selection of 14 to 30 the pieces are 10 to 14 plain and 14 to 20
            // highlighted; the third is empty and skipped.
            std::size_t a = std::max(begin, selFrom), b = std::min(end, selTo);
            piece(begin, a, false);
            piece(a, b, true);
            piece(b, end, false);
        }
        // A selected line end shows as a small highlighted block.
        if (showSelection && selFrom <= end && selTo > end && line + 1 < layout.lineCount()) {
            RECT mark{kMargin + layout.xOf(end), y, kMargin + layout.xOf(end) + 4, y + height};
            FillRect(dc, &mark, GetSysColorBrush(COLOR_HIGHLIGHT));
        }
    }
    if (state.focused) {
        int line = layout.lineOf(state.caret);
        if (line >= state.firstLine && line < last) {
            int x = kMargin + layout.xOf(state.caret);
            RECT caret{x, (line - state.firstLine) * height, x + 1, (line - state.firstLine + 1) * height};
            FillRect(dc, &caret, GetSysColorBrush(COLOR_WINDOWTEXT));
        }
    }
    SelectObject(dc, oldFont);
}

ScrollInfo scrollInfo(HWND hwnd) {
    relayout(hwnd);
    EditState& state = stateOf(hwnd);
    return {state.layout.lineCount(), visibleLines(hwnd), state.firstLine};
}

// In window coordinates, with the origin at the window's own corner, as onNcPaint's window DC
// needs. The border is taken as equal at top and bottom: a window 200 by 100 with a client height
// of 96 has an edge of 2, and a bar 17 wide then spans x 181 to 198 and y 2 to 98.
RECT barRect(HWND hwnd) {
    RECT window, client;
    GetWindowRect(hwnd, &window);
    GetClientRect(hwnd, &client);
    int width = window.right - window.left, height = window.bottom - window.top;
    int edge = (height - client.bottom) / 2;
    return {width - edge - GetSystemMetrics(SM_CXVSCROLL), edge, width - edge, height - edge};
}

void scrollBy(HWND hwnd, int code, int position = 0) {
    EditState& state = stateOf(hwnd);
    // A page is one line less than is visible, so one line of the old view stays on screen.
    int page = std::max(1, visibleLines(hwnd) - 1);
    switch (code) {
    case SB_LINEUP:
        scrollTo(hwnd, state.firstLine - 1);
        break;
    case SB_LINEDOWN:
        scrollTo(hwnd, state.firstLine + 1);
        break;
    case SB_PAGEUP:
        scrollTo(hwnd, state.firstLine - page);
        break;
    case SB_PAGEDOWN:
        scrollTo(hwnd, state.firstLine + page);
        break;
    case SB_TOP:
        scrollTo(hwnd, 0);
        break;
    case SB_BOTTOM:
        scrollTo(hwnd, maxFirstLine(hwnd));
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        scrollTo(hwnd, position);
        break;
    default:
        break;
    }
}

// Takes y from the client's top, which is also where the bar starts, so it needs no conversion for
// the geometry.
void clickScrollBar(HWND hwnd, int y) {
    RECT bar = barRect(hwnd);
    ScrollBarGeometry geometry(bar.bottom - bar.top, scrollInfo(hwnd));
    switch (geometry.partAt(y)) {
    case ScrollPart::UpArrow:
        scrollBy(hwnd, SB_LINEUP);
        break;
    case ScrollPart::DownArrow:
        scrollBy(hwnd, SB_LINEDOWN);
        break;
    case ScrollPart::PageUp:
        scrollBy(hwnd, SB_PAGEUP);
        break;
    case ScrollPart::PageDown:
        scrollBy(hwnd, SB_PAGEDOWN);
        break;
    case ScrollPart::Thumb:
        // Remembering where the thumb was grabbed keeps it from jumping under the pointer: a click
        // at 40 on a thumb whose top is at 33 stores 7, which onMouseMove takes off each new y.
        stateOf(hwnd).thumbGrab = y - geometry.thumbTop();
        SetCapture(hwnd);
        break;
    case ScrollPart::None:
        break;
    }
}

// Text and layout.

LRESULT onCreate(HWND hwnd, LPARAM lParam) {
    auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
    setText(hwnd, cs->lpszName ? cs->lpszName : "");
    return 0;
}

LRESULT onSetText(HWND hwnd, LPARAM lParam) {
    EditState& state = stateOf(hwnd);
    setText(hwnd, lParam ? reinterpret_cast<const char*>(lParam) : "");
    // Old offsets and the old first line could lie past the end of the new text.
    state.anchor = state.caret = 0;
    state.firstLine = 0;
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
    return TRUE;
}

// A new font or size changes where every line breaks.
LRESULT onLayoutChange(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The default handling comes first; the layout is then marked stale and rebuilt by the next
    // relayout.
    LRESULT result = DefWindowProc(hwnd, msg, wParam, lParam);
    stateOf(hwnd).layout.invalidate();
    return result;
}

LRESULT onSetReadOnly(HWND hwnd, WPARAM wParam) {
    DWORD style = styleOf(hwnd);
    style = wParam ? (style | ES_READONLY) : (style & ~ES_READONLY);
    SetWindowLongPtr(hwnd, GWL_STYLE, static_cast<LONG_PTR>(style));
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

// Painting.

LRESULT onPaint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (dc)
        paintText(hwnd, dc);
    EndPaint(hwnd, &ps);
    return 0;
}

LRESULT onNcPaint(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    DefWindowProc(hwnd, WM_NCPAINT, wParam, lParam);
    if (styleOf(hwnd) & WS_VSCROLL) {
        HDC dc = GetWindowDC(hwnd);
        paintScrollBar(dc, barRect(hwnd), scrollInfo(hwnd), IsWindowEnabled(hwnd) != 0);
        ReleaseDC(hwnd, dc);
    }
    return 0;
}

// Focus and the dialog manager.

LRESULT onFocus(HWND hwnd, bool focused) {
    stateOf(hwnd).focused = focused;
    InvalidateRect(hwnd, nullptr, FALSE);
    notifyParent(hwnd, focused ? EN_SETFOCUS : EN_KILLFOCUS);
    return 0;
}

LRESULT dialogCode(HWND hwnd, LPARAM lParam) {
    LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    auto* m = reinterpret_cast<const MSG*>(lParam);
    // The dialog manager passes the message it is asking about, or null for a general question.
    // Enter is claimed only by a multi-line control with ES_WANTRETURN; otherwise the dialog keeps
    // it for its default button.
    if (m && m->message == WM_KEYDOWN && m->wParam == VK_RETURN && multiLine(hwnd) &&
        (styleOf(hwnd) & ES_WANTRETURN))
        code |= DLGC_WANTALLKEYS;
    return code;
}

// The mouse.

LRESULT onButtonDown(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    EditState& state = stateOf(hwnd);
    RECT client;
    GetClientRect(hwnd, &client);
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // The bar lies to the right of the client area, so a press there scrolls and leaves focus and
    // selection alone.
    if (p.x >= client.right) {
        clickScrollBar(hwnd, p.y);
        return 0;
    }
    SetFocus(hwnd);
    // The capture keeps mouse moves coming when the pointer leaves the control, which onMouseMove
    // needs for scrolling during a drag.
    SetCapture(hwnd);
    state.selecting = true;
    std::size_t at = offsetAt(hwnd, p);
    select(hwnd, (wParam & MK_SHIFT) ? state.anchor : at, at);
    return 0;
}

LRESULT onMouseMove(HWND hwnd, LPARAM lParam) {
    EditState& state = stateOf(hwnd);
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (state.thumbGrab) {
        RECT bar = barRect(hwnd);
        ScrollBarGeometry geometry(bar.bottom - bar.top, scrollInfo(hwnd));
        scrollTo(hwnd, geometry.firstLineForThumbAt(p.y - *state.thumbGrab));
    } else if (state.selecting) {
        RECT client;
        GetClientRect(hwnd, &client);
        if (p.y < 0)
            scrollTo(hwnd, state.firstLine - 1);
        else if (p.y >= client.bottom)
            scrollTo(hwnd, state.firstLine + 1);
        // Comes after the scroll because offsetAt counts from firstLine. Each move outside the top
        // or bottom thus scrolls one line and extends the selection into it.
        select(hwnd, state.anchor, offsetAt(hwnd, p));
    }
    return 0;
}

// The button came up, or the capture was taken away: either ends a drag.
LRESULT onDragEnd(HWND hwnd, UINT msg) {
    EditState& state = stateOf(hwnd);
    bool had = state.selecting || state.thumbGrab;
    // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED and so brings control back
    // here; that second call finds no drag and does nothing.
    state.selecting = false;
    state.thumbGrab.reset();
    if (had && msg == WM_LBUTTONUP)
        ReleaseCapture();
    return 0;
}

LRESULT onWheel(HWND hwnd, WPARAM wParam) {
    int notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
    // Three lines a notch. A positive delta means the wheel turned away from the user and scrolls
    // up; a delta of -240 is two notches down, 6 lines forward.
    scrollTo(hwnd, stateOf(hwnd).firstLine - 3 * notches);
    return 0;
}

// Keys and characters.

LRESULT onKeyDown(HWND hwnd, WPARAM wParam) {
    bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    if (control && wParam == 'A') {
        select(hwnd, 0, textOf(hwnd).size());
        return 0;
    }
    if (control && (wParam == 'C' || wParam == VK_INSERT)) {
        copySelection(hwnd);
        return 0;
    }
    if (wParam == VK_DELETE && !readOnly(hwnd)) {
        EditState& state = stateOf(hwnd);
        // With nothing selected, the character after the caret is selected first, so deleting one
        // character and deleting a selection take the same path.
        if (state.anchor == state.caret)
            state.caret = state.layout.next(state.caret);
        replaceSelection(hwnd, "");
        return 0;
    }
    moveCaret(hwnd, static_cast<UINT>(wParam), shift, control);
    return 0;
}

LRESULT onChar(HWND hwnd, WPARAM wParam) {
    if (readOnly(hwnd))
        return 0;
    EditState& state = stateOf(hwnd);
    UINT ch = static_cast<UINT>(wParam);
    // Backspace mirrors Delete: with an empty selection the anchor steps back over one character,
    // which is then replaced by nothing.
    if (ch == 8) {
        if (state.anchor == state.caret)
            state.anchor = state.layout.previous(state.caret);
        replaceSelection(hwnd, "");
    } else if (ch == '\r') {
        if (multiLine(hwnd))
            replaceSelection(hwnd, "\r\n");
    } else if (ch >= 32 && ch != 127) {
        replaceSelection(hwnd, utf8Of(ch));
    }
    return 0;
}

// The selection.

LRESULT onSetSel(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    auto length = static_cast<LONG_PTR>(textOf(hwnd).size());
    // Going through int restores the sign of a 32-bit -1 that was widened without it. A start of
    // -1 drops the selection at the caret, and a negative or too large end means the end of the
    // text: in 10 bytes, (0, -1) selects 0 to 10 and (4, 50) selects 4 to 10.
    auto start = static_cast<LONG_PTR>(static_cast<int>(wParam));
    auto end = static_cast<LONG_PTR>(static_cast<int>(lParam));
    if (start == -1) {
        EditState& state = stateOf(hwnd);
        select(hwnd, state.caret, state.caret);
        return 0;
    }
    if (end < 0 || end > length)
        end = length;
    start = std::clamp<LONG_PTR>(start, 0, length);
    select(hwnd, static_cast<std::size_t>(start), static_cast<std::size_t>(end));
    return 0;
}

LRESULT onGetSel(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    auto [from, to] = selection(stateOf(hwnd));
    if (auto* out = reinterpret_cast<DWORD*>(wParam))
        *out = static_cast<DWORD>(from);
    if (auto* out = reinterpret_cast<DWORD*>(lParam))
        *out = static_cast<DWORD>(to);
    // The result has only 16 bits for each offset, so positions above 65535 are complete only
    // through the two pointers, either of which may be null.
    return MAKELONG(from, to);
}

} // namespace

LRESULT editProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE:
        return onCreate(hwnd, lParam);
    case WM_SETTEXT:
        return onSetText(hwnd, lParam);
    case WM_SETFONT:
    case WM_SIZE:
        return onLayoutChange(hwnd, msg, wParam, lParam);
    case WM_PAINT:
        return onPaint(hwnd);
    case WM_ERASEBKGND:
        return 1;
    case WM_NCPAINT:
        return onNcPaint(hwnd, wParam, lParam);
    case WM_SETFOCUS:
        return onFocus(hwnd, true);
    case WM_KILLFOCUS:
        return onFocus(hwnd, false);
    case WM_ENABLE:
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
        return 0;
    case WM_GETDLGCODE:
        return dialogCode(hwnd, lParam);
    case WM_LBUTTONDOWN:
        return onButtonDown(hwnd, wParam, lParam);
    case WM_MOUSEMOVE:
        return onMouseMove(hwnd, lParam);
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        return onDragEnd(hwnd, msg);
    case WM_MOUSEWHEEL:
        return onWheel(hwnd, wParam);
    case WM_VSCROLL:
        // The thumb position travels in the 16-bit high word and matters only for the two thumb
        // codes.
        scrollBy(hwnd, LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
        return 0;
    case WM_KEYDOWN:
        return onKeyDown(hwnd, wParam);
    case WM_CHAR:
        return onChar(hwnd, wParam);
    case WM_COPY:
        copySelection(hwnd);
        return 0;
    case EM_SETSEL:
        return onSetSel(hwnd, wParam, lParam);
    case EM_GETSEL:
        return onGetSel(hwnd, wParam, lParam);
    case EM_SCROLLCARET:
        scrollCaretIntoView(hwnd);
        return TRUE;
    case EM_REPLACESEL:
        replaceSelection(hwnd, lParam ? reinterpret_cast<const char*>(lParam) : "");
        return 0;
    case EM_GETLINECOUNT:
        // The text, font or size may have changed since the last layout, so the lines are brought
        // up to date before they are counted.
        relayout(hwnd);
        return stateOf(hwnd).layout.lineCount();
    case EM_GETFIRSTVISIBLELINE:
        return stateOf(hwnd).firstLine;
    case EM_LINESCROLL:
        scrollTo(hwnd, stateOf(hwnd).firstLine + static_cast<int>(lParam));
        return TRUE;
    case EM_SETREADONLY:
        return onSetReadOnly(hwnd, wParam);
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

} // namespace platform::controls
