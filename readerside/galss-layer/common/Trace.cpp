// Lines are written with one append each so that processes sharing the file never mix them.
#include "Trace.h"

#include "RuntimeFolder.h"
#include "galss/LayerFiles.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace galss {
namespace {

constexpr off_t kRotateSize = 1 << 20;

std::string timestamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(millis));
    return text;
}

} // namespace

Trace::Trace(std::string windowsDir, std::string who)
    : m_windowsDir(std::move(windowsDir)),
      m_file(m_windowsDir.empty() ? "" : runtimeFile(m_windowsDir, kTraceFile)), m_who(std::move(who)) {}

void Trace::line(std::string_view text) const {
    if (m_file.empty()) {
        return;
    }
    struct stat info {};
    if (::lstat(m_file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        info.st_size > kRotateSize) {
        ::rename(m_file.c_str(), (m_file + ".old").c_str());
    }
    std::string entry = timestamp() + " " + m_who + "[" + std::to_string(::getpid()) + "] ";
    entry.append(text);
    entry.push_back('\n');
    std::string refused;
    int fd = openOwnFile(m_file, O_WRONLY | O_CREAT | O_APPEND, refused);
    if (fd < 0 && errno == ENOENT && prepareRuntimeFolder(m_windowsDir, refused)) {
        fd = openOwnFile(m_file, O_WRONLY | O_CREAT | O_APPEND, refused);
    }
    // A trace that is not the user's is never written; whoever prepared the folder said why.
    if (fd < 0) {
        return;
    }
    [[maybe_unused]] const ssize_t written = ::write(fd, entry.data(), entry.size());
    ::close(fd);
}

} // namespace galss
