// Starting a private bus and the logind template on it.
#include "LogindStandIn.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace platform::testing {

namespace fs = std::filesystem;

namespace {

// Debian's python, where python3-dbusmock lives (a python earlier in PATH may lack it).
constexpr const char* kPython = "/usr/bin/python3";

pid_t spawn(std::vector<std::string> argv, const std::string& address, const std::string& out) {
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("DBUS_SYSTEM_BUS_ADDRESS=", 0) != 0)
            entries.emplace_back(*e);
    entries.push_back("DBUS_SYSTEM_BUS_ADDRESS=" + address);
    std::vector<char*> envp;
    for (auto& e : entries)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0)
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

void end(pid_t& pid) {
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    waitFor(pid);
    pid = -1;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

LogindStandIn::LogindStandIn() {
    for (const char* program :
         {kPython, "/usr/bin/dbus-daemon", "/usr/bin/dbus-send", "/usr/bin/systemd-inhibit"})
        if (::access(program, X_OK) != 0) {
            m_why = std::string(program) + " is not installed";
            return;
        }
    char pattern[] = "/tmp/logind-stand-in.XXXXXX";
    if (!::mkdtemp(pattern)) {
        m_why = "no scratch folder";
        return;
    }
    m_folder = pattern;
    if (::system((std::string(kPython) + " -c 'import dbusmock' 2>/dev/null").c_str()) != 0) {
        m_why = "python3-dbusmock is not installed";
        return;
    }
    m_address = "unix:path=" + m_folder + "/system_bus_socket";
    m_bus = spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + m_address},
                  m_address, m_folder + "/bus.out");
    for (int i = 0; i < 250 && !fs::exists(m_folder + "/system_bus_socket"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (m_bus < 0 || !fs::exists(m_folder + "/system_bus_socket")) {
        m_why = "the private bus did not start: " + slurp(m_folder + "/bus.out");
        end(m_bus);
        return;
    }
    m_mock = spawn({kPython, "-m", "dbusmock", "--system", "--template", "logind"}, m_address,
                   m_folder + "/mock.out");
    // Up once it answers on the bus.
    for (int i = 0; i < 500; ++i) {
        pid_t probe =
            spawn({"dbus-send", "--bus=" + m_address, "--print-reply", "--dest=org.freedesktop.login1",
                   "/org/freedesktop/login1", "org.freedesktop.login1.Manager.ListInhibitors"},
                  m_address, m_folder + "/probe.out");
        if (probe > 0 && waitFor(probe) == 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_why = "the logind template did not come up: " + slurp(m_folder + "/mock.out");
    end(m_mock);
    end(m_bus);
}

LogindStandIn::~LogindStandIn() {
    end(m_mock);
    end(m_bus);
    if (!m_folder.empty()) {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
}

std::string LogindStandIn::listing() const {
    std::string out = m_folder + "/list-" + std::to_string(::gettid()) + ".out";
    pid_t pid = spawn({"systemd-inhibit", "--list", "--no-pager", "--no-legend"}, m_address, out);
    if (pid > 0)
        waitFor(pid);
    std::string text = slurp(out);
    fs::remove(out);
    return text;
}

bool LogindStandIn::awaitListing(const std::string& text, bool present) const {
    for (int i = 0; i < 250; ++i) {
        if ((listing().find(text) != std::string::npos) == present)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

} // namespace platform::testing
