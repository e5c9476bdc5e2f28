// JSON of the run report, and its atomic writing. The file is the administrator's, on
// Linux: plain POSIX calls, so the temporary file is made exclusively and never through
// a link someone planted beside the report.
#include "app/RunReport.h"

#include "kernel/Kernel.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gathers what is known of a run in CRunReport and turns it into JSON in two forms: ToJson gives
// the full report with its events, HistoryFields the short members for the history's ended record.
// The Note methods fill in the reader's part beforehand, and an unknown value is written as null.
// JsonQuote, SelfReportJson and TimeStampNow serve both forms or the history too.
// WriteFileAtomically puts a finished text on disk under its final name only once it is complete.
std::string Quote(const std::string& text) {
    return JsonQuote(text);
}

} // namespace

// Takes the port and speed from galss.ini as it stands at the moment of the call, so it must be
// called while the file still holds the settings that found the reader.
void CRunReport::NoteReaderFound(bool installedSet) {
    char index[16] = {};
    char line[64] = {};
    GetPrivateProfileStringA("CANAL1", "Index", "", index, sizeof index, "galss.ini");
    GetPrivateProfileStringA("CANAL1", "Caracteristiques", "", line, sizeof line, "galss.ini");
    m_bReaderFound = true;
    m_bInstalledSet = installedSet;
    // atoi reads the leading digits and stops there, so a line such as "9600,N" gives 9600; a
    // missing key gives 0.
    m_nPort = std::atoi(index);
    m_nSpeed = std::atoi(line);
}

// The result is kept only for the three outcomes that come from a push. The -1 otherwise is what
// ToJson and HistoryFields turn into null.
void CRunReport::NoteReaderResult(RunOutcome outcome, ReaderResult result) {
    m_nReaderResult = outcome == OUTCOME_PUSH_FAILED || outcome == OUTCOME_ALREADY_AT_TARGET ||
                              outcome == OUTCOME_NEWER_THAN_TARGET
                          ? static_cast<int>(result)
                          : -1;
}

std::string JsonQuote(const std::string& text) {
    std::string out = "\"";
    // Unsigned, so that bytes from 0x80 up pass through unchanged instead of looking like control
    // characters below.
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// A reader that did not answer gives null for the whole object; one that answered without a
// version gives null for that member only.
std::string SelfReportJson(const ReaderSelfReport& said) {
    if (!said.m_bAnswered)
        return "null";
    return "{\"version\": " +
           (said.m_strVersion.empty() ? std::string("null") : JsonQuote(said.m_strVersion)) +
           ", \"state\": " + JsonQuote(said.m_strState) + ", \"kernel\": " + JsonQuote(said.m_strKernel) +
           "}";
}

std::string CRunReport::ToJson() const {
    std::string json = "{\n";
    json += "  \"tool\": \"MajLecteur\",\n";
    json += "  \"version\": " + Quote(m_strVersion) + ",\n";
    json += "  \"target\": " + Quote(m_strTarget) + ",\n";
    json += "  \"outcome\": " + Quote(m_strOutcome) + ",\n";
    json += "  \"exit_code\": " + std::to_string(m_nExitCode) + ",\n";
    if (!m_strRunId.empty())
        json += "  \"run_id\": " + Quote(m_strRunId) +
                ",\n  \"previous_outcome\": " + Quote(m_strPreviousOutcome) + ",\n";
    if (m_nReaderResult >= 0) {
        char hex[16];
        // At least four digits, so a result of 26 reads "0x001A".
        std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(m_nReaderResult));
        json += "  \"reader_result\": " + Quote(hex) + ",\n";
    } else {
        json += "  \"reader_result\": null,\n";
    }
    if (m_bReaderFound)
        json += "  \"reader\": {\"port\": " + std::to_string(m_nPort) +
                ", \"speed\": " + std::to_string(m_nSpeed) +
                ", \"galss_set\": " + Quote(m_bInstalledSet ? "installed" : "default") + "},\n";
    else
        json += "  \"reader\": null,\n";
    json += "  \"reader_before\": " + SelfReportJson(m_readerBefore) + ",\n";
    json += "  \"reader_after\": " + SelfReportJson(m_readerAfter) + ",\n";
    json += "  \"started\": " + Quote(m_strStarted) + ",\n";
    json += "  \"ended\": " + Quote(m_strEnded) + ",\n";
    json += "  \"events\": [";
    for (std::size_t i = 0; i < m_events.size(); ++i) {
        const CRunEvent& e = m_events[i];
        // The comma goes before each event but the first, as JSON allows none after the last.
        json += i == 0 ? "\n" : ",\n";
        json += "    {\"time\": " + Quote(e.m_strTime) + ", \"kind\": " + Quote(e.m_bBox ? "box" : "log");
        if (e.m_bBox)
            json += ", \"title\": " + Quote(e.m_strTitle);
        json += ", \"text\": " + Quote(e.m_strText);
        if (e.m_bBox)
            json += ", \"answer\": " + Quote(e.m_strAnswer);
        json += "}";
    }
    json += m_events.empty() ? "]\n" : "\n  ]\n";
    return json + "}\n";
}

