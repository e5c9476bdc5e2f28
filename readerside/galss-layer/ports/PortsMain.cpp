// galss-ports: shows the PC's serial devices and points the layer's ports at them.
//   galss-ports list [DEVICE...]   every serial device (or those named), its stable name, its
//                                  driver and whether this user may open it
//   galss-ports link N DEVICE      makes COM<N> of the ports folder a link to the serial device's
//                                  stable name (else its resolved path) and sets Peripheriques in
//                                  galss.ini to that folder
#include "PortAccess.h"
#include "PortLinks.h"
#include "ProfileText.h"
#include "Trace.h"
#include "WindowsDirectory.h"
#include "galss/LayerFiles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace galss;

namespace {

// Command line front end that lists serial devices or ties one to a COM number, leaving the device
// and file work to the ports functions. Listing describes each device and prints it. Linking
// checks the port number, device, settings file and ports folder in turn, and changes the disk
// only after all of them pass. The link is made before the settings are rewritten, and the trace
// is written after both. Exit codes are 0 for success, 1 for a device or file problem and 2 for
// wrong arguments.
int usage() {
    std::fprintf(stderr, "usage: galss-ports list [DEVICE...]\n       galss-ports link N DEVICE\n");
    return 2;
}

void show(const ports::SerialDevice& device) {
    // A device named but gone is said in one line, its cause first.
    if (const std::string missing = portMissingProblem(device.path); !missing.empty()) {
        std::printf("%s\n", missing.c_str());
        return;
    }
    std::printf("%s\n", device.path.c_str());
    // Empty fields are facts not found, so each is printed as a readable placeholder; an empty
    // advice means the user may open the device.
    std::printf("  stable name: %s\n", device.stableName.empty() ? "(none)" : device.stableName.c_str());
    std::printf("  driver: %s\n", device.driver.empty() ? "(unknown)" : device.driver.c_str());
    std::printf("  may open: %s\n", device.advice.empty() ? "yes" : ("no: " + device.advice).c_str());
}

// Arguments from index 2 on are device names; with none, the PC is searched.
int listCommand(int argc, char** argv) {
    if (argc > 2) {
        int status = 0;
        for (int i = 2; i < argc; ++i) {
            show(ports::describe(argv[i]));
            // One missing device makes the exit code 1, but the remaining ones are still shown.
            if (!portMissingProblem(argv[i]).empty()) {
                status = 1;
            }
        }
        return status;
    }
    const auto devices = ports::serialDevices();
    // Finding nothing is a valid answer, so the exit code stays 0.
    if (devices.empty()) {
        std::printf("no serial device found\n");
    }
    for (const auto& device : devices) {
        show(device);
    }
    return 0;
}

int linkCommand(const std::string& portText, const std::string& deviceText) {
    // atoi gives 0 for text that is no number, which the range test rejects. The length test
    // rejects what atoi would let through, such as "05" or "2x".
    const int port = std::atoi(portText.c_str());
    if (portText.size() != 1 || port < 1 || port > 5) {
        std::fprintf(stderr, "galss-ports: the port is a number from 1 to 5\n");
        return 2;
    }
    std::error_code error;
    // Made absolute so that the message names the full path even when a relative one was typed.
    // This check comes first so that an unplugged device is reported as missing rather than as
    // "not a device".
    const fs::path absolute = fs::absolute(deviceText, error);
    if (const std::string missing = portMissingProblem(absolute.string()); !missing.empty()) {
        std::fprintf(stderr, "galss-ports: %s\n", missing.c_str());
        return 1;
    }
    std::string failure;
    const std::string device = ports::serialDevicePath(deviceText, failure);
    if (device.empty()) {
        std::fprintf(stderr, "galss-ports: %s\n", failure.c_str());
        return 1;
    }
    const std::string dir = windowsDirectory();
    if (dir.empty()) {
        std::fprintf(stderr, "galss-ports: %s\n", kNoWindowsDirectory);
        return 1;
    }
    const std::string iniPath = inDirectory(dir, kIniFile);
    std::string ini;
    // The text read here is used twice, to find the folder and as the base of the rewrite, so an
    // unreadable file stops the command before anything is changed.
    if (const SettingsRead read = readSettingsFile(iniPath, ini); read != SettingsRead::Ok) {
        std::fprintf(stderr, "galss-ports: %s %s\n", iniPath.c_str(),
                     read == SettingsRead::NotAFile ? "is not a regular file" : "cannot be read");
        return 1;
    }
    const std::string folder = ports::portsFolder(ini);
    if (folder.empty()) {
        std::fprintf(
            stderr,
            "galss-ports: %s names no ports folder (Peripheriques) and HOME is not set: name one there\n",
            iniPath.c_str());
        return 1;
    }
    // The folder is written as the value of one line of galss.ini; a line break in it, which HOME
    // could bring in, would split that line in two.
    if (folder.find_first_of("\r\n") != std::string::npos) {
        std::fprintf(stderr, "galss-ports: the ports folder's name holds a line break\n");
        return 1;
    }
    const ports::SerialDevice described = ports::describe(device);
    // The by-id name is preferred because it follows the adapter: after replugging, ttyUSB0 may
    // come back as ttyUSB1 while the by-id link still leads to it.
    const std::string target = described.stableName.empty() ? device : described.stableName;
    // The order matters: if the link cannot be made, galss.ini is not touched. The folder is
    // written even when it came from the default, so the file then names it explicitly.
    if (!ports::linkPort(folder, port, target, failure) ||
        !ports::replaceFile(iniPath, ports::withPortsFolder(ini, folder), failure)) {
        std::fprintf(stderr, "galss-ports: %s\n", failure.c_str());
        return 1;
    }
    const Trace trace(dir, "galss-ports");
    trace.line("port " + portText + " is now " + target + " (ports folder " + folder + ")");
    std::printf("COM%d -> %s\nPeripheriques=%s in %s\n", port, target.c_str(), folder.c_str(),
                iniPath.c_str());
    // Lack of access does not undo the link. It is traced and printed as a warning, and the exit
    // code stays 0, since access can be granted later.
    if (!described.advice.empty()) {
        trace.line(described.advice);
        std::printf("warning: %s\n", described.advice.c_str());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "list") == 0) {
        return listCommand(argc, argv);
    }
    // link needs exactly its two operands, so a missing or extra one leads to the usage text,
    // while list takes any number.
    if (argc == 4 && std::strcmp(argv[1], "link") == 0) {
        return linkCommand(argv[2], argv[3]);
    }
    return usage();
}
