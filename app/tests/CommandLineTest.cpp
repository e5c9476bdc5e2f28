// The command line: the modes, their options, and what goes with what.
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

CCommandLine ParseWords(std::vector<std::string> words) {
    words.insert(words.begin(), "MajLecteur");
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    return CCommandLine::Parse(static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLine, SurveyAndHistoryModes) {
    struct Case {
        std::vector<std::string> words;
        std::string error; // "" when understood
        bool survey = false, history = false, json = false;
        int last = 0;
    } cases[] = {
        {{"--survey"}, "", true, false, false, 0},
        {{"--survey", "--target", "2.10", "--report", "/tmp/r.json"}, "", true, false, false, 0},
        {{"--history"}, "", false, true, false, 0},
        {{"--history", "--json", "--last", "5"}, "", false, true, true, 5},
        {{"--last", "2", "--history"}, "", false, true, false, 2},
        {{"--survey", "--unattended"}, "--unattended, --survey and --history go one at a time"},
        {{"--history", "--survey"}, "--unattended, --survey and --history go one at a time"},
        {{"--json"}, "--json and --last go with --history"},
        {{"--survey", "--last", "3"}, "--json and --last go with --history"},
        {{"--history", "--report", "x"}, "--target and --report go with --unattended or --survey"},
        {{"--history", "--target", "3.00"}, "--target and --report go with --unattended or --survey"},
        {{"--history", "--last"}, "--last needs a value"},
        {{"--history", "--last", "0"}, "--last takes a number of runs, not 0"},
        {{"--history", "--last", "-1"}, "--last takes a number of runs, not -1"},
        {{"--history", "--last", "2x"}, "--last takes a number of runs, not 2x"},
        {{"--history", "--last", "99999999999"}, "--last takes a number of runs, not 99999999999"},
        {{"--survey", "--target", "3.1"}, "--target takes 3.00 or 2.10, not 3.1"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& w : c.words)
            shown += w + " ";
        SCOPED_TRACE(shown);
        const CCommandLine line = ParseWords(c.words);
        EXPECT_EQ(line.m_strError, c.error);
        if (!c.error.empty())
            continue;
        EXPECT_EQ(line.m_bSurvey, c.survey);
        EXPECT_EQ(line.m_bHistory, c.history);
        EXPECT_EQ(line.m_bHistoryJson, c.json);
        EXPECT_EQ(line.m_nHistoryLast, c.last);
        EXPECT_FALSE(line.m_bUnattended);
    }
    const CCommandLine survey = ParseWords({"--survey", "--target", "2.10", "--report", "/tmp/r.json"});
    EXPECT_EQ(survey.m_target, TARGET_VERSION_210);
    EXPECT_EQ(survey.m_strReport, "/tmp/r.json");
    // The unattended mode as it was.
    EXPECT_EQ(ParseWords({"--target", "2.10"}).m_strError, "--target and --report go with --unattended");
    EXPECT_TRUE(ParseWords({"--unattended", "--target", "2.10"}).m_strError.empty());
}

} // namespace
