// In-process automation over the window system's public calls and its input queue.
#include "automation/Automation.h"

#include "controls/ControlStyles.h"
#include "draw/Png.h"
#include "window/Dialog.h"
#include "window/Display.h"
#include "window/MessageBox.h"
#include "window/Screenshot.h"
#include "window/ThreadCalls.h"
#include "window/Window.h"

namespace platform::automation {

namespace {

// Where a window's centre lies in its top-level window's client area.
std::pair<HWND, POINT> centreInTop(HWND window) {
    // For a top-level window GA_ROOT gives the window itself, so the same code serves controls and
    // whole windows.
    HWND top = GetAncestor(window, GA_ROOT);
    RECT rect;
    GetWindowRect(window, &rect);
    // A control at (110,100)-(210,125) on screen has its centre at (160,112), the half pixel being
    // dropped. With the client area starting at (100,80) that becomes (60,32).
    POINT centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    ScreenToClient(top, &centre);
    return {top, centre};
}

} // namespace

std::vector<HWND> windows() {
    std::vector<HWND> result;
    // A callback without captures is required here, so the result vector travels through the
    // LPARAM. Returning TRUE keeps the enumeration going.
    EnumWindows(
        [](HWND w, LPARAM list) {
            // Windows of other threads do not count as visible from here.
            if (IsWindowVisible(w))
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&result));
    return result;
}

// The title must match exactly; among equal titles the first in windows() order is taken.
HWND findWindow(const std::string& title) {
    for (HWND w : windows())
        if (text(w) == title)
            return w;
    return nullptr;
}

HWND control(HWND window, int id) {
    return GetDlgItem(window, id);
}

std::string text(HWND window) {
    int length = GetWindowTextLength(window);
    // One character more than the text, for the terminator that GetWindowText writes. The resize
    // below cuts it off again and also covers a text shorter than announced.
    std::string result(static_cast<std::size_t>(length) + 1, '\0');
    int got = GetWindowText(window, result.data(), length + 1);
    result.resize(static_cast<std::size_t>(got));
    return result;
}

bool isEnabled(HWND window) {
    return IsWindowEnabled(window) != 0;
}
bool isVisible(HWND window) {
    return IsWindowVisible(window) != 0;
}

HBITMAP image(HWND control) {
    return reinterpret_cast<HBITMAP>(SendMessage(control, STM_GETIMAGE, IMAGE_BITMAP, 0));
}

std::optional<BoxInfo> openBox() {
    auto all = windows();
    // Walks from the end of the list, so with several boxes open the one listed last is described
    // and answered.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        UINT type = 0;
        if (!messageBoxStyle(*it, type))
            continue;
        BoxInfo info;
        info.box = *it;
        info.title = text(*it);
        info.type = type;
        for (HWND child = GetWindow(*it, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            char cls[32] = {};
            GetClassName(child, cls, sizeof cls);
            std::string kind = cls;
            // A later Static replaces an earlier one's text, while buttons collect in child order.
            if (kind == "Static")
                info.text = text(child);
            else if (kind == "Button")
                info.buttons.push_back(text(child));
        }
        return info;
    }
    return std::nullopt;
}

bool answerBox(int id) {
    auto box = openBox();
    if (!box)
        return false;
    HWND button = GetDlgItem(box->box, id);
    if (!button)
        return false;
    // Goes through the input sink like a person's click, so the box is still open when this
    // returns and closes once its thread handles the input.
    click(button);
    return true;
}

void mouseDown(HWND top, POINT p) {
    windowInputSink().mouseButton(top, p, MouseButton::Left, true, 0);
}
void mouseUp(HWND top, POINT p) {
    windowInputSink().mouseButton(top, p, MouseButton::Left, false, 0);
}
void mouseMove(HWND top, POINT p) {
    windowInputSink().mouseMove(top, p, 0);
}
void wheel(HWND top, POINT p, int delta) {
    windowInputSink().mouseWheel(top, p, delta, 0);
}

void click(HWND window) {
    auto [top, centre] = centreInTop(window);
    // The pointer moves first, as with a real mouse, so the press comes at a place the window
    // already knows.
    mouseMove(top, centre);
    mouseDown(top, centre);
    mouseUp(top, centre);
}

void pressKey(UINT vk, UINT modifiers, HWND target) {
    // `target` only selects the top-level window; the key is not sent to that control directly.
    HWND top = target ? GetAncestor(target, GA_ROOT) : GetActiveWindow();
    if (!top)
        return;
    windowInputSink().key(top, vk, true, modifiers);
    windowInputSink().key(top, vk, false, modifiers);
}

void pump() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // The quit message is posted again for the program's own loop to find. Returning at
            // once is essential, or this loop would take it out again for ever.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        HWND top = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
        char cls[16] = {};
        if (top)
            GetClassName(top, cls, sizeof cls);
        // "#32770" is the system's dialog class. A message that IsDialogMessage has handled, such
        // as Tab moving the focus, must not be dispatched a second time.
        if (top && std::string(cls) == "#32770" && IsDialogMessage(top, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

void runInLoop(std::function<void()> step) {
    callOnWindowThread(nullptr, std::move(step));
}

bool savePng(HWND topLevel, const std::string& path, bool withFrame) {
    auto picture = windowImage(topLevel, withFrame);
    // False both when there is no image of the window and when writing the file fails.
    return picture && draw::savePng(*picture, path);
}

} // namespace platform::automation
