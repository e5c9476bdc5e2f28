// Handle to window table, shared by all threads.
#include "window/src/WindowTable.h"

#include "kernel/LastError.h"
#include "window/src/ThreadQueue.h"

#include <map>
#include <mutex>

namespace platform::win {

namespace {

std::mutex g_mutex;
std::uintptr_t g_nextHandle = 0x10010;
// Never destroyed: worker threads may still post while the process exits.
std::map<std::uintptr_t, std::shared_ptr<WindowObject>>& table() {
    static auto* map = new std::map<std::uintptr_t, std::shared_ptr<WindowObject>>;
    return *map;
}

} // namespace

std::shared_ptr<WindowObject> findWindow(HWND hwnd) {
    std::lock_guard lock(g_mutex);
    auto it = table().find(reinterpret_cast<std::uintptr_t>(hwnd));
    return it == table().end() ? nullptr : it->second;
}

WindowObject* ownWindow(HWND hwnd) {
    auto window = findWindow(hwnd);
    if (!window || window->queue->thread() != std::this_thread::get_id())
        return platform::failWith<WindowObject*>(ERROR_INVALID_WINDOW_HANDLE, nullptr);
    // The table keeps the object alive until the window is destroyed, on this thread.
    return window.get();
}

std::shared_ptr<WindowObject> addWindow(bool child, std::shared_ptr<ThreadQueue> queue) {
    auto window = std::make_shared<WindowObject>();
    window->childWindow = child;
    window->queue = std::move(queue);
    std::lock_guard lock(g_mutex);
    auto key = g_nextHandle;
    g_nextHandle += 4;
    window->handle = reinterpret_cast<HWND>(key);
    table().emplace(key, window);
    return window;
}

void removeWindow(HWND hwnd) {
    std::shared_ptr<WindowObject> keep;
    std::lock_guard lock(g_mutex);
    auto it = table().find(reinterpret_cast<std::uintptr_t>(hwnd));
    if (it != table().end()) {
        keep = std::move(it->second);
        table().erase(it);
    }
}

std::vector<HWND> topLevelWindows() {
    std::lock_guard lock(g_mutex);
    std::vector<HWND> result;
    for (auto& [key, window] : table())
        if (!window->childWindow)
            result.push_back(window->handle);
    return result;
}

} // namespace platform::win
