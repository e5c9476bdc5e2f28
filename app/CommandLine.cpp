// Reading the command line. Anything not understood is refused: a mistyped option in a
// rollout must not open a window that waits for a click nobody will give.
#include "app/CommandLine.h"

#include <string_view>

// Walks the arguments once, from left to right, filling a CCommandLine that starts from the
// defaults in the header. The first fault ends the walk, so m_strError holds a single message and
// the other fields may be half filled: a caller has to look at m_strError before using them.
CCommandLine CCommandLine::Parse(int argc, char** argv) {
    CCommandLine line;
    bool targetGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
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
            // An empty m_strReport stands for no report, so an empty value let through would look
            // like an option never given.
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
    // Checked after the loop, so the options may come in either order. targetGiven is needed
    // because --target 3.00 leaves m_target equal to its default.
    if (!line.m_bUnattended && (targetGiven || !line.m_strReport.empty()))
        line.m_strError = "--target and --report go with --unattended";
    return line;
}
