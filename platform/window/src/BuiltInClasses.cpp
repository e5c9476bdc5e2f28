// The classes every program has without registering them: the dialog's and the
// built-in controls', from one table, registered once before the first look-up.
#include "window/src/BuiltInClasses.h"

#include "controls/src/ControlProcs.h"
#include "draw/Gdi.h"
#include "window/Dialog.h"
#include "window/Window.h"

#include <mutex>

namespace platform::win {

namespace {

struct BuiltInClass {
    const char* name;
    WNDPROC proc;
    // System colour index + 1 as the class brush, 0 for none.
    ULONG_PTR brush;
};

const BuiltInClass kBuiltInClasses[] = {
    {WC_DIALOG, &DefDlgProc, COLOR_3DFACE + 1},
    {"Static", &controls::staticProc, 0},
    {"Button", &controls::buttonProc, 0},
    {"Edit", &controls::editProc, 0},
};

} // namespace

void registerBuiltInClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const auto& builtIn : kBuiltInClasses) {
            WNDCLASS wc{};
            wc.lpfnWndProc = builtIn.proc;
            wc.hbrBackground = reinterpret_cast<HBRUSH>(builtIn.brush);
            wc.lpszClassName = builtIn.name;
            RegisterClass(&wc);
        }
    });
}

} // namespace platform::win
