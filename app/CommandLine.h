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
    bool m_bHelp = false;    // --help: the usage is printed, nothing else is done
    bool m_bVersion = false; // --version: the version is printed, nothing else is done

    static CCommandLine Parse(int argc, char** argv);
    // Prints what --help or --version asks for on standard output; false when neither was asked.
    bool AnswerInfoRequest() const;
};

// The usage lines, for --help and after a line that cannot be understood.
extern const char* const COMMAND_LINE_USAGE;

// Exit codes of an unattended run, by outcome (the window mode always ends with 0).
constexpr int EXIT_UPDATED = 0;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_ALREADY_AT_TARGET = 10;
constexpr int EXIT_NO_READER = 11;
constexpr int EXIT_PUSH_FAILED = 12;
constexpr int EXIT_CANCELLED = 13;
constexpr int EXIT_CHANNEL_NOT_WRITTEN = 14;
constexpr int EXIT_SET_NOT_SAVED = 15;
constexpr int EXIT_CANNOT_RUN = 20;
constexpr int EXIT_ANOTHER_INSTANCE = 21;
constexpr int EXIT_UNSAFE_WINDOWS_DIRECTORY = 22;
constexpr int EXIT_LAYER_REFUSED = 23;
// The run ended, but its report could not be written.
constexpr int EXIT_REPORT_NOT_WRITTEN = 30;
