// The run history: a JSON Lines file of the administrator's, written and read with plain
// POSIX calls, like the report.
#include "app/RunHistory.h"

#include "app/RunReport.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Keeps a log of runs as flat JSON objects, one to a line, and reads it back. CRunHistory::Start
// appends a started record and End an ended one; both carry the same run_id, by which ReadHistory
// joins them into one CHistoryRun. The small parser at the top accepts what JsonQuote and the
// writers here produce and turns down a damaged line without giving up the rest of the file. A run
// with no ended record is looked up in /proc to tell a live one from an interrupted one.
// PrintHistory shows the joined runs.
constexpr const char* HISTORY_FOLDER = "/majlecteur";
constexpr const char* HISTORY_FILE = "/history.jsonl";

void SkipSpace(const std::string& text, std::size_t& at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r'))
        ++at;
}

// Writes one code point as one to four bytes, six bits in each byte after the first: 0xE9 becomes
// 0xC3 0xA9.
void AppendUtf8(std::string& out, unsigned long code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Reads four hexadecimal digits without moving `at`; the caller steps over them. "00e9" gives 233.
// On false, `code` may hold a partial value and must not be used.
bool ReadHex4(const std::string& text, std::size_t at, unsigned long& code) {
    if (at + 4 > text.size())
        return false;
    code = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0)
            return false;
        code = code * 16 + static_cast<unsigned long>(digit);
    }
    return true;
}

// A JSON string starting at text[at] == '"'; `at` ends past its closing quote.
bool ReadString(const std::string& text, std::size_t& at, std::string& out) {
    // Steps over the opening quote, which the caller has checked. The text is added to `out`, so
    // `out` must come in empty.
    ++at;
    while (at < text.size()) {
        // Unsigned, so that the bytes of accented UTF-8 letters are not negative and taken for
        // control characters by the test below.
        const unsigned char c = static_cast<unsigned char>(text[at++]);
        if (c == '"')
            return true;
        if (c < 0x20)
            return false;
        if (c != '\\') {
            out += static_cast<char>(c);
            continue;
        }
        if (at >= text.size())
            return false;
        const char e = text[at++];
        switch (e) {
        case '"':
        case '\\':
        case '/':
            out += e;
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            unsigned long code;
            if (!ReadHex4(text, at, code))
                return false;
            at += 4;
            unsigned long low;
            if (code >= 0xD800 && code < 0xDC00 && at + 6 <= text.size() && text[at] == '\\' &&
                text[at + 1] == 'u' && ReadHex4(text, at + 2, low) && low >= 0xDC00 && low < 0xE000) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                at += 6;
            } else if (code >= 0xD800 && code < 0xE000) {
                // Half a pair has no UTF-8 form, so the replacement character stands in for it. A
                // following escape is not consumed and is read on its own in the next turn.
                code = 0xFFFD;
            }
            AppendUtf8(out, code);
            break;
        }
        default:
            return false;
        }
    }
    return false;
}

bool IsLiteral(const std::string& word) {
    if (word == "null" || word == "true" || word == "false")
        return true;
    if (word.empty())
        return false;
    char* end = nullptr;
    std::strtod(word.c_str(), &end);
    // The whole word must have been used up, so "12x" fails. The first character is tested too
    // because strtod also takes "nan", "+5" and leading spaces.
    return end && *end == '\0' && (word[0] == '-' || (word[0] >= '0' && word[0] <= '9'));
}

// A number or literal was stored as written, so it goes out again without quotes: 16 stays 16, and
// null does not become "null".
std::string JsonValue(const CHistoryValue& value) {
    return value.m_bString ? JsonQuote(value.m_strText) : value.m_strText;
}

// Whether the process of a run that has no ended record still runs this program.
bool StillRunning(const CHistoryRecord& started) {
    const auto pid = started.find("pid");
    // A record without a numeric pid cannot be matched to a process, so its run counts as
    // interrupted.
    if (pid == started.end() || pid->second.m_bString)
        return false;
    const long id = std::atol(pid->second.m_strText.c_str());
    // Start reads the history before it adds its own record, so this process's own number in an
    // older record is a number used again, not that run.
    if (id <= 0 || id == static_cast<long>(::getpid()))
        return false;
    // readlink adds no terminating zero. The zeroed buffers, with one byte held back, supply it
    // for strcmp.
    char mine[4096] = {};
    char theirs[4096] = {};
    const std::string link = "/proc/" + std::to_string(id) + "/exe";
    const ssize_t a = ::readlink("/proc/self/exe", mine, sizeof mine - 1);
    const ssize_t b = ::readlink(link.c_str(), theirs, sizeof theirs - 1);
    // A process number may since have gone to another program, so the executables are compared. A
    // link that cannot be read, as when the process is gone, counts as not running.
    return a > 0 && b > 0 && std::strcmp(mine, theirs) == 0;
}

