// Start-up of the program itself: time from launch until the main dialog is on screen
// (seen through the automation socket), and the resident memory it then holds. Runs
// MajLecteur from the build's bin folder, headless, on a throw-away Windows directory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const char* const DIALOG_TITLE = "Mise à jour du logiciel lecteur en v3.00";

fs::path BinFolder() {
    return fs::canonical("/proc/self/exe").parent_path().parent_path() / "bin";
}

std::string Run(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        pclose(pipe);
    }
    return output;
}

long ResidentKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

void BM_StartToIdleWindow(benchmark::State& state) {
    const fs::path bin = BinFolder();
    const fs::path scratch = fs::temp_directory_path() / ("majlecteur-bench-" + std::to_string(getpid()));
    fs::create_directories(scratch / "windows");
    const std::string socket = (scratch / "ui.sock").string();
    setenv("WINDIR", (scratch / "windows").c_str(), 1);
    setenv("UI_BACKEND", "headless", 1);
    setenv("UI_AUTOMATION", socket.c_str(), 1);
    const std::string program = (bin / "MajLecteur").string();
    const std::string probe = (bin / "uiauto").string() + " " + socket + " windows 2>/dev/null";
    double seconds = 0;
    long rss = 0;
    for (auto _ : state) {
        fs::remove(socket);
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("MajLecteur cannot be started");
            break;
        }
        while (Run(probe).find(DIALOG_TITLE) == std::string::npos)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(took);
        seconds += took;
        rss = std::max(rss, ResidentKilobytes(pid));
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    state.counters["start_ms"] = 1000 * seconds / static_cast<double>(state.iterations());
    state.counters["resident_MB"] = rss / 1024.0;
    fs::remove_all(scratch);
}
BENCHMARK(BM_StartToIdleWindow)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
