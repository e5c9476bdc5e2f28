// The history of the unattended runs: a started and an ended record per run, the run id
// and the previous outcome in the report, a killed run read as interrupted by the next,
// a torn last line skipped, and MajLecteur --history reading it back.
#include "Stage.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

namespace scenario {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// What one finished run leaves behind. The report stays a null json when the run wrote no file, so
// the tests assert is_object() before they index it.
struct ToolRun {
    Ending ending;
    std::string out;
    json report;
};

// Blocks until the run ends, for up to 120 s. The name picks the .out and .json files under the
// stage root, so two runs of one stage need different names or the later would be read over the
// earlier. On a timeout the failure is recorded without throwing, and the ending stays as
// default-constructed.
ToolRun unattended(Stage& stage, const std::string& name, std::vector<std::string> args = {}) {
    args.insert(args.end(), {"--report", (stage.root / (name + ".json")).string()});
    ToolRun run;
    if (auto ending = waitFor(stage.startUnattended(args, name), 120s))
        run.ending = *ending;
    else
        ADD_FAILURE() << name << " did not end";
    run.out = slurp(stage.root / (name + ".out"));
    // Checked first because json::parse throws on the empty text a missing file could give.
    if (fs::exists(stage.root / (name + ".json")))
        run.report = json::parse(slurp(stage.root / (name + ".json")));
    return run;
}

// Runs the tool with --history and returns its standard output. A bad exit is a non-fatal failure:
// the output still comes back, and the caller's size checks decide whether to go on.
std::string history(Stage& stage, const std::vector<std::string>& args, const std::string& name) {
    std::vector<std::string> line{"--history"};
    line.insert(line.end(), args.begin(), args.end());
    const auto ending = waitFor(stage.startCommand(line, name), 30s);
    EXPECT_TRUE(ending && ending->exited && ending->code == 0) << (ending ? ending->describe() : "no end");
    return slurp(stage.root / (name + ".out"));
}

// A final newline adds no empty entry: "a\nb\n" and "a\nb" both give two lines, and empty text
// gives none. A last line cut short therefore counts as a line here.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

fs::path historyFile(const Stage& stage) {
    return stage.state / "majlecteur" / "history.jsonl";
}

TEST(History, EachRunRecordedAndReadBack) {
    Stage stage("history-two");
    stage.installProgram();
    stage.installGalssSet(1, 1);
    stage.startReader({1, 1});
    // The order matters: the first run takes the reader from 2.10 to 3.00 and exits 0, so the
    // second finds it at the target and exits 10.
    const ToolRun first = unattended(stage, "first");
    const ToolRun second = unattended(stage, "second");
    EXPECT_TRUE(first.ending.exited && first.ending.code == 0) << first.ending.describe() << first.out;
    EXPECT_TRUE(second.ending.exited && second.ending.code == 10) << second.ending.describe() << second.out;
    // Fatal, because indexing a null const json throws.
    ASSERT_TRUE(first.report.is_object() && second.report.is_object());
    EXPECT_EQ(first.report["previous_outcome"], "none");
    EXPECT_EQ(second.report["previous_outcome"], "updated");
    const std::string id1 = first.report["run_id"], id2 = second.report["run_id"];
    EXPECT_EQ(id1.size(), 32u);
    EXPECT_NE(id1, id2);

    // Four whole records, private to the user.
    const auto records = lines(slurp(historyFile(stage)));
    // Fatal, since the loop below indexes kinds, which has four entries, by record number.
    ASSERT_EQ(records.size(), 4u) << slurp(historyFile(stage));
    const char* kinds[] = {"started", "ended", "started", "ended"};
    for (std::size_t i = 0; i < records.size(); ++i) {
        const json record = json::parse(records[i]);
        EXPECT_EQ(record["record"], kinds[i]);
        // Records 0 and 1 belong to the first run, 2 and 3 to the second: the runs follow one
        // another, so their records do not interleave.
        EXPECT_EQ(record["run_id"], i < 2 ? id1 : id2);
        EXPECT_EQ(record["mode"], "unattended");
        EXPECT_EQ(record["target"], "3.00");
        EXPECT_FALSE(record["tool_version"].get<std::string>().empty());
        EXPECT_EQ(record["time"].get<std::string>().back(), 'Z');
    }
    // The mask keeps the nine permission bits, so this asks for exactly 0600.
    EXPECT_EQ(fs::status(historyFile(stage)).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // The started and ended records of a run are folded into one line, oldest run first: four
    // records give two lines.
    const auto runs = lines(history(stage, {"--json"}, "history-json"));
    ASSERT_EQ(runs.size(), 2u);
    const json a = json::parse(runs[0]), b = json::parse(runs[1]);
    EXPECT_EQ(a["run_id"], id1);
    EXPECT_EQ(a["outcome"], "updated");
    EXPECT_EQ(a["exit_code"], 0);
    EXPECT_EQ(a["reader_result"], nullptr);
    EXPECT_EQ(a["port"], 1);
    EXPECT_EQ(a["speed"], 9600);
    EXPECT_EQ(a["set"], "pc");
    EXPECT_EQ(a["version_before"], "2.10");
    EXPECT_EQ(a["state_before"], "application");
    EXPECT_EQ(a["version_after"], "3.00");
    EXPECT_EQ(a["state_after"], "application");
    EXPECT_TRUE(a["duration_s"].is_number());
    EXPECT_TRUE(a["started"].is_string());
    EXPECT_TRUE(a["ended"].is_string());
    EXPECT_EQ(b["outcome"], "already-at-target");
    EXPECT_EQ(b["exit_code"], 10);
    EXPECT_EQ(b["reader_result"], "0xF093");
    EXPECT_EQ(b["version_before"], "3.00");
    // Nothing was installed by the second run, so its "after" fields are null, where the first has
    // 3.00 and "application".
    EXPECT_EQ(b["version_after"], nullptr);
    EXPECT_EQ(b["state_after"], nullptr);

    const auto last = lines(history(stage, {"--last", "1"}, "history-last"));
    ASSERT_EQ(last.size(), 1u);
    // The text form writes a null as a dash: 3.00 before and no version after gives "3.00->-".
    EXPECT_NE(last[0].find(id2 + " already-at-target exit=10 target=3.00 port=1 speed=9600 set=pc 3.00->-"),
              std::string::npos)
        << last[0];
}

TEST(History, AKilledRunIsInterruptedAndATornLineIsSkipped) {
    Stage stage("history-killed");
    stage.installProgram();
    stage.installGalssSet(1, 1);
    stage.startReader({1, 1});
    const pid_t pid = stage.startUnattended({}, "killed");
    // Polls for up to 30 s (3000 times 10 ms), so that the kill lands once the run is under way,
    // after its started record and before its ended one.
    for (int i = 0; i < 3000 && slurp(stage.root / "killed.out").find("PREPARATION") == std::string::npos;
         ++i)
        std::this_thread::sleep_for(10ms);
    ::kill(pid, SIGKILL);
    // The killed process has to be gone before the test appends to the history file, so that
    // nothing else is writing to it.
    ASSERT_TRUE(waitFor(pid, 10s).has_value());
    // A record cut short by a crash, with no newline.
    std::ofstream(historyFile(stage), std::ios::app) << R"({"record": "ended", "run_id": "torn)";

    const ToolRun next = unattended(stage, "next");
    ASSERT_TRUE(next.report.is_object()) << next.out;
    EXPECT_EQ(next.report["previous_outcome"], "interrupted");

    const auto runs = lines(history(stage, {"--json"}, "history-json"));
    // The torn fragment must neither show up as a third run nor cost the next run its own entry,
    // although it has no newline to separate it from what follows.
    ASSERT_EQ(runs.size(), 2u) << slurp(historyFile(stage));
    const json killed = json::parse(runs[0]), after = json::parse(runs[1]);
    EXPECT_EQ(killed["outcome"], "interrupted");
    EXPECT_TRUE(killed["ended"].is_null());
    EXPECT_TRUE(killed["exit_code"].is_null());
    // Compared with the run's own report and exit code, not with fixed values: how far the killed
    // run got is not fixed.
    EXPECT_EQ(after["run_id"], next.report["run_id"]);
    EXPECT_EQ(after["outcome"], next.report["outcome"]);
    EXPECT_EQ(after["exit_code"], next.ending.code);
    const auto text = lines(history(stage, {}, "history-text"));
    ASSERT_EQ(text.size(), 2u);
    // The missing exit code of a killed run is the dash here and the null in the JSON form.
    EXPECT_NE(text[0].find(" interrupted exit=-"), std::string::npos) << text[0];
}

// The operator's update in the window is kept too; an unattended run that comes while it
// is under way is refused and reads it as running.
TEST(History, TheWindowsRunIsKeptAndReadAsRunningMeanwhile) {
    Stage stage("history-window");
    stage.installProgram();
    stage.installGalssSet(1, 1);
    stage.startReader({1, 1});
    stage.startTool();
    ASSERT_TRUE(stage.op().click(kStart));
    // The window's procedure must be under way before the unattended run comes, or there would be
    // nothing to refuse it.
    ASSERT_TRUE(stage.waitForLog("PREPARATION", std::chrono::seconds(60)));
    // A refused run still writes its report, and its own entry in the history.
    const ToolRun refused = unattended(stage, "refused");
    EXPECT_TRUE(refused.ending.exited && refused.ending.code == 21) << refused.ending.describe();
    ASSERT_TRUE(refused.report.is_object());
    // "running" and not "interrupted": neither run has an ended record yet, but this one's process
    // is still alive.
    EXPECT_EQ(refused.report["previous_outcome"], "running");
    // Played to its end only now, so the refusal above met a live run; exit code 0 also shows the
    // refusal did not disturb it.
    const Outcome outcome = stage.playToEnd(answerOk);
    EXPECT_TRUE(outcome.ending.exited && outcome.ending.code == 0) << outcome.ending.describe();

    const auto runs = lines(history(stage, {"--json"}, "history-json"));
    // Runs are listed by when they started: the window's comes first although it ended after the
    // refused one.
    ASSERT_EQ(runs.size(), 2u) << slurp(historyFile(stage));
    const json window = json::parse(runs[0]), second = json::parse(runs[1]);
    EXPECT_EQ(window["mode"], "window");
    EXPECT_EQ(window["outcome"], "updated");
    EXPECT_TRUE(window["exit_code"].is_null()) << "the window's procedures have no exit code";
    EXPECT_EQ(window["set"], "pc");
    EXPECT_EQ(window["version_before"], "2.10");
    EXPECT_EQ(window["version_after"], "3.00");
    EXPECT_EQ(second["mode"], "unattended");
    EXPECT_EQ(second["outcome"], "another-instance");
    EXPECT_EQ(second["exit_code"], 21);
}

} // namespace
} // namespace scenario
