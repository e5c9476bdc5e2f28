// The handle table shared by every thread: handles are counted numbers mapped to the
// objects, so a deleted handle stays dead and a forged one is refused.
#include "Objects.h"

#include <mutex>
#include <unordered_map>

namespace platform::draw {
namespace {

struct HandleTable {
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, std::shared_ptr<Object>> objects;
    // Above the range of integer resource names, four apart like the platform's.
    std::uintptr_t next = 0x10000;
};

HandleTable& table() {
    static HandleTable* instance = new HandleTable; // outlives every static user
    return *instance;
}

} // namespace

HGDIOBJ addObject(std::shared_ptr<Object> object) {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    std::uintptr_t id = t.next;
    t.next += 4;
    t.objects.emplace(id, std::move(object));
    return reinterpret_cast<HGDIOBJ>(id);
}

std::shared_ptr<Object> findObject(const void* handle) {
    if (!handle)
        return nullptr;
    auto& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == t.objects.end() ? nullptr : it->second;
}

void removeObject(const void* handle) {
    std::shared_ptr<Object> doomed; // freed outside the lock
    auto& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it != t.objects.end()) {
        doomed = std::move(it->second);
        t.objects.erase(it);
    }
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
