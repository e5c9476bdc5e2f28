// galinw32.dll: reads channel 1 and the layer's own keys from galss.ini and checks them.
#include "ProfileText.h"
#include "galss/LayerFiles.h"
#include "galss/Pieces.h"
#include "protocol/LineSpeed.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <sstream>

namespace galss {
namespace {

// Text of nothing but blanks comes back empty, which number() then refuses.
std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Accepts a whole decimal int and nothing else: " 9600 " gives 9600, while "9600x" stops
// from_chars before the end, and a value too large for int sets its error; both give nullopt. A
// minus sign passes, so callers check the range themselves.
std::optional<int> number(const std::string& text) {
    const std::string t = trim(text);
    int value = 0;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (error != std::errc() || end != t.data() + t.size() || t.empty()) {
        return std::nullopt;
    }
    return value;
}

// A value of the file as an error quotes it: cut short, since the file may hold anything.
std::string quoted(const std::string& value) {
    // A value of 40 bytes is shown whole and one of 41 is cut, which keeps refusals within the 300
    // characters that the settings fuzz target allows.
    constexpr std::size_t kShown = 40;
    return "\"" + (value.size() > kShown ? value.substr(0, kShown) + "..." : value) + "\"";
}

// Splits at commas, then checks ranges: "9600,1,8,0,0" is 9600 baud, 1 stop bit, 8 data bits, no
// parity, no flow control. The line argument is overwritten before the range checks, so after
// false it may hold refused values.
bool parseLine(const std::string& text, LineSettings& line, std::string& error) {
    std::array<int, 5> fields{};
    std::stringstream in(text);
    std::string field;
    std::size_t count = 0;
    while (std::getline(in, field, ',')) {
        const auto value = number(field);
        // The count check keeps a sixth field from being stored past the array; an empty field
        // between commas fails in number().
        if (!value || count >= fields.size()) {
            error =
                "Caracteristiques " + quoted(text) + " is not baud,stop bits,data bits,parity,flow control";
            return false;
        }
        fields[count++] = *value;
    }
    if (count != fields.size()) {
        error = "Caracteristiques " + quoted(text) + " is not baud,stop bits,data bits,parity,flow control";
        return false;
    }
    // Filled by position, so the order of the fields in the file must match the member order of
    // LineSettings.
    line = {fields[0], fields[1], fields[2], fields[3], fields[4]};
    // The first failing check decides the message; later faults in the same line show up only once
    // it is corrected.
    if (!readerside::protocol::termiosSpeed(line.baud)) {
        error = "Caracteristiques: unsupported speed " + std::to_string(line.baud);
    } else if (line.stopBits != 1 && line.stopBits != 2) {
        error = "Caracteristiques: stop bits must be 1 or 2";
    } else if (line.dataBits < 5 || line.dataBits > 8) {
        error = "Caracteristiques: data bits must be 5 to 8";
    } else if (line.parity < 0 || line.parity > 2) {
        error = "Caracteristiques: parity must be 0 (none), 1 (odd) or 2 (even)";
    } else if (line.flow < 0 || line.flow > 2) {
        error = "Caracteristiques: flow control must be 0 (none), 1 (XON/XOFF) or 2 (RTS/CTS)";
    } else {
        return true;
    }
    return false;
}

// Works on a local copy and assigns it to the caller's settings only after every check has passed,
// so a refusal leaves them untouched.
Status read(const std::string& windowsDir, LayerSettings& out, std::string& error) {
    const std::string path = inDirectory(windowsDir, kIniFile);
    std::string text;
    // A file that can't be read at all means an incomplete layer; BadSettings is kept for faulty
    // contents.
    switch (readSettingsFile(path, text)) {
    case SettingsRead::Ok:
        break;
    case SettingsRead::Missing:
        error = std::string(kIniFile) + " is missing from " + windowsDir + ": the layer is incomplete";
        return Status::LayerIncomplete;
    case SettingsRead::NotAFile:
        error = path + " is not a regular file: the layer is incomplete";
        return Status::LayerIncomplete;
    case SettingsRead::Unreadable:
        error = path + " cannot be read: the layer is incomplete";
        return Status::LayerIncomplete;
    }
    const Profile profile = parseProfile(text);
    LayerSettings settings;
    const auto index = profileKey(profile, "canal1", "index");
    const auto line = profileKey(profile, "canal1", "caracteristiques");
    if (!index || !line) {
        error = std::string(kIniFile) + ": [CANAL1] needs both Index and Caracteristiques";
        return Status::BadSettings;
    }
    const auto port = number(*index);
    if (!port || *port < 1 || *port > 5) {
        error = std::string(kIniFile) + ": [CANAL1] Index " + quoted(*index) + " is not a port from 1 to 5";
        return Status::BadSettings;
    }
    settings.port = *port;
    if (!parseLine(*line, settings.line, error)) {
        // Puts the file and section in front of the reason parseLine left in the same string.
        error = std::string(kIniFile) + ": [CANAL1] " + error;
        return Status::BadSettings;
    }
    // Optional: without the key, the default in LayerSettings stays. Zero is accepted, negative
    // values are not.
    if (const auto idle = profileKey(profile, "galss", "arretinactif")) {
        const auto seconds = number(*idle);
        if (!seconds || *seconds < 0) {
            error = std::string(kIniFile) + ": [GALSS] ArretInactif " + quoted(*idle) +
                    " is not a number of seconds";
            return Status::BadSettings;
        }
        settings.idleStopSeconds = *seconds;
    }
    // A variable that is set but empty counts as unset, so the file's key is still consulted.
    if (const char* folder = std::getenv(kDeviceFolderVariable); folder != nullptr && *folder != '\0') {
        settings.deviceFolder = folder;
    } else if (const auto configured = profileKey(profile, "galss", "peripheriques")) {
        settings.deviceFolder = *configured;
    }
    out = settings;
    return Status::Ok;
}

constexpr SettingsInterface kInterface{kPieceVersion, read};

} // namespace
} // namespace galss

// The table is static: the caller must not free it, and the pointer holds only while this library
// stays loaded.
extern "C" const galss::SettingsInterface* galssSettingsInterface() {
    return &galss::kInterface;
}
