// The tool measured whole, against the emulated reader through our GALSS layer:
//   BM_CpuByProcess     CPU of MajLecteur, the GALSS server and the emulated reader over
//                       60 s of a push, of the wait after it and of the idle window, and
//                       the poll calls of the probes in that wait (strace)
//   BM_UpdatePushAt9600 the 3.00 push's time against the 8N1 limit of a 9600-baud line
//   BM_SearchNoReader   the search over five ports and two speeds when nothing answers
// E2E_BENCH_PERF=<file> also records the wait with perf, call stacks included; wait-shares
// beside this file splits it by process, thread and what each sample was doing.
// E2E_BENCH_PERF_PHASE=push|wait|idle picks the phase recorded instead (wait).
// E2E_BENCH_SPAN sets the seconds each CPU phase is measured (60).
// E2E_BENCH_PUSH_SCALE sets the emulated line's time scale while a push is measured (1).
// E2E_BENCH_SCALE sets the emulated line's time scale of the push benchmark (10; 1 is the
// true line rate and takes 16 minutes).
#include "Stage.h"

#include <benchmark/benchmark.h>

#include <cctype>
#include <condition_variable>
#include <mutex>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <optional>
#include <signal.h>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

using namespace scenario;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kActive = "140";

// User and system CPU seconds a process (or, with `thread`, one of its threads) has used
// so far.
double cpuSeconds(pid_t pid, pid_t thread = -1) {
    std::ifstream stat("/proc/" + std::to_string(pid) +
                       (thread > 0 ? "/task/" + std::to_string(thread) : std::string()) + "/stat");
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

// The processes measured together; -1 for one that does not run.
struct Measured {
    pid_t tool = -1;
    pid_t server = -1;
    pid_t emulator = -1;
};

pid_t serverPid() {
    for (const ProcessInfo& p : descendants())
        if (p.name == "galsvw32.exe" && p.state != 'Z')
            return p.pid;
    return -1;
}

// A thread's time on a CPU (nanoseconds, exact rather than in clock ticks) and how many
// times it was put on one: its wake-ups.
struct SchedStat {
    double runNs = 0;
    long runs = 0;
};

SchedStat schedStat(pid_t pid, pid_t thread) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(thread) + "/schedstat");
    SchedStat stat;
    double waitNs = 0;
    in >> stat.runNs >> waitNs >> stat.runs;
    return stat;
}

std::chrono::seconds phaseSpan() {
    const char* text = std::getenv("E2E_BENCH_SPAN");
    return std::chrono::seconds(text ? std::max(1, std::atoi(text)) : 60);
}

double cpuSecondsOrZero(pid_t pid, pid_t thread = -1) {
    return pid > 0 && ::kill(pid, 0) == 0 ? cpuSeconds(pid, thread) : 0.0;
}

// What this machine charges a thread for one wake-up with nothing to do: a thread of
// the bench that sleeps on a condition variable to deadlines 75 ms apart, as the window
// thread does between two frames. Measured beside the tool, under the same load.
class IdleSleeper {
public:
    IdleSleeper() : m_thread([this] { run(); }) {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [&] { return m_tid != 0; });
        m_start = schedStat(::getpid(), m_tid);
    }
    ~IdleSleeper() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    // Microseconds on a CPU per wake-up so far, read from outside so that the reading
    // costs the sleeper nothing.
    double usPerWakeup() const {
        const SchedStat now = schedStat(::getpid(), m_tid);
        const long wakeups = now.runs - m_start.runs;
        return wakeups > 0 ? (now.runNs - m_start.runNs) / 1000.0 / static_cast<double>(wakeups) : 0.0;
    }

