// Starting and driving a private Xvfb for tests.
#include "XvfbSession.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <unistd.h>

namespace platform::testing {

namespace fs = std::filesystem;

namespace {

// A name of this call's own: a pid alone is shared by the tests of other PID namespaces.
std::string scratch(const char* name) {
    static std::atomic<unsigned> calls{0};
    static const unsigned long long process = std::random_device{}() * 4294967296ull + std::random_device{}();
    char unique[64];
    std::snprintf(unique, sizeof unique, "-%d-%016llx-%u", static_cast<int>(::getpid()), process, calls++);
    return (fs::temp_directory_path() / (std::string(name) + unique)).string();
}

// The process that holds an X display's lock file, or -1.
pid_t lockOwner(const std::string& lockFile) {
    std::ifstream in(lockFile);
    long pid = -1;
    in >> pid;
    // The stream is tested rather than the number, because a failed parse stores 0 in `pid`. A
    // missing, empty or unreadable lock thus gives -1, which matches no running server.
    return in ? static_cast<pid_t>(pid) : -1;
}

// Whether a client can connect now: the socket's file appears when the server binds it,
// a moment before it listens, and a client that comes in between is refused.
bool acceptsClients(const std::string& display) {
    Display* x = XOpenDisplay(display.c_str());
    if (x == nullptr)
        return false;
    XCloseDisplay(x);
    return true;
}

// The value of `key` in xdotool's --shell output ("KEY=value" lines), or -1.
int shellValue(const std::string& text, const std::string& key) {
    // The added newline lets the first line match like the others, and searching for newline, key
    // and "=" keeps a key from matching the tail of a longer one.
    const std::string line = "\n" + text;
    auto at = line.find("\n" + key + "=");
    if (at == std::string::npos)
        return -1;
    // Skips the newline, the key and the "=". For "X=10", "Y=20" and key "Y", the match is at 5
    // and the number starts at 8; atoi stops at the line's end.
    return std::atoi(line.c_str() + at + key.size() + 2);
}

} // namespace

XvfbSession::XvfbSession(int dpi) {
    if (std::string missing = firstMissing({"Xvfb", "xdotool", "xwd", "convert"}); !missing.empty()) {
        m_why = missing + " is not installed";
        return;
    }
    for (int number = 93; number <= 99 && !m_xvfb.started(); ++number) {
        std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
        if (fs::exists(socket) || fs::exists(lock))
            continue;
        std::string display = ":" + std::to_string(number);
        // Xvfb can miss a SIGTERM that comes while it is busy: ask again until it goes.
        ProgramOptions options;
        options.stopAgainEvery = std::chrono::milliseconds(500);
        HelperProgram xvfb({"Xvfb", display, "-nolisten", "tcp", "-noreset", "-screen", "0", "1024x768x24",
                            "-dpi", std::to_string(dpi)},
                           options);
        if (!xvfb.started())
            break;
        // Up once its socket appears; gone if it lost the race for this number. Ours only
        // when the lock names our server: another may have won this number.
        if (xvfb.awaitReady(
                [&] {
                    return fs::exists(socket) && lockOwner(lock) == xvfb.pid() && acceptsClients(display);
                },
                std::chrono::seconds(10))) {
            m_xvfb = std::move(xvfb);
            m_display = display;
        }
    }
    if (!m_xvfb.started()) {
        m_why = "no Xvfb display could be started on :93 to :99";
        return;
    }
    if (const char* previous = std::getenv("DISPLAY")) {
        m_hadDisplay = true;
        m_previousDisplay = previous;
    }
    ::setenv("DISPLAY", m_display.c_str(), 1);
}

XvfbSession::~XvfbSession() {
    if (!m_xvfb.started())
        return;
    m_windowManager.stop();
    m_xvfb.stop();
    if (m_hadDisplay)
        ::setenv("DISPLAY", m_previousDisplay.c_str(), 1);
    else
        ::unsetenv("DISPLAY");
}

// The display is not passed here: the program finds it through the DISPLAY the constructor set.
// Its stderr is dropped, so a failure shows only in the exit code.
int XvfbSession::run(const std::vector<std::string>& argv, std::string* out) const {
    ProgramOptions quiet;
    quiet.errors = "/dev/null";
    ProgramOutcome outcome = runProgram(argv, scratch("xvfb-run"), quiet);
    if (out)
        *out = outcome.out;
    return outcome.code;
}

long XvfbSession::pixelAt(int x, int y) const {
    std::string xwd = scratch("xvfb-pixel") + ".xwd";
    if (run({"xwd", "-root", "-silent", "-out", xwd}) != 0)
        return -1;
    std::string hex;
    int code = run({"convert", xwd, "-format",
                    "%[hex:u.p{" + std::to_string(x) + "," + std::to_string(y) + "}]", "info:"},
                   &hex);
    fs::remove(xwd);
    // Fewer than six digits cannot hold a colour, even when convert reports success.
    if (code != 0 || hex.size() < 6)
        return -1;
    // Only red, green and blue are kept: "FF8000FF", with an alpha pair at the end, gives
    // 0xFF8000.
    return std::strtol(hex.substr(0, 6).c_str(), nullptr, 16);
}

bool XvfbSession::screenshot(const std::string& pngPath) const {
    std::string xwd = scratch("xvfb-shot") + ".xwd";
    bool ok = run({"xwd", "-root", "-silent", "-out", xwd}) == 0 && run({"convert", xwd, pngPath}) == 0;
    // Runs whether or not the two steps worked; removing a dump that was never written is no
    // error.
    fs::remove(xwd);
    return ok;
}

// This is a request, not a kill: the client decides what to do with it. `windowId` must be a
// decimal number, as std::stoul reads it.
bool XvfbSession::askToClose(const std::string& windowId) const {
    Display* x = XOpenDisplay(m_display.c_str());
    if (!x)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = std::stoul(windowId);
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window. The result says that the request was queued, not that the client acted on it.
    bool sent = XSendEvent(x, event.xclient.window, False, NoEventMask, &event) != 0;
    XFlush(x);
    XCloseDisplay(x);
    return sent;
}

std::pair<long, long> XvfbSession::iconSize(const std::string& windowId) const {
    Display* x = XOpenDisplay(m_display.c_str());
    if (!x)
        return {0, 0};
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::pair<long, long> size{0, 0};
    // Asks for two 32-bit items from offset 0, the width and height that precede the pixels. A
    // window without the property gives a count of 0, and so {0, 0}.
    if (XGetWindowProperty(x, std::stoul(windowId), XInternAtom(x, "_NET_WM_ICON", False), 0, 2, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        data && count == 2 && format == 32) {
        // Xlib hands out format 32 items as longs, even where a long has 64 bits.
        auto* values = reinterpret_cast<long*>(data);
        size = {values[0], values[1]};
    }
    if (data)
        XFree(data);
    XCloseDisplay(x);
    return size;
}

std::string XvfbSession::topmostWindow() const {
    Display* x = XOpenDisplay(m_display.c_str());
    if (!x)
        return {};
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    std::string found;
    if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) {
        // Bottom to top: the last one on screen is the topmost.
        for (unsigned i = count; i-- > 0 && found.empty();) {
            // Unmapped children remain in the stacking list, so they are passed over. Only direct
            // children of the root are looked at.
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(x, children[i], &attributes) && attributes.map_state == IsViewable)
                found = std::to_string(children[i]);
        }
        XFree(children);
    }
    XCloseDisplay(x);
    return found;
}

