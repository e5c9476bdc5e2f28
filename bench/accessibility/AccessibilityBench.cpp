// What the accessibility bridge costs the tool, bridge on against bridge off, each in a
// fresh process of the main dialog, headless, on a session bus of the bench's own:
//   start   time from launch to the dialog's first turn of its loop (its first frame),
//   idle    wake-ups of all the tool's threads and resident memory over a rest with no
//           client on the bus,
//   push    CPU of the whole process while the window does what it does during a push
//           (the sending strip playing, the clock ticking each second), with a client
//           listening to every event.
//   accessibility_bench [SECONDS]     (the span of the idle and push figures, default 20)
#include "accessibility/Accessibility.h"
#include "ui/UpdaterDlg.h"
#include "window/ThreadCalls.h"
#include "window/Timers.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

long long NowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Context switches and CPU time of every thread of this process but one (the bench's
// own measuring thread).
struct Usage {
    long long switches = 0;
    long long cpuNs = 0;
};
Usage ProcessUsage(pid_t except) {
    Usage usage;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return usage;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == except)
            continue;
        const std::string dir = std::string("/proc/self/task/") + entry->d_name;
        std::ifstream status(dir + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                usage.switches += std::atoll(line.c_str() + line.find(':') + 1);
        // Time on a CPU, in nanoseconds.
        std::ifstream schedstat(dir + "/schedstat");
        long long ran = 0;
        if (schedstat >> ran)
            usage.cpuNs += ran;
    }
    closedir(tasks);
    return usage;
}

long ResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

class CBenchApp : public CWinApp {
public:
    BOOL InitInstance() override { return FALSE; }
};
CBenchApp theBenchApp;

UINT_PTR g_seconds = 0;
void CALLBACK ClockTick(HWND, UINT, UINT_PTR, DWORD) {
    if (CWnd* main = AfxGetApp()->GetMainWnd()) {
        char text[16];
        std::snprintf(text, sizeof text, "%02u:%02u", static_cast<unsigned>(g_seconds / 60),
                      static_cast<unsigned>(g_seconds % 60));
        ++g_seconds;
        ::SetWindowText(::GetDlgItem(main->GetSafeHwnd(), IDC_CLOCK), text);
    }
}

// The child: the dialog, then one figure, printed on one line.
[[noreturn]] void RunChild(const std::string& mode, long long launchedAt, int seconds) {
    platform::accessibility::startFromEnvironment();
    CUpdaterDlg dialog;
    AfxGetApp()->m_pMainWnd = &dialog;
    platform::callOnWindowThread(nullptr, [&] {
        if (mode == "start") {
            std::printf("%f\n", (NowNanoseconds() - launchedAt) / 1e6);
            std::fflush(stdout);
            std::_Exit(0);
        }
        if (mode == "push") {
            dialog.SelectAnimation(ANIM_SENDING);
            ::SetTimer(nullptr, 0, 1000, ClockTick);
        }
        std::thread([mode, seconds] {
            const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
            std::this_thread::sleep_for(2s); // the bridge on the bus, its first questions answered
            const Usage before = ProcessUsage(self);
            std::this_thread::sleep_for(std::chrono::seconds(seconds));
            const Usage after = ProcessUsage(self);
            std::printf("%f %f %ld %d\n", (after.switches - before.switches) / static_cast<double>(seconds),
                        100.0 * (after.cpuNs - before.cpuNs) / 1e9 / seconds, ResidentKilobytes(),
                        platform::accessibility::bridgeRunning() ? 1 : 0);
            std::fflush(stdout);
            std::_Exit(0);
        }).detach();
    });
    dialog.DoModal();
    std::_Exit(1);
}

pid_t Spawn(std::vector<std::string> args, int* out) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    *out = pipeFds[0];
    return pid;
}

