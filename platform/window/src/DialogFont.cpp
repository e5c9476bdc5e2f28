// Dialog fonts and text measures, from the drawing house.
#include "window/src/DialogFont.h"

#include "draw/Gdi.h"
#include "draw/Text.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace platform {

HFONT dialogFont(const std::string& name, int points) {
    // Fonts are shared by every dialog and live as long as the program.
    static std::mutex mutex;
    static auto* fonts = new std::map<std::pair<std::string, int>, HFONT>;
    std::lock_guard lock(mutex);
    auto& font = (*fonts)[{name, points}];
    if (!font)
        font = draw::CreateDialogFont(name, points);
    return font;
}

SIZE dialogBaseUnits(const std::string& name, int points) {
    return dialogBaseUnitsOfFont(dialogFont(name, points));
}

SIZE dialogBaseUnitsOfFont(HFONT font) {
    if (!font)
        font = dialogFont("MS Sans Serif", 8);
    SIZE base = draw::dialogBaseUnits(font);
    if (base.cx <= 0 || base.cy <= 0)
        return {6, 13};
    return base;
}

int dialogUnitsToPixelsX(int units, SIZE base) {
    return MulDiv(units, base.cx, 4);
}

int dialogUnitsToPixelsY(int units, SIZE base) {
    return MulDiv(units, base.cy, 8);
}

RECT templateRectToPixels(int x, int y, int cx, int cy, SIZE base) {
    // The size is converted apart from the position, so a right edge may differ by one
    // pixel from the conversion of x + cx.
    int left = dialogUnitsToPixelsX(x, base), top = dialogUnitsToPixelsY(y, base);
    return RECT{left, top, left + dialogUnitsToPixelsX(cx, base), top + dialogUnitsToPixelsY(cy, base)};
}

int fontHeight(HFONT font) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    DeleteDC(dc);
    return tm.tmHeight > 0 ? tm.tmHeight : 13;
}

SIZE measureText(HFONT font, const std::string& text, int maxWidth) {
    UINT format = maxWidth > 0 ? DT_WORDBREAK : 0u;
    auto lines = draw::layoutText(font, text, maxWidth > 0 ? maxWidth : 100000, format | DT_NOPREFIX);
    int widest = 0;
    for (const auto& line : lines)
        widest = std::max(widest, line.width);
    int count = std::max<int>(1, static_cast<int>(lines.size()));
    return {widest, count * fontHeight(font)};
}

} // namespace platform
