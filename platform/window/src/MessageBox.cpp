// Message boxes, on the calling thread or handed to the window thread.
#include "window/MessageBox.h"

#include "controls/ControlStyles.h"
#include "draw/Gdi.h"
#include "window/BoxButtons.h"
#include "window/Dialog.h"
#include "window/Paint.h"
#include "window/Window.h"
#include "window/src/BoxHandOver.h"
#include "window/src/DialogFont.h"
#include "window/src/Geometry.h"
#include "window/src/WindowObject.h"
#include "window/src/WindowTable.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>

using namespace platform::win;

namespace {

// Shows a message box and returns the id of the button chosen. MessageBox either runs the box in a
// modal loop on the calling thread, or queues its creation on the noted window thread and blocks
// until the answer comes back. Both ways build the window in createBox and route button presses
// through boxProc to answer, which ends the modal loop or calls the stored callback. BoxData, hung
// on the window's classData, carries the style and that callback. The last functions keep track of
// which thread takes handed-over boxes.
constexpr const char* kIconClass = "#MsgBoxIcon";
constexpr int kMargin = 11;
constexpr int kIconSize = 32;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 6;
constexpr int kMaxTextWidth = 400;

struct BoxData {
    UINT type = 0;
    bool hasCancel = false;
    // Set for a box shown on behalf of another thread: called with the answer.
    std::function<void(int)> answered;
};

// The cast is unchecked, so the handle must belong to a message box. Gives null for a window that
// is gone, or one whose classData createBox has not yet set.
BoxData* boxDataOf(HWND box) {
    auto* w = ownWindow(box);
    return w ? static_cast<BoxData*>(w->classData.get()) : nullptr;
}

void answer(HWND box, int id) {
    BoxData* data = boxDataOf(box);
    if (!data)
        return;
    if (data->answered) {
        // Taken out before DestroyWindow, because WM_DESTROY reports IDCANCEL for a callback still
        // in place, and the waiting thread keeps the first answer it gets. The local copy also
        // stays usable whatever happens to the BoxData.
        auto answered = std::move(data->answered);
        DestroyWindow(box);
        answered(id);
    } else {
        EndDialog(box, id);
    }
}

INT_PTR boxProc(HWND box, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG:
        return FALSE; // focus is already on the default button
    case WM_COMMAND: {
        BoxData* data = boxDataOf(box);
        if (!data)
            return FALSE;
        int id = LOWORD(wParam);
        if (id == IDCANCEL && !data->hasCancel) {
            // Esc and the close box answer a lone OK, and do nothing to a question.
            if ((data->type & MB_TYPEMASK) != MB_OK)
                return TRUE;
            id = IDOK;
        }
        answer(box, id);
        return TRUE;
    }
    // A handed-over box destroyed without a button press still has to answer, or the thread
    // waiting in MessageBox would stay blocked.
    case WM_DESTROY:
        if (BoxData* data = boxDataOf(box); data && data->answered) {
            auto answered = std::move(data->answered);
            answered(IDCANCEL);
        }
        return FALSE;
    default:
        return FALSE;
    }
}

LRESULT iconProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        platform::paintMessageBoxIcon(hwnd, static_cast<UINT>(GetWindowLongPtr(hwnd, GWLP_USERDATA)));
        EndPaint(hwnd, &ps);
        return 0;
    }
    // Non-zero claims the erase as done, so DefWindowProc does not get to fill the background.
    if (msg == WM_ERASEBKGND)
        return 1;
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

void registerIconClass() {
    // Boxes may be created on several threads; the class is registered by whichever comes first.
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASS wc{};
        wc.lpfnWndProc = iconProc;
        wc.lpszClassName = kIconClass;
        RegisterClass(&wc);
    });
}

