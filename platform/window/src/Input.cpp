// Input from backends and the automation: queued on the window's thread, turned into
// mouse and keyboard messages when retrieved.
#include "window/Input.h"

#include "window/Display.h"
#include "window/Messages.h"
#include "window/Window.h"
#include "window/src/Geometry.h"
#include "window/src/InputRouting.h"
#include "window/src/SurfaceDC.h"
#include "window/src/WindowTable.h"
#include "window/src/WindowTree.h"

namespace platform::win {

namespace {

// Carries user input from the display to the thread that owns the window, then shapes it into
// messages there. The sink packs each call into an event and puts it on the queue of the top-level
// window's thread; events for a window that no longer exists are dropped. When that thread looks
// for a message, inputToMessage chooses the target by focus, capture or hit test, and fills the
// MSG. On the way it updates the queue's modifiers and mouse buttons, which GetKeyState later
// reads. Characters come either from text input or from key presses through characterOfKey.
void deliver(const InputEvent& event) {
    if (auto window = findWindow(event.topLevel))
        window->queue->deliverInput(event);
}

// Keeps no state of its own. The events are filled in by position: kind, window, point, button,
// wheel delta, key, modifiers; the button is 1 for the right one and 0 otherwise.
class WindowInputSink final : public InputSink {
public:
    void mouseMove(HWND top, POINT p, UINT mods) override {
        deliver({InputKind::MouseMove, top, p, 0, 0, 0, mods});
    }
    void mouseButton(HWND top, POINT p, MouseButton button, bool down, UINT mods) override {
        deliver({down ? InputKind::ButtonDown : InputKind::ButtonUp, top, p,
                 button == MouseButton::Right ? 1 : 0, 0, 0, mods});
    }
    void mouseWheel(HWND top, POINT p, int delta, UINT mods) override {
        deliver({InputKind::Wheel, top, p, 0, delta, 0, mods});
    }
    void key(HWND top, UINT vk, bool down, UINT mods) override {
        deliver({down ? InputKind::KeyDown : InputKind::KeyUp, top, {}, 0, 0, vk, mods});
    }
    void text(HWND top, const std::string& utf8) override {
        // One WM_CHAR per code point.
        for (std::size_t i = 0; i < utf8.size();) {
            unsigned char c = static_cast<unsigned char>(utf8[i]);
            // The lead byte tells how many bytes follow, and each of those adds six bits. For the
            // bytes C3 A9, one byte follows, 0xC3 leaves 3, and 3 * 64 + 0x29 gives 0xE9. A
            // sequence cut short by the end of the string uses the bytes there are.
            int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
            UINT cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
            for (int k = 1; k <= extra && i + static_cast<std::size_t>(k) < utf8.size(); ++k)
                cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
            i += static_cast<std::size_t>(extra) + 1;
            deliver({InputKind::Char, top, {}, 0, 0, cp, 0});
        }
    }
    void closeRequested(HWND top) override { deliver({InputKind::Close, top, {}, 0, 0, 0, 0}); }
    void exposed(HWND top) override {
        if (auto window = findWindow(top)) {
            // The marking runs on the window's own thread. The call holds the handle, not the
            // pointer, and looks it up again, because the window may be destroyed before the call
            // runs.
            window->queue->sendCall([top] {
                if (auto* w = ownWindow(top))
                    markChanged(*w, nullptr);
            });
        }
    }
};

// The deepest visible, enabled window under a point given in `window`'s client area.
HWND hitTest(WindowObject& window, POINT client) {
    auto kids = childrenOf(window);
    // Goes from the last child to the first, so the later of two overlapping siblings gets the
    // point.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        auto child = findWindow(*it);
        if (!child || !(child->style & WS_VISIBLE))
            continue;
        if (!contains(child->rect, client))
            continue;
        // A disabled child still covers what lies beneath it: the point goes to its parent, not to
        // a sibling below.
        if (child->style & WS_DISABLED)
            return window.handle;
        RECT in = nonClientInsets(*child);
        // Child rectangles are relative to the parent's client area, so the point moves by the
        // child's position and edge. With a sunken child at (10, 10), the point (15, 20) becomes
        // (3, 8).
        return hitTest(*child, {client.x - child->rect.left - in.left, client.y - child->rect.top - in.top});
    }
    return window.handle;
}

// Buttons come from the thread's running record, Shift and Control from the event itself.
UINT mouseKeys(const ThreadQueue& queue, UINT mods) {
    UINT keys = queue.mouseButtons;
    if (mods & kModShift)
        keys |= MK_SHIFT;
    if (mods & kModControl)
        keys |= MK_CONTROL;
    return keys;
}

} // namespace

