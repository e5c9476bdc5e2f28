// Library loading and calls on new threads, galss.ini rewriting and the ten-try search.
#include "ToolCalls.h"

#include "ReaderService.h"
#include "WindowsDirectory.h"
#include "galss/LayerFiles.h"
#include "galss/ReaderCallArgs.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Runs the reader library's calls on a short-lived thread and prepares the channel settings they
// depend on. Probe and push each pass a lambda to onNewThread, which loads the library, runs the
// lambda and unloads it; withRetries repeats the call inside and fills the shared ProbeOutcome.
// The search alternates setChannel and a probe until one succeeds. Each setChannel may leave a
// child process in g_stopCommands, so reapStopCommands must follow a search.
extern char** environ;

namespace atlw32 {
namespace {

struct Library {
    void* handle = nullptr;
    // The copy in the Windows directory first, where the reader side installs it and
    // where the tool finds it; then the one beside this program (a build tree).
    explicit Library(std::string& error) {
        const std::string inWindows = galss::windowsDirectory() + "/atlw32.dll";
        const bool installed = ::access(inWindows.c_str(), F_OK) == 0;
        // A copy that exists in the Windows directory is the only one tried: if it fails to load,
        // there is no fallback. The bare name has no slash, so the loader looks for it along its
        // own search path.
        handle = ::dlopen(installed ? inWindows.c_str() : "atlw32.dll", RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* reason = ::dlerror();
            error = reason != nullptr ? reason : "atlw32.dll cannot be loaded";
            if (!installed) {
                error += " (not in the Windows directory " + galss::windowsDirectory() + " either)";
            }
        }
    }
    ~Library() {
        if (handle != nullptr) {
            ::dlclose(handle);
        }
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    // Needs a non-null handle, which onNewThread checks before it runs the calls. The pointer must
    // not be used after this object is destroyed, since that unloads the library.
    template <typename Function> Function get(const char* name) const {
        return reinterpret_cast<Function>(::dlsym(handle, name));
    }
};

// Each run has a thread of its own and loads the library itself, as the tool's worker
// runs do.
ProbeOutcome onNewThread(const std::function<void(const Library&, ProbeOutcome&)>& calls) {
    ProbeOutcome outcome;
    // The worker writes to outcome by reference; the join below makes that valid and lets callers
    // capture their own arguments by reference too. The library is unloaded as the worker ends, so
    // anything kept in outcome must be a copy.
    std::thread worker([&] {
        const Library library(outcome.loadError);
        if (library.handle == nullptr) {
            outcome.result = outcome.lastCall = READER_LIBRARY_MISSING;
            return;
        }
        calls(library, outcome);
    });
    worker.join();
    return outcome;
}

// The call, made again at once while it fails, as many times as the tool makes it at most.
template <typename Call> void withRetries(ProbeOutcome& outcome, const Call& call) {
    // Only READER_OK ends the loop early. A steady 0xF022 therefore uses up every call, even
    // though the probe afterwards counts it as success.
    do {
        outcome.result = call();
        ++outcome.calls;
    } while (outcome.result != READER_OK && outcome.calls < READER_MAX_CALLS);
    outcome.lastCall = outcome.result;
}

// Rewrites the two keys inside [CANAL1] and copies other lines unchanged. Keys must start the line
// and match exactly. A missing key is added where the section ends: with speed 19200,1,8,0,0 and
// port 2, the lines [CANAL1], Index=3, [X] become [CANAL1], Index=2,
// Caracteristiques=19200,1,8,0,0, [X].
std::string replaceKeys(const std::string& text, const std::string& speedValue,
                        const std::string& portValue) {
    std::istringstream in(text);
    std::ostringstream out;
    std::string line;
    bool inChannel = false;
    bool wroteSpeed = false;
    bool wrotePort = false;
    auto finishSection = [&] {
        if (inChannel && !wroteSpeed) {
            out << "Caracteristiques=" << speedValue << "\n";
        }
        if (inChannel && !wrotePort) {
            out << "Index=" << portValue << "\n";
        }
        wroteSpeed = wrotePort = true;
    };
    bool sawChannel = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') {
            finishSection();
            inChannel = line.rfind("[CANAL1]", 0) == 0;
            if (inChannel) {
                sawChannel = true;
                wroteSpeed = wrotePort = false;
            }
        } else if (inChannel && line.rfind("Caracteristiques=", 0) == 0) {
            line = "Caracteristiques=" + speedValue;
            wroteSpeed = true;
        } else if (inChannel && line.rfind("Index=", 0) == 0) {
            line = "Index=" + portValue;
            wrotePort = true;
        }
        out << line << "\n";
    }
    finishSection();
    // Text without the section, including empty text, gets a complete one at the end.
    if (!sawChannel) {
        out << "[CANAL1]\nCaracteristiques=" << speedValue << "\nIndex=" << portValue << "\n";
    }
    return out.str();
}

// Children started by setChannel and not yet waited for; each stays a zombie after it exits until
// reapStopCommands collects it.
std::vector<pid_t> g_stopCommands;

} // namespace

