// The Windows directory, the program's own path, and the path rules.
#include "kernel/Paths.h"

#include "kernel/LastError.h"
#include "kernel/testing/ProgramPath.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace platform {

namespace {

// Works out where the program and the Windows directory are, and holds the rules for turning
// backslash paths into native ones. The program's path comes from /proc/self/exe unless a
// ScopedProgramPath has set an override, which this mutex guards. The Windows directory is read
// from the environment at each call, so a changed variable takes effect at once.
std::mutex g_programPathMutex;
std::optional<std::string> g_programPathOverride;

std::string withoutTrailingSeparators(std::string path) {
    // Stopping at one character keeps the root "/" from becoming empty.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string selfExecutable() {
    std::string buffer(256, '\0');
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return {};
        // readlink cuts a long path without an error, so a result that fills the buffer may be
        // incomplete and is read again. A path of 300 bytes fills the first 256, then fits in 512.
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

std::string nativePath(std::string_view path) {
    std::string native(path);
    for (char& c : native)
        if (c == '\\')
            c = '/';
    return native;
}

bool isBareName(std::string_view path) {
    return path.find_first_of("/\\") == std::string_view::npos;
}

std::string joinPath(std::string_view folder, std::string_view name) {
    std::string joined = nativePath(folder);
    if (joined.empty() || joined.back() != '/')
        joined += '/';
    joined += nativePath(name);
    return joined;
}

std::string windowsDirectory() {
    const char* windir = std::getenv("WINDIR");
    if (windir && *windir)
        return withoutTrailingSeparators(nativePath(windir));
    const char* home = std::getenv("HOME");
    if (home && *home)
        return withoutTrailingSeparators(std::string(home)) + "/.local/share/windows";
    // No shared fallback: a folder under /tmp could be made first by any other user.
    return {};
}

std::string programPath() {
    {
        std::lock_guard lock(g_programPathMutex);
        if (g_programPathOverride)
            return *g_programPathOverride;
    }
    return selfExecutable();
}

std::string programDirectory() {
    std::string path = programPath();
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // For "/app" the slash is at 0 and the part before it is empty, so the root is named outright.
    return slash == 0 ? "/" : path.substr(0, slash);
}

DWORD copyTruncating(const std::string& text, LPSTR buffer, DWORD size) {
    if (size == 0 || !buffer) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // The strict comparison leaves room for the terminating null. "abc" with size 4 is copied
    // whole and returns 3; with size 3 it becomes "ab" and also returns 3, so only the last error
    // tells the two apart.
    if (text.size() < size) {
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        SetLastError(ERROR_SUCCESS);
        return static_cast<DWORD>(text.size());
    }
    std::memcpy(buffer, text.data(), size - 1);
    buffer[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}

ScopedProgramPath::ScopedProgramPath(const std::string& path) {
    std::lock_guard lock(g_programPathMutex);
    // Keeping the earlier override lets scopes nest, provided they end in the reverse order.
    m_previous = std::move(g_programPathOverride);
    g_programPathOverride = nativePath(path);
}

ScopedProgramPath::~ScopedProgramPath() {
    std::lock_guard lock(g_programPathMutex);
    g_programPathOverride = std::move(m_previous);
}

} // namespace platform

UINT GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize) {
    std::string folder = platform::windowsDirectory();
    if (folder.empty()) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    // When the buffer is missing or too small nothing is written, and the result counts the
    // terminating null; on success it does not. For "/win", size 4 returns 5 and size 5 returns 4.
    if (!lpBuffer || folder.size() >= uSize)
        return static_cast<UINT>(folder.size() + 1);
    std::memcpy(lpBuffer, folder.c_str(), folder.size() + 1);
    return static_cast<UINT>(folder.size());
}