// Makes the box, hidden, with its focus on the default button.
HWND createBox(HWND owner, const std::string& text, const std::string& title, UINT type,
               std::function<void(int)> answered) {
    registerIconClass();
    HFONT font = platform::dialogFont("MS Sans Serif", 8);
    UINT icon = type & MB_ICONMASK;
    const platform::BoxButtons table = platform::boxButtons(type);
    const auto buttons = table.buttons;
    SIZE textSize = platform::measureText(font, text, kMaxTextWidth);
    // With an icon the text starts at 11 + 32 + 12 = 55, otherwise at the margin, 11.
    int textX = icon ? kMargin + kIconSize + 12 : kMargin;
    int bodyHeight = std::max<int>(textSize.cy, icon ? kIconSize : 0);
    // Centres text shorter than the icon beside it: text 13 high gives a body of 32 and textY = 11
    // + 19 / 2 = 20. Taller text sets the body height itself and starts at the margin.
    int textY = kMargin + (bodyHeight - textSize.cy) / 2;
    int buttonsWidth =
        static_cast<int>(buttons.size()) * kButtonWidth + (static_cast<int>(buttons.size()) - 1) * kButtonGap;
    // The widest of text, button row and a minimum of 120. A lone button needs 75 + 22 = 97, so
    // the minimum applies; three need 237 + 22 = 259. The extra 4 matches the slack given to the
    // label below.
    int clientW = std::max({textX + textSize.cx + kMargin + 4, buttonsWidth + 2 * kMargin, 120});
    int buttonsY = kMargin + bodyHeight + 14;
    int clientH = buttonsY + kButtonHeight + kMargin;

    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    DWORD exStyle = WS_EX_DLGMODALFRAME | WS_EX_TOPMOST;
    RECT frame = topLevelFrame(style, exStyle);
    int width = clientW + frame.left + frame.right, height = clientH + frame.top + frame.bottom;
    // The box is centred on the owner's rectangle, or on the screen without an owner. It is not
    // clamped, so a box wider than its owner sticks out equally on both sides.
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (owner)
        GetWindowRect(owner, &area);
    int x = area.left + (area.right - area.left - width) / 2;
    int y = area.top + (area.bottom - area.top - height) / 2;
    HWND box = CreateWindowEx(exStyle, WC_DIALOG, title.c_str(), style, x, y, width, height, owner, nullptr,
                              nullptr, nullptr);
    if (!box)
        return nullptr;
    auto* w = ownWindow(box);
    // Attached only after CreateWindowEx returns, so boxProc sees none of the messages sent during
    // creation.
    w->dialog = std::make_unique<DialogState>();
    w->dialog->dlgProc = reinterpret_cast<LONG_PTR>(&boxProc);
    // A handed-over box has no modal loop, so DispatchMessage must handle its dialog keys. Read
    // `answered` here, before it is moved into the data below.
    w->dialog->keysFromDispatch = static_cast<bool>(answered);
    w->font = font;
    auto data = std::make_shared<BoxData>();
    data->type = type;
    data->answered = std::move(answered);
    data->hasCancel = table.withId(IDCANCEL) != nullptr;
    // Matches boxProc, which ignores IDCANCEL for the same boxes: MB_YESNO gets a greyed close
    // box, while MB_OK and MB_OKCANCEL keep theirs.
    w->closeGreyed = !data->hasCancel && (type & MB_TYPEMASK) != MB_OK;
    w->classData = data;

    if (icon) {
        HWND iconWindow =
            CreateWindowEx(0, kIconClass, "", WS_CHILD | WS_VISIBLE, kMargin, kMargin, kIconSize, kIconSize,
                           box, reinterpret_cast<HMENU>(static_cast<LONG_PTR>(20)), nullptr, nullptr);
        // iconProc reads the icon flag from here when painting, so it is set before the box is
        // shown.
        SetWindowLongPtr(iconWindow, GWLP_USERDATA, static_cast<LONG_PTR>(icon));
    }
    // SS_NOPREFIX keeps an ampersand in the caller's text as a plain character instead of an
    // underline mark.
    HWND label = CreateWindowEx(0, "Static", text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                                textX, textY, textSize.cx + 4, textSize.cy, box,
                                reinterpret_cast<HMENU>(static_cast<LONG_PTR>(0xFFFF)), nullptr, nullptr);
    SendMessage(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    const std::size_t defIndex = table.defaultIndex;
    int bx = (clientW - buttonsWidth) / 2;
    HWND defButton = nullptr;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        DWORD bstyle =
            WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == defIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        // Only the first button starts a group, which puts the whole row in one group for
        // arrow-key movement.
        if (i == 0)
            bstyle |= WS_GROUP;
        HWND button = CreateWindowEx(
            0, "Button", buttons[i].label, bstyle, bx, buttonsY, kButtonWidth, kButtonHeight, box,
            reinterpret_cast<HMENU>(static_cast<LONG_PTR>(buttons[i].id)), nullptr, nullptr);
        SendMessage(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
        if (i == defIndex)
            defButton = button;
        bx += kButtonWidth + kButtonGap;
    }
    w->dialog->defId = table.defaultButton().id;
    SendMessage(box, WM_INITDIALOG, 0, 0);
    ShowWindow(box, SW_SHOWNORMAL);
    if (defButton)
        SetFocus(defButton);
    return box;
}

} // namespace

