// MajLecteur --unattended against the emulated reader: the exit code and the report of
// each outcome, the PC's GALSS set as it began, standard output as the run goes, and
// SIGTERM at any moment never leaving the set replaced or a report half-written.
#include "Stage.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <random>
#include <thread>

namespace scenario {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// What one run left behind. After a timeout the ending keeps its default value, with a failure
// already recorded. The report stays a null json when no file was written, so a test asserts
// is_object() before it reads a key.
struct RunResult {
    Ending ending;
    std::string out;
    std::string err;
    json report; // null when there is none
};

// Waits for the run, then reads its two output files and its report. A caller that has already
// seen the run end passes its Ending, and the pid is not waited for a second time. `name` picks
// the output files only: the report is looked for at report.json under the stage root, so that is
// the path to give to --report.
RunResult finish(Stage& stage, pid_t pid, std::chrono::seconds limit = 120s,
                 const std::string& name = "unattended", std::optional<Ending> ended = std::nullopt) {
    RunResult run;
    if (ended)
        run.ending = *ended;
    else if (auto ending = waitFor(pid, limit))
        run.ending = *ending;
    else
        ADD_FAILURE() << "the unattended run did not end in " << limit.count() << " s";
    // A timeout does not return early: ADD_FAILURE records it and goes on, so whatever the run had
    // printed by then is still there for the failure messages.
    run.out = slurp(stage.root / (name + ".out"));
    run.err = slurp(stage.root / (name + ".err"));
    const fs::path report = stage.root / "report.json";
    if (fs::exists(report))
        run.report = json::parse(slurp(report)); // throws on a half-written file
    return run;
}

// Keeps the order of the events, so a caller can check the last boxes by their position. The
// report must be an object: indexing a const null json by key throws.
std::vector<std::string> boxTitles(const json& report) {
    std::vector<std::string> titles;
    for (const auto& event : report["events"])
        if (event["kind"] == "box")
            titles.push_back(event["title"]);
    return titles;
}

// One row of the table below. Rows are filled by position, so a field added or moved here shifts
// the values of the rows. The last four fields have defaults, so a row can stop early: NoReader
// ends at its speed, and AlreadyAt300 gives only what was said before.
struct Case {
    const char* name;
    int setPort; // 0: no GALSS set installed
    // With nullopt no emulated reader is started, and the search has nothing to find.
    std::optional<ReaderSetup> reader;
    // Passed ahead of --report. The test takes the second entry as the expected target, so a row
    // that gives arguments must begin with --target and its version.
    std::vector<std::string> args;
    int exitCode;
    const char* outcome;
    const char* readerResult;  // "" for none
    const char* readerVersion; // "" when the reader is left half-way
    const char* galssSet;      // "installed", "default", "" (never found)
    int port;
    int speed;
    // What the reader said of itself when found and at the last probe after a push:
    // version and state, "" for null.
    const char* beforeVersion = "";
    const char* beforeState = "";
    const char* afterVersion = "";
    const char* afterState = "";
};

// The report's reader_before or reader_after against a case's expectation.
void ExpectSaid(const json& said, const char* version, const char* state, const char* which) {
    // The test calls this twice for each case; the trace tells which of the two calls failed.
    SCOPED_TRACE(which);
    // An empty version stands for a null entry, and the expected state is then not looked at.
    if (!*version) {
        EXPECT_TRUE(said.is_null()) << said.dump();
        return;
    }
    // Guards the keys read below. A failed ASSERT leaves this function only; the calling test
    // carries on with its other checks.
    ASSERT_TRUE(said.is_object()) << said.dump();
    EXPECT_EQ(said["version"], version);
    // The kernel text is the version behind a fixed prefix: "2.98" must come with "VORLAN 2.98".
    EXPECT_EQ(said["kernel"], std::string("VORLAN ") + version);
    EXPECT_EQ(said["state"], state);
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class UnattendedOutcome : public ::testing::TestWithParam<Case> {};

TEST_P(UnattendedOutcome, ExitCodeReportAndThePcSet) {
    const Case& c = GetParam();
    Stage stage(std::string("unattended-") + c.name);
    stage.installProgram();
    if (c.setPort)
        stage.installGalssSet(c.setPort, 1);
    else
        stage.installLibrary();
    // Taken after the set is installed and before the tool starts, so that any difference found at
    // the end comes from the run.
    const FolderImage before = stage.windowsImage();
    if (c.reader)
        stage.startReader(*c.reader);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--report", (stage.root / "report.json").string()});
    const RunResult run = finish(stage, stage.startUnattended(args));

    EXPECT_TRUE(run.ending.exited && run.ending.code == c.exitCode) << run.ending.describe() << "\n"
                                                                    << run.out;
    ASSERT_TRUE(run.report.is_object()) << "no report\n" << run.err;
    EXPECT_EQ(run.report["outcome"], c.outcome);
    EXPECT_EQ(run.report["exit_code"], c.exitCode);
    // {"--target", "2.10"} has two entries, so "2.10" is expected; an empty list expects "3.00",
    // the target of a run that names none.
    EXPECT_EQ(run.report["target"], c.args.size() > 1 ? c.args[1] : "3.00");
    EXPECT_EQ(run.report["tool"], "MajLecteur");
    EXPECT_FALSE(run.report["started"].get<std::string>().empty());
    // Compared as text, which follows time only while the timestamps keep a format that sorts in
    // time order. Equal stamps pass, for a run that ends within one tick of the clock.
    EXPECT_GE(run.report["ended"].get<std::string>(), run.report["started"].get<std::string>());
    // The first character tells an empty string from a filled one: "" expects a null result,
    // "0xF093" that exact text.
    if (*c.readerResult)
        EXPECT_EQ(run.report["reader_result"], c.readerResult);
    else
        EXPECT_TRUE(run.report["reader_result"].is_null());
    // The port and speed are those where the reader was found, not those of the installed set. In
    // FoundBySearch the set is made for port 1, but ReaderSetup{3, 2} must be reported as the
    // default set on port 3 at 19200.
    if (*c.galssSet) {
        EXPECT_EQ(run.report["reader"]["galss_set"], c.galssSet);
        EXPECT_EQ(run.report["reader"]["port"], c.port);
        EXPECT_EQ(run.report["reader"]["speed"], c.speed);
    } else {
        EXPECT_TRUE(run.report["reader"].is_null());
    }
    ExpectSaid(run.report["reader_before"], c.beforeVersion, c.beforeState, "reader_before");
    ExpectSaid(run.report["reader_after"], c.afterVersion, c.afterState, "reader_after");
    // Every box and log line went to standard output too, one line each, as it came.
    std::size_t boxes = 0;
    for (const auto& event : run.report["events"]) {
        const std::string text = event["text"];
        const std::string line =
            event["kind"] == "box" ? "[" + event["title"].get<std::string>() + "] " : text;
        // A box is matched by its bracketed title alone, another event by its whole text. The
        // search covers all the output, so this proves that the line is there, not its place or
        // how often it came.
        EXPECT_NE(run.out.find(line), std::string::npos) << line;
        boxes += event["kind"] == "box";
    }
    // With an empty event list the loop above would check nothing and pass.
    EXPECT_GT(boxes, 0u);
    EXPECT_NE(
        run.out.find(std::string("MajLecteur: ") + c.outcome + ", exit code " + std::to_string(c.exitCode)),
        std::string::npos)
        << run.out;

    EXPECT_EQ(differences(before, stage.windowsImage()), "");
    EXPECT_FALSE(fs::exists(stage.backup)) << "TMPSVTMP left behind";
    // A row with an empty readerVersion skips the flash: in SilentMidPush the reader stops
    // answering partway through an image, so no final version is expected of it.
    if (c.reader && *c.readerVersion) {
        stage.stopReader();
        EXPECT_EQ(stage.flash()["version"], c.readerVersion);
    }
    const auto left = stage.leftovers();
    EXPECT_TRUE(left.empty()) << "left running:\n" << describe(left);
    // Reached after failed EXPECTs, which let the test go on; a failed ASSERT returns before it,
    // so those checks carry their own output.
    if (HasFailure())
        std::printf("stdout:\n%s\nstderr:\n%s\n%s", run.out.c_str(), run.err.c_str(),
                    stage.diagnostics().c_str());
}

// The name of each row becomes part of the test name, so it must be unique and hold only letters,
// digits and underscores. A prepared reader says 2.98 of itself whatever version it was set up
// with: BackTo210 starts from "2.10" in state "prepared", expects 2.98 before the push and 2.10 in
// state "application" after it. SilentMidPush expects 2.98 in its last probe, since the
// preparation went through and the later push failed.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnattendedOutcome,
    ::testing::Values(Case{"InstalledSet",
                           1,
                           ReaderSetup{1, 1},
                           {},
                           0,
                           "updated",
                           "",
                           "3.00",
                           "installed",
                           1,
                           9600,
                           "2.10",
                           "application",
                           "3.00",
                           "application"},
                      Case{"FoundBySearch",
                           1,
                           ReaderSetup{3, 2},
                           {},
                           0,
                           "updated",
                           "",
                           "3.00",
                           "default",
                           3,
                           19200,
                           "2.10",
                           "application",
                           "3.00",
                           "application"},
                      Case{"AlreadyAt300",
                           1,
                           ReaderSetup{1, 1, "3.00"},
                           {},
                           10,
                           "already-at-target",
                           "0xF093",
                           "3.00",
                           "installed",
                           1,
                           9600,
                           "3.00",
                           "application"},
                      // A return to 2.10 on a reader at 3.00 fails, with its own code; the reader stays.
                      Case{"NewerThanTarget",
                           1,
                           ReaderSetup{1, 1, "3.00"},
                           {"--target", "2.10"},
                           16,
                           "newer-than-target",
                           "0xF093",
                           "3.00",
                           "installed",
                           1,
                           9600,
                           "3.00",
                           "application"},
                      Case{"NoReader", 4, std::nullopt, {}, 11, "no-reader", "", "", "", 0, 0},
                      Case{"RefusedImage",
                           1,
                           ReaderSetup{1, 1, "2.10", "application", {"--refuse", "F0A3"}},
                           {},
                           12,
                           "push-failed",
                           "0xF0A3",
                           "2.10",
                           "installed",
                           1,
                           9600,
                           "2.10",
                           "application"},
                      Case{"SilentMidPush",
                           1,
                           ReaderSetup{3, 2, "2.10", "application", {"--stop-at", "500000"}},
                           {},
                           12,
                           "push-failed",
                           "0x0400",
                           "",
                           "default",
                           3,
                           19200,
                           "2.10",
                           "application",
                           "2.98",
                           "prepared"},
                      Case{"BackTo210",
                           1,
                           ReaderSetup{1, 1, "2.10", "prepared"},
                           {"--target", "2.10"},
                           0,
                           "updated",
                           "",
                           "2.10",
                           "installed",
                           1,
                           9600,
                           "2.98",
                           "prepared",
                           "2.10",
                           "application"}),
    [](const auto& info) { return std::string(info.param.name); });

// A copy in the window holds the Windows directory: the unattended run ends at once with
// its own code and touches nothing.
TEST(Unattended, SecondCopyEndsAtOnce) {
    // The image is taken before the window copy starts, so the comparison at the end covers both
    // copies. The limit of 20 s, against the usual 120, makes a run that waits for the other copy
    // fail.
    Stage stage("unattended-second");
    stage.installProgram();
    stage.installGalssSet(1, 1);
    const FolderImage before = stage.windowsImage();
    stage.startTool();
    const RunResult run =
        finish(stage, stage.startUnattended({"--report", (stage.root / "report.json").string()}), 20s);
    EXPECT_TRUE(run.ending.exited && run.ending.code == 21) << run.ending.describe();
    ASSERT_TRUE(run.report.is_object());
    EXPECT_EQ(run.report["outcome"], "another-instance");
    EXPECT_NE(run.err.find("déjà en cours d'exécution"), std::string::npos) << run.err;
    // No probe line on standard output: the run was refused before its search began.
    EXPECT_EQ(run.out.find("Essai de connexion"), std::string::npos) << run.out;
    EXPECT_EQ(differences(before, stage.windowsImage()), "");
}

// Three kinds of mistake: a version that is not offered, a misspelt option, and an option without
// its value. No GALSS set is installed, so the Windows directory starts empty, and one check after
// the loop shows that none of the runs wrote there.
TEST(Unattended, CommandLineMistakesAreRefused) {
    Stage stage("unattended-usage");
    stage.installProgram();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--target", "3.01"}, {"--unatended"}, {"--report"}}) {
        const RunResult run = finish(stage, stage.startUnattended(args), 20s);
        EXPECT_TRUE(run.ending.exited && run.ending.code == 2) << args[0] << ": " << run.ending.describe();
        EXPECT_NE(run.err.find("usage: MajLecteur"), std::string::npos) << run.err;
    }
    EXPECT_TRUE(fs::is_empty(stage.windows));
}

