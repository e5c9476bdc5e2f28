// Reading the command line. Anything not understood is refused: a mistyped option in a
// rollout must not open a window that waits for a click nobody will give.
#include "app/CommandLine.h"

#include "app/ToolVersion.h"

#include <cstdio>
#include <string_view>

const char* const COMMAND_LINE_USAGE =
    "usage: MajLecteur                      the update window\n"
    "       MajLecteur --unattended [--target 3.00|2.10] [--report FILE]\n"
    "                                       the same update without a person; exit code by outcome\n"
    "       MajLecteur --help | --version\n"
    "WINDIR names the Windows directory (default ~/.local/share/windows); see man MajLecteur.\n";

namespace {

// --help and --version are answered whatever else the line holds.
bool ParseInfoRequest(std::string_view arg, CCommandLine& line) {
    if (arg == "--help" || arg == "-h")
        line.m_bHelp = true;
    else if (arg == "--version")
        line.m_bVersion = true;
    else
        return false;
    return true;
}

} // namespace

bool CCommandLine::AnswerInfoRequest() const {
    if (m_bHelp)
        std::fputs(COMMAND_LINE_USAGE, stdout);
    else if (m_bVersion)
        std::printf("MajLecteur %s\n", TOOL_VERSION);
    else
        return false;
    std::fflush(stdout);
    return true;
}

CCommandLine CCommandLine::Parse(int argc, char** argv) {
    CCommandLine line;
    bool targetGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (ParseInfoRequest(arg, line))
            return line;
        if (arg == "--unattended") {
            line.m_bUnattended = true;
        } else if (arg == "--target" && hasValue) {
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
            line.m_strError = std::string(arg) + " needs a value";
        } else {
            line.m_strError = "unknown argument " + std::string(arg);
        }
        if (!line.m_strError.empty())
            return line;
    }
    if (!line.m_bUnattended && (targetGiven || !line.m_strReport.empty()))
        line.m_strError = "--target and --report go with --unattended";
    return line;
}
