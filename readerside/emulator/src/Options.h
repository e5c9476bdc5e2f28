// The emulator's command line.
#pragma once

#include "emulator/src/Flash.h"
#include "emulator/src/ReaderDevice.h"

#include <optional>
#include <string>

namespace readerside::emulator {

struct Options {
    int port = 1;
    std::string deviceFolder = "/tmp/readerside-ports";
    std::optional<int> speedCode;
    std::optional<firmware::ImageVersion> version;
    std::optional<protocol::ReaderState> state;
    std::string flashPath;
    std::string recordPath;
    bool cardPresent = false;
    unsigned garbleEvery = 0;
    DeviceTiming timing;
    DeviceFaults faults;
};

struct ParsedOptions {
    std::optional<Options> options;
    std::string error; // set when the options make no sense; empty with no options for --help
};

ParsedOptions parseOptions(int argc, char** argv);
const char* usage();

} // namespace readerside::emulator
