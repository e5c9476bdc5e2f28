// Flash file: "key=value" lines.
#include "emulator/src/Flash.h"

#include <cstdio>
#include <fstream>
#include <map>

namespace readerside::emulator {

using protocol::ReaderState;

// Keeps the emulated reader's state, versions and speed code in a text file that loadFlash reads
// and saveFlash replaces as a whole. parseState and stateName hold the same words and must change
// together, or a saved file will not load again. A file that cannot be opened gives a default
// FlashLoad without an error text, while one with a missing or bad value is reported as damaged.
std::optional<firmware::ImageVersion> parseVersion(const std::string& text) {
    unsigned major = 0, minor = 0;
    char dot = 0;
    int consumed = 0;
    // The count from %n must cover the whole text: "1.05" gives 1 and 5, but "1.05x" consumes 4 of
    // 5 characters and is refused.
    if (std::sscanf(text.c_str(), "%u%c%u%n", &major, &dot, &minor, &consumed) != 3 || dot != '.' ||
        static_cast<std::size_t>(consumed) != text.size() || major > 255 || minor > 99)
        return std::nullopt;
    return firmware::ImageVersion{static_cast<std::uint8_t>(major), static_cast<std::uint8_t>(minor)};
}

std::optional<ReaderState> parseState(const std::string& text) {
    if (text == "application")
        return ReaderState::Application;
    if (text == "prepared")
        return ReaderState::Prepared;
    if (text == "interrupted")
        return ReaderState::Interrupted;
    return std::nullopt;
}

std::string stateName(ReaderState state) {
    switch (state) {
    case ReaderState::Application:
        return "application";
    case ReaderState::Prepared:
        return "prepared";
    case ReaderState::Interrupted:
        return "interrupted";
    }
    return "application";
}

FlashLoad loadFlash(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        return {};
    std::map<std::string, std::string> values;
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos)
            continue;
        // Splits at the first equals sign, so a value may contain more of them. A repeated key
        // keeps its last value.
        values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    FlashState flash;
    // A missing key yields an empty string here, which the parsers refuse like any other bad
    // value.
    const auto state = parseState(values["state"]);
    const auto version = parseVersion(values["version"]);
    const auto previous = parseVersion(values["previous"]);
    const std::string speed = values["speed"];
    if (!state || !version || !previous || (speed != "1" && speed != "2"))
        return {std::nullopt, "flash file " + path + " is damaged"};
    flash.state = *state;
    flash.version = *version;
    flash.previous = *previous;
    flash.speedCode = speed == "2" ? 2 : 1;
    return {flash, {}};
}

bool saveFlash(const std::string& path, const FlashState& flash) {
    // Written beside the real file and renamed over it, so a failed write leaves the old contents
    // in place.
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << "# emulated reader flash\n"
            << "state=" << stateName(flash.state) << "\n"
            << "version=" << flash.version.text() << "\n"
            << "previous=" << flash.previous.text() << "\n"
            << "speed=" << flash.speedCode << "\n";
        // Flushing brings out a write error before the rename, and the end of the block closes the
        // file.
        if (!out.flush())
            return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

} // namespace readerside::emulator
