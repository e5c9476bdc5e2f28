// The automation socket bound to the window thread. Connection threads never touch a
// window: each step is queued to the window thread through a hidden port window and
// its reply handed back; a wait for a box asks again and again without holding the
// window thread.
#include "automation/remote/RemoteAutomation.h"

#include "automation/remote/src/WindowCommands.h"
#include "window/ThreadCalls.h"
#include "window/Window.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

namespace platform::remote {

namespace {

constexpr const char* kPortClass = "UiAutomationPort";
// How long the window thread may take to come to a request.
constexpr auto kWindowThreadLimit = std::chrono::seconds(20);
// How often a wait for a box looks again.
constexpr auto kBoxLookInterval = std::chrono::milliseconds(100);

LRESULT portProcedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// A reply being made on the window thread, waited for on a connection thread.
struct Pending {
    std::mutex mutex;
    std::condition_variable_any done;
    std::optional<Reply> reply;
};

// Sleeps until `deadline` unless the server closes first; false when it closes.
bool pause(std::stop_token stop, std::chrono::steady_clock::time_point deadline) {
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    return !never.wait_until(lock, stop, deadline, [] { return false; }) && !stop.stop_requested();
}

} // namespace

struct RemoteAutomation::Port {
    HWND hwnd = nullptr;

    // Runs `work` on the window thread and waits for its reply.
    template <class Work> Reply run(Work work, std::stop_token stop) {
        auto pending = std::make_shared<Pending>();
        bool queued = callOnWindowThread(hwnd, [pending, work] {
            Reply reply = work();
            std::lock_guard lock(pending->mutex);
            pending->reply = std::move(reply);
            pending->done.notify_all();
        });
        if (!queued)
            return Reply::failure("the program's windows are gone");
        std::unique_lock lock(pending->mutex);
        if (!pending->done.wait_until(lock, stop, std::chrono::steady_clock::now() + kWindowThreadLimit,
                                      [&] { return pending->reply.has_value(); })) {
            return Reply::failure(stop.stop_requested()
                                      ? "the program is closing its automation"
                                      : "the program's window thread did not answer in time (busy?)");
        }
        return std::move(*pending->reply);
    }

    Reply waitForBox(double seconds, std::stop_token stop) {
        auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
        for (;;) {
            Reply reply = run([] { return describeBox().value_or(Reply::failure({})); }, stop);
            if (reply.ok || !reply.body.empty())
                return reply;
            auto next = std::min(deadline, std::chrono::steady_clock::now() + kBoxLookInterval);
            if (std::chrono::steady_clock::now() >= deadline || !pause(stop, next))
                break;
        }
        char text[96];
        std::snprintf(text, sizeof text, "no message box opened within %g s", seconds);
        return Reply::failure(stop.stop_requested() ? "the program is closing its automation" : text);
    }

    Reply handle(const Request& request, std::stop_token stop) {
        const std::string& cmd = request.command;
        std::string arg = request.args.empty() ? std::string() : request.args.front();
        if (cmd == "windows")
            return run([] { return listWindows(); }, stop);
        if (cmd == "get")
            return run([id = std::atoi(arg.c_str())] { return describeControl(id); }, stop);
        if (cmd == "box")
            return run([] { return describeBox().value_or(Reply::failure("no message box is open")); }, stop);
        if (cmd == "click")
            return run([id = std::atoi(arg.c_str())] { return clickControl(id); }, stop);
        if (cmd == "key")
            return run([arg] { return pressNamedKey(arg); }, stop);
        if (cmd == "answer")
            return run([arg] { return answerOpenBox(arg); }, stop);
        if (cmd == "wait-box")
            return waitForBox(std::strtod(arg.c_str(), nullptr), stop);
        if (cmd == "log")
            return run([] { return mainLog(); }, stop);
        if (cmd == "shot")
            return run([box = arg == "box"] { return picture(box); }, stop);
        return Reply::failure("unknown command '" + cmd + "'");
    }
};

std::variant<std::unique_ptr<RemoteAutomation>, std::string>
RemoteAutomation::start(const std::string& path) {
    WNDCLASS wc{};
    wc.lpfnWndProc = portProcedure;
    wc.lpszClassName = kPortClass;
    WNDCLASS existing{};
    if (!GetClassInfo(nullptr, kPortClass, &existing))
        RegisterClass(&wc);
    auto port = std::make_shared<Port>();
    // Never shown: it only tells other threads which thread owns the windows.
    port->hwnd = CreateWindowEx(0, kPortClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (!port->hwnd)
        return std::string("cannot make the automation's port window");
    auto server = RemoteServer::listen(
        path, [port](const Request& request, std::stop_token stop) { return port->handle(request, stop); },
        ::geteuid());
    if (auto* problem = std::get_if<std::string>(&server)) {
        DestroyWindow(port->hwnd);
        return *problem;
    }
    std::unique_ptr<RemoteAutomation> automation(new RemoteAutomation());
    automation->m_port = std::move(port);
    automation->m_server = std::move(std::get<std::unique_ptr<RemoteServer>>(server));
    return automation;
}

std::unique_ptr<RemoteAutomation> RemoteAutomation::startFromEnvironment() {
    const char* path = std::getenv("UI_AUTOMATION");
    if (!path || !*path)
        return nullptr;
    auto started = start(path);
    if (auto* problem = std::get_if<std::string>(&started)) {
        std::fprintf(stderr, "UI_AUTOMATION: %s\n", problem->c_str());
        return nullptr;
    }
    return std::move(std::get<std::unique_ptr<RemoteAutomation>>(started));
}

RemoteAutomation::~RemoteAutomation() {
    // The server first: its connections stop waiting for this thread before it goes.
    m_server.reset();
    if (m_port && IsWindow(m_port->hwnd))
        DestroyWindow(m_port->hwnd);
}

} // namespace platform::remote