namespace {

// The window ids of a root property of type WINDOW, in its order.
std::vector<std::string> rootWindowList(Display* x, const char* property) {
    std::vector<std::string> ids;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x, DefaultRootWindow(x), XInternAtom(x, property, False), 0, 1024, False,
                           XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        data && format == 32) {
        auto* windows = reinterpret_cast<Window*>(data);
        for (unsigned long i = 0; i < count; ++i)
            ids.push_back(std::to_string(windows[i]));
    }
    if (data)
        XFree(data);
    return ids;
}

bool rootPropertyExists(Display* x, const char* property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool read =
        XGetWindowProperty(x, DefaultRootWindow(x), XInternAtom(x, property, False), 0, 0, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) == Success;
    if (data)
        XFree(data);
    return read && type != None;
}

} // namespace

bool XvfbSession::startWindowManager() {
    if (!programInPath("openbox")) {
        m_why = "openbox is not installed";
        return false;
    }
    ProgramOptions options;
    options.env["DISPLAY"] = m_display;
    m_windowManager = HelperProgram({"openbox", "--sm-disable"}, options);
    Display* x = XOpenDisplay(m_display.c_str());
    if (!x) {
        m_why = "the display cannot be opened";
        return false;
    }
    // A manager announces itself on the root window as it takes the screen, and lists the
    // windows it manages once it is ready for them: a window mapped in between may be
    // left unmanaged (and unmapped).
    const bool up = m_windowManager.awaitReady(
        [&] { return rootPropertyExists(x, "_NET_CLIENT_LIST_STACKING"); }, std::chrono::seconds(10));
    XCloseDisplay(x);
    if (!up)
        m_why = "openbox did not come up";
    return up;
}

std::string XvfbSession::focusWindow() const {
    Display* x = XOpenDisplay(m_display.c_str());
    if (!x)
        return {};
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(x, &focus, &revert);
    XCloseDisplay(x);
    return focus > PointerRoot ? std::to_string(focus) : std::string();
}

std::vector<std::string> XvfbSession::managedStacking() const {
    Display* x = XOpenDisplay(m_display.c_str());
    if (!x)
        return {};
    auto ids = rootWindowList(x, "_NET_CLIENT_LIST_STACKING");
    XCloseDisplay(x);
    return ids;
}

std::optional<XvfbSession::WindowPlace> XvfbSession::findWindow(const std::string& name) const {
    std::string id, geometry;
    for (int i = 0; i < 100 && id.empty(); ++i)
        if (run({"xdotool", "search", "--onlyvisible", "--name", name}, &id) != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // xdotool prints one id per line when several windows match; the first is kept.
    id = id.substr(0, id.find('\n'));
    if (id.empty() || run({"xdotool", "getwindowgeometry", "--shell", id}, &geometry) != 0)
        return std::nullopt;
    // A line missing from the geometry leaves -1 in its field.
    return WindowPlace{id, shellValue(geometry, "X"), shellValue(geometry, "Y"),
                       shellValue(geometry, "WIDTH"), shellValue(geometry, "HEIGHT")};
}

} // namespace platform::testing