int MessageBox(HWND hWnd, LPCSTR text, LPCSTR caption, UINT type) {
    std::string body = text ? text : "";
    std::string title = caption ? caption : platform::applicationName();
    const auto& me = ThreadQueue::current();
    auto windowThread = windowThreadQueue();
    // Handed over only when the caller names no owner and has no top-level windows itself, while
    // another noted thread still has some. Otherwise the box runs here.
    bool handOver = !hWnd && me->topLevelCount.load() == 0 && windowThread && windowThread != me &&
                    windowThread->topLevelCount.load() > 0;
    if (handOver) {
        struct Answer {
            std::mutex mutex;
            std::condition_variable cv;
            bool done = false;
            int id = 0;
        };
        // Shared between the waiting caller and the callback, so it lives until both have let go
        // of it.
        auto reply = std::make_shared<Answer>();
        auto deliver = [reply](int id) {
            std::lock_guard lock(reply->mutex);
            // The first answer counts; later ones are dropped.
            if (reply->done)
                return;
            reply->done = true;
            reply->id = id;
            reply->cv.notify_all();
        };
        // Runs when the window thread next serves its sent calls, and returns once the box is
        // shown; that thread's own message loop then drives it. The strings are captured by value.
        // A failed creation must deliver 0, since no window exists to answer.
        windowThread->sendCall([body, title, type, deliver] {
            if (!createBox(nullptr, body, title, type, deliver))
                deliver(0);
        });
        std::unique_lock lock(reply->mutex);
        // The predicate also covers an answer delivered before the wait begins.
        reply->cv.wait(lock, [&] { return reply->done; });
        return reply->id;
    }
    // A child window passed as owner is replaced by its top-level window.
    HWND owner = hWnd ? GetAncestor(hWnd, GA_ROOT) : nullptr;
    HWND box = createBox(owner, body, title, type, nullptr);
    if (!box)
        return 0;
    return static_cast<int>(platform::runModal(box, owner));
}

namespace platform {

// Leaves `type` untouched when it returns false. The procedure check must come before boxDataOf,
// because it is what shows that classData holds a BoxData.
bool messageBoxStyle(HWND box, UINT& type) {
    auto window = findWindow(box);
    if (!window || window->queue.get() != ThreadQueue::current().get())
        return false;
    if (!window->dialog || reinterpret_cast<DLGPROC>(window->dialog->dlgProc) != &boxProc)
        return false;
    auto* data = boxDataOf(box);
    if (!data)
        return false;
    type = data->type;
    return true;
}

} // namespace platform

namespace platform::win {

namespace {
std::mutex g_windowThreadMutex;
// Never destroyed: a worker may ask for a box while the process exits.
std::weak_ptr<ThreadQueue>& windowThread() {
    static auto* queue = new std::weak_ptr<ThreadQueue>;
    return *queue;
}
} // namespace

std::shared_ptr<ThreadQueue> windowThreadQueue() {
    std::lock_guard lock(g_windowThreadMutex);
    // Null when no thread was noted or the noted queue is gone; the weak reference does not keep a
    // finished thread's queue alive.
    return windowThread().lock();
}

void noteWindowThread(const std::shared_ptr<ThreadQueue>& queue) {
    std::lock_guard lock(g_windowThreadMutex);
    // The first thread noted keeps the role while its queue lives; a later one takes over only
    // after that.
    if (!windowThread().lock())
        windowThread() = queue;
}

} // namespace platform::win
