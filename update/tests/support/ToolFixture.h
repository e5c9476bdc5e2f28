// Test support shared by the tool's unit tests: a throw-away Windows directory and
// program folder (with its default GALSS set), an empty process table so no real
// process is ever touched, and a stand-in dialog that records what the procedure did.
#pragma once

#include "galss/GalssFileSet.h"
#include "kernel/Kernel.h"
#include "kernel/testing/KernelSeams.h"
#include "update/SleepLock.h"
#include "update/UpdaterProcedure.h"
#include "window/Dialog.h"
#include "window/MessageBox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace tooltest {

namespace fs = std::filesystem;

inline void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Everything under `root`, byte for byte: files with their content and mode, links with
// their target, folders, FIFOs and devices by kind, and owners.
inline std::map<std::string, std::string> FolderSnapshot(const fs::path& root) {
    std::map<std::string, std::string> out;
    if (!fs::exists(fs::symlink_status(root)))
        return out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& p = it->path();
        struct stat info {};
        ::lstat(p.c_str(), &info);
        std::string entry = "mode " + std::to_string(info.st_mode) + " uid " + std::to_string(info.st_uid) +
                            " gid " + std::to_string(info.st_gid) + " ";
        if (S_ISREG(info.st_mode))
            entry += "file " + ReadText(p);
        else if (S_ISLNK(info.st_mode))
            entry += "link " + fs::read_symlink(p).string();
        else if (S_ISDIR(info.st_mode))
            entry += "folder";
        else
            entry += "special";
        out[p.lexically_relative(root).string()] = entry; // a link named, not followed
    }
    return out;
}

// A Windows directory and a program folder of their own for each test.
class TempWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tooltest-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        m_win = m_root / "windows";
        m_prog = m_root / "program";
        fs::create_directories(m_win);
        fs::create_directories(m_prog / "defaultgalss");
        if (const char* previous = std::getenv("WINDIR"))
            m_previousWindir = previous;
        setenv("WINDIR", m_win.c_str(), 1);
        m_programPath.emplace((m_prog / "MajLecteur").string());
        m_processes.emplace(std::vector<platform::FakeProcess>{});
        for (int i = 0; i < GALSS_FILE_COUNT; ++i)
            WriteText(m_prog / "defaultgalss" / GalssFileSet[i], std::string("default ") + GalssFileSet[i]);
    }

    void TearDown() override {
        m_processes.reset();
        m_programPath.reset();
        if (m_previousWindir)
            setenv("WINDIR", m_previousWindir->c_str(), 1);
        else
            unsetenv("WINDIR");
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    // Puts the PC's own version of the named GALSS files in the Windows directory.
    void InstallPcFiles(const std::vector<int>& indices) {
        for (int i : indices)
            WriteText(m_win / GalssFileSet[i], std::string("pc ") + GalssFileSet[i]);
    }
    void InstallAllPcFiles() { InstallPcFiles({0, 1, 2, 3, 4, 5, 6}); }

    std::string Win(int index) const {
        fs::path p = m_win / GalssFileSet[index];
        return fs::exists(p) ? ReadText(p) : std::string("<absent>");
    }
    fs::path Backup() const { return m_win / "TMPSVTMP"; }

    fs::path m_root, m_win, m_prog;
    std::optional<std::string> m_previousWindir;
    std::optional<platform::ScopedProgramPath> m_programPath;
    std::optional<platform::ScopedProcessTable> m_processes;
};

// Thrown by the stand-in dialog where the real one ends the process.
struct ProcessEnded {};

// The recorded events name what the procedure did by the names it uses itself, so that
// an expectation reads as the story and not as the numbers behind the names.
inline std::string NameOr(const std::map<int, std::string>& names, int value) {
    auto found = names.find(value);
    return found != names.end() ? found->second : "#" + std::to_string(value);
}
inline std::string StepEvent(int id, StepState state) {
    static const std::map<int, std::string> steps = {
        {IDC_STEP1, "1"}, {IDC_STEP2, "2"}, {IDC_STEP3, "3"}, {IDC_STEP4, "4"}, {IDC_STEP5, "5"}};
    static const std::map<int, std::string> states = {
        {STEP_PENDING, "pending"}, {STEP_ACTIVE, "active"}, {STEP_DONE, "done"}};
    return "step " + NameOr(steps, id) + " " + NameOr(states, state);
}
inline std::string AnimEvent(AnimationPhase phase) {
    static const std::map<int, std::string> names = {{ANIM_SENDING, "sending"},
                                                     {ANIM_IDLE, "idle"},
                                                     {ANIM_DETECTING, "detecting"},
                                                     {ANIM_CONNECTED, "connected"},
                                                     {ANIM_WAITING, "waiting"}};
    return "anim " + NameOr(names, phase);
}
inline std::string ProbeEvent(ProbeMode mode) {
    static const std::map<int, std::string> names = {{PROBE_DETECTION, "detection"},
                                                     {PROBE_AFTER_PREPARATION, "after preparation"},
                                                     {PROBE_AFTER_300, "after 3.00"},
                                                     {PROBE_AFTER_210, "after 2.10"}};
    return "probe " + NameOr(names, mode);
}
inline std::string PushEvent(FirmwareTarget target) {
    static const std::map<int, std::string> names = {
        {TARGET_PREPARATION, "preparation"}, {TARGET_VERSION_300, "3.00"}, {TARGET_VERSION_210, "2.10"}};
    return "push " + NameOr(names, target);
}

