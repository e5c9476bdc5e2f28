// Dialog templates in text form, as the program's resources hold them:
//
//   102 DIALOG 0, 0, 313, 185
//   STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_VISIBLE
//   EXSTYLE WS_EX_APPWINDOW
//   CAPTION "Title"
//   FONT 8, "MS Sans Serif"
//   BEGIN
//       CONTROL "Text", 1009, "Button", BS_PUSHBUTTON | WS_TABSTOP, 94, 161, 142, 13
//       CONTROL 138, 1014, "Static", SS_BITMAP, 66, 36, 13, 12
//   END
//
// A control is: text (a quoted string, or a number naming an image resource), id,
// class, styles, x, y, width, height, and optional extended styles. Controls are
// WS_CHILD | WS_VISIBLE unless a style says NOT WS_VISIBLE. Positions are in dialog
// units. Strings are UTF-8 with \n, \r, \t, \\, \" escapes ("" is a quote too).
// Lines starting with // are comments. The order of controls is the tab order.
#pragma once

#include "kernel/Types.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct DialogItemTemplate {
    std::string text; // an image resource number is kept as "#138"
    int id = 0;
    std::string className;
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
};

struct DialogTemplate {
    int id = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::string caption;
    int fontPoints = 8;
    std::string fontName = "MS Sans Serif";
    std::vector<DialogItemTemplate> items;
};

struct TemplateError {
    int line = 0;
    std::string message;
};

// The template, or where and why the text is not one.
std::optional<DialogTemplate> parseDialogTemplate(std::string_view text, TemplateError* error = nullptr);

// A style word of templates (WS_..., DS_..., SS_..., BS_..., ES_...), or nothing.
std::optional<DWORD> styleByName(std::string_view name);

} // namespace platform
