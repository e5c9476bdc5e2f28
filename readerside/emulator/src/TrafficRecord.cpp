// Traffic record file, flushed line by line so a killed emulator leaves everything it saw.
#include "emulator/src/TrafficRecord.h"

namespace readerside::emulator {

// Appends timestamped text lines to a file, one for each burst or note, and flushes each before
// the call returns. An empty path leaves the file closed without counting as a failure, and later
// calls then do nothing; a path that cannot be opened sets the failure flag, which the caller has
// to check.
TrafficRecord::TrafficRecord(const std::string& path) {
    if (path.empty())
        return;
    m_file.reset(std::fopen(path.c_str(), "a"));
    m_failed = !m_file;
}

void TrafficRecord::received(std::span<const std::uint8_t> bytes, bool noise) {
    line(">", bytes, noise ? " noise" : "");
}

void TrafficRecord::sent(std::span<const std::uint8_t> bytes) {
    line("<", bytes, "");
}

void TrafficRecord::note(const std::string& text) {
    if (!m_file)
        return;
    // Times count from this object's construction, so runs appended to the same file each start
    // again near zero.
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    std::fprintf(m_file.get(), "%.6f # %s\n", t, text.c_str());
    std::fflush(m_file.get());
}

void TrafficRecord::line(const char* mark, std::span<const std::uint8_t> bytes, const char* suffix) {
    // An empty burst would otherwise leave a line with a time and a mark but no bytes.
    if (!m_file || bytes.empty())
        return;
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    std::fprintf(m_file.get(), "%.6f %s", t, mark);
    for (std::uint8_t b : bytes)
        std::fprintf(m_file.get(), " %02X", b);
    std::fprintf(m_file.get(), "%s\n", suffix);
    std::fflush(m_file.get());
}

} // namespace readerside::emulator
