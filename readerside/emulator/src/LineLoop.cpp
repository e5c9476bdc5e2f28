// Pacing: each direction earns byte credit at its line rate (times the time scale) and may
// move only as many bytes as it has credit for. An idle direction earns nothing, so a frame
// written in one go by the host still arrives over its real line time.
#include "emulator/src/LineLoop.h"

#include "protocol/FrameParser.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <poll.h>
#include <unistd.h>

namespace readerside::emulator {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A frame that stops arriving for this long was cut short.
constexpr auto kCutFrameGap = 100ms;
// Largest burst one direction may move at once, and the slice it waits for.
constexpr double kBurstSeconds = 0.05;
constexpr double kSliceSeconds = 0.005;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// What a receiver at the wrong speed or framing makes of a byte: something unrelated.
std::uint8_t noise(std::uint8_t byte, std::uint32_t& state) {
    state = state * 1664525u + 1013904223u + byte;
    return static_cast<std::uint8_t>(state >> 24);
}

struct Direction {
    double credit = 0;
    double rate = 1;      // bytes per second
    unsigned counter = 0; // bytes moved, for the garble fault

    void earn(double dt, bool busy) {
        credit = busy ? std::min(credit + dt * rate, std::max(rate * kBurstSeconds, 1.0)) : 0.0;
    }
    double slice() const { return std::max(1.0, rate * kSliceSeconds); }
    // How long until `bytes` of credit are there.
    Clock::duration wait(double bytes) const {
        const double missing = std::max(0.0, bytes - credit);
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(missing / rate)) +
               100us;
    }
};

// One run of the line: what each turn of the loop hands to the next.
class LineRun {
public:
    LineRun(PtyPort& port, ReaderDevice& device, TrafficRecord& record, LineOptions options)
        : m_port(port), m_device(device), m_record(record), m_options(options),
          m_scale(options.timeScale > 0 ? options.timeScale : 1.0), m_last(Clock::now()), m_lastInput(m_last),
          m_wasHearing(device.hearing()) {}

    // The reader's own clock, and the credit both directions earned since the last turn.
    void advance(Clock::time_point now) {
        m_device.tick(now);
        if (m_device.hearing() != m_wasHearing) {
            m_wasHearing = m_device.hearing();
            m_record.note(m_wasHearing ? "reader listens" : "reader silent");
            m_parser.reset();
        }
        const PortSettings settings = m_port.settings();
        // The host's bytes take the time of its own settings; the reader's take its own.
        m_in.rate = settings.line.bytesPerSecond() * m_scale;
        m_out.rate = m_device.listenBaud() / 10.0 * m_scale;
        const double dt = seconds(now - m_last);
        m_last = now;
        m_in.earn(dt, true);
        m_out.earn(dt, replying());
    }

    // Reader to host.
    void writeToHost() {
        if (!replying() || m_out.credit < 1.0)
            return;
        const auto n =
            std::min<std::size_t>(static_cast<std::size_t>(m_out.credit), m_outQueue.size() - m_outPos);
        const ssize_t written = ::write(m_port.masterFd(), m_outQueue.data() + m_outPos, n);
        if (written > 0) {
            m_record.sent(std::span(m_outQueue).subspan(m_outPos, static_cast<std::size_t>(written)));
            m_outPos += static_cast<std::size_t>(written);
            m_out.credit -= static_cast<double>(written);
        } else if (written < 0 && errno == EAGAIN) {
            // Nobody drains the port: the bytes go out on the wire and are lost.
            m_outPos = m_outQueue.size();
        }
        if (m_outPos == m_outQueue.size()) {
            m_outQueue.clear();
            m_outPos = 0;
        }
    }

    bool mayRead() const { return m_in.credit >= m_in.slice(); }

    // When to look again, in the milliseconds poll takes.
    int pollTimeout(Clock::time_point now) const {
        Clock::duration timeout = 50ms;
        if (!mayRead())
            timeout = std::min(timeout, m_in.wait(m_in.slice()));
        if (replying())
            timeout = std::min(
                timeout,
                m_out.wait(std::min(m_out.slice(), static_cast<double>(m_outQueue.size() - m_outPos))));
        if (const auto event = m_device.nextEvent())
            timeout = std::min(timeout, std::max(Clock::duration::zero(), *event - now));
        if (m_parser.buffered() > 0)
            timeout = std::min(timeout, std::max(Clock::duration(1ms), m_lastInput + kCutFrameGap - now));
        const int ms =
            static_cast<int>(std::ceil(std::chrono::duration<double, std::milli>(timeout).count()));
        return std::max(ms, 0);
    }