// False means the event gives no message, and PeekMessage then discards it. The same event can
// come through here several times, as when it is peeked without removal or held back by a filter,
// so the changes made to the queue must bear repeating.
bool inputToMessage(const InputEvent& event, MSG& msg) {
    const auto& queue = ThreadQueue::current();
    auto* top = ownWindow(event.topLevel);
    if (!top || !(top->style & WS_VISIBLE))
        return false;
    // Stored with the event, so GetKeyState answers for the input being handled rather than for
    // keys pressed since.
    queue->modifiers = event.modifiers;
    switch (event.kind) {
    case InputKind::Close:
        // A disabled window, or a greyed close box, takes no close.
        if ((top->style & WS_DISABLED) || top->closeGreyed)
            return false;
        msg = MSG{top->handle, WM_CLOSE, 0, 0, 0, {}};
        return true;
    case InputKind::KeyDown:
    case InputKind::KeyUp:
    case InputKind::Char: {
        // Keys go to the focus of the window that has the keyboard; a window disabled
        // by a modal box passes them to the box.
        WindowObject* target = top;
        if (top->style & WS_DISABLED) {
            auto* active = queue->active ? ownWindow(queue->active) : nullptr;
            if (!active || (active->style & WS_DISABLED))
                return false;
            target = active;
        }
        HWND to = target->handle;
        // The focus counts only when it is the target or inside it; otherwise the key goes to the
        // target window itself.
        if (queue->focus && (queue->focus == to || IsChild(to, queue->focus)))
            to = queue->focus;
        UINT message = event.kind == InputKind::KeyDown ? WM_KEYDOWN
                       : event.kind == InputKind::KeyUp ? WM_KEYUP
                                                        : WM_CHAR;
        // The repeat count is 1. For a release the two top bits are set too, meaning that the key
        // was down and is now going up.
        msg = MSG{to, message, event.key, event.kind == InputKind::KeyUp ? LPARAM(0xC0000001) : LPARAM(1),
                  0,  {}};
        return true;
    }
    case InputKind::MouseMove:
    case InputKind::ButtonDown:
    case InputKind::ButtonUp:
    case InputKind::Wheel:
        break;
    }
    // The button record changes before the tests for capture and disabled windows, so a release
    // that yields no message still clears its bit. It also means that a press message includes its
    // own button in the key flags and a release message does not.
    UINT bit = event.button == 1 ? MK_RBUTTON : MK_LBUTTON;
    if (event.kind == InputKind::ButtonDown)
        queue->mouseButtons |= bit;
    else if (event.kind == InputKind::ButtonUp)
        queue->mouseButtons &= ~bit;
    HWND target = nullptr;
    // A living capture window takes the mouse before any hit test, even when the top-level window
    // is disabled.
    if (queue->capture && findWindow(queue->capture)) {
        target = queue->capture;
    } else {
        if (top->style & WS_DISABLED)
            return false; // the owner of a modal box takes no clicks
        target = hitTest(*top, event.pos);
    }
    auto* targetWindow = ownWindow(target);
    if (!targetWindow)
        return false;
    // A press activates its window before the button message is returned. The comparison keeps a
    // repeated look at the same press from activating it again.
    if (event.kind == InputKind::ButtonDown && queue->active != top->handle && !(top->style & WS_DISABLED))
        SetActiveWindow(top->handle);
    POINT origin = clientOriginInTop(*targetWindow);
    // Under capture the point may lie outside the target and be negative: position (30, 45) with
    // origin (50, 40) gives (-20, 5). MAKELPARAM keeps the low 16 bits of each, to be read back as
    // signed.
    POINT local{event.pos.x - origin.x, event.pos.y - origin.y};
    UINT keys = mouseKeys(*queue, event.modifiers);
    switch (event.kind) {
    case InputKind::MouseMove:
        msg = MSG{target, WM_MOUSEMOVE, keys, MAKELPARAM(local.x, local.y), 0, {}};
        return true;
    case InputKind::ButtonDown:
        msg = MSG{target, event.button == 1 ? WM_RBUTTONDOWN : WM_LBUTTONDOWN,
                  keys,   MAKELPARAM(local.x, local.y),
                  0,      {}};
        return true;
    case InputKind::ButtonUp:
        msg = MSG{target, event.button == 1 ? WM_RBUTTONUP : WM_LBUTTONUP,
                  keys,   MAKELPARAM(local.x, local.y),
                  0,      {}};
        return true;
    case InputKind::Wheel: {
        // The wheel goes to the window under the pointer; it passes unhandled wheels up.
        POINT screen{event.pos.x + top->rect.left, event.pos.y + top->rect.top};
        // Unlike the other mouse messages this one carries screen coordinates. A negative delta
        // keeps its sign in 16 bits: -120 is stored as 0xFF88 in the high word.
        msg = MSG{target,
                  WM_MOUSEWHEEL,
                  MAKEWPARAM(keys, static_cast<WORD>(static_cast<short>(event.wheelDelta))),
                  MAKELPARAM(screen.x, screen.y),
                  0,
                  {}};
        return true;
    }
    default:
        return false;
    }
}

} // namespace platform::win