// SIGTERM during a probe wait acts as "Quitter" answered Yes; during a push it waits for
// the push to end.
TEST(Unattended, StopDuringTheSearchAndDuringAPush) {
    for (const bool duringPush : {false, true}) {
        SCOPED_TRACE(duringPush ? "during the preparation push" : "during the search");
        Stage stage(duringPush ? "unattended-stop-push" : "unattended-stop-search");
        stage.installProgram();
        stage.installGalssSet(1, 1);
        const FolderImage before = stage.windowsImage();
        // Without a reader the search goes on from port to port and reaches the port 2 cue. With
        // one on port 3, which the installed set does not point to, the search finds it and the
        // preparation push begins.
        if (duringPush)
            stage.startReader({3, 2});
        const pid_t pid = stage.startUnattended({"--report", (stage.root / "report.json").string()});
        const std::string cue =
            duringPush ? "PREPARATION DE LA MISE A JOUR" : "Essai de connexion sur le port 2";
        // Polls for up to 3000 × 10 ms, about 30 s. The loop also ends when that time runs out, so
        // the ASSERT after it looks for the cue again before the signal is sent.
        for (int i = 0; i < 3000 && slurp(stage.root / "unattended.out").find(cue) == std::string::npos; ++i)
            std::this_thread::sleep_for(10ms);
        ASSERT_NE(slurp(stage.root / "unattended.out").find(cue), std::string::npos);
        ::kill(pid, SIGTERM);
        const RunResult run = finish(stage, pid);
        EXPECT_TRUE(run.ending.exited && run.ending.code == 13) << run.ending.describe() << "\n" << run.out;
        ASSERT_TRUE(run.report.is_object());
        EXPECT_EQ(run.report["outcome"], "cancelled");
        const auto titles = boxTitles(run.report);
        // size() is unsigned: with fewer than two titles, size() - 2 would wrap round to a huge
        // index.
        ASSERT_GE(titles.size(), 2u);
        EXPECT_EQ(titles[titles.size() - 2], "Mise à jour 3.00"); // "Quitter", answered Yes
        EXPECT_EQ(titles.back(), "Configuration PC");
        EXPECT_NE(run.out.find("[Mise à jour 3.00] Etes-vous sûr"), std::string::npos);
        EXPECT_EQ(differences(before, stage.windowsImage()), "");
        EXPECT_FALSE(fs::exists(stage.backup));
        if (duringPush) {
            // The push ran to its end: the reader is prepared, not cut off half-way.
            stage.stopReader();
            EXPECT_EQ(stage.flash()["state"], "prepared");
        }
        if (HasFailure())
            std::printf("stdout:\n%s\n%s", run.out.c_str(), stage.diagnostics().c_str());
    }
}

