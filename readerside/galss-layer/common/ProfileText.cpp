// Parsing galss.ini, and reading it with O_NONBLOCK so that a FIFO planted in its place
// cannot hold the server or a tool.
#include "ProfileText.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace galss {
namespace {

// Carriage return counts as blank, so files with CRLF line ends parse like those with LF. Text of
// blanks alone gives an empty string.
std::string trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

std::string lower(std::string text) {
    // The unsigned char parameter matters: tolower is undefined for the negative values that bytes
    // above 127 can have as plain char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace

Profile parseProfile(std::string_view text) {
    if (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());
    }
    Profile profile;
    std::string section;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string line = trim(text.substr(0, end));
        // The last line may lack a newline; npos + 1 would wrap to 0, remove nothing and loop
        // forever.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Only a whole line can be a comment: "a=1 ;x" keeps "1 ;x" as its value.
        if (line.empty() || line[0] == ';' || line[0] == '#') {
            continue;
        }
        if (line.front() == '[') {
            const auto close = line.find(']');
            // Without a closing bracket the rest of the line is the name. A section that appears
            // twice goes on filling the same map.
            section = lower(trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        // The first equals sign splits the line, so "a=b=c" gives key "a" the value "b=c".
        std::string value = trim(line.substr(equals + 1));
        // The size test keeps a lone quote from counting as a pair. Blanks inside the quotes
        // survive, since trimming came before.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        // try_emplace leaves an existing key alone, which makes the first of a name win.
        profile[section].try_emplace(lower(trim(line.substr(0, equals))), value);
    }
    return profile;
}

// A key written with nothing after its equals sign yields an empty string, not nullopt, so callers
// can tell it from an absent key.
std::optional<std::string> profileKey(const Profile& profile, const char* section, const char* name) {
    const auto s = profile.find(section);
    if (s == profile.end()) {
        return std::nullopt;
    }
    const auto k = s->second.find(name);
    if (k == s->second.end()) {
        return std::nullopt;
    }
    return k->second;
}

SettingsRead readSettingsFile(const std::string& path, std::string& text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT || errno == ENOTDIR ? SettingsRead::Missing : SettingsRead::Unreadable;
    }
    struct stat info {};
    // Asked of the open descriptor, so the answer holds for the file that is read even if the path
    // is replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return SettingsRead::NotAFile;
    }
    // Earlier failures leave the caller's text untouched; a read error further down leaves the
    // part read so far.
    text.clear();
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            ::close(fd);
            return SettingsRead::Unreadable;
        }
        if (count == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return SettingsRead::Ok;
}

} // namespace galss
