// The tool measured whole, against the emulated reader through our GALSS layer:
//   BM_CpuPushThenWait  CPU of MajLecteur over 60 s of a push and 60 s of the wait after it
//   BM_UpdatePushAt9600 the 3.00 push's time against the 8N1 limit of a 9600-baud line
//   BM_SearchNoReader   the search over five ports and two speeds when nothing answers
// E2E_BENCH_SCALE sets the emulated line's time scale of the push benchmark (10; 1 is the
// true line rate and takes 16 minutes).
#include "Stage.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

using namespace scenario;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kActive = "140";

// User and system CPU seconds a process has used so far.
double cpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

bool waitForImage(const Stage& stage, int id, const std::string& image, std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        if (fields(stage.op().ask("get", {std::to_string(id)}).body)["image"] == image)
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// CPU percent of one core used by `pid` over the next `span`.
double cpuPercentOver(pid_t pid, std::chrono::seconds span) {
    const double before = cpuSeconds(pid);
    const auto start = Clock::now();
    std::this_thread::sleep_for(span);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return 100.0 * (cpuSeconds(pid) - before) / seconds;
}

void BM_CpuPushThenWait(benchmark::State& state) {
    for (auto _ : state) {
        Stage stage("bench-cpu");
        stage.installProgram();
        stage.installGalssSet(1, 1);
        // The preparation push lasts 77 s at this scale; the reader then stays silent.
        ReaderSetup reader(1, 1, "2.10", "application", {"--reboot-time", "100000"});
        reader.timeScale = 5;
        stage.startReader(reader);
        stage.startTool();
        stage.op().click(kStart);
        if (!waitForImage(stage, kStep1 + 1, kActive, 30s)) {
            state.SkipWithError("the preparation push did not start");
            break;
        }
        std::this_thread::sleep_for(2s);
        state.counters["push_cpu_pct"] = cpuPercentOver(stage.toolPid(), 60s);
        if (!waitForImage(stage, kStep1 + 2, kActive, 60s)) {
            state.SkipWithError("the wait after the push did not start");
            break;
        }
        state.counters["wait_cpu_pct"] = cpuPercentOver(stage.toolPid(), 60s);
    }
}
BENCHMARK(BM_CpuPushThenWait)->Iterations(1)->Unit(benchmark::kSecond);

void BM_UpdatePushAt9600(benchmark::State& state) {
    const char* scaleText = std::getenv("E2E_BENCH_SCALE");
    const int scale = scaleText ? std::max(1, std::atoi(scaleText)) : 10;
    const auto image = fs::path(SCENARIO_BIN_DIR) / "KOTA0301.TRS";
    // 8N1: ten bits a byte, the whole file on the line at least once.
    const double limit = static_cast<double>(fs::file_size(image)) * 10.0 / 9600.0;
    for (auto _ : state) {
        Stage stage("bench-push");
        stage.installProgram();
        stage.installGalssSet(1, 1);
        ReaderSetup reader(1, 1);
        reader.timeScale = scale;
        stage.startReader(reader);
        stage.startTool();
        stage.op().click(kStart);
        const auto limitWait = std::chrono::seconds(static_cast<long>(2 * 600 / scale + 60));
        if (!waitForImage(stage, kStep1 + 3, kActive, limitWait)) {
            state.SkipWithError("the update push did not start");
            break;
        }
        const auto start = Clock::now();
        if (!waitForImage(stage, kStep5, kActive, limitWait)) {
            state.SkipWithError("the update push did not end");
            break;
        }
        const double took = std::chrono::duration<double>(Clock::now() - start).count() * scale;
        state.SetIterationTime(took / scale);
        state.counters["push_s_at_9600"] = took;
        state.counters["limit_s"] = limit;
        state.counters["over_limit_pct"] = 100.0 * (took - limit) / limit;
        state.counters["time_scale"] = scale;
    }
}
BENCHMARK(BM_UpdatePushAt9600)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_SearchNoReader(benchmark::State& state) {
    for (auto _ : state) {
        Stage stage("bench-search");
        stage.installProgram();
        stage.installLibrary(); // no GALSS set: straight to the search
        // Five silent lines: ports that exist with nothing answering on them.
        std::vector<int> masters;
        for (int port = 1; port <= 5; ++port) {
            const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
            ::grantpt(master);
            ::unlockpt(master);
            fs::create_symlink(::ptsname(master), stage.devices / ("COM" + std::to_string(port)));
            masters.push_back(master);
        }
        stage.startTool();
        const auto start = Clock::now();
        stage.op().click(kStart);
        const auto box = stage.op().waitBox(120);
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        if (!box)
            state.SkipWithError("the search did not end");
        state.SetIterationTime(took);
        state.counters["search_s"] = took;
        for (int master : masters)
            ::close(master);
    }
}
BENCHMARK(BM_SearchNoReader)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