private:
    void run() {
        std::unique_lock lock(m_mutex);
        m_tid = static_cast<pid_t>(::gettid());
        m_wake.notify_all();
        auto next = Clock::now();
        while (!m_stop) {
            next += 75ms;
            m_wake.wait_until(lock, next, [&] { return m_stop; });
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    pid_t m_tid = 0;
    SchedStat m_start;
    std::thread m_thread;
};

// Counts the times the threads of a process, those it starts meanwhile included, are
// switched off a CPU: about one per wake-up on an otherwise quiet machine.
class SwitchCounter {
public:
    SwitchCounter(pid_t pid, fs::path file) : m_file(std::move(file)) {
        if (pid <= 0)
            return;
        SpawnRequest request;
        request.argv = {"/usr/bin/perf",    "stat", "-x,",           "-e",
                        "context-switches", "-o",   m_file.string(), "-p",
                        std::to_string(pid)};
        request.stderrFile = m_file.string() + ".err";
        m_recorder = spawn(request).pid;
    }
    // The count so far, ending the recording; -1 when perf could not count.
    long finish() {
        if (m_recorder <= 0)
            return -1;
        ::kill(m_recorder, SIGINT); // perf stat prints its counts on an interrupt
        if (!waitFor(m_recorder, 10s))
            stop(m_recorder);
        m_recorder = -1;
        std::ifstream in(m_file);
        std::string line;
        while (std::getline(in, line))
            if (line.find("context-switches") != std::string::npos && !line.empty() &&
                std::isdigit(static_cast<unsigned char>(line[0])))
                return std::atol(line.c_str());
        return -1;
    }
    ~SwitchCounter() { finish(); }

private:
    fs::path m_file;
    pid_t m_recorder = -1;
};

// CPU percent of one core used by each process over the next `span`, as counters named
// `<phase>_<process>_cpu_pct`; the window thread's and the server's from their exact run
// times. Beside them, the tool's and the server's wake-ups a second, and what those
// wake-ups cost at the price of a wake-up that does nothing (`*_bare_wakeups_cpu_pct`):
// the share of their CPU no work of their own can remove.
void measureCpu(benchmark::State& state, const std::string& phase, const Measured& m,
                std::chrono::seconds span, const fs::path& scratch) {
    // The window thread is the tool's first thread; the rest is its reader workers.
    const double tool = cpuSecondsOrZero(m.tool), server = cpuSecondsOrZero(m.server),
                 emulator = cpuSecondsOrZero(m.emulator);
    const SchedStat before = schedStat(m.tool, m.tool);
    // The server runs one thread: its time is read exactly too.
    const SchedStat serverBefore = m.server > 0 ? schedStat(m.server, m.server) : SchedStat{};
    const auto start = Clock::now();
    double floorUs = 0;
    {
        IdleSleeper sleeper;
        std::this_thread::sleep_for(span);
        floorUs = sleeper.usPerWakeup();
    }
    const SchedStat after = schedStat(m.tool, m.tool);
    const SchedStat serverAfter = m.server > 0 ? schedStat(m.server, m.server) : SchedStat{};
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const long wakeups = after.runs - before.runs;
    state.counters[phase + "_tool_window_thread_wakeups_per_s"] = static_cast<double>(wakeups) / seconds;
    // What one wake-up of the window thread costs (a frame, a clock text, a result), and
    // what a wake-up that does nothing costs on this machine meanwhile.
    state.counters[phase + "_tool_window_thread_us_per_wakeup"] =
        wakeups > 0 ? (after.runNs - before.runNs) / 1000.0 / static_cast<double>(wakeups) : 0.0;
    state.counters[phase + "_bare_thread_us_per_wakeup"] = floorUs;
    auto percent = [&](pid_t pid, double before) {
        return 100.0 * (cpuSecondsOrZero(pid) - before) / seconds;
    };
    state.counters[phase + "_tool_cpu_pct"] = percent(m.tool, tool);
    state.counters[phase + "_tool_window_thread_cpu_pct"] =
        100.0 * (after.runNs - before.runNs) / 1e9 / seconds;
    if (m.server > 0) {
        state.counters[phase + "_server_cpu_pct"] = percent(m.server, server);
        state.counters[phase + "_server_exact_cpu_pct"] =
            100.0 * (serverAfter.runNs - serverBefore.runNs) / 1e9 / seconds;
        const long serverRuns = serverAfter.runs - serverBefore.runs;
        state.counters[phase + "_server_us_per_wakeup"] =
            serverRuns > 0
                ? (serverAfter.runNs - serverBefore.runNs) / 1000.0 / static_cast<double>(serverRuns)
                : 0.0;
        const double serverWakeups = static_cast<double>(serverRuns) / seconds;
        state.counters[phase + "_server_wakeups_per_s"] = serverWakeups;
        state.counters[phase + "_server_bare_wakeups_cpu_pct"] = serverWakeups * floorUs / 1e4;
    }
    if (m.emulator > 0)
        state.counters[phase + "_emulator_cpu_pct"] = percent(m.emulator, emulator);
    // All of the tool's threads, the workers it starts and ends meanwhile included, counted
    // after the CPU span, as perf attached to the tool would add to what it costs.
    SwitchCounter toolCounter(m.tool, scratch / (phase + "-tool.switches"));
    const auto countStart = Clock::now();
    std::this_thread::sleep_for(std::min(span, std::chrono::seconds(20)));
    const long toolSwitches = toolCounter.finish();
    if (toolSwitches >= 0) {
        const double toolWakeups = static_cast<double>(toolSwitches) /
                                   std::chrono::duration<double>(Clock::now() - countStart).count();
        state.counters[phase + "_tool_wakeups_per_s"] = toolWakeups;
        state.counters[phase + "_tool_bare_wakeups_cpu_pct"] = toolWakeups * floorUs / 1e4;
    }
}

// The poll calls of the tool's reader workers over `span`, traced with strace: a worker
// is a thread the tool starts while it waits (one per probe), and its polls are counted
// against the time it lived. A silent probe is three reader calls, each waiting twice up
// to 150 ms for an answer.
struct PollCount {
    int workers = 0;
    long polls = 0;
    double workerSeconds = 0;
    double worstPer150ms = 0; // the worker that polled most for its time
};

std::optional<PollCount> countWorkerPolls(pid_t tool, const fs::path& traceFile, std::chrono::seconds span) {
    SpawnRequest request;
    request.argv = {"/usr/bin/strace",
                    "-f",
                    "-q",
                    "-ttt",
                    "-e",
                    "trace=poll,ppoll,select,pselect6,epoll_wait,epoll_pwait,clone,clone3",
                    "-o",
                    traceFile.string(),
                    "-p",
                    std::to_string(tool)};
    request.stderrFile = traceFile.string() + ".err";
    const Spawned tracer = spawn(request);
    if (tracer.pid < 0)
        return std::nullopt;
    std::this_thread::sleep_for(span);
    stop(tracer.pid);
    std::ifstream in(traceFile);
    if (!in)
        return std::nullopt;
    struct Worker {
        double born = -1, ended = -1;
        long polls = 0;
    };
    // Workers are the threads the window thread starts; a thread a worker starts in turn
    // counts as part of it.
    std::map<long, Worker> workers;
    std::map<long, long> workerOf;
    double last = 0;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        long tid = 0;
        double at = 0;
        std::string call;
        if (!(fields >> tid >> at >> call))
            continue;
        last = at;
        if (call == "<...")
            fields >> call; // the rest of an interrupted call: "<... clone3 resumed>"
        const std::string name = call.substr(0, call.find('('));
        const auto owner = workerOf.find(tid);
        if (name == "clone" || name == "clone3") {
            const auto result = line.rfind("= ");
            const long child = result == std::string::npos ? 0 : std::atol(line.c_str() + result + 2);
            if (child <= 0)
                continue;
            if (tid == tool) {
                workers[child].born = at;
                workerOf[child] = child;
            } else if (owner != workerOf.end()) {
                workerOf[child] = owner->second;
            }
        } else if (name.find("poll") != std::string::npos || name == "select" || name == "pselect6") {
            // Counted where a call starts, not where an interrupted one resumes.
            if (call.find('(') != std::string::npos && owner != workerOf.end())
                ++workers[owner->second].polls;
        } else if (call == "+++" && line.find("exited") != std::string::npos) {
            if (auto it = workers.find(tid); it != workers.end())
                it->second.ended = at;
        }
    }
    PollCount count;
    for (auto& [tid, w] : workers) {
        const double lived = (w.ended > 0 ? w.ended : last) - w.born;
        if (w.born < 0 || lived <= 0)
            continue;
        ++count.workers;
        count.polls += w.polls;
        count.workerSeconds += lived;
        // Only workers seen whole say what one reader call costs.
        if (w.ended > 0)
            count.worstPer150ms = std::max(count.worstPer150ms, w.polls / (lived / 0.150));
    }
    return count;
}