std::string ReadLine(int fd) {
    std::string line;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

// One child in `mode`, with the bridge on or off; its line of figures.
std::string RunOnce(const std::string& mode, bool bridge, int seconds) {
    const std::string self = fs::canonical("/proc/self/exe").string();
    setenv("BENCH_MODE", mode.c_str(), 1);
    setenv("BENCH_SECONDS", std::to_string(seconds).c_str(), 1);
    if (bridge)
        unsetenv("NO_AT_BRIDGE");
    else
        setenv("NO_AT_BRIDGE", "1", 1);
    setenv("BENCH_LAUNCHED_AT", std::to_string(NowNanoseconds()).c_str(), 1);
    int out = -1;
    const pid_t pid = Spawn({self}, &out);
    std::string line = ReadLine(out);
    close(out);
    waitpid(pid, nullptr, 0);
    unsetenv("BENCH_LAUNCHED_AT");
    return line;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

int RunParent(int seconds) {
    const fs::path scratch =
        fs::temp_directory_path() / ("majlecteur-a11y-bench-" + std::to_string(getpid()));
    fs::create_directories(scratch);
    setenv("WINDIR", scratch.c_str(), 1);
    setenv("UI_BACKEND", "headless", 1);
    unsetenv("UI_AUTOMATION");
    // Start: taken in turn, 31 of each.
    std::vector<double> on, off;
    for (int i = 0; i < 31; ++i) {
        on.push_back(std::atof(RunOnce("start", true, 0).c_str()));
        off.push_back(std::atof(RunOnce("start", false, 0).c_str()));
    }
    std::printf("start to first frame (median of 31): bridge on %.2f ms, off %.2f ms, added %.2f ms\n",
                Median(on), Median(off), Median(on) - Median(off));
    // Idle, no client on the bus.
    for (bool bridge : {true, false}) {
        double wakeups = 0, cpu = 0;
        long kb = 0;
        int running = 0;
        std::sscanf(RunOnce("idle", bridge, seconds).c_str(), "%lf %lf %ld %d", &wakeups, &cpu, &kb,
                    &running);
        std::printf("idle, no client, bridge %s%s: %.2f wake-ups/s, %.4f%% CPU, RSS %.1f MB\n",
                    bridge ? "on" : "off", bridge && !running ? " (NOT RUNNING)" : "", wakeups, cpu,
                    kb / 1024.0);
    }
    // A push with a client listening to everything.
    int listenerOut = -1;
    const pid_t listener = Spawn({"/usr/bin/python3", LISTENER_SCRIPT}, &listenerOut);
    ReadLine(listenerOut);
    for (bool bridge : {true, false}) {
        double wakeups = 0, cpu = 0;
        long kb = 0;
        int running = 0;
        std::sscanf(RunOnce("push", bridge, seconds).c_str(), "%lf %lf %ld %d", &wakeups, &cpu, &kb,
                    &running);
        std::printf("push, a client listening, bridge %s%s: %.2f wake-ups/s, %.4f%% CPU, RSS %.1f MB\n",
                    bridge ? "on" : "off", bridge && !running ? " (NOT RUNNING)" : "", wakeups, cpu,
                    kb / 1024.0);
    }
    kill(listener, SIGTERM);
    std::printf("events the client heard: %s\n", ReadLine(listenerOut).c_str());
    waitpid(listener, nullptr, 0);
    fs::remove_all(scratch);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (const char* mode = std::getenv("BENCH_MODE"))
        RunChild(mode, std::atoll(std::getenv("BENCH_LAUNCHED_AT")), std::atoi(std::getenv("BENCH_SECONDS")));
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    // A session bus of our own, so that the accessibility bus and registry are ours too.
    if (!std::getenv("BENCH_OWN_BUS")) {
        setenv("BENCH_OWN_BUS", "1", 1);
        std::string self = fs::canonical("/proc/self/exe").string();
        std::string span = std::to_string(seconds);
        execlp("dbus-run-session", "dbus-run-session", "--", self.c_str(), span.c_str(), nullptr);
        std::perror("dbus-run-session");
        return 1;
    }
    return RunParent(seconds);
}
