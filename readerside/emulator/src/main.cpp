// reader-emulator: an emulated reader on a pseudo-terminal. Its screen goes to standard
// output, one line per screen; what it does goes to standard error.
#include "emulator/src/LineLoop.h"
#include "emulator/src/Options.h"

#include <csignal>
#include <cstdio>
#include <string>

using namespace readerside::emulator;

namespace {

// Turns the command line into a starting flash state, writes that state back, then connects the
// record, the pseudo-terminal and the device and runs the line loop until a signal sets this flag.
// The flash file is read first and the options are laid over it, so the order of those steps
// decides which value wins. The screen callback feeds both standard output and the record, so the
// record is built before the device and outlives it. Bad options exit with 2, failed startup steps
// with 1.
volatile std::sig_atomic_t g_stop = 0;

void onSignal(int) {
    g_stop = 1;
}

void installSignals() {
    // The flags stay zero, so there is no SA_RESTART: a blocking wait is cut short by a signal
    // instead of being resumed.
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    // With SIGPIPE ignored, writing to a closed standard output returns an error instead of
    // killing the process.
    std::signal(SIGPIPE, SIG_IGN);
}

} // namespace

int main(int argc, char** argv) {
    const ParsedOptions parsed = parseOptions(argc, argv);
    if (!parsed.options) {
        // No options and no error text counts as success: the usage goes to standard output with
        // exit code 0.
        if (!parsed.error.empty())
            std::fprintf(stderr, "reader-emulator: %s\n", parsed.error.c_str());
        std::fputs(usage(), parsed.error.empty() ? stdout : stderr);
        return parsed.error.empty() ? 0 : 2;
    }
    const Options& o = *parsed.options;

    FlashState flash;
    if (!o.flashPath.empty()) {
        const FlashLoad loaded = loadFlash(o.flashPath);
        if (!loaded.error.empty()) {
            std::fprintf(stderr, "reader-emulator: %s\n", loaded.error.c_str());
            return 1;
        }
        if (loaded.flash)
            flash = *loaded.flash;
    }
    // Options say what the reader holds now; they override the flash and are written to it.
    // Outside the application state, --version names the application it had before.
    using readerside::protocol::ReaderState;
    if (o.state)
        flash.state = *o.state;
    if (flash.state == ReaderState::Application) {
        if (o.version)
            flash.version = flash.previous = *o.version;
    } else {
        if (o.version)
            flash.previous = *o.version;
        // The running version is replaced only when the state was given too. For example,
        // "prepared" with version 2.10 yields version 2.98 and previous 2.10, while a state that
        // came from the flash file keeps its stored version.
        if (o.state)
            flash.version = flash.state == ReaderState::Prepared ? readerside::firmware::ImageVersion{2, 98}
                                                                 : readerside::firmware::ImageVersion{0, 0};
    }
    if (o.speedCode)
        flash.speedCode = *o.speedCode;
    const auto persist = [&o](const FlashState& f) {
        if (!o.flashPath.empty() && !saveFlash(o.flashPath, f))
            std::fprintf(stderr, "reader-emulator: cannot write %s\n", o.flashPath.c_str());
    };
    // Written even when no option changed anything, so the file matches the device from the start.
    // A failed write is reported but does not stop the run.
    persist(flash);

    TrafficRecord record(o.recordPath);
    if (record.failed()) {
        std::fprintf(stderr, "reader-emulator: cannot open %s\n", o.recordPath.c_str());
        return 1;
    }
    installSignals();
    std::string error;
    auto port = PtyPort::open(o.deviceFolder, o.port, error);
    if (!port) {
        std::fprintf(stderr, "reader-emulator: %s\n", error.c_str());
        return 1;
    }

    const auto screen = [&record](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        record.note("screen: " + line);
    };
    ReaderDevice device(flash, o.timing, o.faults, o.cardPresent, screen, persist);
    std::fprintf(stderr, "reader-emulator: %s -> %s, %s %s, listening at %u baud, time scale %g\n",
                 port->linkPath().c_str(), port->slavePath().c_str(), stateName(flash.state).c_str(),
                 flash.version.text().c_str(), device.listenBaud(), o.timing.timeScale);
    device.start(std::chrono::steady_clock::now());
    LineLoop loop(*port, device, record, LineOptions{o.timing.timeScale, o.garbleEvery});
    loop.run(g_stop);
    std::fprintf(stderr, "reader-emulator: stopped\n");
    return 0;
}