// Makes each missing folder of `path`, private to the user.
void MakeFolders(const std::string& path) {
    // The search starts at 1 to pass the leading slash: "/a/b/c" makes "/a" and "/a/b" here and
    // "/a/b/c" after the loop. Results are not looked at: a folder that exists is fine, and a real
    // failure shows when the history file is opened.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0700);
    ::mkdir(path.c_str(), 0700);
}

// The steady clock does not jump when the system time is set, so it suits durations; the records'
// times come from TimeStampNow.
long long NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

std::string CHistoryRun::Outcome() const {
    if (m_bEnded)
        return Field("outcome");
    return m_bRunning ? "running" : "interrupted";
}

// Falls back to the started record only when the ended one lacks the name. A JSON null comes back
// as the text "null", so HasValue is to be asked first when that matters.
std::string CHistoryRun::Field(const char* name) const {
    if (auto it = m_ended.find(name); it != m_ended.end())
        return it->second.m_strText;
    if (auto it = m_started.find(name); it != m_started.end())
        return it->second.m_strText;
    return {};
}

// Looks in the same order as Field, and the first record that has the name decides: a null in the
// ended record gives false even if the started one has a value. The string "null" counts as a
// value, the literal does not.
bool CHistoryRun::HasValue(const char* name) const {
    for (const CHistoryRecord* record : {&m_ended, &m_started})
        if (auto it = record->find(name); it != record->end())
            return it->second.m_bString || it->second.m_strText != "null";
    return false;
}

std::string HistoryPath() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is to be ignored.
    if (state && state[0] == '/')
        return std::string(state) + HISTORY_FOLDER + HISTORY_FILE;
    // HOME must be absolute too. The empty path returned otherwise means that no history is kept,
    // and callers test for it.
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.local/state" + HISTORY_FOLDER + HISTORY_FILE;
    return {};
}

// Reads key and value pairs from left to right, with `at` moving past each part. Values are
// strings, numbers, true, false or null; a nested object or array fails in IsLiteral. On false the
// record may be partly filled and is to be thrown away.
bool ParseHistoryLine(const std::string& line, CHistoryRecord& record) {
    record.clear();
    std::size_t at = 0;
    SkipSpace(line, at);
    if (at >= line.size() || line[at++] != '{')
        return false;
    SkipSpace(line, at);
    // An empty object is accepted here, as the loop below insists on a key.
    if (at < line.size() && line[at] == '}') {
        ++at;
    } else {
        for (;;) {
            SkipSpace(line, at);
            std::string key;
            if (at >= line.size() || line[at] != '"' || !ReadString(line, at, key))
                return false;
            SkipSpace(line, at);
            if (at >= line.size() || line[at++] != ':')
                return false;
            SkipSpace(line, at);
            CHistoryValue value;
            if (at < line.size() && line[at] == '"') {
                value.m_bString = true;
                if (!ReadString(line, at, value.m_strText))
                    return false;
            } else {
                const std::size_t begin = at;
                while (at < line.size() && line[at] != ',' && line[at] != '}' && line[at] != ' ')
                    ++at;
                value.m_strText = line.substr(begin, at - begin);
                if (!IsLiteral(value.m_strText))
                    return false;
            }
            // When a key appears twice, the later value wins.
            record[key] = value;
            SkipSpace(line, at);
            if (at >= line.size())
                return false;
            const char next = line[at++];
            if (next == '}')
                break;
            if (next != ',')
                return false;
        }
    }
    SkipSpace(line, at);
    // Anything left after the closing brace makes the line invalid, such as two records run
    // together.
    return at == line.size();
}

