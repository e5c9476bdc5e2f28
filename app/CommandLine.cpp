// Reading the command line. Anything not understood is refused: a mistyped option in a
// rollout must not open a window that waits for a click nobody will give.
#include "app/CommandLine.h"

#include <string_view>

// Turns the arguments into one CCommandLine and stops at the first one it cannot take; a refusal
// shows in m_strError, while the other fields keep what was read before it. The loop handles the
// unattended options itself and hands the rest to TakeFleetArgument, which shares its index so
// that it can step over a value. Which options may go together is judged after the loop, so their
// order on the line does not matter.
CCommandLine CCommandLine::Parse(int argc, char** argv) {
    CCommandLine line;
    bool targetGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--unattended") {
            line.m_bUnattended = true;
        } else if (arg == "--target" && hasValue) {
            // The ++i steps over the value, so the loop does not read it as an option of its own.
            const std::string_view value = argv[++i];
            targetGiven = true;
            if (value == "3.00")
                line.m_target = TARGET_VERSION_300;
            else if (value == "2.10")
                line.m_target = TARGET_VERSION_210;
            else
                line.m_strError = "--target takes 3.00 or 2.10, not " + std::string(value);
        } else if (arg == "--report" && hasValue) {
            line.m_strReport = argv[++i];
            if (line.m_strReport.empty())
                line.m_strError = "--report needs a file name";
        } else if (arg == "--target" || arg == "--report") {
            // Reached only when the option is the last argument, since the branches above need
            // hasValue.
            line.m_strError = std::string(arg) + " needs a value";
        } else if (line.TakeFleetArgument(i, argc, argv)) {
            // the survey's and the history's own
        } else {
            line.m_strError = "unknown argument " + std::string(arg);
        }
        if (!line.m_strError.empty())
            return line;
    }
    if (line.m_bSurvey || line.m_bHistory || line.m_bHistoryJson || line.m_nHistoryLast) {
        line.CheckFleetModes(targetGiven);
        return line;
    }
    if (!line.m_bUnattended && (targetGiven || !line.m_strReport.empty()))
        line.m_strError = "--target and --report go with --unattended";
    return line;
}

// True means the argument was one of these, even when its value was refused; Parse learns that
// from m_strError.
bool CCommandLine::TakeFleetArgument(int& i, int argc, char** argv) {
    const std::string_view arg = argv[i];
    if (arg == "--survey") {
        m_bSurvey = true;
    } else if (arg == "--history") {
        m_bHistory = true;
    } else if (arg == "--json") {
        m_bHistoryJson = true;
    } else if (arg == "--last") {
        if (i + 1 >= argc) {
            m_strError = "--last needs a value";
            return true;
        }
        const std::string_view value = argv[++i];
        int number = 0;
        for (char c : value) {
            // The bound is tested before the multiplication, so number never passes 1000009 and
            // cannot overflow. A bad character gives 0, which is refused below, as is an empty
            // value.
            if (c < '0' || c > '9' || number > 100000) {
                number = 0;
                break;
            }
            number = number * 10 + (c - '0');
        }
        if (number <= 0)
            m_strError = "--last takes a number of runs, not " + std::string(value);
        m_nHistoryLast = number;
    } else {
        return false;
    }
    return true;
}

void CCommandLine::CheckFleetModes(bool targetGiven) {
    // Each bool counts as 0 or 1, so --survey with --history gives 2 and is refused.
    if (m_bUnattended + m_bSurvey + m_bHistory > 1)
        m_strError = "--unattended, --survey and --history go one at a time";
    else if ((m_bHistoryJson || m_nHistoryLast) && !m_bHistory)
        m_strError = "--json and --last go with --history";
    else if (m_bHistory && (targetGiven || !m_strReport.empty()))
        m_strError = "--target and --report go with --unattended or --survey";
}