    // Host to reader: what the host wrote, as the reader hears it at its settings.
    void readFromHost(Clock::time_point after) {
        // Credit earned while waiting counts too.
        m_in.earn(seconds(after - m_last), true);
        m_last = after;
        const auto want = std::min(m_buffer.size(), static_cast<std::size_t>(m_in.credit));
        const ssize_t got = ::read(m_port.masterFd(), m_buffer.data(), want);
        if (got <= 0)
            return;
        const auto bytes = std::span(m_buffer).first(static_cast<std::size_t>(got));
        m_in.credit = static_cast<std::size_t>(got) < want ? 0.0 : m_in.credit - static_cast<double>(got);
        m_lastInput = after;
        // The settings in force when the bytes came, not those before the wait.
        const PortSettings heard = m_port.settings();
        const bool matched = heard.known && heard.line.baud == m_device.listenBaud() &&
                             heard.line.dataBits == 8 && !heard.line.parity;
        m_record.received(bytes, !matched);
        if (!matched) {
            for (auto& b : bytes)
                b = noise(b, m_noiseState);
        }
        garble(bytes, m_in);
        if (m_device.hearing()) {
            m_parser.feed(bytes);
            std::vector<std::uint8_t> replies;
            while (auto frame = m_parser.next())
                m_device.onFrame(*frame, after, replies);
            if (!replies.empty()) {
                garble(replies, m_out);
                m_outQueue.insert(m_outQueue.end(), replies.begin(), replies.end());
            }
        }
    }

    // A frame the host stopped sending is ended, so the reader answers what it can of it.
    void endCutFrame(Clock::time_point after) {
        // Bytes still waiting in the terminal mean the reader fell behind (the emulator was not
        // scheduled, or had no credit), not that the host went quiet: the frame is still coming.
        if (m_parser.buffered() > 0 && after - m_lastInput >= kCutFrameGap && m_port.waiting() > 0)
            m_lastInput = after;
        if (m_parser.buffered() > 0 && after - m_lastInput >= kCutFrameGap) {
            m_parser.lineIdle();
            std::vector<std::uint8_t> replies;
            while (auto frame = m_parser.next())
                m_device.onFrame(*frame, after, replies);
            garble(replies, m_out);
            m_outQueue.insert(m_outQueue.end(), replies.begin(), replies.end());
            if (m_parser.buffered() > 0 && after - m_lastInput >= kCutFrameGap)
                m_parser.reset(); // only noise left
        }
    }

private:
    bool replying() const { return m_outPos < m_outQueue.size(); }

    void garble(std::span<std::uint8_t> bytes, Direction& d) {
        for (auto& b : bytes) {
            ++d.counter;
            if (m_options.garbleEvery != 0 && d.counter % m_options.garbleEvery == 0)
                b ^= static_cast<std::uint8_t>(1u << (d.counter % 8));
        }
    }

    PtyPort& m_port;
    ReaderDevice& m_device;
    TrafficRecord& m_record;
    const LineOptions m_options;
    const double m_scale;
    protocol::FrameParser m_parser;
    Direction m_in, m_out;
    std::vector<std::uint8_t> m_outQueue;
    std::size_t m_outPos = 0;
    std::vector<std::uint8_t> m_buffer = std::vector<std::uint8_t>(64 * 1024);
    std::uint32_t m_noiseState = 0x2545F491u;
    Clock::time_point m_last;
    Clock::time_point m_lastInput;
    bool m_wasHearing;
};

} // namespace

LineLoop::LineLoop(PtyPort& port, ReaderDevice& device, TrafficRecord& record, LineOptions options)
    : m_port(port), m_device(device), m_record(record), m_options(options) {}

void LineLoop::run(const volatile std::sig_atomic_t& stop) {
    LineRun line(m_port, m_device, m_record, m_options);
    while (!stop) {
        const Clock::time_point now = Clock::now();
        line.advance(now);
        line.writeToHost();
        const bool mayRead = line.mayRead();
        pollfd pfd{m_port.masterFd(), static_cast<short>(mayRead ? POLLIN : 0), 0};
        const int ready = ::poll(&pfd, 1, line.pollTimeout(now));
        if (ready < 0 && errno != EINTR)
            break;
        const Clock::time_point after = Clock::now();
        if (ready > 0 && (pfd.revents & POLLIN) && mayRead)
            line.readFromHost(after);
        line.endCutFrame(after);
    }
}

} // namespace readerside::emulator
