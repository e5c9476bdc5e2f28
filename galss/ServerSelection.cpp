// The server's name as the process table shows it: this platform keeps the installed
// lower-case name, so the comparison ignores case.
#include "galss/ServerSelection.h"

#include "kernel/Kernel.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <memory>

namespace {

constexpr const char* SERVER_FILE_NAME = "galsvw32.exe";
// The process table marks an executable removed since it started; it still names the server.
constexpr const char* REMOVED_MARK = " (deleted)";

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string Resolved(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

} // namespace

bool IsGalssServerToStop(const std::string& path, const std::string& windowsDir, bool asRoot) {
    std::string file = path;
    const std::string mark = REMOVED_MARK;
    if (file.size() > mark.size() && file.compare(file.size() - mark.size(), mark.size(), mark) == 0)
        file.resize(file.size() - mark.size());
    const std::size_t cut = file.find_last_of("\\/");
    const std::string name = cut == std::string::npos ? file : file.substr(cut + 1);
    if (!SameIgnoringCase(name, SERVER_FILE_NAME))
        return false;
    if (!asRoot)
        return true;
    // A bare name (a path that could not be read) says nothing of where it was started.
    if (cut == std::string::npos || windowsDir.empty())
        return false;
    const std::string folder = Resolved(platform::nativePath(file.substr(0, cut == 0 ? 1 : cut)));
    return !folder.empty() && folder == Resolved(platform::nativePath(windowsDir));
}
