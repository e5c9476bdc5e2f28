// Starting and driving a private Xvfb for tests.
#include "XvfbSession.h"

#include <X11/Xlib.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform::testing {

namespace fs = std::filesystem;

namespace {

pid_t spawn(const std::vector<std::string>& argv, const std::string& outFile) {
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string scratch(const char* name) {
    return (fs::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()))).string();
}

// The process that holds an X display's lock file, or -1.
pid_t lockOwner(const std::string& lockFile) {
    std::ifstream in(lockFile);
    long pid = -1;
    in >> pid;
    return in ? static_cast<pid_t>(pid) : -1;
}

} // namespace

bool programInPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
        auto end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        if (::access((dirs.substr(start, end - start) + "/" + name).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

XvfbSession::XvfbSession(int dpi) {
    for (const char* tool : {"Xvfb", "xdotool", "xwd", "convert"}) {
        if (!programInPath(tool)) {
            m_why = std::string(tool) + " is not installed";
            return;
        }
    }
    for (int number = 93; number <= 99 && m_pid < 0; ++number) {
        std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
        if (fs::exists(socket) || fs::exists(lock))
            continue;
        std::string display = ":" + std::to_string(number);
        pid_t pid = spawn({"Xvfb", display, "-nolisten", "tcp", "-noreset", "-screen", "0", "1024x768x24",
                           "-dpi", std::to_string(dpi)},
                          "/dev/null");
        if (pid < 0)
            break;
        // Up once its socket appears; gone if it lost the race for this number.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                break;
            }
            // Ours only when the lock names our server: another may have won this number.
            if (fs::exists(socket) && lockOwner(lock) == pid) {
                m_pid = pid;
                m_display = display;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (pid > 0 && m_pid < 0) {
            ::kill(pid, SIGTERM);
            waitFor(pid);
        }
    }
    if (m_pid < 0) {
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
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    waitFor(m_pid);
    if (m_hadDisplay)
        ::setenv("DISPLAY", m_previousDisplay.c_str(), 1);
    else
        ::unsetenv("DISPLAY");
}

int XvfbSession::run(const std::vector<std::string>& argv, std::string* out) const {
    std::string file = scratch("xvfb-run-out");
    pid_t pid = spawn(argv, file);
    int code = pid < 0 ? -1 : waitFor(pid);
    if (out) {
        std::ifstream in(file);
        *out = {std::istreambuf_iterator<char>(in), {}};
    }
    fs::remove(file);
    return code;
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
    if (code != 0 || hex.size() < 6)
        return -1;
    return std::strtol(hex.substr(0, 6).c_str(), nullptr, 16);
}

bool XvfbSession::screenshot(const std::string& pngPath) const {
    std::string xwd = scratch("xvfb-shot") + ".xwd";
    bool ok = run({"xwd", "-root", "-silent", "-out", xwd}) == 0 && run({"convert", xwd, pngPath}) == 0;
    fs::remove(xwd);
    return ok;
}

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
    if (XGetWindowProperty(x, std::stoul(windowId), XInternAtom(x, "_NET_WM_ICON", False), 0, 2, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        data && count == 2 && format == 32) {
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
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(x, children[i], &attributes) && attributes.map_state == IsViewable)
                found = std::to_string(children[i]);
        }
        XFree(children);
    }
    XCloseDisplay(x);
    return found;
}

} // namespace platform::testing
