// The interfaces by which the layer's files reach one another. Each shared object of the
// layer exports one entry function returning its interface; users load the file from the
// Windows directory by full path and check the interface's version.
#pragma once

#include "galss/Settings.h"
#include "galss/Status.h"

#include <cstdint>
#include <string>
#include <vector>

namespace galss {

constexpr int kPieceVersion = 1;

// galclw32.dll: the messages between client library and server on the local socket.
// Each message is a type byte, a 16-bit little-endian payload length, then the payload.
enum class MessageType : std::uint8_t {
    Open = 0x01,     // client name
    Write = 0x02,    // bytes for the line
    Close = 0x03,    //
    Stop = 0x04,     // u64 start time of the stop command's process, in clock ticks
    Release = 0x05,  // ends the session, keeps the connection for another Open
    Opened = 0x81,   // u32 line speed in baud, text describing port and settings
    Refused = 0x82,  // u16 status, u32 pid of the holder or 0, text
    Data = 0x83,     // bytes from the line
    Stopping = 0x84, //
    Failed = 0x85,   // u16 status, text: the session ended
};

struct Message {
    MessageType type{};
    std::vector<std::uint8_t> payload;
};

enum class DecodeResult { Incomplete, Decoded, Malformed };

constexpr std::size_t kMaxPayload = 4096;

struct FramingInterface {
    int version;
    void (*encode)(const Message& message, std::vector<std::uint8_t>& out);
    // Takes one whole message from the front of the buffer, if there is one.
    DecodeResult (*decode)(std::vector<std::uint8_t>& buffer, Message& out);
};

// galinw32.dll: reads and checks galss.ini.
struct SettingsInterface {
    int version;
    Status (*read)(const std::string& windowsDir, LayerSettings& out, std::string& error);
};

// pssinw32.dll: the serial port.
struct PortHolder {
    int pid = 0; // 0 when the holder cannot be told
};

struct PortInterface {
    int version;
    std::string (*devicePath)(const LayerSettings& settings);
    // Opens, locks and configures the port. On failure returns -1 with the status
    // (PortBusy with the holder when one is found, PortDenied when the user may not open
    // the device, PortUnavailable otherwise).
    int (*open)(const std::string& path, const LineSettings& line, Status& status, PortHolder& holder,
                std::string& error);
    bool (*apply)(int fd, const LineSettings& line, std::string& error);
    void (*discardInput)(int fd);
    void (*close)(int fd);
};

// ssvw32.dll: who holds the channel.
struct SessionInterface {
    int version;
    bool (*admit)(int pid);
    void (*release)(int pid);
    int (*holder)();
    // "pid 1234 (program)" for the trace and for refusals.
    std::string (*describe)(int pid);
};

} // namespace galss

// The entry functions, the only names a piece exports.
extern "C" {
__attribute__((visibility("default"))) const galss::FramingInterface* galssFramingInterface();
__attribute__((visibility("default"))) const galss::SettingsInterface* galssSettingsInterface();
__attribute__((visibility("default"))) const galss::PortInterface* galssPortInterface();
__attribute__((visibility("default"))) const galss::SessionInterface* galssSessionInterface();
}
