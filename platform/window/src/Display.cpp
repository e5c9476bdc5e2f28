// The backend in force, and what the window system tells it.
#include "window/Display.h"

#include "kernel/BeepHandler.h"

#include "window/Window.h"
#include "window/src/DisplayLink.h"
#include "window/src/Geometry.h"
#include "window/src/SurfaceDC.h"
#include "window/src/ThreadQueue.h"
#include "window/src/WindowTable.h"

#include <mutex>

namespace platform {

namespace {

// Holds the process's one display backend and tells it about top-level windows. currentBackend
// opens a backend on first use unless installBackend has supplied one, and both connect it to
// window input and to Beep under this mutex. backendCreated marks a window as known; until then
// backendStateChanged and presentPendingFrames pass it over.
std::mutex g_backendMutex;
// Never destroyed: the display outlives every window, also while the process exits.
std::unique_ptr<Backend>& backendSlot() {
    static auto* slot = new std::unique_ptr<Backend>;
    return *slot;
}

} // namespace

// openBackend and attach run with the mutex held, and it is not recursive, so neither may call
// currentBackend.
Backend& currentBackend() {
    std::lock_guard lock(g_backendMutex);
    if (!backendSlot()) {
        backendSlot() = openBackend();
        backendSlot()->attach(windowInputSink());
        // Beep plays through the display that runs.
        setBeepHandler([](DWORD frequency, DWORD duration) { currentBackend().beep(frequency, duration); });
    }
    return *backendSlot();
}

// A null backend empties the slot, and the next currentBackend opens a new one.
void installBackend(std::unique_ptr<Backend> backend) {
    std::lock_guard lock(g_backendMutex);
    backendSlot() = std::move(backend);
    if (backendSlot()) {
        backendSlot()->attach(windowInputSink());
        // The handler looks the backend up at each beep, so it holds no reference to a replaced
        // one.
        setBeepHandler([](DWORD frequency, DWORD duration) { currentBackend().beep(frequency, duration); });
    }
}

void presentPendingFrames() {
    const auto& queue = win::ThreadQueue::current();
    for (HWND top : queue->topLevels) {
        auto* w = win::ownWindow(top);
        if (!w || !w->surfaceDirty || !w->knownToBackend || !(w->style & WS_VISIBLE))
            continue;
        win::ensureSurface(*w);
        // Cleared before presenting, so a mark set meanwhile is kept for the next round.
        w->surfaceDirty = false;
        currentBackend().presentPart(top, w->surface->pixels().data(), w->surface->width(),
                                     w->surface->height(), w->surfaceChanged);
    }
}

} // namespace platform

namespace platform::win {

namespace {

TopLevelInfo infoOf(const WindowObject& w) {
    TopLevelInfo info;
    info.title = w.text;
    info.clientOnScreen = w.rect;
    info.owner = w.owner;
    info.visible = (w.style & WS_VISIBLE) != 0;
    info.hasCloseBox = (w.style & WS_SYSMENU) != 0;
    // A window with an owner is reported as modal.
    info.modal = w.owner != nullptr;
    return info;
}

} // namespace

void backendCreated(WindowObject& window) {
    ensureSurface(window);
    // Set before the call, so code run from windowCreated already finds the window known.
    window.knownToBackend = true;
    currentBackend().windowCreated(window.handle, infoOf(window));
}

void backendStateChanged(WindowObject& window) {
    if (window.isChild() || !window.knownToBackend || window.destroying)
        return;
    auto& backend = currentBackend();
    TopLevelInfo info = infoOf(window);
    backend.windowShown(window.handle, info.visible);
    backend.windowEnabled(window.handle, !(window.style & WS_DISABLED));
    backend.windowMoved(window.handle, info.clientOnScreen);
    ensureSurface(window);
}

} // namespace platform::win
