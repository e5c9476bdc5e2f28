// A record of what crossed the line, each way, with the time since the emulator started,
// so that a failing exchange can be read afterwards. One line per burst:
//   12.345678 > A5 01 00 00 ...     (host to reader; "noise" when heard at the wrong settings)
//   12.360001 < A5 81 00 00 ...     (reader to host)
//   12.400000 # reboot              (what the reader did)
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

namespace readerside::emulator {

class TrafficRecord {
public:
    // An empty path records nothing.
    explicit TrafficRecord(const std::string& path);
    bool failed() const { return m_failed; }

    void received(std::span<const std::uint8_t> bytes, bool noise);
    void sent(std::span<const std::uint8_t> bytes);
    void note(const std::string& text);

private:
    void line(const char* mark, std::span<const std::uint8_t> bytes, const char* suffix);

    struct Close {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Close> m_file;
    bool m_failed = false;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

} // namespace readerside::emulator
