// Listing reads sysfs and /dev/serial/by-id; writing goes through a temporary and a rename so
// that galss.ini and the links are never seen half made.
#include "PortLinks.h"

#include "PortAccess.h"
#include "ProfileText.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace galss::ports {
namespace {

// Turns device names into facts and safe-to-follow paths, and rewrites the links and settings text
// that point the layer at them. Discovery gathers candidate nodes under /dev, then fills in each
// one from sysfs and the by-id links. Linking runs in stages: a path is resolved and tested as a
// serial line, the ports folder is taken from the settings text, the COM link is swapped in, and
// the edited text replaces the old file. The small text helpers serve that edit, which works on
// lines so that untouched ones survive. Nothing is cached between calls, and the functions that
// take an error string report failure through it.
std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    const auto last = text.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The lambda takes unsigned char because tolower is undefined for negative values, which a plain
// char holding an accented letter can be.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// A file that cannot be opened gives an empty string, the same as an empty first line.
std::string firstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// A line of the file and its own ending, so that the text is put back byte for byte.
struct Line {
    std::string text;
    // "\r\n", "\n", or empty for a last line that has no line break.
    std::string ending;
};

// "a\r\nb" gives {"a", "\r\n"} and {"b", ""}. A text that ends in a line break gets no extra empty
// line after it, and an empty text gives no lines, so joining the pieces restores the input.
std::vector<Line> splitLines(const std::string& text) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back({text.substr(start), ""});
            break;
        }
        // The end > start test keeps an empty line from looking at the character before its own
        // start.
        const bool crlf = end > start && text[end - 1] == '\r';
        lines.push_back({text.substr(start, end - start - (crlf ? 1 : 0)), crlf ? "\r\n" : "\n"});
        start = end + 1;
    }
    return lines;
}

// Gives the lowercased section name, or an empty string when the line is no header. In "[GALSS]"
// the bracket closes at 6, so 5 characters are taken from position 1, giving "galss"; without a
// closing bracket the rest of the line is the name.
std::string sectionOf(const std::string& line) {
    const std::string t = trim(line);
    if (t.empty() || t.front() != '[') {
        return {};
    }
    const auto close = t.find(']');
    return lower(trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
}

// "Peripheriques = /old" gives "peripheriques". Blank lines, comments starting with ; or #, and
// lines without an equals sign give an empty string.
std::string keyOf(const std::string& line) {
    const std::string t = trim(line);
    const auto equals = t.find('=');
    if (t.empty() || t[0] == ';' || t[0] == '#' || equals == std::string::npos) {
        return {};
    }
    return lower(trim(t.substr(0, equals)));
}

} // namespace

SerialDevice describe(const std::string& path) {
    SerialDevice device;
    device.path = path;
    std::error_code error;
    const fs::path real = fs::canonical(path, error);
    if (fs::is_directory("/dev/serial/by-id", error)) {
        for (const auto& entry : fs::directory_iterator("/dev/serial/by-id", error)) {
            if (!error && fs::canonical(entry.path(), error) == real) {
                device.stableName = entry.path().string();
                break;
            }
        }
    }
    // For a device resolved to /dev/ttyUSB0 this is /sys/class/tty/ttyUSB0/device/driver, a link
    // whose last component is the driver's name. The resolved name is needed because sysfs knows
    // nothing of by-id or COM links.
    const fs::path driver = fs::path("/sys/class/tty") / real.filename() / "device" / "driver";
    if (fs::is_symlink(driver, error)) {
        device.driver = fs::read_symlink(driver, error).filename().string();
    }
    device.advice = portAccessAdvice(path);
    return device;
}

std::vector<SerialDevice> serialDevices() {
    std::vector<std::string> paths;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/dev", error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("ttyUSB") || name.starts_with("ttyACM")) {
            paths.push_back(entry.path().string());
        } else if (name.starts_with("ttyS")) {
            // Every ttyS node exists; only those with a UART behind them (type other than 0) are ports.
            const std::string type = firstLine(fs::path("/sys/class/tty") / name / "type");
            // An empty type means the attribute could not be read, and such a node is left out
            // too.
            if (!type.empty() && type != "0") {
                paths.push_back(entry.path().string());
            }
        }
    }
    // Directory order is unspecified, so sorting makes the listing repeatable. It compares text,
    // not numbers: ttyS10 comes before ttyS2.
    std::sort(paths.begin(), paths.end());
    std::vector<SerialDevice> devices;
    for (const std::string& path : paths) {
        devices.push_back(describe(path));
    }
    return devices;
}

std::string serialDevicePath(const std::string& path, std::string& error) {
    // realpath allocates its result with malloc, hence free as the deleter.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    struct stat info {};
    // A path that does not resolve, one that cannot be examined and one that is no character
    // device, such as a FIFO, all end here, before anything is opened.
    if (real == nullptr || ::stat(real.get(), &info) != 0 || !S_ISCHR(info.st_mode)) {
        error = path + " is not a device";
        return {};
    }
    if (!isSerialLine(real.get(), info)) {
        // The resolved path is added only when it differs from the one given, as in "/x/port
        // (/dev/null) is not a serial device".
        error = path + (path == real.get() ? "" : " (" + std::string(real.get()) + ")") +
                " is not a serial device";
        return {};
    }
    return real.get();
}

