// ssvw32.dll: the session book of the server: one client holds channel 1 at a time, and
// processes are named by their program for the trace and for refusals.
#include "galss/Pieces.h"

#include <climits>
#include <fstream>
#include <unistd.h>

namespace galss {
namespace {

int g_holder = 0; // the server is single-threaded

std::string programName(int pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink((proc + "/exe").c_str(), target.data(), target.size());
    if (length > 0) {
        target.resize(static_cast<std::size_t>(length));
        const auto slash = target.rfind('/');
        return slash == std::string::npos ? target : target.substr(slash + 1);
    }
    std::ifstream comm(proc + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

bool admit(int pid) {
    if (g_holder != 0) {
        return false;
    }
    g_holder = pid;
    return true;
}

void release(int pid) {
    if (g_holder == pid) {
        g_holder = 0;
    }
}

int holder() {
    return g_holder;
}

std::string describe(int pid) {
    if (pid <= 0) {
        return "an unknown process";
    }
    const std::string name = programName(pid);
    return "pid " + std::to_string(pid) + " (" + (name.empty() ? "?" : name) + ")";
}

constexpr SessionInterface kInterface{kPieceVersion, admit, release, holder, describe};

} // namespace
} // namespace galss

extern "C" const galss::SessionInterface* galssSessionInterface() {
    return &galss::kInterface;
}
