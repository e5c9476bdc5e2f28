// The PC's serial devices, and pointing the layer's ports at them: COM links in the ports
// folder and the Peripheriques key of galss.ini.
#pragma once

#include <string>
#include <sys/stat.h>
#include <vector>

namespace galss::ports {

struct SerialDevice {
    std::string path;
    std::string stableName; // its /dev/serial/by-id link, or empty
    std::string driver;     // kernel driver, or empty
    std::string advice;     // empty when this user may open it
};

// /dev/ttyS* backed by a UART, /dev/ttyUSB*, /dev/ttyACM*.
std::vector<SerialDevice> serialDevices();
SerialDevice describe(const std::string& path);

// What a port may be linked to: the device `path` leads to, with every link resolved (a link
// left in the way could be re-pointed by whoever owns its folder), when it is a serial line.
// Empty, with a sentence saying why, otherwise.
std::string serialDevicePath(const std::string& path, std::string& error);

// Whether the character device is a serial line (a terminal device), found without waiting.
bool isSerialLine(const std::string& path, const struct stat& info);

// The ports folder galss.ini names, read as the layer reads it, or the user's own default
// when it names none; empty when it names none and there is no home.
std::string portsFolder(const std::string& iniText);

// galss.ini's text with [GALSS] Peripheriques set to folder; every other byte as it was.
std::string withPortsFolder(const std::string& iniText, const std::string& folder);

// Makes folder/COM<port> a link to target, replacing whatever link was there in one step.
bool linkPort(const std::string& folder, int port, const std::string& target, std::string& error);

// Replaces the file in one step (a temporary beside it, then rename), keeping its mode.
bool replaceFile(const std::string& path, const std::string& text, std::string& error);

} // namespace galss::ports