// Samples the three processes with their call stacks for 30 s into the file E2E_BENCH_PERF
// names, when it names one and `phase` is the phase E2E_BENCH_PERF_PHASE asks for.
void profile(const std::string& phase, const Measured& m) {
    const char* file = std::getenv("E2E_BENCH_PERF");
    const char* wanted = std::getenv("E2E_BENCH_PERF_PHASE");
    if (!file || phase != (wanted ? wanted : "wait"))
        return;
    const auto span = 30s;
    std::string pids = std::to_string(m.tool);
    for (pid_t pid : {m.server, m.emulator})
        if (pid > 0)
            pids += "," + std::to_string(pid);
    SpawnRequest request;
    request.argv = {"/usr/bin/perf", "record", "-q", "-F", "4999", "--call-graph",
                    "dwarf",         "-o",     file, "-p", pids};
    request.stderrFile = std::string(file) + ".err";
    const Spawned recorder = spawn(request);
    if (recorder.pid < 0)
        return;
    std::this_thread::sleep_for(span);
    ::kill(recorder.pid, SIGINT); // perf writes its file on an interrupt
    if (!waitFor(recorder.pid, 60s))
        stop(recorder.pid);
}

// CPU of the tool, the GALSS server and the emulated reader, each over 60 s of a push at
// the line's true rate, 60 s of the wait after a push with a reader that never comes
// back, and 60 s of the idle window; then the poll calls of the probes in that wait.
void BM_CpuByProcess(benchmark::State& state) {
    // A push is measured at the line's true rate (E2E_BENCH_PUSH_SCALE changes it): a faster
    // line would hand the tool's worker more frames a second than a real reader does.
    const char* pushScaleText = std::getenv("E2E_BENCH_PUSH_SCALE");
    const int pushScale = pushScaleText ? std::max(1, std::atoi(pushScaleText)) : 1;
    for (auto _ : state) {
        {
            Stage stage("bench-push");
            stage.installProgram();
            stage.installGalssSet(1, 1);
            ReaderSetup reader(1, 1, "2.10", "application", {"--no-return"});
            reader.timeScale = pushScale;
            stage.startReader(reader);
            stage.startTool();
            stage.op().click(kStart);
            if (!waitForImage(stage, kStep1 + 1, kActive, 30s)) {
                state.SkipWithError("the push did not start");
                break;
            }
            std::this_thread::sleep_for(2s);
            measureCpu(state, "push", {stage.toolPid(), serverPid(), stage.readerPid()}, phaseSpan(),
                       stage.root);
            profile("push", {stage.toolPid(), serverPid(), stage.readerPid()});
        }
        {
            Stage stage("bench-cpu");
            stage.installProgram();
            stage.installGalssSet(1, 1);
            // The preparation push lasts 77 s at this scale; the reader then stays silent.
            ReaderSetup reader(1, 1, "2.10", "application", {"--no-return"});
            reader.timeScale = 5;
            stage.startReader(reader);
            stage.startTool();
            stage.op().click(kStart);
            if (!waitForImage(stage, kStep1 + 2, kActive, 120s)) {
                state.SkipWithError("the wait after the push did not start");
                break;
            }
            std::this_thread::sleep_for(2s);
            measureCpu(state, "wait", {stage.toolPid(), serverPid(), stage.readerPid()}, phaseSpan(),
                       stage.root);
            if (const auto polls = countWorkerPolls(stage.toolPid(), stage.root / "polls.strace", 20s)) {
                state.counters["wait_probes"] = polls->workers;
                state.counters["wait_polls_per_probe"] =
                    polls->workers ? static_cast<double>(polls->polls) / polls->workers : 0.0;
                state.counters["wait_polls_per_150ms"] =
                    polls->workerSeconds > 0 ? polls->polls / (polls->workerSeconds / 0.150) : 0.0;
                state.counters["wait_worst_polls_per_150ms"] = polls->worstPer150ms;
            } else {
                state.counters["wait_probes"] = -1; // strace missing or not allowed to trace
            }
            // What the wait's CPU is made of, for `perf report -i <file> --sort pid,dso,sym`.
            profile("wait", {stage.toolPid(), serverPid(), stage.readerPid()});
        }
        {
            Stage stage("bench-idle");
            stage.installProgram();
            stage.installGalssSet(1, 1);
            stage.startReader(ReaderSetup(1, 1));
            stage.startTool();
            std::this_thread::sleep_for(2s);
            measureCpu(state, "idle", {stage.toolPid(), serverPid(), stage.readerPid()}, phaseSpan(),
                       stage.root);
            profile("idle", {stage.toolPid(), serverPid(), stage.readerPid()});
        }
    }
}
BENCHMARK(BM_CpuByProcess)->Iterations(1)->Unit(benchmark::kSecond);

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
        stage.addSilentPorts(5);
        stage.startTool();
        const auto start = Clock::now();
        stage.op().click(kStart);
        const auto box = stage.op().waitBox(120);
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        if (!box)
            state.SkipWithError("the search did not end");
        state.SetIterationTime(took);
        state.counters["search_s"] = took;
    }
}
BENCHMARK(BM_SearchNoReader)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
