// Device contexts: memory contexts over a selected bitmap, window contexts over a surface
// the window system shares, object selection, saved states, colours and modes.
#include "Objects.h"
#include "StockObjects.h"

#include "kernel/LastError.h"

#include <cstring>
#include <mutex>

namespace platform::draw {
namespace {

// Adds delta to the selection count of each object the state points at, skipping empty slots. The
// counts are plain shared numbers, so the callers hold lifeMutex, and each +1 must be matched by a
// -1 on the same state before that state is replaced or dropped.
void adjustSelections(const DCState& s, int delta) {
    for (Object* o : {static_cast<Object*>(s.bitmap), static_cast<Object*>(s.brush),
                      static_cast<Object*>(s.pen), static_cast<Object*>(s.font)})
        if (o)
            o->selections += delta;
}

// What a new context holds; stock objects live as long as the process, so they are
// looked up once.
const DCState& stockState() {
    // Each slot is kept as a handle and as the pointer found for it. The handle is what callers
    // get back from SelectObject; the pointer saves a look-up when drawing or counting, so the two
    // must change together.
    static const DCState state = [] {
        DCState s;
        s.bitmapHandle = GetStockObject(STOCK_DEFAULT_BITMAP);
        s.bitmap = findBitmap(s.bitmapHandle);
        s.brushHandle = GetStockObject(WHITE_BRUSH);
        s.brush = find<BrushObject>(s.brushHandle, Kind::Brush);
        s.penHandle = GetStockObject(BLACK_PEN);
        s.pen = find<PenObject>(s.penHandle, Kind::Pen);
        s.fontHandle = GetStockObject(SYSTEM_FONT);
        s.font = find<FontObject>(s.fontHandle, Kind::Font);
        return s;
    }();
    return state;
}

void initialState(DCState& s) {
    s = stockState();
}

// Common end of the context creators: fills in the stock state, counts its objects as selected and
// enters the context in the handle table. If the table gives no handle the counts are taken back,
// since no DeleteDC could ever do so.
HDC addDC(std::shared_ptr<DCObject> dc) {
    initialState(dc->state);
    std::lock_guard lock(lifeMutex());
    adjustSelections(dc->state, +1);
    HDC hdc = static_cast<HDC>(addObject(dc));
    if (!hdc)
        adjustSelections(dc->state, -1);
    return hdc;
}

} // namespace

// Selection counts are touched by whichever thread selects or deletes.
std::mutex& lifeMutex() {
    // The mutex is not recursive. SelectObject, DeleteObject, DeleteDC and RestoreDC take it
    // themselves, so none of them may be called by code that already holds it.
    static std::mutex* m = new std::mutex; // outlives every static user
    return *m;
}

// The context shares ownership of the surface, so the surface lives at least as long as the
// context refers to it. An empty clip is accepted; one whose right or bottom edge lies before its
// left or top edge is refused.
HDC CreateSurfaceDC(std::shared_ptr<Surface> surface, POINT origin, RECT clip) {
    if (!surface || clip.right < clip.left || clip.bottom < clip.top) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto dc = std::make_shared<DCObject>();
    dc->memory = false;
    dc->windowSurface = std::move(surface);
    dc->origin = origin;
    dc->clip = clip;
    return addDC(std::move(dc));
}

// Readies an existing window context for a new user without changing its handle. Memory contexts
// are refused, as they draw on a selected bitmap and not on a surface.
bool resetSurfaceDC(HDC hdc, std::shared_ptr<Surface> surface, POINT origin, RECT clip) {
    auto dc = findDC(hdc);
    if (!dc || dc->memory)
        return false;
    const DCState& stock = stockState();
    const DCState& now = dc->state;
    // With the four stock objects still selected, the counts are already right, so the other
    // branch resets just the colours, mode and position and does without the lock.
    if (now.bitmapHandle != stock.bitmapHandle || now.brushHandle != stock.brushHandle ||
        now.penHandle != stock.penHandle || now.fontHandle != stock.fontHandle) {
        // Objects the last user left selected are free again.
        std::lock_guard lock(lifeMutex());
        // The counts go down for the old objects before the state is overwritten, as the pointers
        // to them are lost afterwards.
        adjustSelections(dc->state, -1);
        dc->state = stock;
        adjustSelections(dc->state, +1);
    } else {
        dc->state.textColor = stock.textColor;
        dc->state.bkColor = stock.bkColor;
        dc->state.bkMode = stock.bkMode;
        dc->state.position = stock.position;
    }
    // States saved by the last user must go too, or a RestoreDC by the next one could bring them
    // back.
    dc->saved.clear();
    dc->windowSurface = std::move(surface);
    dc->origin = origin;
    dc->clip = clip;
    return true;
}

const Surface* bitmapSurface(HBITMAP bitmap) {
    auto b = findBitmap(bitmap);
    return b ? &b->pixels : nullptr; // the table keeps the object alive until DeleteObject
}

} // namespace platform::draw

