// atlw32-probe: asks the reader through atlw32.dll, loaded by name as the update tool loads
// it, or pushes an image to it, or searches its port; for a person at a shell.
#include "PortAccess.h"
#include "ReaderService.h"
#include "ToolCalls.h"
#include "WindowsDirectory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Reads one command from the shell, hands it to the calls in ToolCalls, and turns the result code
// into text and an exit status. A known command is refused while no Windows directory can be
// determined. Probe and push end in report, which takes its wording from meaning; the search
// prints each try through a callback instead. The status is 0 for success, 1 for a failed run and
// 2 for a command line that fits no form.
int usage() {
    std::fprintf(stderr,
                 "usage: atlw32-probe [probe]       ask the reader (up to three calls)\n"
                 "       atlw32-probe push IMAGE    send a firmware image (up to three calls)\n"
                 "       atlw32-probe search        try ports 1-5 at 9600 and 19200, rewriting galss.ini\n"
                 "WINDIR names the Windows directory holding the GALSS files and atlw32.dll (else\n"
                 "~/.local/share/windows); a library beside this program serves where it has none.\n"
                 "GALSS_PERIPHERIQUES may name a folder of COM1..COM5 links to use instead of the\n"
                 "machine's serial ports.\n");
    return 2;
}

// Covers codes of the library and also READER_LIBRARY_MISSING, which the probe sets itself when
// nothing was loaded. A code without a case, such as 0xF0A5, gets the general text after the
// switch.
const char* meaning(unsigned short result) {
    switch (result) {
    case atlw32::READER_OK:
        return "ok";
    case atlw32::READER_LIBRARY_MISSING:
        return "atlw32.dll cannot be loaded";
    case atlw32::READER_STATE_OK:
        return "the reader answers, no card in it";
    case atlw32::READER_NO_ANSWER:
        return "no answer from the reader";
    case atlw32::READER_NOT_NEWER:
        return "the reader already runs this version";
    case atlw32::READER_NOT_NEWER_ALT:
        return "the image is older than the reader's software";
    case atlw32::READER_OSM_ACTIVE:
        return "another application holds the channel or the port (see galss.log)";
    case atlw32::READER_NOT_PREPARED:
        return "the reader was not prepared for this image";
    case atlw32::READER_OTHER_MODEL:
        return "the image is for another model";
    case atlw32::READER_BAD_IMAGE:
        return "the image is damaged";
    case atlw32::READER_TRANSFER_ERROR:
        return "the transfer broke off";
    case atlw32::READER_LAYER_UNAVAILABLE:
        return "the GALSS layer cannot be used (see galss.log)";
    case atlw32::READER_LAYER_REFUSED:
        return "the GALSS layer refused its runtime folder: another user made it or may write it (see above)";
    case atlw32::READER_BAD_ARGUMENT:
        return "bad argument";
    case atlw32::READER_IMAGE_UNREADABLE:
        return "the image file cannot be read";
    }
    return "refused by the reader";
}

int report(const char* what, const atlw32::ProbeOutcome& outcome) {
    // The port's own trouble is the real cause and comes first: a device that is gone (an
    // adapter unplugged), or one the user may not open (not in the serial devices' group,
    // the commonest on a fresh PC). What the library made of it follows.
    std::string cause;
    // The port is examined only after a failure, so a successful run prints no port advice.
    if (outcome.result != atlw32::READER_OK) {
        cause = galss::configuredPortAdvice(galss::windowsDirectory());
    }
    // The number is the final result but the text is that of the last call, and the two can
    // differ: a reader without a card gives 0xF022, which the probe turns into success, so the
    // line shows 0x0000 beside the text for 0xF022.
    std::printf("%s: 0x%04X after %d call(s): %s\n", what, outcome.result, outcome.calls,
                cause.empty() ? meaning(outcome.lastCall) : cause.c_str());
    if (!cause.empty()) {
        std::printf("  the reader service library says: %s\n", meaning(outcome.lastCall));
    }
    if (!outcome.loadError.empty()) {
        std::printf("  %s\n", outcome.loadError.c_str());
    }
    return outcome.result == atlw32::READER_OK ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "probe";
    // Nothing is loaded or run from a folder nobody named.
    const bool known = command == "probe" || command == "push" || command == "search";
    // An unknown command passes this check and reaches usage with status 2, even when no directory
    // is found.
    if (known && galss::windowsDirectory().empty()) {
        std::fprintf(stderr, "atlw32-probe: %s\n", galss::kNoWindowsDirectory);
        return 1;
    }
    if (command == "probe" && argc <= 2) {
        const auto outcome = atlw32::probeAsTheToolDoes();
        const int status = report("probe", outcome);
        if (!outcome.kernelVersion.empty()) {
            std::printf("  kernel version: %s\n", outcome.kernelVersion.c_str());
        }
        return status;
    }
    if (command == "push" && argc == 3) {
        return report("push", atlw32::pushAsTheToolDoes(argv[2]));
    }
    if (command == "search" && argc == 2) {
        const std::string dir = galss::windowsDirectory();
        std::printf("Windows directory: %s\n", dir.c_str());
        // The callback gets the result after the probe's conversion, so a reader answering without
        // a card appears here as 0x0000 ok.
        const auto [port, speed] = atlw32::searchAsTheToolDoes(dir, [](int p, int s, unsigned short result) {
            std::printf("port %d (speed %d): 0x%04X %s\n", p, s, result, meaning(result));
            // Flushed so that each try shows as it ends, even when the output goes to a pipe or a
            // file.
            std::fflush(stdout);
        });
        // Done before either return, so the stop commands are collected whether or not a reader
        // was found.
        atlw32::reapStopCommands();
        // The tries begin at port 1, so 0 can only mean that none succeeded.
        if (port == 0) {
            std::printf("no reader found\n");
            return 1;
        }
        std::printf("reader found on port %d at %s baud\n", port, speed == 2 ? "19200" : "9600");
        return 0;
    }
    return usage();
}
