// The program's command line: nothing for the window mode, or the unattended mode with
// its target and report file.
#pragma once

#include "update/FirmwareTarget.h"

#include <string>

struct CCommandLine {
    bool m_bUnattended = false;
    FirmwareTarget m_target = TARGET_VERSION_300;
    std::string m_strReport; // empty: no report
    std::string m_strError;  // set when the line cannot be understood
    // The read-only survey, and the history of the runs.
    bool m_bSurvey = false;
    bool m_bHistory = false;
    bool m_bHistoryJson = false;
    int m_nHistoryLast = 0; // 0: every run

    static CCommandLine Parse(int argc, char** argv);

private:
    // --survey, --history and their options; false when `argv[i]` is none of them.
    bool TakeFleetArgument(int& i, int argc, char** argv);
    // What goes with what among them; an error when the line mixes them wrongly.
    void CheckFleetModes(bool targetGiven);
};

// Exit codes of an unattended run, by outcome (the window mode always ends with 0).
constexpr int EXIT_UPDATED = 0;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_ALREADY_AT_TARGET = 10;
constexpr int EXIT_NEWER_THAN_TARGET = 16;
constexpr int EXIT_NO_READER = 11;
constexpr int EXIT_PUSH_FAILED = 12;
constexpr int EXIT_CANCELLED = 13;
constexpr int EXIT_CANNOT_RUN = 20;
constexpr int EXIT_ANOTHER_INSTANCE = 21;
