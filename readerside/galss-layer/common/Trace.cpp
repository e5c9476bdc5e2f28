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

// Appends time-stamped lines to a trace file that processes share, and folds repeats of a line
// into a count. Text is escaped, compared with the last line and, when new, written by opening,
// appending and closing the file for that one entry. A mutex guards the last text and the count,
// and the destructor writes a count still pending. A line that cannot be written is dropped
// without telling the caller.
constexpr off_t kRotateSize = 1 << 20;

std::string timestamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // Taken from the same instant as the seconds, so the two cannot straddle a tick of the clock.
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

// Length of the valid UTF-8 sequence at the front of text, or 0.
std::size_t utf8Length(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    // C0 and C1 are left out because they could only begin overlong forms. ASCII also ends in 0
    // here; traceable deals with it beforehand.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as invalid, and its bytes are then escaped.
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
    }
    // Overlong forms, surrogates and values past U+10FFFF.
    if ((lead == 0xE0 && byte(1) < 0xA0) || (lead == 0xED && byte(1) > 0x9F) ||
        (lead == 0xF0 && byte(1) < 0x90) || (lead == 0xF4 && byte(1) > 0x8F)) {
        // E0 80 AF, for one, is a three-byte spelling of "/" and ends here.
        return 0;
    }
    return length;
}

} // namespace

// The limit counts input bytes; the result can be longer, as a line feed becomes the four
// characters \x0A. Escaping control characters keeps an entry on one line, and doubling the
// backslash keeps real ones apart from escapes. A UTF-8 sequence begun before the limit is taken
// whole.
std::string traceable(std::string_view text, std::size_t limit) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size() && i < limit) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out.push_back(static_cast<char>(c));
            ++i;
        } else if (c == '\\') {
            out += "\\\\";
            ++i;
        } else if (const std::size_t length = c >= 0x80 ? utf8Length(text.substr(i)) : 0; length > 0) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
            ++i;
        }
    }
    if (i < text.size()) {
        out += "... (" + std::to_string(text.size() - i) + " more bytes)";
    }
    return out;
}

// The file name is built from the member, since the parameter has been moved from. An empty
// directory gives an empty file name, which makes line() do nothing.
Trace::Trace(std::string windowsDir, std::string who)
    : m_windowsDir(std::move(windowsDir)),
      m_file(m_windowsDir.empty() ? "" : runtimeFile(m_windowsDir, kTraceFile)), m_who(std::move(who)) {}

// The last text and the repeat count stay behind, so a pending count is not written by both
// objects.
Trace::Trace(const Trace& other)
    : m_windowsDir(other.m_windowsDir), m_file(other.m_file), m_who(other.m_who) {}

Trace::~Trace() {
    const std::lock_guard lock(m_mutex);
    writeRepeats();
}

void Trace::line(std::string_view text) const {
    if (m_file.empty()) {
        return;
    }
    std::string shown = traceable(text, kTraceLineLimit);
    const std::lock_guard lock(m_mutex);
    // The first of a run is written at once and the others only counted: A, A, A, B gives A, "… 2
    // more times", B.
    if (shown == m_last) {
        ++m_repeats;
        return;
    }
    writeRepeats();
    append(shown);
    m_last = std::move(shown);
}

// Both callers hold m_mutex, which this relies on; it does not lock by itself.
void Trace::writeRepeats() const {
    if (m_repeats > 0) {
        append("\u2026 " + std::to_string(m_repeats) + " more time" + (m_repeats > 1 ? "s" : ""));
        m_repeats = 0;
    }
}

void Trace::append(const std::string& text) const {
    struct stat info {};
    // Past 1048576 bytes the file becomes ".old", replacing an earlier one. lstat and the owner
    // test keep a link or another user's file from being renamed.
    if (::lstat(m_file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        info.st_size > kRotateSize) {
        ::rename(m_file.c_str(), (m_file + ".old").c_str());
    }
    std::string entry = timestamp() + " " + m_who + "[" + std::to_string(::getpid()) + "] " + text;
    entry.push_back('\n');
    std::string refused;
    int fd = openOwnFile(m_file, O_WRONLY | O_CREAT | O_APPEND, refused);
    // openOwnFile keeps errno from its open. With O_CREAT, ENOENT points to a missing folder
    // rather than a missing file, so the folder is made and the open tried once more.
    if (fd < 0 && errno == ENOENT && prepareRuntimeFolder(m_windowsDir, refused)) {
        fd = openOwnFile(m_file, O_WRONLY | O_CREAT | O_APPEND, refused);
    }
    // A trace that is not the user's is never written; whoever prepared the folder said why.
    if (fd < 0) {
        return;
    }
    // The result is ignored on purpose: a lost trace line must not disturb the work being traced.
    [[maybe_unused]] const ssize_t written = ::write(fd, entry.data(), entry.size());
    ::close(fd);
}

} // namespace galss
