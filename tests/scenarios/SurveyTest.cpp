// MajLecteur --survey against the emulated reader: what an update would do, told from the
// PC's own GALSS set alone, with the Windows directory, the backup folder and the reader
// left as they were, and no GALSS server of its own left behind.
#include "Stage.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <thread>

namespace scenario {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The defaults carry meaning: report stays a null JSON value when the run wrote no report file.
// Tests assert is_object() before they look up a key, because a const null value throws on lookup
// instead of giving a plain failed check.
struct SurveyRun {
    Ending ending;
    std::string out;
    std::string err;
    json report;
};

// The caller's arguments end up between --survey and --report, and args is a copy, so the caller's
// list is not changed. One name serves for the report, the standard output and the standard error;
// a second run in the same stage needs another name to keep the files of the first.
SurveyRun survey(Stage& stage, std::vector<std::string> args = {}, const std::string& name = "survey") {
    args.insert(args.begin(), "--survey");
    args.insert(args.end(), {"--report", (stage.root / (name + ".json")).string()});
    SurveyRun run;
    const pid_t pid = stage.startCommand(args, name);
    // A run that outlasts 60 s is recorded as a failure without leaving the function, since
    // ASSERT_ macros cannot be used where a value is returned. The output written so far is still
    // read, and ending keeps its default.
    if (auto ending = waitFor(pid, 60s))
        run.ending = *ending;
    else
        ADD_FAILURE() << "the survey did not end in 60 s";
    run.out = slurp(stage.root / (name + ".out"));
    run.err = slurp(stage.root / (name + ".err"));
    // json::parse throws on empty or broken text, so a missing file is passed over here and left
    // for the caller's is_object() check to report.
    if (fs::exists(stage.root / (name + ".json")))
        run.report = json::parse(slurp(stage.root / (name + ".json")));
    return run;
}

// The GALSS servers running below the test.
std::vector<pid_t> servers() {
    std::vector<pid_t> found;
    // A server that has exited but has not been reaped is still listed, in state Z; counting it
    // would make a stopped server look like a running one.
    for (const ProcessInfo& p : descendants())
        if (p.state != 'Z' && p.name.find("galsvw32") != std::string::npos)
            found.push_back(p.pid);
    return found;
}

// One row of the verdict table: the stage to build, then what the report must say. An empty
// version or state means that the report must hold null there, and the two are judged apart:
// "Interrupted" expects a null version beside the state "interrupted".
struct Case {
    const char* name;
    int setPort; // the PC's set names this port at 9600 baud; 0: no set, the library alone
    std::optional<ReaderSetup> reader;
    const char* target;
    const char* verdict;
    bool answers;
    const char* version; // "" for null
    const char* state;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failing case is printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class SurveyVerdict : public ::testing::TestWithParam<Case> {};

// Pictures of the Windows directory and of the reader's flash file are taken once the stage is
// complete and compared after the run, so whatever the set-up itself wrote does not count as a
// change.
TEST_P(SurveyVerdict, TellsWhatAnUpdateWouldDoAndTouchesNothing) {
    const Case& c = GetParam();
    Stage stage(std::string("survey-") + c.name);
    stage.installProgram();
    if (c.setPort)
        stage.installGalssSet(c.setPort, 1);
    else
        stage.installLibrary();
    if (c.reader)
        stage.startReader(*c.reader);
    const FolderImage before = stage.windowsImage();
    const std::string flashBefore = fs::exists(stage.flashFile) ? slurp(stage.flashFile) : "";
    const SurveyRun run = survey(stage, {"--target", c.target});

    EXPECT_TRUE(run.ending.exited && run.ending.code == 0) << run.ending.describe() << "\n" << run.out;
    ASSERT_TRUE(run.report.is_object()) << run.err;
    EXPECT_EQ(run.report["mode"], "survey");
    EXPECT_EQ(run.report["verdict"], c.verdict);
    EXPECT_EQ(run.report["exit_code"], 0);
    EXPECT_EQ(run.report["answers"], c.answers);
    EXPECT_EQ(run.report["target"], c.target);
    EXPECT_EQ(run.report["set"], "pc");
    EXPECT_EQ(run.report["windows_directory"], stage.windows.string());
    EXPECT_FALSE(run.report["tool_version"].get<std::string>().empty());
    // Without a set, setPort is 0 and there is no port or speed to expect, so neither key is
    // looked at.
    if (c.setPort) {
        EXPECT_EQ(run.report["port"], c.setPort);
        EXPECT_EQ(run.report["speed"], 9600);
    }
    // The expected version is the one reported, which can differ from the one the reader was set
    // up with: "Prepared" starts from 2.10 and must be told as 2.98, with the kernel "VORLAN
    // 2.98".
    if (*c.version) {
        EXPECT_EQ(run.report["reader_version"], c.version);
        EXPECT_EQ(run.report["reader"]["kernel"], std::string("VORLAN ") + c.version);
    } else {
        EXPECT_TRUE(run.report["reader_version"].is_null());
    }
    if (*c.state) {
        EXPECT_EQ(run.report["reader_state"], c.state);
    } else {
        EXPECT_TRUE(run.report["reader_state"].is_null());
    }
    // One line per fact, the verdict last.
    for (const auto& fact : run.report["facts"])
        EXPECT_NE(run.out.find("survey: " + fact.get<std::string>() + "\n"), std::string::npos) << fact;
    const std::string last = "MajLecteur: survey: " + std::string(c.verdict) + ", exit code 0\n";
    // The size is compared first because the subtraction is unsigned: with output shorter than the
    // expected line it would wrap round and compare() would throw. The line's own newline is part
    // of the match, so nothing may follow it.
    EXPECT_TRUE(run.out.size() >= last.size() &&
                run.out.compare(run.out.size() - last.size(), last.size(), last) == 0)
        << run.out;

    EXPECT_EQ(differences(before, stage.windowsImage()), "");
    EXPECT_FALSE(fs::exists(stage.backup));
    EXPECT_FALSE(fs::exists(stage.state)) << "the survey keeps no history";
    const auto left = stage.leftovers();
    EXPECT_TRUE(left.empty()) << "left running:\n" << describe(left);
    if (c.reader) {
        // Stopped before its file is read, so that the reader cannot be writing to it during the
        // comparison.
        stage.stopReader();
        EXPECT_EQ(slurp(stage.flashFile), flashBefore) << "the reader was changed";
    }
    if (HasFailure())
        std::printf("stdout:\n%s\nstderr:\n%s\n%s", run.out.c_str(), run.err.c_str(),
                    stage.diagnostics().c_str());
}

// The first three rows differ only in versions: 2.10 with target 3.00 gives "update", 3.00 with
// 3.00 "already-at-target", 3.00 with 2.10 "newer-than-target". "ReaderOnAnotherPort" has a set
// naming port 1 and a reader on port 3, so nothing answers. The lambda turns each name into a test
// name, so names must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SurveyVerdict,
    ::testing::Values(Case{"Update", 1, ReaderSetup{1, 1}, "3.00", "update", true, "2.10", "application"},
                      Case{"AlreadyAt300", 1, ReaderSetup{1, 1, "3.00"}, "3.00", "already-at-target", true,
                           "3.00", "application"},
                      Case{"NewerThan210", 1, ReaderSetup{1, 1, "3.00"}, "2.10", "newer-than-target", true,
                           "3.00", "application"},
                      Case{"Prepared", 1, ReaderSetup{1, 1, "2.10", "prepared"}, "3.00", "update", true,
                           "2.98", "prepared"},
                      // Cut short mid-installation: it names its boot software, no version.
                      Case{"Interrupted", 1, ReaderSetup{1, 1, "2.10", "interrupted"}, "3.00", "update", true,
                           "", "interrupted"},
                      Case{"ReaderOnAnotherPort", 1, ReaderSetup{3, 1}, "3.00", "search-needed", false, "",
                           ""},
                      Case{"NoSetInstalled", 0, ReaderSetup{1, 1}, "3.00", "search-needed", false, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A run killed with the default set in place left the PC's set in TMPSVTMP: the survey
// says so and neither probes nor puts it back.
TEST(Survey, SetLeftInTheBackupIsToldAndLeftAlone) {
    Stage stage("survey-backup");
    stage.installProgram();
    stage.installGalssSet(1, 1);
    fs::create_directory(stage.backup);
    // create_directory leaves the mode to the umask; replacing the permissions gives the owner
    // alone access whatever the umask is.
    fs::permissions(stage.backup, fs::perms::owner_all, fs::perm_options::replace);
    // The move has to come before the copy: copy_file without options fails when its target
    // already exists.
    fs::rename(stage.windows / "galss.ini", stage.backup / "galss.ini");
    fs::copy_file(stage.program / "defaultgalss" / "galss.ini", stage.windows / "galss.ini");
    // Taken after the swap, so the default galss.ini in place is the state the survey has to
    // leave.
    const FolderImage before = stage.windowsImage();
    const FolderImage saved = [&] {
        FolderImage image;
        for (const auto& entry : fs::directory_iterator(stage.backup))
            image[entry.path().filename().string()] = slurp(entry.path());
        return image;
    }();
    const SurveyRun run = survey(stage);
    EXPECT_TRUE(run.ending.exited && run.ending.code == 0) << run.ending.describe();
    ASSERT_TRUE(run.report.is_object()) << run.err;
    EXPECT_EQ(run.report["verdict"], "repair-needed");
    EXPECT_EQ(run.report["pc_set_in_backup"], true);
    EXPECT_EQ(run.report["answers"], false);
    EXPECT_EQ(differences(before, stage.windowsImage()), "");
    ASSERT_TRUE(fs::exists(stage.backup / "galss.ini"));
    EXPECT_EQ(slurp(stage.backup / "galss.ini"), saved.at("galss.ini"));
    EXPECT_TRUE(servers().empty());
}

// A file of the PC's set that is there but cannot be used is one of the facts, and the
// set reaches no reader.
TEST(Survey, AnUnusableFileOfTheSetIsAFact) {
    Stage stage("survey-unusable");
    stage.installProgram();
    stage.installGalssSet(1, 1);
    stage.startReader({1, 1});
    // The old file goes first, as create_symlink fails on a name already taken. The link points at
    // nothing, so the name is in the folder but cannot be opened. The reader is on the port the
    // set names, which leaves this file as the reason for "search-needed".
    fs::remove(stage.windows / "ssvw32.dll");
    fs::create_symlink(stage.root / "nowhere", stage.windows / "ssvw32.dll");
    const FolderImage before = stage.windowsImage();
    const SurveyRun run = survey(stage);
    EXPECT_TRUE(run.ending.exited && run.ending.code == 0) << run.ending.describe();
    ASSERT_TRUE(run.report.is_object()) << run.err;
    EXPECT_EQ(run.report["verdict"], "search-needed");
    bool told = false;
    // rfind with position 0 tries only the start of the text, so this asks whether the fact begins
    // with these words; what follows them is left open.
    for (const auto& fact : run.report["facts"])
        told = told || fact.get<std::string>().rfind(
                           "Le fichier ssvw32.dll du dossier Windows est inutilisable", 0) == 0;
    EXPECT_TRUE(told) << run.report["facts"].dump();
    EXPECT_NE(run.out.find("survey: Le fichier ssvw32.dll"), std::string::npos) << run.out;
    EXPECT_EQ(differences(before, stage.windowsImage()), "");
    // is_symlink looks at the link itself, where exists() would follow it and say false.
    EXPECT_TRUE(fs::is_symlink(stage.windows / "ssvw32.dll"));
}

// Refusals as in the unattended mode: another copy on the directory (21), no usable
// Windows directory (20), a library that cannot be used (the verdict no-reader).
TEST(Survey, RefusalsAndALibraryThatCannotBeUsed) {
    {
        Stage stage("survey-second");
        stage.installProgram();
        stage.installGalssSet(1, 1);
        const FolderImage before = stage.windowsImage();
        // This copy is still running when the survey starts, and so holds the directory against
        // it.
        stage.startTool();
        const SurveyRun run = survey(stage);
        EXPECT_TRUE(run.ending.exited && run.ending.code == 21) << run.ending.describe();
        ASSERT_TRUE(run.report.is_object());
        EXPECT_EQ(run.report["verdict"], "another-instance");
        EXPECT_EQ(run.report["exit_code"], 21);
        EXPECT_EQ(run.out.find("answers"), std::string::npos) << run.out;
        EXPECT_EQ(differences(before, stage.windowsImage()), "");
    }
    {
        Stage stage("survey-nowindir");
        stage.installProgram();
        // The report goes to the stage's root and not into the Windows directory, so it can still
        // be written and read here.
        fs::remove_all(stage.windows);
        const SurveyRun run = survey(stage);
        EXPECT_TRUE(run.ending.exited && run.ending.code == 20) << run.ending.describe();
        ASSERT_TRUE(run.report.is_object());
        EXPECT_EQ(run.report["verdict"], "cannot-run");
        EXPECT_FALSE(fs::exists(stage.windows));
    }
    {
        Stage stage("survey-nolibrary");
        stage.installProgram();
        stage.installGalssSet(1, 1);
        fs::remove(stage.windows / "atlw32.dll");
        stage.startReader({1, 1});
        const SurveyRun run = survey(stage);
        // Unlike the two refusals above, this run ends with 0: "no-reader" is a finding of the
        // survey, although a reader is there on the port of the set.
        EXPECT_TRUE(run.ending.exited && run.ending.code == 0) << run.ending.describe();
        ASSERT_TRUE(run.report.is_object());
        EXPECT_EQ(run.report["verdict"], "no-reader");
        EXPECT_NE(run.out.find("error = 0x"), std::string::npos) << "the library's box, answered\n"
                                                                 << run.out;
    }
}

// A GALSS server that ran before the survey (another application's) is used and left
// running; only one the survey started is stopped.
TEST(Survey, LeavesAServerItDidNotStart) {
    Stage stage("survey-server");
    stage.installProgram();
    stage.installGalssSet(1, 1);
    stage.startReader({1, 1});
    SpawnRequest probe;
    probe.argv = {std::string(SCENARIO_BIN_DIR) + "/atlw32-probe"};
    probe.extraEnv = {"WINDIR=" + stage.windows.string(), "GALSS_PERIPHERIQUES=" + stage.devices.string()};
    // The probe has ended before the servers are listed, so the one found is a server that
    // outlived its caller. It was given the same Windows directory and devices as the survey.
    const auto probed = waitFor(spawn(probe).pid, 30s);
    ASSERT_TRUE(probed && probed->exited && probed->code == 0) << (probed ? probed->describe() : "no end");
    const std::vector<pid_t> running = servers();
    ASSERT_EQ(running.size(), 1u) << "the probe's call left no server";

    const SurveyRun run = survey(stage);
    EXPECT_TRUE(run.ending.exited && run.ending.code == 0) << run.ending.describe();
    ASSERT_TRUE(run.report.is_object());
    EXPECT_EQ(run.report["verdict"], "update");
    // Comparing process ids also catches a server that was stopped and replaced by a new one, and
    // a second one left beside it.
    EXPECT_EQ(servers(), running) << "the other's server was stopped";
}

// SIGTERM during the survey's probe: it ends as soon as the probe in hand is over.
TEST(Survey, StopDuringTheProbe) {
    Stage stage("survey-stop");
    stage.installProgram();
    stage.installGalssSet(1, 1);
    stage.addSilentPorts(1);
    // Started directly, since survey() returns only once the run has ended and the signal must
    // arrive in the middle of it.
    const pid_t pid =
        stage.startCommand({"--survey", "--report", (stage.root / "survey.json").string()}, "survey");
    // Waits up to 3000 times 10 ms, about 30 s, for the output to name the probe of port 1. If the
    // words never come the signal is sent all the same, and the checks below decide.
    for (int i = 0; i < 3000 && slurp(stage.root / "survey.out").find("files, port 1") == std::string::npos;
         ++i)
        std::this_thread::sleep_for(10ms);
    ::kill(pid, SIGTERM);
    const auto ending = waitFor(pid, 30s);
    ASSERT_TRUE(ending.has_value());
    // exited with code 13 means that the tool ended by itself after SIGTERM; a process killed by
    // the signal would have no exit code. The report is expected even then.
    EXPECT_TRUE(ending->exited && ending->code == 13) << ending->describe();
    const json report = json::parse(slurp(stage.root / "survey.json"));
    EXPECT_EQ(report["verdict"], "cancelled");
    const auto left = stage.leftovers();
    EXPECT_TRUE(left.empty()) << "left running:\n" << describe(left);
}

} // namespace
} // namespace scenario
