// Registers the built-in control classes once.
#include "controls/src/ControlProcs.h"
#include "window/Window.h"

#include <mutex>

namespace platform {

// Registers the static, button and edit window procedures under their class names. The once flag
// lets repeated or concurrent calls through without registering anything twice.
void registerControlClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (auto [name, proc] : {std::pair{"Static", &controls::staticProc}, std::pair{"Button", &controls::buttonProc},
                                  std::pair{"Edit", &controls::editProc}}) {
            WNDCLASS wc{};
            wc.lpfnWndProc = proc;
            wc.lpszClassName = name;
            RegisterClass(&wc);
        }
    });
}

} // namespace platform