// Gives members without braces and without a comma at either end, because CRunHistory::End sets
// them between its own. PrintHistory looks these names up, so a name changed here must change
// there too.
std::string CRunReport::HistoryFields() const {
    const auto version = [](const ReaderSelfReport& said) {
        return said.m_strVersion.empty() ? std::string("null") : JsonQuote(said.m_strVersion);
    };
    // A negative exit code means none was set and becomes null here, while ToJson writes the
    // number as it is.
    std::string fields = "\"outcome\": " + Quote(m_strOutcome) + ", \"exit_code\": " +
                         (m_nExitCode >= 0 ? std::to_string(m_nExitCode) : std::string("null"));
    if (m_nReaderResult >= 0) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(m_nReaderResult));
        fields += ", \"reader_result\": " + Quote(hex);
    } else {
        fields += ", \"reader_result\": null";
    }
    // The PC's own set is called "pc" here and "installed" in the report.
    if (m_bReaderFound)
        fields += ", \"port\": " + std::to_string(m_nPort) + ", \"speed\": " + std::to_string(m_nSpeed) +
                  ", \"set\": " + Quote(m_bInstalledSet ? "pc" : "default");
    else
        fields += ", \"port\": null, \"speed\": null, \"set\": null";
    const auto state = [](const ReaderSelfReport& said) {
        return said.m_bAnswered ? JsonQuote(said.m_strState) : std::string("null");
    };
    return fields + ", \"version_before\": " + version(m_readerBefore) +
           ", \"state_before\": " + state(m_readerBefore) + ", \"version_after\": " + version(m_readerAfter) +
           ", \"state_after\": " + state(m_readerAfter);
}

std::string TimeStampNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // Taken from the same `now` as the seconds, so the two parts cannot come from different
    // moments.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    // UTC, as the closing Z says. The fixed widths let these times be sorted as text.
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
    return text;
}

// Writes a temporary file and renames it over `path`, so that a reader finds the old file or the
// whole new one. Returns an empty string on success, otherwise the reason.
std::string WriteFileAtomically(const std::string& path, const std::string& text) {
    const std::size_t slash = path.rfind('/');
    // The temporary file lies in the target's own folder because rename does not work across file
    // systems. "/var/r.json" gives "/var", "/r.json" gives "/" and "r.json" gives ".".
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    // Made exclusively, with the mode the user's umask gives a new file (mkstemp would
    // force 0600, and a fixed mode would ignore what the administrator asked).
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%06lx",
                      static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count() ^
                                                 (::getpid() * 2654435761u) ^ (attempt * 40503u)) &
                          0xFFFFFFul);
        temporary = folder + "/.majlecteur-report-" + suffix;
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        // Only a name already taken is worth another try, and `attempt` changes the next name. Any
        // other error would come back each time.
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return "cannot make a file in " + folder + ": " + std::strerror(errno);
    std::size_t written = 0;
    int error = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of nothing sets no errno, so it is given one here; it must end the loop,
            // which would otherwise not advance.
            error = n < 0 ? errno : EIO;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    // Flushed before the rename, so that after a power cut the final name does not stand for
    // contents that never reached the disk.
    if (!error && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && !error)
        error = errno;
    if (!error && ::rename(temporary.c_str(), path.c_str()) != 0)
        error = errno;
    // The cause was saved in `error`, since unlink may change errno. The file at `path` is left as
    // it was.
    if (error) {
        ::unlink(temporary.c_str());
        return "cannot write " + path + ": " + std::strerror(error);
    }
    return {};
}