// info must come from a stat of the same path, since its device number selects the sysfs entry.
// /dev/null is 1:3, so /sys/dev/char/1:3/subsystem is read; it leads to "mem", not "tty", and the
// answer is no.
bool isSerialLine(const std::string& path, const struct stat& info) {
    // The kernel's class of the device, found without opening it: an open may move the modem lines.
    const fs::path subsystem = "/sys/dev/char/" + std::to_string(major(info.st_rdev)) + ":" +
                               std::to_string(minor(info.st_rdev)) + "/subsystem";
    std::error_code error;
    if (fs::is_symlink(subsystem, error)) {
        return fs::read_symlink(subsystem, error).filename() == "tty";
    }
    // Unknown to sysfs (a pseudo-terminal): asked of the device itself, without waiting on it
    // or taking it as this process's terminal.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    termios settings{};
    // tcgetattr succeeds only on a terminal device, so its result is the answer and the settings
    // it fills in are not used.
    const bool terminal = ::tcgetattr(fd, &settings) == 0;
    ::close(fd);
    return terminal;
}

// A Peripheriques key with an empty value counts as no key, so the default under HOME applies.
std::string portsFolder(const std::string& iniText) {
    if (const auto value = profileKey(parseProfile(iniText), "galss", "peripheriques");
        value && !value->empty()) {
        return *value;
    }
    // No default under /tmp, where another user could make it first.
    const char* home = std::getenv("HOME");
    return home != nullptr && *home != '\0' ? std::string(home) + "/.local/share/galss/ports" : std::string();
}

std::string withPortsFolder(const std::string& wholeText, const std::string& folder) {
    // A byte order mark stays where it is, before whatever the file begins with.
    const bool marked = std::string_view(wholeText).starts_with(kByteOrderMark);
    const std::string iniText = marked ? wholeText.substr(kByteOrderMark.size()) : wholeText;
    std::vector<Line> lines = splitLines(iniText);
    // New lines take the first line's ending. An empty text, or a first line without a line break,
    // gives CRLF.
    const std::string ending = lines.empty() || lines.front().ending.empty() ? "\r\n" : lines.front().ending;
    std::string section;
    // Holds the index of the first [GALSS] header, -1 while none has been seen, or -2 once an
    // existing key has been set and nothing needs inserting.
    std::ptrdiff_t header = -1;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (const std::string name = sectionOf(lines[i].text); !name.empty()) {
            section = name;
            if (name == "galss" && header < 0) {
                header = static_cast<std::ptrdiff_t>(i);
            }
        } else if (section == "galss" && keyOf(lines[i].text) == "peripheriques") {
            // The reader takes the first of a name: that one is set, the rest of the line's spelling kept.
            std::string& text = lines[i].text;
            // Keeps everything up to and including the equals sign: "peripheriques = /old" becomes
            // "peripheriques =/dev/ports". Quotes around the old value go with it.
            text = text.substr(0, text.find('=') + 1) + folder;
            header = -2;
            break;
        }
    }
    if (header >= 0) {
        lines.insert(lines.begin() + header + 1, Line{"Peripheriques=" + folder, ending});
    } else if (header == -1) {
        // With no [GALSS] section, one is put at the very front, so the new key cannot fall inside
        // another section.
        lines.insert(lines.begin(), {Line{"[GALSS]", ending}, Line{"Peripheriques=" + folder, ending}});
    }
    std::string text = marked ? std::string(kByteOrderMark) : std::string();
    for (const Line& line : lines) {
        text += line.text + line.ending;
    }
    return text;
}

bool linkPort(const std::string& folder, int port, const std::string& target, std::string& error) {
    std::error_code failure;
    // A failure here is not reported on its own: without the folder the symlink below fails and
    // supplies the message.
    fs::create_directories(folder, failure);
    const fs::path link = fs::path(folder) / ("COM" + std::to_string(port));
    const fs::path temporary =
        fs::path(folder) / (".COM" + std::to_string(port) + "." + std::to_string(::getpid()));
    // symlink refuses an existing name, so a leftover from an earlier process with the same pid
    // has to go first.
    fs::remove(temporary, failure);
    // rename replaces the COM link itself, not the device it leads to, and readers see either the
    // old link or the new one.
    if (::symlink(target.c_str(), temporary.c_str()) != 0 || ::rename(temporary.c_str(), link.c_str()) != 0) {
        error = "cannot make " + link.string() + ": " + std::strerror(errno);
        fs::remove(temporary, failure);
        return false;
    }
    return true;
}

bool replaceFile(const std::string& path, const std::string& text, std::string& error) {
    struct stat info {};
    // A file that does not exist yet gets 0644.
    const mode_t mode = ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0644;
    // The temporary shares the file's folder because rename cannot cross file systems.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        error = "cannot write beside " + path + ": " + std::strerror(errno);
        return false;
    }
    std::size_t written = 0;
    // write may accept only part of the text, so it resumes from what was taken.
    while (written < text.size()) {
        const ssize_t count = ::write(fd, text.data() + written, text.size() - written);
        if (count <= 0) {
            break;
        }
        written += static_cast<std::size_t>(count);
    }
    // mkstemp creates the file with mode 0600, so the wanted mode is set explicitly. The data is
    // synced before the rename so that the final name is not given to contents still unwritten.
    const bool ok = written == text.size() && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    // Saved now because close may change errno.
    const int cause = errno;
    ::close(fd);
    // After a failed write the rename is not attempted, so the old file stays as it was. The
    // message uses the saved cause in that case and rename's own errno otherwise.
    if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(ok ? errno : cause);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace galss::ports
