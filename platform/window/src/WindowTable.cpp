// Handle to window table, shared by all threads: slots in fixed chunks, found by the
// index a handle carries. A slot freed is used again under a new generation, so a stale
// handle never names a newer window. Look-ups by the window's own thread take no lock.
#include "window/src/WindowTable.h"

#include "kernel/LastError.h"
#include "window/src/ThreadQueue.h"

#include <array>
#include <atomic>
#include <deque>
#include <mutex>

namespace platform::win {

namespace {

// A handle: kBase + 4 * (generation << kIndexBits | index). Generations start at 1, so
// no handle is null, and 44 bits of them are never used up.
constexpr std::uintptr_t kBase = 0x10010;
constexpr unsigned kIndexBits = 18;
constexpr std::size_t kChunkSize = 1024;
constexpr std::size_t kChunks = (std::size_t{1} << kIndexBits) / kChunkSize;

struct Slot {
    // The handle of the window in the slot, or 0. Written last when a window moves in
    // and first when it leaves.
    std::atomic<std::uintptr_t> handle{0};
    std::atomic<WindowObject*> window{nullptr};
    // The queue of the window's thread: compared, never followed, by other threads.
    std::atomic<const ThreadQueue*> queue{nullptr};
    std::uintptr_t generation = 0;     // under g_mutex
    std::shared_ptr<WindowObject> own; // under g_mutex; read without it by the owning thread
};

struct Chunk {
    std::array<Slot, kChunkSize> slots;
};

std::mutex g_mutex;
// Chunks are made on demand and never freed or moved: a reader may hold a slot's
// address while other threads add windows.
std::array<std::atomic<Chunk*>, kChunks> g_chunks{};
std::size_t g_slotsMade = 0; // under g_mutex
// Freed places, oldest first. One is used again only once many wait, so generations
// grow slowly and handles stay small numbers.
constexpr std::size_t kFreeKept = 1024;
std::deque<std::size_t>& freeSlots() { // under g_mutex
    static auto* list = new std::deque<std::size_t>;
    return *list;
}
// Top-level windows in order of creation, for EnumWindows. Under g_mutex.
std::vector<HWND>& topLevelList() {
    static auto* list = new std::vector<HWND>;
    return *list;
}

std::uintptr_t keyOf(HWND hwnd) {
    return reinterpret_cast<std::uintptr_t>(hwnd);
}

std::size_t indexOf(std::uintptr_t key) {
    return static_cast<std::size_t>(((key - kBase) / 4) & ((std::uintptr_t{1} << kIndexBits) - 1));
}

Slot* slotOf(HWND hwnd) {
    std::uintptr_t key = keyOf(hwnd);
    if (key < kBase || (key - kBase) % 4 != 0)
        return nullptr;
    std::size_t index = indexOf(key);
    Chunk* chunk = g_chunks[index / kChunkSize].load(std::memory_order_acquire);
    if (!chunk)
        return nullptr;
    Slot* slot = &chunk->slots[index % kChunkSize];
    return slot->handle.load(std::memory_order_acquire) == key ? slot : nullptr;
}

Slot& slotAt(std::size_t index) {
    return g_chunks[index / kChunkSize].load(std::memory_order_relaxed)->slots[index % kChunkSize];
}

} // namespace

std::shared_ptr<WindowObject> findWindow(HWND hwnd) {
    std::lock_guard lock(g_mutex);
    Slot* slot = slotOf(hwnd);
    return slot ? slot->own : nullptr;
}

WindowObject* localWindow(HWND hwnd) {
    Slot* slot = slotOf(hwnd);
    const ThreadQueue* mine = ThreadQueue::existing();
    if (!slot || !mine || slot->queue.load(std::memory_order_acquire) != mine)
        return nullptr;
    // Only this thread adds or removes its windows, so the slot still holds the window
    // whose handle matched.
    return slot->window.load(std::memory_order_relaxed);
}

WindowObject* ownWindow(HWND hwnd) {
    WindowObject* window = localWindow(hwnd);
    if (!window)
        return platform::failWith<WindowObject*>(ERROR_INVALID_WINDOW_HANDLE, nullptr);
    return window;
}

bool windowExists(HWND hwnd) {
    return hwnd && slotOf(hwnd) != nullptr;
}

std::shared_ptr<WindowObject> holdWindow(WindowObject& window) {
    // The owning thread alone empties the slot, so its reference is stable here.
    Slot* slot = slotOf(window.handle);
    return slot ? slot->own : nullptr;
}

std::shared_ptr<WindowObject> addWindow(bool child, std::shared_ptr<ThreadQueue> queue) {
    auto window = std::make_shared<WindowObject>();
    window->childWindow = child;
    window->queue = std::move(queue);
    std::lock_guard lock(g_mutex);
    std::size_t index;
    if (freeSlots().size() > kFreeKept) {
        index = freeSlots().front();
        freeSlots().pop_front();
    } else {
        index = g_slotsMade++;
        if (index >= kChunks * kChunkSize) {
            --g_slotsMade;
            return platform::failWith<std::shared_ptr<WindowObject>>(ERROR_NOT_ENOUGH_MEMORY, nullptr);
        }
        auto& chunk = g_chunks[index / kChunkSize];
        if (!chunk.load(std::memory_order_relaxed))
            chunk.store(new Chunk, std::memory_order_release); // kept for the process's life
    }
    Slot& slot = slotAt(index);
    ++slot.generation;
    std::uintptr_t key = kBase + 4 * ((slot.generation << kIndexBits) | index);
    window->handle = reinterpret_cast<HWND>(key);
    slot.own = window;
    slot.window.store(window.get(), std::memory_order_relaxed);
    slot.queue.store(window->queue.get(), std::memory_order_relaxed);
    slot.handle.store(key, std::memory_order_release);
    if (!child)
        topLevelList().push_back(window->handle);
    return window;
}

void removeWindow(HWND hwnd) {
    std::shared_ptr<WindowObject> keep; // freed after the lock is let go
    std::lock_guard lock(g_mutex);
    Slot* slot = slotOf(hwnd);
    if (!slot)
        return;
    slot->handle.store(0, std::memory_order_release);
    slot->window.store(nullptr, std::memory_order_relaxed);
    slot->queue.store(nullptr, std::memory_order_relaxed);
    keep = std::move(slot->own);
    if (!keep->childWindow)
        std::erase(topLevelList(), hwnd);
    freeSlots().push_back(indexOf(keyOf(hwnd)));
}

std::vector<HWND> topLevelWindows() {
    std::lock_guard lock(g_mutex);
    return topLevelList();
}

} // namespace platform::win