ProbeOutcome probeAsTheToolDoes() {
    return onNewThread([](const Library& library, ProbeOutcome& outcome) {
        const auto consult = library.get<ConsulterEtatLecteur>("usConsulterEtatLecteur");
        const auto create = library.get<CreerEtatLecteur>("pvCreerEtatLecteur");
        const auto release = library.get<LibererEtatLecteur>("usLibererEtatLecteur");
        const auto version = library.get<LecteurGetVersionNoyau>("usLecteurGetVersionNoyau");
        void* state = create();
        withRetries(outcome, [&] { return consult(READER_LOG_NAME, READER_CARD_NAME, state); });
        char kernel[kKernelVersionSize] = {};
        version(state, kernel);
        // The length is bounded because a version filling all 12 bytes leaves no terminator.
        outcome.kernelVersion.assign(kernel, ::strnlen(kernel, sizeof kernel));
        // Converted only after the retries, so lastCall still holds 0xF022 for the report.
        if (outcome.result == READER_STATE_OK) {
            outcome.result = READER_OK;
        }
        release(state);
    });
}

ProbeOutcome pushAsTheToolDoes(const std::string& imagePath) {
    return onNewThread([&](const Library& library, ProbeOutcome& outcome) {
        const auto push = library.get<MettreAJourApplication>("usMettreAJourApplication");
        const auto create = library.get<CreerRefus>("pvCreerRefus");
        const auto release = library.get<LibererRefus>("usLibererRefus");
        void* refusal = create();
        withRetries(outcome, [&] {
            return push(READER_LOG_NAME, READER_CARD_NAME, READER_PUSH_BLOCK, imagePath.c_str(),
                        READER_UPDATE_CODE, refusal);
        });
        release(refusal);
    });
}

void setChannel(const std::string& windowsDir, int speed, int port) {
    // The server's pid is in its lock file while the lock is held.
    const std::string lockPath = galss::runtimeFile(windowsDir, galss::kLockFile);
    // O_NONBLOCK keeps the open from hanging if the path is a FIFO, and O_NOFOLLOW refuses a
    // symbolic link.
    if (const int fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK); fd >= 0) {
        // Getting the shared lock means nobody holds it exclusively, so a pid left in the file is
        // stale and must not be killed.
        if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
            char text[32] = {};
            // Zero or a negative number would make kill signal a whole process group, so only a
            // positive pid is accepted.
            if (::pread(fd, text, sizeof text - 1, 0) > 0 && std::atoi(text) > 0) {
                ::kill(std::atoi(text), SIGKILL);
            }
        }
        ::close(fd);
    }
    std::string program = windowsDir + "/galsvw32.exe";
    std::string name = "galsvw32.exe";
    std::string stop = "-k";
    char* argv[] = {name.data(), stop.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) == 0) {
        g_stopCommands.push_back(pid);
    }
    const std::string iniPath = windowsDir + "/galss.ini";
    std::stringstream current;
    // The old text must be read completely here, because opening the file for writing below
    // empties it. If the file is missing, the text stays empty and a new file with only [CANAL1]
    // is written.
    current << std::ifstream(iniPath).rdbuf();
    const std::string speedValue = speed == 2 ? "19200,1,8,0,0" : "9600,1,8,0,0";
    // A port outside 2 to 5 becomes 1, just as a speed other than 2 becomes 9600.
    const std::string portValue = port >= 2 && port <= 5 ? std::to_string(port) : "1";
    std::ofstream(iniPath) << replaceKeys(current.str(), speedValue, portValue);
}

std::pair<int, int> searchAsTheToolDoes(const std::string& windowsDir,
                                        const std::function<void(int, int, unsigned short)>& onTry) {
    // Both speeds are tried before the next port, so a reader on port 2 at 19200 is found on the
    // fourth try. galss.ini keeps the settings of the last try made.
    for (int port = 1; port <= 5; ++port) {
        for (int speed = 1; speed <= 2; ++speed) {
            setChannel(windowsDir, speed, port);
            const ProbeOutcome outcome = probeAsTheToolDoes();
            onTry(port, speed, outcome.result);
            if (outcome.result == READER_OK) {
                return {port, speed};
            }
        }
    }
    return {0, 0};
}

void reapStopCommands() {
    // Blocks until each child has exited. The list is then cleared, as a collected pid may be
    // given to another process.
    for (const pid_t pid : g_stopCommands) {
        ::waitpid(pid, nullptr, 0);
    }
    g_stopCommands.clear();
}

} // namespace atlw32
