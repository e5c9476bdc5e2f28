// The run history: reading a line, appending a record whole, pairing a run's records,
// a run that never ended, a torn last line, and where the file lives.
#include "app/RunHistory.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

class RunHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/historytest-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        m_state.emplace("XDG_STATE_HOME", m_root.c_str());
        m_file = m_root / "majlecteur" / "history.jsonl";
    }
    void TearDown() override {
        m_state.reset();
        fs::remove_all(m_root);
    }
    void Write(const std::string& text) {
        fs::create_directories(m_file.parent_path());
        std::ofstream(m_file, std::ios::binary) << text;
    }
    fs::path m_root, m_file;
    std::optional<ScopedEnv> m_state;
};

TEST(HistoryLine, ReadsFlatObjectsAndRefusesTheRest) {
    struct Case {
        std::string line;
        bool ok;
    } cases[] = {
        {R"({"record": "started", "run_id": "ab", "pid": 12, "port": null, "duration_s": 7.5})", true},
        {R"({"a":"x","b":true,"c":false,"d":-1e3})", true},
        {"  {}  ", true},
        {R"({"text": "é \"quoted\" \\ \u00e9 \ud83d\ude00 \n"})", true},
        {R"({"record": "ended", "run_id": "torn)", false},
        {R"({"record": "ended", "run_id": "x")", false},
        {R"({"record": "ended",})", false},
        {R"({"a": nul})", false},
        {R"({"a": [1]})", false},
        {R"({"a": {"b": 1}})", false},
        {R"({"a": 1} trailing)", false},
        {R"({"a": "\q"})", false},
        {"{\"a\": \"raw\ttab\"}", false},
        {"", false},
        {"garbage", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CHistoryRecord record;
        EXPECT_EQ(ParseHistoryLine(c.line, record), c.ok);
    }
    CHistoryRecord record;
    ASSERT_TRUE(ParseHistoryLine(R"({"s": "é \"q\" \u00e9 \ud83d\ude00", "n": 12, "z": null})", record));
    EXPECT_TRUE(record["s"].m_bString);
    EXPECT_EQ(record["s"].m_strText, "é \"q\" é \xF0\x9F\x98\x80");
    EXPECT_FALSE(record["n"].m_bString);
    EXPECT_EQ(record["n"].m_strText, "12");
    EXPECT_EQ(record["z"].m_strText, "null");
}

TEST_F(RunHistoryTest, RecordsPairIntoRunsAndARunWithoutEndWasInterrupted) {
    Write(R"({"record": "started", "run_id": "r1", "time": "t1", "pid": 999999999}
{"record": "ended", "run_id": "r1", "outcome": "updated", "exit_code": 0}
{"record": "started", "run_id": "r2", "time": "t2", "pid": 999999999}
not json at all
{"record": "started", "run_id": "r3", "time": "t3"}
{"record": "ended", "run_id": "r3", "outcome": "no-reader", "exit_code": 11}
{"record": "ended", "run_id": "r4", "outcome": "cancelled", "exit_code": 13}
{"record": "started", "run_id": "r5", "time": "t5")");
    const auto runs = ReadHistory(m_file.string());
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].Outcome(), "updated");
    EXPECT_EQ(runs[1].m_strRunId, "r2");
    EXPECT_EQ(runs[1].Outcome(), "interrupted");
    EXPECT_EQ(runs[2].Outcome(), "no-reader");
    EXPECT_EQ(runs[2].Field("exit_code"), "11");
    // An ended record whose started record was lost still counts; a torn last line does not.
    EXPECT_EQ(runs[3].m_strRunId, "r4");
    EXPECT_EQ(runs[3].Outcome(), "cancelled");
    EXPECT_TRUE(ReadHistory((m_root / "none.jsonl").string()).empty());
}