// Reads the whole file, then takes it line by line. Lines that do not parse, or that lack a record
// kind or a string run_id, are passed over. Runs stand in the order in which their ids first
// appear.
std::vector<CHistoryRun> ReadHistory(const std::string& path) {
    std::vector<CHistoryRun> runs;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return runs;
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // Holds positions rather than pointers, because runs may move its elements when it grows.
    std::map<std::string, std::size_t> byId;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        // A last line without a newline is still tried; if it was cut short, the parser refuses
        // it.
        if (end == std::string::npos)
            end = text.size();
        CHistoryRecord record;
        if (ParseHistoryLine(text.substr(begin, end - begin), record)) {
            const auto kind = record.find("record");
            const auto id = record.find("run_id");
            if (kind != record.end() && id != record.end() && id->second.m_bString) {
                // An id seen before keeps its old position, so the two records of a run meet even
                // when other runs' records lie between them. An ended record alone also makes a
                // run, with an empty started record.
                auto [slot, fresh] = byId.try_emplace(id->second.m_strText, runs.size());
                if (fresh) {
                    runs.emplace_back();
                    runs.back().m_strRunId = id->second.m_strText;
                }
                CHistoryRun& run = runs[slot->second];
                if (kind->second.m_strText == "started") {
                    run.m_started = record;
                } else if (kind->second.m_strText == "ended") {
                    run.m_ended = record;
                    run.m_bEnded = true;
                }
            }
        }
        begin = end + 1;
    }
    // Done after all lines are read, since an ended record may come much later in the file than
    // its started one.
    for (CHistoryRun& run : runs)
        run.m_bRunning = !run.m_bEnded && StillRunning(run.m_started);
    return runs;
}

std::string AppendHistoryRecord(const std::string& path, const std::string& record) {
    const std::size_t slash = path.rfind('/');
    // A path with no slash, or with its only slash at the front, has no folder to make.
    if (slash != std::string::npos && slash > 0)
        MakeFolders(path.substr(0, slash));
    // O_APPEND puts each write at the current end of the file, even with several processes
    // writing. Reading is needed for the pread below, and O_NOFOLLOW refuses a symbolic link as
    // the file itself.
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return "cannot open the history " + path + ": " + std::strerror(errno);
    struct stat info {};
    int error = 0;
    std::string text = record + "\n";
    if (::fstat(fd, &info) != 0) {
        error = errno;
    } else if (!S_ISREG(info.st_mode)) {
        // Anything but a regular file, a device for example, is refused with the text of EINVAL.
        error = EINVAL;
    } else if (info.st_size > 0) {
        char last = '\n';
        // Looks at the last byte, at offset 119 in a file of 120 bytes. Without the added newline,
        // this record would join the torn line and be lost with it.
        if (::pread(fd, &last, 1, info.st_size - 1) == 1 && last != '\n')
            text.insert(0, "\n");
    }
    if (!error) {
        // Only an interrupted write that wrote nothing is repeated. After a short write the rest
        // is not sent, since another process's record could already lie in between.
        ssize_t n;
        do
            n = ::write(fd, text.data(), text.size());
        while (n < 0 && errno == EINTR);
        if (n < 0)
            error = errno;
        else if (static_cast<std::size_t>(n) != text.size())
            error = EIO; // a torn line, skipped by every reader
    }
    if (!error && ::fsync(fd) != 0)
        error = errno;
    // The descriptor is closed whatever happened before, and the first error is the one kept for
    // the message.
    if (::close(fd) != 0 && !error)
        error = errno;
    if (error)
        return "cannot write the history " + path + ": " + std::strerror(error);
    return {};
}

// Sixteen random bytes, each printed as two digits, make the 32 characters.
std::string NewRunId() {
    unsigned char bytes[16] = {};
    std::size_t got = 0;
    // getrandom may give fewer bytes than asked for, so the loop goes on from where it stopped.
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            // No randomness: the time and the process tell runs apart well enough.
            const unsigned long long fallback = static_cast<unsigned long long>(NowNs()) ^
                                                (static_cast<unsigned long long>(::getpid()) << 40);
            // Covers the first eight bytes only; the others keep what they had, zero if nothing
            // was received.
            std::memcpy(bytes, &fallback, sizeof fallback);
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    std::string id;
    char hex[3];
    for (unsigned char b : bytes) {
        std::snprintf(hex, sizeof hex, "%02x", b);
        id += hex;
    }
    return id;
}

void CRunHistory::Start(const std::string& mode, const std::string& target,
                        const std::string& windowsDirectory) {
    // The clock and the run id are set before the path is looked at, so Seconds and RunId also
    // work when no history is kept.
    m_nStartedNs = NowNs();
    m_strRunId = NewRunId();
    // A run of members without braces, put into both records; the run_id in it is what joins them
    // again.
    m_strCommon = "\"run_id\": " + JsonQuote(m_strRunId) + ", \"mode\": " + JsonQuote(mode) +
                  ", \"target\": " + JsonQuote(target) + ", \"tool_version\": " + JsonQuote(TOOL_VERSION);
    m_strPath = HistoryPath();
    if (m_strPath.empty()) {
        std::fprintf(stderr, "MajLecteur: no history is kept: neither XDG_STATE_HOME nor HOME is set\n");
        return;
    }
    // Must come before the append below, or the last run found would be this one. It may be one
    // that still runs, and its outcome is then "running".
    const std::vector<CHistoryRun> runs = ReadHistory(m_strPath);
    if (!runs.empty())
        m_strPreviousOutcome = runs.back().Outcome();
    const std::string record = "{\"record\": \"started\", " + m_strCommon +
                               ", \"time\": " + JsonQuote(TimeStampNow()) +
                               ", \"pid\": " + std::to_string(::getpid()) +
                               ", \"windows_directory\": " + JsonQuote(windowsDirectory) + "}";
    const std::string error = AppendHistoryRecord(m_strPath, record);
    if (!error.empty())
        std::fprintf(stderr, "MajLecteur: %s\n", error.c_str());
    m_bStarted = error.empty();
}

