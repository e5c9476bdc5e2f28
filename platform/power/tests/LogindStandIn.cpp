// Starting a private bus and the logind template on it.
#include "LogindStandIn.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace platform::testing {

namespace fs = std::filesystem;

namespace {

// Debian's python, where python3-dbusmock lives (a python earlier in PATH may lack it).
constexpr const char* kPython = "/usr/bin/python3";

// Every program of the stand-in sees the private bus as the system bus.
ProgramOptions onBus(const std::string& address, const std::string& out) {
    ProgramOptions options;
    options.env = {{"DBUS_SYSTEM_BUS_ADDRESS", address}};
    options.output = out;
    options.errorsWithOutput = true;
    return options;
}

} // namespace

// Each early return leaves a reason in m_why and no running m_mock, so available() is false and
// tests can skip with why(). On success m_why stays empty.
LogindStandIn::LogindStandIn() {
    using namespace std::chrono_literals;
    if (std::string missing =
            firstMissing({kPython, "/usr/bin/dbus-daemon", "/usr/bin/dbus-send", "/usr/bin/systemd-inhibit"});
        !missing.empty()) {
        m_why = missing + " is not installed";
        return;
    }
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array.
    char pattern[] = "/tmp/logind-stand-in.XXXXXX";
    if (!::mkdtemp(pattern)) {
        m_why = "no scratch folder";
        return;
    }
    m_folder = pattern;
    // The interpreter can be there without the module, and only a trial import tells.
    if (::system((std::string(kPython) + " -c 'import dbusmock' 2>/dev/null").c_str()) != 0) {
        m_why = "python3-dbusmock is not installed";
        return;
    }
    m_address = "unix:path=" + m_folder + "/system_bus_socket";
    // With --nofork the daemon stays the very process that was spawned, so m_bus can signal it and
    // wait for it.
    m_bus = HelperProgram({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + m_address},
                          onBus(m_address, m_folder + "/bus.out"));
    // The bus has to be listening before the mock starts, since the mock connects to it. The
    // socket's file appearing is the sign.
    if (!m_bus.awaitReady([&] { return fs::exists(m_folder + "/system_bus_socket"); }, 5s)) {
        m_why = "the private bus did not start: " + fileText(m_folder + "/bus.out");
        m_bus.stop();
        return;
    }
    m_mock = HelperProgram({kPython, "-m", "dbusmock", "--system", "--template", "logind"},
                           onBus(m_address, m_folder + "/mock.out"));
    // Up once it answers on the bus.
    const std::vector<std::string> ask = {"dbus-send",
                                          "--bus=" + m_address,
                                          "--print-reply",
                                          "--dest=org.freedesktop.login1",
                                          "/org/freedesktop/login1",
                                          "org.freedesktop.login1.Manager.ListInhibitors"};
    // dbus-send exits with 0 only when a reply came, so each probe is a full round trip through
    // the bus to the template.
    if (m_mock.awaitReady(
            [&] { return runProgram(ask, m_folder + "/probe", onBus(m_address, "")).code == 0; }, 30s))
        return;
    // The mock's output is read for the reason while the folder still exists. Stopping m_mock is
    // what makes available() false here.
    m_why = "the logind template did not come up: " + fileText(m_folder + "/mock.out");
    m_mock.stop();
    m_bus.stop();
}

// The members would stop their programs themselves, but only after this body, when the folder is
// already gone. So both are stopped first, the mock before the bus it is connected to.
LogindStandIn::~LogindStandIn() {
    m_mock.stop();
    m_bus.stop();
    if (!m_folder.empty()) {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
}

// The thread id in the file name keeps listings made by two threads at once from writing to the
// same file.
std::string LogindStandIn::listing() const {
    return runProgram({"systemd-inhibit", "--list", "--no-pager", "--no-legend"},
                      m_folder + "/list-" + std::to_string(::gettid()), onBus(m_address, ""))
        .out;
}

bool LogindStandIn::awaitListing(const std::string& text, bool present) const {
    // 250 sleeps of 20 ms make the five seconds; the time the listings themselves take comes on
    // top.
    for (int i = 0; i < 250; ++i) {
        if ((listing().find(text) != std::string::npos) == present)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

} // namespace platform::testing