// SIGTERM at a random moment of a run that has to replace the PC's set.
class StoppedUnattended : public ::testing::TestWithParam<int> {};

TEST_P(StoppedUnattended, SetBackAndReportWhole) {
    Stage stage("unattended-term" + std::to_string(GetParam()));
    stage.installProgram();
    stage.installGalssSet(1, 1);
    const FolderImage before = stage.windowsImage();
    stage.startReader({3, 2});
    const unsigned seed = scenarioSeed(GetParam());
    // Both bounds are included, so the signal may come at once or up to 8 s into the run. The seed
    // and the delay are printed so that a failing moment can be tried again.
    const int stopAfter = std::uniform_int_distribution<int>(0, 8000)(*std::make_unique<std::mt19937>(seed));
    std::printf("seed %u: SIGTERM after %d ms\n", seed, stopAfter);
    const pid_t pid = stage.startUnattended({"--report", (stage.root / "report.json").string()});
    // The wait doubles as the timer. If the run ends before the delay is over no signal is sent,
    // as its pid is then no longer in use by it, and the ending goes to finish() in place of a
    // second wait.
    const auto endedFirst = waitFor(pid, std::chrono::milliseconds(stopAfter));
    if (!endedFirst)
        ::kill(pid, SIGTERM);
    const RunResult run = finish(stage, pid, 120s, "unattended", endedFirst);
    EXPECT_TRUE(run.ending.exited) << run.ending.describe();
    if (run.ending.exited) {
        ASSERT_TRUE(run.report.is_object()) << "no report";
        EXPECT_EQ(run.report["exit_code"], run.ending.code);
        // Both ends are right: 0 when the run finished before the stop could count, 13 when it was
        // cancelled. The report must carry the same code as the process.
        EXPECT_TRUE(run.ending.code == 0 || run.ending.code == 13) << run.ending.code;
    }
    EXPECT_EQ(differences(before, stage.windowsImage()), "");
    EXPECT_FALSE(fs::exists(stage.backup)) << "TMPSVTMP left behind";
    // rfind with position 0 matches only at the start of the name, so npos means that the entry
    // does not begin with the prefix of the temporary report.
    for (const auto& entry : fs::directory_iterator(stage.root))
        EXPECT_EQ(entry.path().filename().string().rfind(".majlecteur-report", 0), std::string::npos)
            << "temporary report left";
    const auto left = stage.leftovers();
    EXPECT_TRUE(left.empty()) << "left running:\n" << describe(left);
    if (HasFailure())
        std::printf("stdout:\n%s\n%s", run.out.c_str(), stage.diagnostics().c_str());
}

// The end of the range is excluded: the parameters are 0 to 9, each with its own stage name and
// its own call to scenarioSeed.
INSTANTIATE_TEST_SUITE_P(TenTimes, StoppedUnattended, ::testing::Range(0, 10));

} // namespace
} // namespace scenario