TEST_F(RunHistoryTest, AppendAfterATornLineStartsALineOfItsOwn) {
    Write(R"({"record": "started", "run_id": "r1"})"
          "\n"
          R"({"record": "ended", "run_id": "r1", "outc)");
    ASSERT_EQ(AppendHistoryRecord(m_file.string(), R"({"record": "started", "run_id": "r2"})"), "");
    ASSERT_EQ(
        AppendHistoryRecord(m_file.string(), R"({"record": "ended", "run_id": "r2", "outcome": "updated"})"),
        "");
    const std::string text = ReadAll(m_file);
    EXPECT_EQ(text.substr(text.size() - 1), "\n");
    const auto runs = ReadHistory(m_file.string());
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].Outcome(), "interrupted");
    EXPECT_EQ(runs[1].Outcome(), "updated");
}

TEST_F(RunHistoryTest, FolderAndFileAreMadePrivateAndALinkIsNotFollowed) {
    ASSERT_EQ(AppendHistoryRecord(m_file.string(), R"({"record": "started", "run_id": "r1"})"), "");
    struct stat info {};
    ASSERT_EQ(::stat(m_file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(m_file.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    const fs::path target = m_root / "elsewhere";
    std::ofstream(target) << "theirs\n";
    fs::remove(m_file);
    fs::create_symlink(target, m_file);
    EXPECT_NE(AppendHistoryRecord(m_file.string(), R"({"record": "started", "run_id": "r2"})"), "");
    EXPECT_EQ(ReadAll(target), "theirs\n");
}

TEST_F(RunHistoryTest, EachRunStartsAndEndsAndTellsThePreviousOutcome) {
    CRunHistory first;
    first.Start("unattended", "3.00", "/w");
    EXPECT_EQ(first.PreviousOutcome(), "none");
    EXPECT_EQ(first.RunId().size(), 32u);
    // Not ended yet, but from this very process: never taken for a copy still running.
    CRunHistory beside;
    beside.Start("unattended", "3.00", "/w");
    EXPECT_EQ(beside.PreviousOutcome(), "interrupted");
    beside.End(R"("outcome": "another-instance", "exit_code": 21)");
    first.End(R"("outcome": "updated", "exit_code": 0)");
    CRunHistory next;
    next.Start("unattended", "2.10", "/w");
    EXPECT_EQ(next.PreviousOutcome(), "another-instance");
    EXPECT_NE(next.RunId(), first.RunId());

    const auto runs = ReadHistory(m_file.string());
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].m_strRunId, first.RunId());
    EXPECT_EQ(runs[0].Outcome(), "updated");
    EXPECT_EQ(runs[0].Field("mode"), "unattended");
    EXPECT_EQ(runs[0].Field("target"), "3.00");
    EXPECT_TRUE(runs[0].HasValue("duration_s"));
    EXPECT_EQ(runs[2].Outcome(), "interrupted");
}

// A run without an ended record whose process still runs this program is running, not
// interrupted.
TEST_F(RunHistoryTest, ARunWhoseProcessStillRunsIsRunning) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    Write(R"({"record": "started", "run_id": "r1", "pid": )" + std::to_string(child) + "}\n");
    const auto runs = ReadHistory(m_file.string());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].Outcome(), "running");
    EXPECT_EQ(ReadHistory(m_file.string())[0].Outcome(), "interrupted");
}

TEST(HistoryPlace, StateHomeThenHomeElseNone) {
    {
        ScopedEnv state("XDG_STATE_HOME", "/s");
        ScopedEnv home("HOME", "/h");
        EXPECT_EQ(HistoryPath(), "/s/majlecteur/history.jsonl");
    }
    {
        ScopedEnv state("XDG_STATE_HOME", "relative");
        ScopedEnv home("HOME", "/h");
        EXPECT_EQ(HistoryPath(), "/h/.local/state/majlecteur/history.jsonl");
    }
    {
        ScopedEnv state("XDG_STATE_HOME", nullptr);
        ScopedEnv home("HOME", nullptr);
        EXPECT_EQ(HistoryPath(), "");
    }
}

} // namespace