using namespace platform::draw;

HDC CreateCompatibleDC(HDC hdc) {
    // The given context is only checked, and nothing is copied from it; null is accepted. The new
    // context starts with the stock objects, so a bitmap has to be selected before drawing reaches
    // one of the caller's own.
    if (hdc && !findDC(hdc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return addDC(std::make_shared<DCObject>());
}

BOOL DeleteDC(HDC hdc) {
    std::lock_guard lock(lifeMutex());
    auto dc = findDC(hdc);
    if (!dc)
        return platform::failWith(ERROR_INVALID_HANDLE);
    // Only the current state counts as a selection, so saved states need no adjustment here. This
    // comes before the removal because the pointers are read from the context itself.
    adjustSelections(dc->state, -1);
    removeObject(hdc);
    return TRUE;
}

int SaveDC(HDC hdc) {
    auto dc = findDC(hdc);
    if (!dc)
        return 0;
    // The copy does not raise the selection counts, so an object named only by a saved state can
    // still be deleted; RestoreDC deals with that. The result is the new depth, so the first save
    // returns 1 and 0 is left to mean failure.
    dc->saved.push_back(dc->state);
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int savedDC) {
    auto dc = findDC(hdc);
    if (!dc)
        return FALSE;
    int depth = static_cast<int>(dc->saved.size());
    // A negative argument counts back from the newest state: with 3 saved, -1 gives 3 + 1 - 1 =
    // level 3 and -3 gives level 1. Zero and levels beyond the depth are refused before anything
    // changes.
    int level = savedDC < 0 ? depth + 1 + savedDC : savedDC;
    if (level < 1 || level > depth)
        return FALSE;
    std::lock_guard lock(lifeMutex());
    // The context's own counts are released first; otherwise a bitmap that is both current and in
    // the saved state would look as if another context held it.
    adjustSelections(dc->state, -1);
    dc->state = dc->saved[static_cast<std::size_t>(level - 1)];
    // The restored level is dropped along with those above it: restoring level 2 of 3 leaves one
    // saved state.
    dc->saved.resize(static_cast<std::size_t>(level - 1));
    // A saved state holds no selection, so its objects may have been deleted meanwhile,
    // or its bitmap selected elsewhere: those come back as the stock ones.
    const DCState& stock = stockState();
    auto keep = [](HGDIOBJ& handle, auto*& object, HGDIOBJ stockHandle, auto* stockObject, bool alone) {
        // The handle is looked up first, so that the count is read only from an object the table
        // still holds. A deleted object gives a different look-up result and the test ends there.
        if (findObject(handle) != object || (alone && object && object->selections > 0 && !object->stock)) {
            handle = stockHandle;
            object = stockObject;
        }
    };
    DCState& st = dc->state;
    // Only the bitmap is limited to one context; brushes, pens and fonts may be shared, so for
    // them it is enough that they still exist.
    keep(st.bitmapHandle, st.bitmap, stock.bitmapHandle, stock.bitmap, true);
    keep(st.brushHandle, st.brush, stock.brushHandle, stock.brush, false);
    keep(st.penHandle, st.pen, stock.penHandle, stock.pen, false);
    keep(st.fontHandle, st.font, stock.fontHandle, stock.font, false);
    adjustSelections(dc->state, +1);
    return TRUE;
}

int GetDeviceCaps(HDC hdc, int index) {
    auto dc = findDC(hdc);
    if (!dc)
        return 0;
    // The answers describe the screen whatever the context, so a memory context also reports the
    // screen's size and not that of its bitmap.
    switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
        return 96;
    case BITSPIXEL:
        return 32;
    case PLANES:
        return 1;
    case HORZRES:
        return GetSystemMetrics(SM_CXSCREEN);
    case VERTRES:
        return GetSystemMetrics(SM_CYSCREEN);
    default:
        return 0;
    }
}

int GetClipBox(HDC hdc, LPRECT rect) {
    auto dc = findDC(hdc);
    if (!dc || !rect)
        return RGN_ERROR;
    // The target's clip is in surface coordinates; taking off the origin gives the caller's own.
    // With a clip starting at x = 110 and an origin of 100, the box starts at 10.
    Target t = targetOf(*dc);
    if (!t.surface) {
        *rect = RECT{0, 0, 0, 0};
        return NULLREGION;
    }
    *rect = RECT{t.clip.left - t.ox, t.clip.top - t.oy, t.clip.right - t.ox, t.clip.bottom - t.oy};
    return SIMPLEREGION;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
    // Under the lock, so the object cannot be deleted between look-up and selection.
    std::lock_guard lock(lifeMutex());
    auto dc = findDC(hdc);
    auto o = findObject(object);
    if (!dc || !o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    DCState& s = dc->state;
    // Moves one count from the old object to the new one and returns the old handle, which the
    // caller needs to put it back later. Selecting the same object again lowers and raises the
    // same count, so nothing changes.
    auto swap = [&](HGDIOBJ& handle, auto& current, auto replacement) -> HGDIOBJ {
        HGDIOBJ old = handle;
        if (current)
            current->selections -= 1;
        current = replacement;
        current->selections += 1;
        handle = object;
        return old;
    };
    switch (o->kind) {
    case Kind::Bitmap: {
        auto b = static_cast<BitmapObject*>(o);
        // A window context draws on its shared surface, so no bitmap can be selected into it. This
        // refusal and the one for a bitmap in use elsewhere return null without setting an error
        // code.
        if (!dc->memory)
            return nullptr;
        // Tested before the in-use check, because the context's own selection already makes the
        // count non-zero.
        if (b == s.bitmap)
            return object;
        // A bitmap lives in one context at a time; the stock one is everyone's.
        if (b->selections > 0 && !b->stock)
            return nullptr;
        return swap(s.bitmapHandle, s.bitmap, b);
    }
    case Kind::Brush:
        return swap(s.brushHandle, s.brush, static_cast<BrushObject*>(o));
    case Kind::Pen:
        return swap(s.penHandle, s.pen, static_cast<PenObject*>(o));
    case Kind::Font:
        return swap(s.fontHandle, s.font, static_cast<FontObject*>(o));
    default:
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
}

BOOL DeleteObject(HGDIOBJ object) {
    std::lock_guard lock(lifeMutex());
    auto o = findObject(object);
    // Contexts are refused because DeleteDC must first release what they have selected.
    if (!o || o->kind == Kind::DC || o->kind == Kind::Icon || o->kind == Kind::ImageList)
        return platform::failWith(ERROR_INVALID_HANDLE);
    // Stock objects are shared by the whole process, so the call reports success and leaves them
    // in place.
    if (o->stock)
        return TRUE;
    if (o->selections > 0)
        return FALSE; // still selected into a context
    removeObject(object);
    return TRUE;
}

DWORD GetObjectType(HGDIOBJ object) {
    auto o = findObject(object);
    if (!o)
        return 0;
    switch (o->kind) {
    case Kind::Bitmap:
        return OBJ_BITMAP;
    case Kind::Brush:
        return OBJ_BRUSH;
    case Kind::Pen:
        return OBJ_PEN;
    case Kind::Font:
        return OBJ_FONT;
    case Kind::DC:
        return static_cast<DCObject*>(o)->memory ? OBJ_MEMDC : OBJ_DC;
    default:
        return 0;
    }
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
    auto dc = findDC(hdc);
    if (!dc)
        return nullptr;
    switch (type) {
    case OBJ_BITMAP:
        return dc->state.bitmapHandle;
    case OBJ_BRUSH:
        return dc->state.brushHandle;
    case OBJ_PEN:
        return dc->state.penHandle;
    case OBJ_FONT:
        return dc->state.fontHandle;
    default:
        return nullptr;
    }
}

int GetObjectA(HGDIOBJ object, int size, LPVOID buffer) {
    auto o = findObject(object);
    if (!o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // Follows one pattern for each kind: a null buffer asks for the size needed, a buffer that is
    // too small gets nothing and returns 0, and a larger one is filled just up to the size of the
    // structure.
    auto copyOut = [&](const auto& value) -> int {
        int needed = static_cast<int>(sizeof value);
        if (!buffer)
            return needed;
        if (size < needed)
            return 0;
        std::memcpy(buffer, &value, sizeof value);
        return needed;
    };
    switch (o->kind) {
    case Kind::Bitmap: {
        auto& b = static_cast<BitmapObject&>(*o);
        BITMAP info{};
        info.bmWidth = b.pixels.width();
        info.bmHeight = b.pixels.height();
        // Rows of the remembered depth, padded to 16 bits as the platform reports them.
        info.bmWidthBytes = ((info.bmWidth * b.bitsPixel + 15) / 16) * 2;
        info.bmPlanes = 1;
        info.bmBitsPixel = static_cast<WORD>(b.bitsPixel);
        return copyOut(info);
    }
    case Kind::Brush: {
        auto& b = static_cast<BrushObject&>(*o);
        return copyOut(
            LOGBRUSH{b.hollow ? static_cast<UINT>(BS_NULL) : static_cast<UINT>(BS_SOLID), b.color, 0});
    }
    case Kind::Pen: {
        auto& p = static_cast<PenObject&>(*o);
        return copyOut(LOGPEN{static_cast<UINT>(p.style), POINT{p.width, 0}, p.color});
    }
    case Kind::Font:
        return copyOut(static_cast<FontObject&>(*o).logFont);
    default:
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
    // The context serves only as a check, and zero sides are accepted. The pixels start out black.
    if (!findDC(hdc) || width < 0 || height < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Every context here is compatible with the 32-bit screen, memory ones included.
    auto b = std::make_shared<BitmapObject>();
    b->pixels.resize(width, height, 0);
    b->bitsPixel = 32;
    return static_cast<HBITMAP>(addObject(std::move(b)));
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    if (width < 0 || height < 0 || planes != 1 ||
        (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 16 &&
         bitsPerPixel != 24 && bitsPerPixel != 32)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto b = std::make_shared<BitmapObject>();
    b->pixels.resize(width, height, 0);
    b->bitsPixel = static_cast<int>(bitsPerPixel);
    if (bits) {
        // Rows of the given depth, each padded to 16 bits: 1 bit (white where set) and
        // 32 bits (blue, green, red, unused) are the depths callers hand in.
        const auto* src = static_cast<const std::uint8_t*>(bits);
        // For example, 3 pixels at 24 bits are 72 bits, which round up to 5 words or 10 bytes. No
        // length comes with the pointer, so the caller must supply stride * height readable bytes,
        // top row first.
        int stride = ((width * static_cast<int>(bitsPerPixel) + 15) / 16) * 2;
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* row = src + static_cast<std::size_t>(y) * stride;
            for (int x = 0; x < width; ++x) {
                Pixel p = 0;
                if (bitsPerPixel == 1)
                    p = (row[x / 8] >> (7 - x % 8)) & 1 ? 0xFFFFFFu : 0;
                else if (bitsPerPixel == 32)
                    p = (Pixel(row[x * 4 + 2]) << 16) | (Pixel(row[x * 4 + 1]) << 8) | row[x * 4];
                else if (bitsPerPixel == 24)
                    p = (Pixel(row[x * 3 + 2]) << 16) | (Pixel(row[x * 3 + 1]) << 8) | row[x * 3];
                b->pixels.set(x, y, p);
            }
        }
    }
    return static_cast<HBITMAP>(addObject(std::move(b)));
}

HBRUSH CreateSolidBrush(COLORREF color) {
    auto b = std::make_shared<BrushObject>();
    // The top byte is cut off, so that just the three colour bytes are stored.
    b->color = color & 0xFFFFFFu;
    return static_cast<HBRUSH>(addObject(std::move(b)));
}

HPEN CreatePen(int style, int width, COLORREF color) {
    if (style != PS_SOLID && style != PS_DOT && style != PS_NULL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto p = std::make_shared<PenObject>();
    p->style = style;
    // Widths below 1, zero included, become a line one pixel wide.
    p->width = width < 1 ? 1 : width;
    p->color = color & 0xFFFFFFu;
    return static_cast<HPEN>(addObject(std::move(p)));
}

namespace {

// One body for both colours: the member pointer chooses the field of the state. As the stored
// value is cut to 24 bits, a colour set here can never be mistaken for CLR_INVALID, the failure
// result.
template <class Member> COLORREF setColor(HDC hdc, Member member, COLORREF color) {
    auto dc = findDC(hdc);
    if (!dc)
        return CLR_INVALID;
    COLORREF old = dc->state.*member;
    dc->state.*member = color & 0xFFFFFFu;
    return old;
}

template <class Member> COLORREF getColor(HDC hdc, Member member) {
    auto dc = findDC(hdc);
    return dc ? dc->state.*member : CLR_INVALID;
}

} // namespace

COLORREF SetTextColor(HDC hdc, COLORREF color) {
    return setColor(hdc, &DCState::textColor, color);
}
COLORREF GetTextColor(HDC hdc) {
    return getColor(hdc, &DCState::textColor);
}
COLORREF SetBkColor(HDC hdc, COLORREF color) {
    return setColor(hdc, &DCState::bkColor, color);
}
COLORREF GetBkColor(HDC hdc) {
    return getColor(hdc, &DCState::bkColor);
}

int SetBkMode(HDC hdc, int mode) {
    auto dc = findDC(hdc);
    // Zero reports failure and is neither of the two modes, so a caller can tell it from an old
    // mode. A refused mode leaves the state unchanged.
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    int old = dc->state.bkMode;
    dc->state.bkMode = mode;
    return old;
}

int GetBkMode(HDC hdc) {
    auto dc = findDC(hdc);
    return dc ? dc->state.bkMode : 0;
}
