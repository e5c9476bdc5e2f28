// The objects behind GDI handles and the one table that hands them out. Handles are
// numbers, never addresses, so a stale or forged handle is refused instead of followed.
// A look-up lends the object without counting a reference: the caller holds the handle
// for the time of its call, and a selected object cannot be deleted.
#pragma once

#include "draw/Gdi.h"
#include "draw/Surface.h"
#include "draw/Text.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::draw {

class FontFace;

enum class Kind { Bitmap, Brush, Pen, Font, DC, Icon, ImageList };

struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    const Kind kind;
    std::uintptr_t handle = 0; // set once, when the table takes the object
    bool stock = false;
    int selections = 0; // how many contexts hold it selected
};

struct BitmapObject : Object {
    BitmapObject() : Object(Kind::Bitmap) {}
    Surface pixels;
    int bitsPixel = 32;
};

struct BrushObject : Object {
    BrushObject() : Object(Kind::Brush) {}
    bool hollow = false;
    COLORREF color = 0;
};

struct PenObject : Object {
    PenObject() : Object(Kind::Pen) {}
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
};

struct FontObject : Object {
    FontObject() : Object(Kind::Font) {}
    LOGFONTA logFont{};
    std::shared_ptr<FontFace> face;
};

// What SaveDC keeps and RestoreDC brings back. The objects stay alive while selected
// (DeleteObject refuses them), so the state only points at them.
struct DCState {
    HGDIOBJ bitmapHandle = nullptr;
    BitmapObject* bitmap = nullptr;
    HGDIOBJ brushHandle = nullptr;
    BrushObject* brush = nullptr;
    HGDIOBJ penHandle = nullptr;
    PenObject* pen = nullptr;
    HGDIOBJ fontHandle = nullptr;
    FontObject* font = nullptr;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    POINT position{0, 0};
};

struct DCObject : Object {
    DCObject() : Object(Kind::DC) {}
    bool memory = true;
    std::shared_ptr<Surface> windowSurface; // window contexts only
    POINT origin{0, 0};                     // window contexts only
    RECT clip{0, 0, 0, 0};                  // window contexts only, surface coordinates
    DCState state;
    std::vector<DCState> saved;
};

struct IconObject : Object {
    IconObject() : Object(Kind::Icon) {}
    Surface color;
    std::vector<std::uint8_t> mask; // 1 where the icon is transparent
    bool alpha = false;             // colour pixels carry alpha in their top byte
    int bitsPixel = 32;
};

// Where a context draws: a surface, the surface position of logical (0, 0), and the
// surface rectangle nothing is drawn outside of.
struct Target {
    Surface* surface = nullptr;
    int ox = 0;
    int oy = 0;
    RECT clip{0, 0, 0, 0};
};

// Null when the table is full.
HGDIOBJ addObject(std::shared_ptr<Object> object);
Object* findObject(const void* handle);
void removeObject(const void* handle);

template <class T> T* find(const void* handle, Kind kind) {
    Object* object = findObject(handle);
    return object && object->kind == kind ? static_cast<T*>(object) : nullptr;
}
inline DCObject* findDC(HDC hdc) {
    return find<DCObject>(hdc, Kind::DC);
}
inline BitmapObject* findBitmap(const void* h) {
    return find<BitmapObject>(h, Kind::Bitmap);
}
inline IconObject* findIcon(HICON h) {
    return find<IconObject>(h, Kind::Icon);
}

// Serialises what creates and ends selections and deletes objects, so two threads never
// delete one object twice or select what another deletes.
std::mutex& lifeMutex();

// The context's target; an empty one (no surface) when it draws nowhere.
Target targetOf(const DCObject& dc);

// Resolves a brush handle, including the platform's (HBRUSH)(COLOR_xxx + 1) form.
BrushObject* brushFor(HBRUSH brush);

// Fills a logical rectangle of the target with one colour, clipped.
void fillRect(const Target& target, RECT logical, Pixel color);

// Intersection of two rectangles; false (and an empty result) when they do not meet.
bool intersect(const RECT& a, const RECT& b, RECT& out);

} // namespace platform::draw
