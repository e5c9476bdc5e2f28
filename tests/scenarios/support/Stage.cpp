// The stage of one scenario.
#include "Stage.h"

#include "galss/LayerFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <string_view>
#include <thread>
#include <unistd.h>

namespace scenario {

using namespace std::chrono_literals;

const std::vector<std::string> kGalssFiles = {"galclw32.dll", "galinw32.dll", "galssw32.dll", "galsvw32.exe",
                                              "pssinw32.dll", "ssvw32.dll",   "galss.ini"};

namespace {

const fs::path kBin = SCENARIO_BIN_DIR;

// Files the layer makes for itself while it runs: not part of the PC's set.
bool isLayerRuntimeFile(const std::string& name) {
    // The log matches by prefix, so a name such as galss.log.1 counts too; the lock and the socket
    // must match exactly.
    return name.rfind("galss.log", 0) == 0 || name == "galsvw32.lck" || name == "galsvw32.sock";
}

void spill(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string tail(const std::string& text, std::size_t bytes) {
    // Keeps the end of the text, where the latest output stands; the dots show that the start was
    // cut.
    return text.size() > bytes ? "..." + text.substr(text.size() - bytes) : text;
}

// The thread sanitizer lets a program go on and end as if nothing had happened: its reports
// in what the stage's programs wrote to their standard error, each cut short.
std::string threadSanitizerReports(const fs::path& root) {
    constexpr std::string_view kReport = "WARNING: ThreadSanitizer";
    std::string found;
    std::error_code error;
    // With the error code, a root that cannot be opened gives an empty loop instead of an
    // exception, which matters because the stage's destructor calls this.
    for (const auto& entry : fs::directory_iterator(root, error)) {
        if (entry.path().extension() != ".err")
            continue;
        const std::string err = slurp(entry.path());
        for (std::size_t at = err.find(kReport); at != std::string::npos; at = err.find(kReport, at + 1)) {
            // The sanitizer prints a line of equals signs before and after each report. Searching
            // from the warning skips the opening one and finds the closing one. A report broken
            // off by the program's end has none and runs to the end of the file, and either way
            // 3000 bytes is the limit.
            const std::size_t end = err.find("==================", at);
            found += entry.path().filename().string() + ": " +
                     err.substr(at, std::min<std::size_t>(
                                        end == std::string::npos ? err.size() - at : end - at, 3000)) +
                     "\n";
        }
    }
    return found;
}

} // namespace

// A file that cannot be opened reads as "", so callers cannot tell it from an empty one. Binary
// mode keeps the bytes exact for comparing images.
std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// With SCENARIO_SEED=40, round 2 gets 42, so the rounds differ yet can be repeated. Text that is
// not a number counts as 0.
unsigned scenarioSeed(int round) {
    if (const char* fixed = std::getenv("SCENARIO_SEED"))
        return static_cast<unsigned>(std::strtoul(fixed, nullptr, 10)) + static_cast<unsigned>(round);
    return std::random_device{}();
}

// The first pass finds what is missing or changed, the second what is new. Expected {a, b} against
// actual {b with other bytes, c} gives "a missing; b changed; c added; ".
std::string differences(const FolderImage& expected, const FolderImage& actual) {
    std::string out;
    for (const auto& [name, bytes] : expected) {
        auto it = actual.find(name);
        if (it == actual.end())
            out += name + " missing; ";
        else if (it->second != bytes)
            out += name + " changed; ";
    }
    for (const auto& [name, bytes] : actual)
        if (!expected.contains(name))
            out += name + " added; ";
    return out;
}

std::string answerOk(const Box&) {
    return "OK";
}

Sources Sources::build() {
    return {kBin, kBin / "defaultgalss", kBin / "atlw32.dll", kBin / "reader-emulator"};
}

// The operator starts with an empty path because its socket lies in the root folder, which has no
// name until mkdtemp has run.
Stage::Stage(const std::string& name, Sources sources) : m_sources(std::move(sources)), m_operator("") {
    becomeSubreaper();
    // A folder of its own even when the same scenario runs twice at once, each as pid 1
    // of its own namespace.
    std::string pattern = (fs::temp_directory_path() / ("scn-" + name + "-XXXXXX")).string();
    // mkdtemp replaces the six X's in the string itself, so the pattern holds the real folder name
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr)
        ADD_FAILURE() << "cannot make a folder like " << pattern;
    root = pattern;
    program = root / "program";
    windows = root / "windows";
    devices = root / "ports";
    // Just a path: the folder is not created here, so a test can tell whether a run made it.
    backup = windows / "TMPSVTMP";
    flashFile = root / "reader.flash";
    fs::create_directories(program);
    fs::create_directories(windows);
    fs::create_directories(devices);
    // The layer keeps its lock, socket and trace in the session's runtime folder: one
    // of the stage's own, inherited by everything it starts and removed with it.
    const fs::path runtime = root / "run";
    fs::create_directory(runtime);
    // The XDG rules want a runtime folder open to its owner alone; replacing the mode makes it
    // 0700 whatever the umask.
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // The tool's run history too: never the home folder of whoever runs the tests.
    state = root / "state";
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    // The same path as in startTool, so this operator speaks to the main tool and not to a copy.
    m_operator = Operator((root / "ui.sock").string());
    m_keep = std::getenv("SCENARIO_KEEP") != nullptr;
}

// The order matters: the processes end before their .err files are searched, so the reports are
// complete, and the folder goes last. A data race found here counts as a failure, so the folder is
// then kept as well.
Stage::~Stage() {
    m_reader.reset();
    killAll();
    for (int master : m_silentPorts)
        ::close(master);
    if (const std::string reports = threadSanitizerReports(root); !reports.empty())
        ADD_FAILURE() << "data races reported:\n" << reports;
    if (!m_keep && !::testing::Test::HasFailure())
        fs::remove_all(root);
    else
        std::printf("scenario folders kept in %s\n", root.c_str());
}

void Stage::addSilentPorts(int count) {
    for (int port = 1; port <= count; ++port) {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master, 0) << "no pseudo-terminal";
        // Stored before the next checks, so the destructor closes the master even when one of them
        // leaves this function early.
        m_silentPorts.push_back(master);
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        fs::create_symlink(::ptsname(master), devices / ("COM" + std::to_string(port)));
    }
}