// Writes the ended record even if the started one could not be written. `fields` must hold at
// least one member and no comma at either end, or the line will not parse when read back.
void CRunHistory::End(const std::string& fields) {
    if (m_strPath.empty())
        return;
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.1f", Seconds());
    const std::string record = "{\"record\": \"ended\", " + m_strCommon +
                               ", \"time\": " + JsonQuote(TimeStampNow()) + ", " + fields +
                               ", \"duration_s\": " + duration + "}";
    const std::string error = AppendHistoryRecord(m_strPath, record);
    if (!error.empty())
        std::fprintf(stderr, "MajLecteur: %s\n", error.c_str());
}

double CRunHistory::Seconds() const {
    return static_cast<double>(NowNs() - m_nStartedNs) / 1e9;
}

// Prints from the ended and started records of each run. A missing file gives no lines, and the
// exit code is 0 in every case.
int PrintHistory(bool json, int last) {
    const std::string path = HistoryPath();
    if (path.empty()) {
        std::fprintf(stderr, "MajLecteur: no history: neither XDG_STATE_HOME nor HOME is set\n");
        return 0;
    }
    const std::vector<CHistoryRun> runs = ReadHistory(path);
    std::size_t first = 0;
    // With 10 runs and a `last` of 3, first becomes 7 and the runs 7 to 9 are printed. Testing
    // last > 0 first keeps a negative number out of the cast.
    if (last > 0 && runs.size() > static_cast<std::size_t>(last))
        first = runs.size() - static_cast<std::size_t>(last);
    static const char* const FIELDS[] = {
        "exit_code", "mode",           "target",       "tool_version",  "reader_result", "port",      "speed",
        "set",       "version_before", "state_before", "version_after", "state_after",   "duration_s"};
    for (std::size_t i = first; i < runs.size(); ++i) {
        const CHistoryRun& run = runs[i];
        // Gives the value as JSON, so strings are quoted and numbers are not. A name in neither
        // record gives null, so each printed object has the same keys.
        const auto value = [&](const char* name) {
            for (const CHistoryRecord* record : {&run.m_ended, &run.m_started})
                if (auto it = record->find(name); it != record->end())
                    return JsonValue(it->second);
            return std::string("null");
        };
        const auto word = [&](const char* name) { return run.HasValue(name) ? run.Field(name) : "-"; };
        std::string line;
        if (json) {
            // Both records have a "time", and value() would find only the ended one, so each is
            // looked up in its own record.
            const auto startedTime = run.m_started.find("time");
            const auto endedTime = run.m_ended.find("time");
            line =
                "{\"run_id\": " + JsonQuote(run.m_strRunId) + ", \"started\": " +
                (startedTime != run.m_started.end() ? JsonValue(startedTime->second) : "null") +
                ", \"ended\": " + (endedTime != run.m_ended.end() ? JsonValue(endedTime->second) : "null") +
                ", \"outcome\": " + JsonQuote(run.Outcome());
            for (const char* name : FIELDS)
                line += std::string(", \"") + name + "\": " + value(name);
            line += "}";
        } else {
            const auto startedTime = run.m_started.find("time");
            // Missing and null values print as "-", so a run without an ended record shows
            // "exit=-" and its versions as "-->-".
            line = (startedTime != run.m_started.end() ? startedTime->second.m_strText : "-") + " " +
                   run.m_strRunId + " " + run.Outcome() + " exit=" + word("exit_code") +
                   " target=" + word("target") + " port=" + word("port") + " speed=" + word("speed") +
                   " set=" + word("set") + " " + word("version_before") + "->" + word("version_after") + " " +
                   (run.HasValue("duration_s") ? run.Field("duration_s") + "s" : "-");
        }
        std::printf("%s\n", line.c_str());
    }
    return 0;
}
