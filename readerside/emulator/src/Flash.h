// The reader's flash: what survives a power cycle (state, versions, line speed), kept in a
// small text file so that an emulated reader picks up where the last run left it.
#pragma once

#include "firmware/Image.h"
#include "protocol/Messages.h"

#include <optional>
#include <string>

namespace readerside::emulator {

struct FlashState {
    protocol::ReaderState state = protocol::ReaderState::Application;
    firmware::ImageVersion version{2, 10};  // software it runs (2.98 when prepared)
    firmware::ImageVersion previous{2, 10}; // last application it ran
    int speedCode = 1;                      // 1 = 9600, 2 = 19200, for the application

    bool operator==(const FlashState&) const = default;
};

std::optional<firmware::ImageVersion> parseVersion(const std::string& text); // "2.10"
std::optional<protocol::ReaderState> parseState(const std::string& text);    // "prepared"
std::string stateName(protocol::ReaderState state);

// Nothing when the file does not exist; an error text when it exists but makes no sense.
struct FlashLoad {
    std::optional<FlashState> flash;
    std::string error;
};
FlashLoad loadFlash(const std::string& path);
// Writes a new file and renames it over the old one, so a killed emulator leaves a whole file.
bool saveFlash(const std::string& path, const FlashState& flash);

} // namespace readerside::emulator