struct BoxShown {
    std::string text;
    std::string title; // "<none>" when none is passed
    UINT type;
};

// The procedure over a window that only records, with scripted reader results; the
// window is also the record of its runs.
class FakeDialog : public IUpdaterWindow, public IRunRecord, public CUpdaterProcedure {
public:
    FakeDialog() : CUpdaterProcedure(*this, this) {}

    void SetButtonStates(bool start, bool quit, bool ret) override {
        buttons = std::string(start ? "1" : "0") + (quit ? "1" : "0") + (ret ? "1" : "0");
        events.push_back("buttons " + buttons);
    }
    void SetStepState(int id, StepState state) override {
        steps[id] = state;
        events.push_back(StepEvent(id, state));
    }
    void SelectAnimation(AnimationPhase phase) override {
        animation = phase;
        events.push_back(AnimEvent(phase));
    }
    void LogText(const char* text) override { log += text; }
    int ShowBox(const char* text, const char* title, UINT type) override {
        boxes.push_back({text, title ? title : "<none>", type});
        events.push_back("box " + boxes.back().title);
        if (onBox)
            onBox(boxes.back());
        return boxAnswer;
    }
    void HoldBlink() override { events.push_back("blink hold"); }
    void ResumeBlink() override { events.push_back("blink resume"); }
    void KeepAlive(DWORD ms) override { events.push_back("keepalive " + std::to_string(ms)); }
    ReaderResult RunProbe(ProbeMode mode) override {
        probeModes.push_back(mode);
        events.push_back(ProbeEvent(mode));
        if (onProbe)
            onProbe(mode);
        if (probes.empty()) {
            if (++unscriptedProbes > 1000)
                throw std::runtime_error("probe loop without end");
            return unscripted;
        }
        ReaderResult r = probes.front();
        probes.pop_front();
        return r;
    }
    ReaderResult RunPush(FirmwareTarget target) override {
        pushTargets.push_back(target);
        events.push_back(PushEvent(target));
        ReaderResult r = pushes.empty() ? READER_OK : pushes.front();
        if (!pushes.empty())
            pushes.pop_front();
        return r;
    }
    const char* TakeSleepLock() override { return HoldSleepLock(); }
    void FinishReaderCall() override {}
    void StopClock() override { events.push_back("clock stop"); }
    bool IsUnattended() const override { return false; }
    void NoteOutcome(RunOutcome noted, ReaderResult) override { outcome = noted; }
    void NoteProcedureStarted(FirmwareTarget) override { ++procedureStarts; }
    void NoteReaderFound(bool) override {}
    void NoteRunEnded(const ReaderSelfReport&, const ReaderSelfReport&) override { ++runEnds; }
    [[noreturn]] void EndProcess() override {
        events.push_back("end");
        throw ProcessEnded{};
    }

    // Runs the procedure; true when it ended the process.
    bool Run(FirmwareTarget target) {
        try {
            RunUpdate(target);
            return false;
        } catch (const ProcessEnded&) {
            return true;
        }
    }

    std::string log;
    std::vector<std::string> events;
    std::vector<BoxShown> boxes;
    std::function<void(const BoxShown&)> onBox;
    std::function<void(ProbeMode)> onProbe;
    int boxAnswer = IDOK;
    RunOutcome outcome = OUTCOME_NONE; // as the unattended mode is told
    std::deque<ReaderResult> probes;
    std::deque<ReaderResult> pushes;
    ReaderResult unscripted = READER_NO_ANSWER;
    int unscriptedProbes = 0;
    std::vector<int> probeModes;
    std::vector<int> pushTargets;
    std::map<int, int> steps;
    int animation = 0;
    std::string buttons = "111";
    int procedureStarts = 0;
    int runEnds = 0;
};

} // namespace tooltest
