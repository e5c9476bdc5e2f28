// The reader calls made the way the update tool makes them: each run on a new thread that
// loads atlw32.dll by its bare name, makes its call up to three times and unloads it; and
// the port search, which stops the layer's server and rewrites channel 1 before each try.
#pragma once

#include <functional>
#include <string>

namespace atlw32 {

// The result of a run that cannot load the library; the tool's own code for it.
inline constexpr unsigned short READER_LIBRARY_MISSING = 3;

struct ProbeOutcome {
    unsigned short result = 0;
    unsigned short lastCall = 0; // what the last call gave, before 0xF022 is taken as success
    int calls = 0;
    std::string kernelVersion;
    std::string loadError; // set when the library could not be loaded (result 3)
};

ProbeOutcome probeAsTheToolDoes();
ProbeOutcome pushAsTheToolDoes(const std::string& imagePath);

// Terminates a running server of the Windows directory at once, starts "galsvw32.exe -k"
// without waiting, then writes [CANAL1] Caracteristiques (speed 1: 9600, 2: 19200) and Index.
void setChannel(const std::string& windowsDir, int speed, int port);

// Ports 1 to 5 at speeds 1 and 2, in the tool's order, until a probe succeeds; reports each
// try as it ends. Returns the successful (port, speed) or (0, 0).
std::pair<int, int>
searchAsTheToolDoes(const std::string& windowsDir,
                    const std::function<void(int port, int speed, unsigned short result)>& onTry);

// Collects the stop commands started without waiting.
void reapStopCommands();

} // namespace atlw32
