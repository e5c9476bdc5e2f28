// The handle table shared by every thread. A handle names a slot of a flat table and the
// slot's generation, so a look-up is an index and a compare, a deleted handle stays dead
// when its slot serves again, and a forged one is refused.
#include "Objects.h"

#include <array>
#include <atomic>
#include <deque>
#include <mutex>

namespace platform::draw {
namespace {

static_assert(sizeof(void*) == 8, "handles carry their slot's generation in their upper half");

// Above the range of integer resource names, four apart like the platform's; the upper
// half of a handle is its slot's generation.
constexpr std::uintptr_t kBase = 0x10000;
constexpr std::size_t kChunkSize = 256;
constexpr std::size_t kChunks = 4096; // a million objects at once
constexpr std::uint32_t kSlots = kChunkSize * kChunks;

// The handle a slot answers to is kept beside its object, so a look-up with a stale
// handle is refused without touching an object that another thread may be freeing.
struct Cell {
    std::atomic<std::uintptr_t> handle{0};
    std::atomic<Object*> object{nullptr};
};

using Chunk = std::array<Cell, kChunkSize>;

struct HandleTable {
    // Readers look up without a lock: a chunk, once made, stays where it is.
    std::array<std::atomic<Chunk*>, kChunks> chunks{};

    // Writers only, under the mutex.
    std::mutex mutex;
    std::vector<std::unique_ptr<Chunk>> made;    // owns what `chunks` points at
    std::vector<std::shared_ptr<Object>> owners; // by slot
    std::vector<std::uint32_t> generations;      // by slot
    std::deque<std::uint32_t> free;              // oldest first, so a slot rests long
};

HandleTable& table() {
    static HandleTable* instance = new HandleTable; // outlives every static user
    return *instance;
}

std::uintptr_t handleOf(std::uint32_t slot, std::uint32_t generation) {
    return (static_cast<std::uintptr_t>(generation) << 32) | (kBase + 4 * static_cast<std::uintptr_t>(slot));
}

// The slot a handle names, or kSlots for a value no handle has.
std::uint32_t slotOf(std::uintptr_t handle) {
    const std::uintptr_t low = handle & 0xFFFFFFFFu;
    if (low < kBase || (low - kBase) % 4 != 0 || (low - kBase) / 4 >= kSlots)
        return kSlots;
    return static_cast<std::uint32_t>((low - kBase) / 4);
}

Cell* cellOf(HandleTable& t, std::uint32_t slot) {
    Chunk* chunk = t.chunks[slot / kChunkSize].load(std::memory_order_acquire);
    return chunk ? &(*chunk)[slot % kChunkSize] : nullptr;
}

} // namespace

HGDIOBJ addObject(std::shared_ptr<Object> object) {
    if (!object)
        return nullptr;
    auto& t = table();
    std::lock_guard lock(t.mutex);
    std::uint32_t slot;
    if (!t.free.empty()) {
        slot = t.free.front();
        t.free.pop_front();
    } else {
        if (t.owners.size() >= kSlots)
            return nullptr;
        slot = static_cast<std::uint32_t>(t.owners.size());
        if (slot % kChunkSize == 0) {
            t.made.push_back(std::make_unique<Chunk>());
            t.chunks[slot / kChunkSize].store(t.made.back().get(), std::memory_order_release);
        }
        t.owners.emplace_back();
        t.generations.push_back(0);
    }
    const std::uintptr_t handle = handleOf(slot, t.generations[slot]);
    object->handle = handle;
    Cell* cell = cellOf(t, slot);
    cell->object.store(object.get(), std::memory_order_release);
    cell->handle.store(handle, std::memory_order_release);
    t.owners[slot] = std::move(object);
    return reinterpret_cast<HGDIOBJ>(handle);
}

Object* findObject(const void* handle) {
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    const std::uint32_t slot = slotOf(value);
    if (slot == kSlots)
        return nullptr;
    Cell* cell = cellOf(table(), slot);
    if (!cell || cell->handle.load(std::memory_order_acquire) != value)
        return nullptr;
    Object* object = cell->object.load(std::memory_order_acquire);
    // Still the same handle after reading the object: the slot did not change hands.
    return cell->handle.load(std::memory_order_relaxed) == value ? object : nullptr;
}

void removeObject(const void* handle) {
    std::shared_ptr<Object> doomed; // freed outside the lock
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    const std::uint32_t slot = slotOf(value);
    if (slot == kSlots)
        return;
    auto& t = table();
    std::lock_guard lock(t.mutex);
    if (slot >= t.owners.size() || !t.owners[slot] || t.owners[slot]->handle != value)
        return;
    Cell* cell = cellOf(t, slot);
    cell->handle.store(0, std::memory_order_relaxed);
    cell->object.store(nullptr, std::memory_order_release);
    doomed = std::move(t.owners[slot]);
    ++t.generations[slot];
    t.free.push_back(slot);
}

bool intersect(const RECT& a, const RECT& b, RECT& out) {
    out.left = std::max(a.left, b.left);
    out.top = std::max(a.top, b.top);
    out.right = std::min(a.right, b.right);
    out.bottom = std::min(a.bottom, b.bottom);
    if (out.left >= out.right || out.top >= out.bottom) {
        out = RECT{0, 0, 0, 0};
        return false;
    }
    return true;
}

Target targetOf(const DCObject& dc) {
    Target t;
    if (dc.memory) {
        if (dc.state.bitmap && !dc.state.bitmap->pixels.empty()) {
            t.surface = &dc.state.bitmap->pixels;
            t.clip = RECT{0, 0, t.surface->width(), t.surface->height()};
        }
        return t;
    }
    if (!dc.windowSurface)
        return t;
    t.surface = dc.windowSurface.get();
    t.ox = dc.origin.x;
    t.oy = dc.origin.y;
    if (!intersect(dc.clip, RECT{0, 0, t.surface->width(), t.surface->height()}, t.clip))
        t.surface = nullptr;
    return t;
}

void fillRect(const Target& target, RECT r, Pixel color) {
    if (!target.surface)
        return;
    RECT s{r.left + target.ox, r.top + target.oy, r.right + target.ox, r.bottom + target.oy};
    RECT c;
    if (!intersect(s, target.clip, c))
        return;
    for (int y = c.top; y < c.bottom; ++y)
        std::fill(target.surface->row(y) + c.left, target.surface->row(y) + c.right, color);
}

} // namespace platform::draw
