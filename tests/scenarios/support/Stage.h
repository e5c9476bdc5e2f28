// The stage of one scenario: a throw-away program folder (the tool, its images and
// default GALSS set), a Windows directory with an installed GALSS set of a chosen shape
// and the reader service library, a device folder where the emulated reader listens,
// and the tool run headless with the automation socket. Everything it starts is ended
// and reaped when it goes, even when the test failed.
#pragma once

#include "EmulatorProcess.h"
#include "Operator.h"
#include "Processes.h"

#include "ui/DialogIds.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace scenario {

namespace fs = std::filesystem;

// The seven GALSS files, in the tool's order.
extern const std::vector<std::string> kGalssFiles;
constexpr const char* kDialogTitle = "Mise à jour du logiciel lecteur en v3.00";

// Control identifiers of the main dialog.
enum Control : int {
    kStart = IDC_START,
    kQuit = IDC_QUIT,
    kReturn = IDC_RETURN,
    kLog = IDC_LOG,
    kStep1 = IDC_STEP1,
    kStep5 = IDC_STEP5,
};

// Emulated line and reboot times are divided by this.
constexpr int kTimeScale = 200;

struct ReaderSetup {
    ReaderSetup(int onPort, int atSpeed, std::string withVersion = "2.10",
                std::string inState = "application", std::vector<std::string> withFaults = {})
        : port(onPort), speed(atSpeed), version(std::move(withVersion)), state(std::move(inState)),
          faults(std::move(withFaults)) {}
    int port;
    int speed;           // 1 = 9600, 2 = 19200
    std::string version; // empty: speed, version and state as the flash file keeps them
    std::string state;
    std::vector<std::string> faults; // extra emulator options
    int timeScale = kTimeScale;
};

// Files of a folder, name to bytes (top level only).
using FolderImage = std::map<std::string, std::string>;

// The names of the files that differ between two images, with what happened to each
// ("" when they are the same).
std::string differences(const FolderImage& expected, const FolderImage& actual);

struct Outcome {
    Ending ending;
    std::vector<Box> boxes; // every box shown, in order
    // The images of the five step indicators while each box was open ("139 139 ...").
    std::vector<std::string> stepsAtBox;
    std::string log; // the log pane as last read
    bool timedOut = false;
    // Children the tool left unreaped, as seen at each box (a stop command it forgot).
    std::vector<ProcessInfo> zombies;
};

// What the operator answers to a box: "OK", "YES" or "NO".
using Answerer = std::function<std::string(const Box&)>;
std::string answerOk(const Box&);

// Where the stage takes its programs from: the build by default, or an installed package.
struct Sources {
    fs::path toolFolder; // MajLecteur, the images, defaultgalss
    fs::path galssSet;   // the seven GALSS files
    fs::path library;    // atlw32.dll
    fs::path emulator;   // reader-emulator
    static Sources build();
};

class Stage {
public:
    explicit Stage(const std::string& name, Sources sources = Sources::build());
    ~Stage();
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    fs::path root, program, windows, devices, backup, flashFile;
    // The tool is pointed at `devices` by GALSS_PERIPHERIQUES; off, it knows only what
    // galss.ini says, as on a PC.
    bool devicesByEnvironment = true;
    // XDG_STATE_HOME of everything the stage starts: the run history goes there.
    fs::path state;

    // A copy of the tool folder (it finds its images and default set beside its own file).
    void installProgram();
    // Runs the tool where it lies instead.
    void useProgramInPlace() { program = m_sources.toolFolder; }
    // A whole GALSS set pointing at `port` and `speed`, and atlw32.dll.
    void installGalssSet(int port, int speed);
    void installLibrary();

    // Ports COM1 to COM`count` that exist with nothing answering on them, for as long as
    // the stage lives: each try on one lasts its whole answer wait.
    void addSilentPorts(int count);

    void startReader(const ReaderSetup& setup);
    void stopReader();
    // The reader's flash file as key=value pairs.
    std::map<std::string, std::string> flash() const;

    FolderImage windowsImage() const;
    std::string galssIniKey(const std::string& key) const;

    // Starts the tool and waits for its window.
    void startTool(const std::vector<std::string>& extraEnv = {});
    // Another copy of the tool on the same folders, driven through a socket of its own;
    // it is ended with the stage. Pid -1 when its window did not come up.
    struct Copy {
        pid_t pid = -1;
        Operator op{""};
    };
    Copy startCopy(const std::string& name);
    // Starts `MajLecteur --unattended` with these arguments; standard output goes to
    // <root>/<name>.out, standard error to <root>/<name>.err. Not waited for.
    pid_t startUnattended(const std::vector<std::string>& args, const std::string& name = "unattended");
    // Starts `MajLecteur` with these arguments alone (--survey, --history), the same way.
    pid_t startCommand(const std::vector<std::string>& args, const std::string& name);
    pid_t toolPid() const { return m_tool; }
    const Operator& op() const { return m_operator; }
    // Plays the operator until the tool ends (or `limit` passes): every box is read,
    // with the log pane, and answered as `answerer` says.
    Outcome playToEnd(const Answerer& answerer, std::chrono::seconds limit = std::chrono::seconds(120));
    // The images the five step indicators show, as "138 139 140 ...".
    std::string stepImages() const;
    // Waits for the log pane to hold `text`.
    bool waitForLog(const std::string& text, std::chrono::seconds limit);
    // Processes of ours still running once the tool is gone (the reader apart).
    std::vector<ProcessInfo> leftovers() const;
    // Files written by the run that explain a failure.
    std::string diagnostics() const;

    pid_t readerPid() const { return m_reader ? m_reader->pid() : -1; }

private:
    std::vector<std::string> toolEnv(const fs::path& socket) const;
    // Spawns the tool with this automation socket and waits for its window.
    pid_t spawnTool(const fs::path& socket, const std::vector<std::string>& extraEnv,
                    const std::string& name);

    Sources m_sources;
    std::unique_ptr<readerside::emutest::EmulatorProcess> m_reader;
    pid_t m_tool = -1;
    Operator m_operator;
    bool m_keep = false;
    std::vector<int> m_silentPorts; // their masters, held open
};

std::string slurp(const fs::path& file);

// The seed of a round of random moments: SCENARIO_SEED + round when set, else a fresh one.
unsigned scenarioSeed(int round);

} // namespace scenario