void Stage::installProgram() {
    // A copy, not a link: the tool finds its images and default set beside its own file.
    for (const char* file : {"MajLecteur", "KOTA0301.TRS", "KOTA0211.TRS", "KOTA0298.TRS"})
        fs::copy_file(m_sources.toolFolder / file, program / file, fs::copy_options::overwrite_existing);
    fs::copy(m_sources.toolFolder / "defaultgalss", program / "defaultgalss",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

void Stage::installGalssSet(int port, int speed) {
    // The PC's own set: the same programs, told apart from the default set by a trailing
    // mark (ignored by the loader), and a settings file of the health package's own.
    for (const auto& file : kGalssFiles) {
        // The settings file is not copied from the default set; it is written below with the
        // chosen port and speed.
        if (file == "galss.ini")
            continue;
        spill(windows / file, slurp(m_sources.galssSet / file) + "\ninstalled by the health package\n");
        // A file made by a stream has no execute right; this gives it to the owner and leaves the
        // others reading only.
        fs::permissions(windows / file,
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    }
    std::ostringstream ini;
    // Port 3 at speed 2 gives Index=3 and Caracteristiques=19200,1,8,0,0; a speed other than 2
    // gives 9600. Peripheriques stays empty, so the device folder reaches the tool through
    // toolEnv.
    ini << "; GALSS settings of the health package\r\n[GALSS]\r\nPeripheriques=\r\nArretInactif=0\r\n"
        << "[CANAL1]\r\nIndex=" << port << "\r\nCaracteristiques=" << (speed == 2 ? "19200" : "9600")
        << ",1,8,0,0\r\n";
    spill(windows / "galss.ini", ini.str());
    installLibrary();
}

void Stage::installLibrary() {
    fs::copy_file(m_sources.library, windows / "atlw32.dll", fs::copy_options::overwrite_existing);
}

void Stage::startReader(const ReaderSetup& setup) {
    std::vector<std::string> arguments{"--flash", flashFile.string(), "--time-scale",
                                       std::to_string(setup.timeScale)};
    // Speed, version and state go together: an empty version leaves out all three, and the speed
    // and state in the setup are then ignored.
    if (!setup.version.empty()) {
        for (const std::string& option :
             {std::string("--speed"), std::to_string(setup.speed), std::string("--version"), setup.version,
              std::string("--state"), setup.state})
            arguments.push_back(option);
    }
    arguments.insert(arguments.end(), setup.faults.begin(), setup.faults.end());
    // The new emulator object is built before the old one is let go, so call stopReader first when
    // restarting the reader on the same port.
    m_reader = std::make_unique<readerside::emutest::EmulatorProcess>(
        devices, setup.port, std::move(arguments),
        readerside::emutest::EmulatorSetup{m_sources.emulator, root / "reader.err", root / "reader.screen"});
    ASSERT_TRUE(m_reader->started()) << "the emulated reader did not make " << m_reader->port() << "\n"
                                     << diagnostics();
}

void Stage::stopReader() {
    m_reader.reset();
}

// Cuts at the first equals sign, so "a=b=c" gives a the value "b=c". Lines starting with # or
// lacking an equals sign are skipped, a repeated key keeps its last value, and a missing file
// gives an empty map.
std::map<std::string, std::string> Stage::flash() const {
    std::map<std::string, std::string> values;
    std::istringstream lines(slurp(flashFile));
    std::string line;
    while (std::getline(lines, line))
        if (auto eq = line.find('='); eq != std::string::npos && line[0] != '#')
            values[line.substr(0, eq)] = line.substr(eq + 1);
    return values;
}

FolderImage Stage::windowsImage() const {
    FolderImage image;
    for (const auto& entry : fs::directory_iterator(windows)) {
        const std::string name = entry.path().filename().string();
        if (isLayerRuntimeFile(name))
            continue;
        // A folder is recorded by name alone: a backup folder that appears or goes shows up in
        // differences(), a change inside it does not.
        image[name] = entry.is_regular_file() ? slurp(entry.path()) : std::string("<folder>");
    }
    return image;
}

// Takes the first line that starts with the key, in whatever section, and matches case.
// "Index=3\r" gives "3": getline leaves the carriage return of the file's line ends. A missing key
// and an empty value both give "".
std::string Stage::galssIniKey(const std::string& key) const {
    std::istringstream lines(slurp(windows / "galss.ini"));
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(key + "=", 0) == 0) {
            std::string value = line.substr(key.size() + 1);
            while (!value.empty() && (value.back() == '\r' || value.back() == ' '))
                value.pop_back();
            return value;
        }
    return {};
}

std::vector<std::string> Stage::toolEnv(const fs::path& socket) const {
    std::vector<std::string> env{"WINDIR=" + windows.string(), "UI_BACKEND=headless",
                                 "UI_AUTOMATION=" + socket.string()};
    if (devicesByEnvironment)
        env.push_back("GALSS_PERIPHERIQUES=" + devices.string());
    return env;
}

// Asks for the window up to 1000 times, 20 ms apart, so for at least 20 seconds, and stops early
// if the process ends. On failure it returns -1 without ending a tool still running; the
// destructor's killAll does that.
pid_t Stage::spawnTool(const fs::path& socket, const std::vector<std::string>& extraEnv,
                       const std::string& name) {
    SpawnRequest request;
    request.argv = {(program / "MajLecteur").string()};
    request.extraEnv = toolEnv(socket);
    request.extraEnv.insert(request.extraEnv.end(), extraEnv.begin(), extraEnv.end());
    request.stdoutFile = (root / (name + ".out")).string();
    request.stderrFile = (root / (name + ".err")).string();
    const pid_t pid = spawn(request).pid;
    if (pid <= 0)
        return -1;
    const Operator op(socket.string());
    for (int i = 0; i < 1000; ++i) {
        if (op.windowShown(kDialogTitle))
            return pid;
        if (waitFor(pid, 0ms))
            break;
        std::this_thread::sleep_for(20ms);
    }
    ADD_FAILURE() << name << ": the tool's window did not come up\n" << diagnostics();
    return -1;
}

void Stage::startTool(const std::vector<std::string>& extraEnv) {
    m_tool = spawnTool(root / "ui.sock", extraEnv, "tool");
    ASSERT_GT(m_tool, 0);
}

// The copy's pid is not kept in m_tool, so leftovers() reports the copy for as long as it runs.
Stage::Copy Stage::startCopy(const std::string& name) {
    const fs::path socket = root / (name + ".sock");
    return {spawnTool(socket, {}, name), Operator(socket.string())};
}

// The name sets the socket and both output files, so runs that overlap need different names. The
// pid goes to the caller alone, who must wait for it.
pid_t Stage::startUnattended(const std::vector<std::string>& args, const std::string& name) {
    SpawnRequest request;
    request.argv = {(program / "MajLecteur").string(), "--unattended"};
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    request.extraEnv = toolEnv(root / (name + ".sock"));
    request.stdoutFile = (root / (name + ".out")).string();
    request.stderrFile = (root / (name + ".err")).string();
    return spawn(request).pid;
}

pid_t Stage::startCommand(const std::vector<std::string>& args, const std::string& name) {
    SpawnRequest request;
    request.argv = {(program / "MajLecteur").string()};
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    request.extraEnv = toolEnv(root / (name + ".sock"));
    request.stdoutFile = (root / (name + ".out")).string();
    request.stderrFile = (root / (name + ".err")).string();
    return spawn(request).pid;
}

// Each turn first checks whether the tool has ended, then waits up to half a second for a box.
// While the box is open the tool waits for its answer, so the log, zombies and step images are
// read before answering. On timeout the tool is left running and m_tool keeps its pid.
Outcome Stage::playToEnd(const Answerer& answerer, std::chrono::seconds limit) {
    Outcome outcome;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto ending = waitFor(m_tool, 0ms)) {
            outcome.ending = *ending;
            // Forgets the reaped pid, so leftovers() no longer allows it.
            m_tool = -1;
            return outcome;
        }
        const auto box = m_operator.waitBox(0.5);
        if (!box)
            continue;
        // An empty read may mean the pane could not be read, so the last good text is kept.
        if (std::string log = m_operator.text(kLog); !log.empty())
            outcome.log = log;
        // A stop command that has just ended is reaped a moment later: only a child still
        // unreaped a second on counts.
        std::vector<pid_t> dead;
        for (const auto& p : descendants())
            if (p.parent == m_tool && p.state == 'Z')
                dead.push_back(p.pid);
        if (!dead.empty()) {
            std::this_thread::sleep_for(1s);
            // Only a pid seen as a zombie in both looks is recorded. One that stays unreaped is
            // added again at each later box.
            for (const auto& p : descendants())
                if (p.parent == m_tool && p.state == 'Z' &&
                    std::find(dead.begin(), dead.end(), p.pid) != dead.end())
                    outcome.zombies.push_back(p);
        }
        outcome.boxes.push_back(*box);
        // Added together with the box, so stepsAtBox[i] belongs to boxes[i].
        outcome.stepsAtBox.push_back(stepImages());
        m_operator.answer(answerer(*box)); // returns once the box has closed
    }
    outcome.timedOut = true;
    return outcome;
}

