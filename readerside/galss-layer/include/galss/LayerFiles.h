// The names of the layer's files in the Windows directory, and where the layer keeps its runtime files.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/un.h>
#include <unistd.h>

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

// The folder, private to the user, where the layer of one Windows directory keeps what it makes
// while it runs (lock, socket, trace): $XDG_RUNTIME_DIR/galss-<key>, or /tmp/galss-<uid>/galss-<key>
// when that is unset or too long for a socket address. The Windows directory itself is left alone.
inline std::string runtimeFolder(const std::string& windowsDir) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : windowsDir) {
        hash = (hash ^ c) * 1099511628211ull;
    }
    char key[32];
    std::snprintf(key, sizeof key, "galss-%016llx", static_cast<unsigned long long>(hash));
    constexpr std::size_t kLongestSocketPath = sizeof(sockaddr_un::sun_path) - 1;
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && xdg[0] == '/') {
        std::string folder = std::string(xdg) + "/" + key;
        if (folder.size() + 1 + std::string_view(kSocketFile).size() <= kLongestSocketPath) {
            return folder;
        }
    }
    return "/tmp/galss-" + std::to_string(::geteuid()) + "/" + key;
}

inline std::string runtimeFile(const std::string& windowsDir, const char* file) {
    return inDirectory(runtimeFolder(windowsDir), file);
}

// Exit codes of the server's starting process, read by the client library.
enum ServerStartCode { kStartReady = 0, kStartFailed = 1, kStartIncomplete = 3, kStartBadSettings = 4 };

} // namespace galss
