// Command-line parsing of reader-emulator.
#include "emulator/src/Options.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace readerside::emulator {
namespace {

// Takes the text only when from_chars reads all of it, so "12abc", " 5" and "+5" give nothing. A
// value too large for T gives nothing either, and so does a minus sign when T is unsigned.
template <typename T> std::optional<T> number(std::string_view text, int base = 10) {
    // from_chars knows no "0x" prefix: it would read the 0, stop at the x and fail the end test
    // below. With the prefix removed, "0x1F" and "1F" give the same number.
    if (base == 16 && (text.starts_with("0x") || text.starts_with("0X")))
        text.remove_prefix(2);
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Reads a number that must not be negative, with strtod's syntax, so "0.5" and "1e3" both pass.
// Zero passes too; a caller that can't use it has to refuse it itself.
std::optional<double> decimal(const std::string& text) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // Empty text needs its own test, because strtod then leaves end on the terminating zero, just
    // as after a full read. Writing the range test as !(v >= 0) turns away NaN as well, which v <
    // 0 would let through.
    if (text.empty() || *end != '\0' || !(v >= 0))
        return std::nullopt;
    return v;
}

// Converts to whole milliseconds and drops the rest: "1.5" gives 1500 ms, "0.0004" gives 0.
std::optional<std::chrono::milliseconds> secondsOption(const std::string& text) {
    const auto v = decimal(text);
    if (!v)
        return std::nullopt;
    return std::chrono::milliseconds(static_cast<long long>(*v * 1000));
}

} // namespace

const char* usage() {
    return "usage: reader-emulator [options]\n"
           "  --port N            port number: the link is COM<N> in the device folder (1)\n"
           "  --dev-dir DIR       device folder (/tmp/readerside-ports)\n"
           "  --speed 1|2         speed code of the application: 1 = 9600, 2 = 19200 baud\n"
           "  --version X.YY      installed application (2.10); when prepared or interrupted,\n"
           "                      the application it had before\n"
           "  --state S           application | prepared | interrupted\n"
           "  --flash FILE        keeps version and state across runs\n"
           "  --time-scale X      1 = real line rate and times; 10 = ten times faster\n"
           "  --reboot-time S     seconds of silence after an image (20)\n"
           "  --install-time S    seconds an application takes to install (40)\n"
           "  --card              a card is in the reader\n"
           "  --record FILE       append a record of the traffic to FILE\n"
           "faults:\n"
           "  --stop-at BYTES     stop answering once this much of an image has come (once)\n"
           "  --stop-for S        ... then come back by a watchdog reboot after S seconds\n"
           "  --garble N          flip a bit in every Nth byte, each way\n"
           "  --refuse CODE       refuse every image with CODE (hex)\n"
           "  --no-return         never come back after the reboot that follows an image\n";
}

// Reads the words from left to right and stops at the first one it can't use; when an option is
// repeated, the last value wins. Speed, version and state stay empty unless given, so "not given"
// can be told apart from a value equal to the default.
ParsedOptions parseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Returns neither options nor an error, which is how the caller tells a request for help
        // from a mistake. A bad option further left is reported first.
        if (arg == "--help" || arg == "-h")
            return {};
        // The options without a value come before the check for a following word; otherwise
        // "--card" at the end of the line would be refused for lacking one.
        if (arg == "--card") {
            o.cardPresent = true;
            continue;
        }
        if (arg == "--no-return") {
            o.faults.noReturn = true;
            continue;
        }
        if (i + 1 >= argc)
            return {std::nullopt, arg + " needs a value"};
        // Moves i past the value, so that the loop goes on with the next option.
        const std::string value = argv[++i];
        const auto bad = [&] { return ParsedOptions{std::nullopt, "bad value for " + arg + ": " + value}; };
        if (arg == "--port") {
            const auto v = number<int>(value);
            if (!v || *v < 1 || *v > 99)
                return bad();
            o.port = *v;
        } else if (arg == "--dev-dir") {
            o.deviceFolder = value;
        } else if (arg == "--speed") {
            const auto v = number<int>(value);
            if (!v || (*v != 1 && *v != 2))
                return bad();
            o.speedCode = *v;
        } else if (arg == "--version") {
            o.version = parseVersion(value);
            if (!o.version)
                return bad();
        } else if (arg == "--state") {
            o.state = parseState(value);
            if (!o.state)
                return bad();
        } else if (arg == "--flash") {
            o.flashPath = value;
        } else if (arg == "--record") {
            o.recordPath = value;
        } else if (arg == "--time-scale") {
            const auto v = decimal(value);
            // decimal() lets zero through, but times are divided by this scale, so zero is refused
            // here.
            if (!v || *v <= 0)
                return bad();
            o.timing.timeScale = *v;
        } else if (arg == "--reboot-time") {
            const auto v = secondsOption(value);
            if (!v)
                return bad();
            o.timing.reboot = *v;
        } else if (arg == "--install-time") {
            const auto v = secondsOption(value);
            if (!v)
                return bad();
            o.timing.install = *v;
        } else if (arg == "--stop-at") {
            // Zero counts as a set value: the reader then stops at the first data frame it
            // handles, since any count reaches 0.
            const auto v = number<std::uint32_t>(value);
            if (!v)
                return bad();
            o.faults.stopAt = *v;
        } else if (arg == "--stop-for") {
            // Without this option a reader stopped by --stop-at stays silent for good.
            const auto v = secondsOption(value);
            if (!v)
                return bad();
            o.faults.stopFor = *v;
        } else if (arg == "--garble") {
            const auto v = number<unsigned>(value);
            if (!v)
                return bad();
            o.garbleEvery = *v;
        } else if (arg == "--refuse") {
            // Parsed as hex into 16 bits: "6A01" and "0x6A01" are the same code, while "12345"
            // overflows and is refused.
            const auto v = number<std::uint16_t>(value, 16);
            if (!v)
                return bad();
            o.faults.refuseCode = *v;
        } else {
            return {std::nullopt, "unknown option " + arg};
        }
    }
    return {o, {}};
}

} // namespace readerside::emulator
