// The classic Windows colour scheme and the system metrics at 96 dpi.
#include "Objects.h"

#include <array>
#include <atomic>
#include <mutex>

using namespace platform::draw;

namespace {

// Bounds the scheme and the brush cache (indices 0 to 28) and the brush values 1 to 29 that
// brushFor takes as colours.
constexpr int kColorCount = 29;

// The position in the array is the COLOR_ index, so slot 25 must stay to keep COLOR_HOTLIGHT at
// 26.
constexpr std::array<COLORREF, kColorCount> kClassicScheme = {
    RGB(192, 192, 192), // COLOR_SCROLLBAR
    RGB(0, 128, 128),   // COLOR_BACKGROUND
    RGB(0, 0, 128),     // COLOR_ACTIVECAPTION
    RGB(128, 128, 128), // COLOR_INACTIVECAPTION
    RGB(192, 192, 192), // COLOR_MENU
    RGB(255, 255, 255), // COLOR_WINDOW
    RGB(0, 0, 0),       // COLOR_WINDOWFRAME
    RGB(0, 0, 0),       // COLOR_MENUTEXT
    RGB(0, 0, 0),       // COLOR_WINDOWTEXT
    RGB(255, 255, 255), // COLOR_CAPTIONTEXT
    RGB(192, 192, 192), // COLOR_ACTIVEBORDER
    RGB(192, 192, 192), // COLOR_INACTIVEBORDER
    RGB(128, 128, 128), // COLOR_APPWORKSPACE
    RGB(0, 0, 128),     // COLOR_HIGHLIGHT
    RGB(255, 255, 255), // COLOR_HIGHLIGHTTEXT
    RGB(192, 192, 192), // COLOR_BTNFACE
    RGB(128, 128, 128), // COLOR_BTNSHADOW
    RGB(128, 128, 128), // COLOR_GRAYTEXT
    RGB(0, 0, 0),       // COLOR_BTNTEXT
    RGB(192, 192, 192), // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255), // COLOR_BTNHIGHLIGHT
    RGB(0, 0, 0),       // COLOR_3DDKSHADOW
    RGB(192, 192, 192), // COLOR_3DLIGHT
    RGB(0, 0, 0),       // COLOR_INFOTEXT
    RGB(255, 255, 225), // COLOR_INFOBK
    RGB(192, 192, 192), // unused slot 25
    RGB(0, 0, 128),     // COLOR_HOTLIGHT
    RGB(16, 132, 208),  // COLOR_GRADIENTACTIVECAPTION
    RGB(181, 181, 181), // COLOR_GRADIENTINACTIVECAPTION
};

constexpr int kMetricCount = 100;

// The defaults are written on the first call from either the getter or the setter, so a value set
// early is not overwritten by them later. Metrics not listed stay 0. The elements are atomic, so
// one thread may set a metric while another reads it.
std::array<std::atomic<int>, kMetricCount>& metrics() {
    static std::array<std::atomic<int>, kMetricCount> values{};
    static std::once_flag once;
    std::call_once(once, [] {
        // There is no range check here: a metric added to this list needs an index below
        // kMetricCount.
        auto set = [](int i, int value) { values[static_cast<std::size_t>(i)] = value; };
        set(SM_CXSCREEN, 1024);
        set(SM_CYSCREEN, 768);
        set(SM_CXVSCROLL, 16);
        set(SM_CYHSCROLL, 16);
        set(SM_CYCAPTION, 18);
        set(SM_CXBORDER, 1);
        set(SM_CYBORDER, 1);
        set(SM_CXDLGFRAME, 3);
        set(SM_CYDLGFRAME, 3);
        set(SM_CYVTHUMB, 16);
        set(SM_CXHTHUMB, 16);
        set(SM_CXICON, 32);
        set(SM_CYICON, 32);
        set(SM_CXCURSOR, 32);
        set(SM_CYCURSOR, 32);
        set(SM_CYMENU, 18);
        set(SM_CYVSCROLL, 16);
        set(SM_CXHSCROLL, 16);
        set(SM_CXEDGE, 2);
        set(SM_CYEDGE, 2);
        set(SM_CXSMICON, 16);
        set(SM_CYSMICON, 16);
        set(SM_CYSMCAPTION, 15);
        set(SM_CXMAXTRACK, 1036);
        set(SM_CYMAXTRACK, 780);
    });
    return values;
}

} // namespace

// An index out of range gives 0, which is also black, so the caller cannot tell the two apart.
DWORD GetSysColor(int index) {
    if (index < 0 || index >= kColorCount)
        return 0;
    return kClassicScheme[static_cast<std::size_t>(index)];
}

// The brush is made on the first request for its index and kept, so later calls return the same
// handle. The mutex covers both the test and the creation; without it two threads could each
// register a brush for one slot.
HBRUSH GetSysColorBrush(int index) {
    if (index < 0 || index >= kColorCount)
        return nullptr;
    static std::mutex mutex;
    static std::array<HBRUSH, kColorCount> brushes{};
    std::lock_guard lock(mutex);
    auto& slot = brushes[static_cast<std::size_t>(index)];
    if (!slot) {
        auto b = std::make_shared<BrushObject>();
        b->color = GetSysColor(index);
        // The slot keeps this handle for good, so the brush is marked as stock: if it were
        // deleted, the cache would hand out a dead handle.
        b->stock = true;
        slot = static_cast<HBRUSH>(addObject(std::move(b)));
    }
    return slot;
}

int GetSystemMetrics(int index) {
    if (index < 0 || index >= kMetricCount)
        return 0;
    return metrics()[static_cast<std::size_t>(index)];
}

namespace platform::draw {

void setSystemMetric(int index, int value) {
    if (index >= 0 && index < kMetricCount)
        metrics()[static_cast<std::size_t>(index)] = value;
}

BrushObject* brushFor(HBRUSH brush) {
    // The platform lets a system colour index plus one stand for its brush.
    auto value = reinterpret_cast<std::uintptr_t>(brush);
    // COLOR_BTNFACE is 15, so the value 16 arrives here and becomes index 15. Zero is kept out of
    // the range, so a null brush goes to the plain lookup below.
    if (value >= 1 && value <= static_cast<std::uintptr_t>(kColorCount))
        return find<BrushObject>(GetSysColorBrush(static_cast<int>(value) - 1), Kind::Brush);
    return find<BrushObject>(brush, Kind::Brush);
}

} // namespace platform::draw