std::string Stage::stepImages() const {
    std::string images;
    // Relies on the step identifiers being consecutive numbers from kStep1 to kStep5.
    for (int id = kStep1; id <= kStep5; ++id)
        images +=
            (images.empty() ? "" : " ") + fields(m_operator.ask("get", {std::to_string(id)}).body)["image"];
    return images;
}

// Does not notice that the tool has ended: the pane then reads as "" and the wait lasts its full
// limit. It returns false without failing the test.
bool Stage::waitForLog(const std::string& text, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (m_operator.text(kLog).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// Allows the reader and a tool not yet seen to end; anything else gets five seconds to finish
// before it is reported.
std::vector<ProcessInfo> Stage::leftovers() const {
    std::vector<pid_t> allowed;
    if (m_reader)
        allowed.push_back(m_reader->pid());
    if (m_tool > 0)
        allowed.push_back(m_tool);
    return leftoversAfter(5s, allowed);
}

std::string Stage::diagnostics() const {
    std::ostringstream out;
    // Covers the main tool, not copies or unattended runs, whose errors go to files under their
    // own names. Files not made yet are skipped.
    for (const auto& file : {root / "tool.err", root / "reader.err", root / "reader.screen",
                             fs::path(galss::runtimeFile(windows.string(), galss::kTraceFile))})
        if (fs::exists(file))
            out << "--- " << file.filename().string() << "\n" << tail(slurp(file), 3000) << "\n";
    return out.str();
}

} // namespace scenario
