// The clipboard, text only: what the edit control copies. The display backend
// passes it on to the desktop's clipboard when there is one.
#pragma once

#include <string>

namespace platform {

void setClipboardText(const std::string& utf8);
std::string clipboardText();

} // namespace platform