namespace platform {

InputSink& windowInputSink() {
    static win::WindowInputSink sink;
    return sink;
}

// Zero means no character, and TranslateMessage then queues no WM_CHAR. Control is tested first
// and gives control codes for letters only: Ctrl+C is 0x43 - 0x41 + 1 = 3.
UINT characterOfKey(UINT vk, UINT mods) {
    bool shift = (mods & kModShift) != 0;
    if (mods & kModControl) {
        if (vk >= 'A' && vk <= 'Z')
            return vk - 'A' + 1;
        return 0;
    }
    if (vk >= 'A' && vk <= 'Z')
        return shift ? vk : vk + ('a' - 'A');
    if (vk >= '0' && vk <= '9' && !shift)
        return vk;
    switch (vk) {
    case VK_SPACE:
        return ' ';
    case VK_RETURN:
        return '\r';
    case VK_BACK:
        return 8;
    case VK_TAB:
        return '\t';
    case VK_ESCAPE:
        return 0x1B;
    default:
        return 0;
    }
}

} // namespace platform

// Tells the state as of the last input this thread turned into a message. Keys other than those
// tested here read as up; a pressed one sets the top bit, which makes the result negative.
SHORT GetKeyState(int vk) {
    const auto& queue = platform::win::ThreadQueue::current();
    bool down = false;
    if (vk == static_cast<int>(VK_SHIFT))
        down = queue->modifiers & platform::kModShift;
    else if (vk == static_cast<int>(VK_CONTROL))
        down = queue->modifiers & platform::kModControl;
    else if (vk == static_cast<int>(VK_MENU))
        down = queue->modifiers & platform::kModAlt;
    else if (vk == static_cast<int>(VK_LBUTTON))
        down = queue->mouseButtons & MK_LBUTTON;
    return down ? static_cast<SHORT>(0x8000) : 0;
}

BOOL MessageBeep(UINT) {
    platform::currentBackend().beep(800, 100);
    return TRUE;
}
