// The program's command line: nothing for the window mode, or the unattended mode with
// its target and report file.
#pragma once

#include "galss/FirmwareTarget.h"

#include <string>

struct CCommandLine {
    bool m_bUnattended = false;
    FirmwareTarget m_target = TARGET_VERSION_300;
    std::string m_strReport; // empty: no report
    std::string m_strError;  // set when the line cannot be understood
    bool m_bHelp = false;    // --help: the usage is printed, nothing else is done
    bool m_bVersion = false; // --version: the version is printed, nothing else is done
    // The read-only survey, and the history of the runs.
    bool m_bSurvey = false;
    bool m_bHistory = false;
    bool m_bHistoryJson = false;
    int m_nHistoryLast = 0; // 0: every run

    static CCommandLine Parse(int argc, char** argv);
    // Prints what --help or --version asks for on standard output; false when neither was asked.
    bool AnswerInfoRequest() const;

private:
    // --survey, --history and their options; false when `argv[i]` is none of them.
    bool TakeFleetArgument(int& i, int argc, char** argv);
    // What goes with what among them; an error when the line mixes them wrongly.
    void CheckFleetModes(bool targetGiven);
};

// The usage lines, for --help and after a line that cannot be understood.
extern const char* const COMMAND_LINE_USAGE;

// Exit codes that are no outcome of a run (those are in Outcomes.h).
constexpr int EXIT_USAGE = 2;
// The run ended, but its report could not be written.
constexpr int EXIT_REPORT_NOT_WRITTEN = 30;
