// The layer's trace: one line per event, appended to galss.log in the runtime folder of the
// Windows directory by every process of the layer and by the libraries that use it.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace galss {

// The text as a trace may hold it: control bytes, backslashes and bytes that are not UTF-8
// written as \xNN (\\ for a backslash), cut after `limit` bytes of the text with a note of
// how much was left out, so that no outside value can break, forge or swell a line.
std::string traceable(std::string_view text, std::size_t limit);

inline constexpr std::size_t kTraceLineLimit = 1024;

class Trace {
public:
    Trace(std::string windowsDir, std::string who);
    ~Trace();
    Trace(const Trace& other);
    Trace& operator=(const Trace&) = delete;

    // A line that repeats the one before is counted instead of written; the count is written
    // ("… 40 more times") before the next other line, or when the trace goes. Threads may
    // share one trace.
    void line(std::string_view text) const;
    const std::string& windowsDir() const { return m_windowsDir; }

private:
    std::string m_windowsDir;
    std::string m_file;
    std::string m_who;
    mutable std::mutex m_mutex; // guards m_last and m_repeats
    mutable std::string m_last;
    mutable unsigned long m_repeats = 0;

    void append(const std::string& text) const;
    void writeRepeats() const;
};

} // namespace galss
