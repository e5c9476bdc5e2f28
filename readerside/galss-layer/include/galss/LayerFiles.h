// The names of the layer's files in the Windows directory, and of what the server keeps there.
#pragma once

#include <array>
#include <string>

namespace galss {

inline constexpr std::array<const char*, 7> kLayerFiles = {
    "galclw32.dll", "galinw32.dll", "galssw32.dll", "galsvw32.exe", "pssinw32.dll", "ssvw32.dll", "galss.ini",
};

inline constexpr const char* kFramingFile = "galclw32.dll";
inline constexpr const char* kSettingsFile = "galinw32.dll";
inline constexpr const char* kClientFile = "galssw32.dll";
inline constexpr const char* kServerFile = "galsvw32.exe";
inline constexpr const char* kPortFile = "pssinw32.dll";
inline constexpr const char* kSessionFile = "ssvw32.dll";
inline constexpr const char* kIniFile = "galss.ini";

inline constexpr const char* kTraceFile = "galss.log";
inline constexpr const char* kLockFile = "galsvw32.lck";
inline constexpr const char* kSocketFile = "galsvw32.sock";

// Environment setting that points ports 1 to 5 at a folder of COM1..COM5 links; it wins
// over the Peripheriques key of galss.ini.
inline constexpr const char* kDeviceFolderVariable = "GALSS_PERIPHERIQUES";

inline std::string inDirectory(const std::string& dir, const char* file) {
    return dir + "/" + file;
}

// Exit codes of the server's starting process, read by the client library.
enum ServerStartCode { kStartReady = 0, kStartFailed = 1, kStartIncomplete = 3, kStartBadSettings = 4 };

} // namespace galss
