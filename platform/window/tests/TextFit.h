// Finds the texts of a window's statics and push buttons that do not fit their control:
// each is laid out as the control draws it, in the control's font, and its extent is
// compared with the room the control gives it.
#pragma once

#include "controls/ControlStyles.h"
#include "draw/Text.h"
#include "window/Messages.h"
#include "window/Window.h"
#include "window/src/DialogFont.h"

#include <algorithm>
#include <string>
#include <vector>

namespace wintest {

// Pixels a push button's raised edge takes on each side.
constexpr int kButtonEdge = 2;

inline std::string windowText(HWND hwnd) {
    int length = GetWindowTextLength(hwnd);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    GetWindowText(hwnd, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// One line for each text that is wider or taller than its room: id, text, extent, room.
inline std::vector<std::string> clippedTexts(HWND parent) {
    std::vector<std::string> clipped;
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char className[64] = {};
        GetClassName(child, className, sizeof className);
        std::string kind = className;
        auto style = static_cast<DWORD>(GetWindowLong(child, GWL_STYLE));
        std::string text = windowText(child);
        if (text.empty())
            continue;
        RECT client;
        GetClientRect(child, &client);
        int roomWidth = client.right, roomHeight = client.bottom;
        UINT format = 0;
        if (kind == "Static") {
            DWORD type = style & SS_TYPEMASK;
            if (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT && type != SS_SIMPLE &&
                type != SS_LEFTNOWORDWRAP)
                continue;
            format = DT_EXPANDTABS | ((style & SS_NOPREFIX) ? DT_NOPREFIX : 0u);
            if (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT)
                format |= DT_WORDBREAK;
            if (style & SS_CENTERIMAGE)
                format |= DT_SINGLELINE;
        } else if (kind == "Button") {
            DWORD type = style & BS_TYPEMASK;
            if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON)
                continue;
            format = DT_SINGLELINE;
            roomWidth -= 2 * kButtonEdge;
            roomHeight -= 2 * kButtonEdge;
        } else {
            continue;
        }
        auto font = reinterpret_cast<HFONT>(SendMessage(child, WM_GETFONT, 0, 0));
        auto lines = platform::draw::layoutText(font, text, roomWidth, format);
        int width = 0;
        for (const auto& line : lines)
            width = std::max(width, line.width);
        int height = static_cast<int>(lines.size()) * platform::fontHeight(font);
        if (width > roomWidth || height > roomHeight || lines.empty())
            clipped.push_back(std::to_string(GetDlgCtrlID(child)) + " \"" + text +
                              "\": " + std::to_string(width) + " x " + std::to_string(height) + " in " +
                              std::to_string(roomWidth) + " x " + std::to_string(roomHeight));
    }
    return clipped;
}

} // namespace wintest
