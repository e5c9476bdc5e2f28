// The stock objects: brushes, pens and fonts every program may use and nobody deletes,
// made on first use.
#include "StockObjects.h"
#include "Objects.h"

#include <map>
#include <mutex>

using namespace platform::draw;

namespace {

// GetStockObject looks in its map first, then tries the index as a font, then as a brush, pen or
// bitmap from makeStock. The new handle is marked as stock and remembered, so later calls with
// that index return the same one. An index that yields nothing is not remembered and is tried
// again next time.
std::shared_ptr<Object> makeStock(int index) {
    auto brush = [](COLORREF c, bool hollow = false) {
        auto b = std::make_shared<BrushObject>();
        b->color = c;
        b->hollow = hollow;
        return std::static_pointer_cast<Object>(b);
    };
    auto pen = [](COLORREF c, int style = PS_SOLID) {
        auto p = std::make_shared<PenObject>();
        p->color = c;
        p->style = style;
        return std::static_pointer_cast<Object>(p);
    };
    switch (index) {
    case WHITE_BRUSH:
        return brush(RGB(255, 255, 255));
    case LTGRAY_BRUSH:
        return brush(RGB(192, 192, 192));
    case GRAY_BRUSH:
        return brush(RGB(128, 128, 128));
    case DKGRAY_BRUSH:
        return brush(RGB(64, 64, 64));
    case BLACK_BRUSH:
        return brush(RGB(0, 0, 0));
    case NULL_BRUSH:
        // The colour is a filler: the drawing calls test hollow before they use it.
        return brush(0, true);
    case WHITE_PEN:
        return pen(RGB(255, 255, 255));
    case BLACK_PEN:
        return pen(RGB(0, 0, 0));
    case NULL_PEN:
        return pen(0, PS_NULL);
    case STOCK_DEFAULT_BITMAP: {
        auto b = std::make_shared<BitmapObject>();
        // One pixel of storage, though bitsPixel reports a depth of 1.
        b->pixels.resize(1, 1, 0);
        b->bitsPixel = 1;
        return b;
    }
    default:
        return nullptr;
    }
}

// Null for an index that is not a font, which sends GetStockObject on to makeStock.
HFONT makeStockFont(int index) {
    switch (index) {
    case ANSI_VAR_FONT:
    case DEFAULT_GUI_FONT:
        return CreateDialogFont("MS Sans Serif", 8);
    case SYSTEM_FONT:
        // The platform's System font: bold, 16 pixels from the top to the bottom of a line.
        return CreateFontA(16, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "System");
    default:
        return nullptr;
    }
}

} // namespace

HGDIOBJ GetStockObject(int index) {
    static std::mutex mutex;
    static std::map<int, HGDIOBJ> made;
    // Held through creation, so two first calls cannot make two objects for one index. The handle
    // table's own mutex is taken inside this one.
    std::lock_guard lock(mutex);
    if (auto it = made.find(index); it != made.end())
        return it->second;
    HGDIOBJ handle = makeStockFont(index);
    if (!handle) {
        auto object = makeStock(index);
        if (!object)
            return nullptr;
        // Set before the move, which leaves this pointer empty.
        object->stock = true;
        handle = addObject(std::move(object));
        if (!handle)
            return nullptr;
    } else {
        // A font arrives as a handle already in the table, so it is marked through a look-up.
        findObject(handle)->stock = true;
    }
    made.emplace(index, handle);
    return handle;
}
