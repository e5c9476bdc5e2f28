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

} // namespace

LineLoop::LineLoop(PtyPort& port, ReaderDevice& device, TrafficRecord& record, LineOptions options)
    : m_port(port), m_device(device), m_record(record), m_options(options) {}

void LineLoop::run(const volatile std::sig_atomic_t& stop) {
    const double scale = m_options.timeScale > 0 ? m_options.timeScale : 1.0;
    protocol::FrameParser parser;
    Direction in, out;
    std::vector<std::uint8_t> outQueue;
    std::size_t outPos = 0;
    std::vector<std::uint8_t> buffer(64 * 1024);
    std::uint32_t noiseState = 0x2545F491u;
    Clock::time_point last = Clock::now();
    Clock::time_point lastInput = last;
    bool wasHearing = m_device.hearing();

    const auto garble = [&](std::span<std::uint8_t> bytes, Direction& d) {
        for (auto& b : bytes) {
            ++d.counter;
            if (m_options.garbleEvery != 0 && d.counter % m_options.garbleEvery == 0)
                b ^= static_cast<std::uint8_t>(1u << (d.counter % 8));
        }
    };

    while (!stop) {
        const Clock::time_point now = Clock::now();
        m_device.tick(now);
        if (m_device.hearing() != wasHearing) {
            wasHearing = m_device.hearing();
            m_record.note(wasHearing ? "reader listens" : "reader silent");
            parser.reset();
        }
        const PortSettings settings = m_port.settings();
        // The host's bytes take the time of its own settings; the reader's take its own.
        in.rate = settings.line.bytesPerSecond() * scale;
        out.rate = m_device.listenBaud() / 10.0 * scale;
        const double dt = seconds(now - last);
        last = now;
        in.earn(dt, true);
        out.earn(dt, outPos < outQueue.size());

        // Reader to host.
        if (outPos < outQueue.size() && out.credit >= 1.0) {
            const auto n =
                std::min<std::size_t>(static_cast<std::size_t>(out.credit), outQueue.size() - outPos);
            const ssize_t written = ::write(m_port.masterFd(), outQueue.data() + outPos, n);
            if (written > 0) {
                m_record.sent(std::span(outQueue).subspan(outPos, static_cast<std::size_t>(written)));
                outPos += static_cast<std::size_t>(written);
                out.credit -= static_cast<double>(written);
            } else if (written < 0 && errno == EAGAIN) {
                // Nobody drains the port: the bytes go out on the wire and are lost.
                outPos = outQueue.size();
            }
            if (outPos == outQueue.size()) {
                outQueue.clear();
                outPos = 0;
            }
        }

        // When to look again.
        Clock::duration timeout = 50ms;
        const bool mayRead = in.credit >= in.slice();
        if (!mayRead)
            timeout = std::min(timeout, in.wait(in.slice()));
        if (outPos < outQueue.size())
            timeout = std::min(
                timeout, out.wait(std::min(out.slice(), static_cast<double>(outQueue.size() - outPos))));
        if (const auto event = m_device.nextEvent())
            timeout = std::min(timeout, std::max(Clock::duration::zero(), *event - now));
        if (parser.buffered() > 0)
            timeout = std::min(timeout, std::max(Clock::duration(1ms), lastInput + kCutFrameGap - now));

        pollfd pfd{m_port.masterFd(), static_cast<short>(mayRead ? POLLIN : 0), 0};
        const int ms =
            static_cast<int>(std::ceil(std::chrono::duration<double, std::milli>(timeout).count()));
        const int ready = ::poll(&pfd, 1, std::max(ms, 0));
        if (ready < 0 && errno != EINTR)
            break;

        const Clock::time_point after = Clock::now();
        if (ready > 0 && (pfd.revents & POLLIN) && mayRead) {
            // Credit earned while waiting counts too.
            in.earn(seconds(after - last), true);
            last = after;
            const auto want = std::min(buffer.size(), static_cast<std::size_t>(in.credit));
            const ssize_t got = ::read(m_port.masterFd(), buffer.data(), want);
            if (got > 0) {
                const auto bytes = std::span(buffer).first(static_cast<std::size_t>(got));
                in.credit = static_cast<std::size_t>(got) < want ? 0.0 : in.credit - static_cast<double>(got);
                lastInput = after;
                // The settings in force when the bytes came, not those before the wait.
                const PortSettings heard = m_port.settings();
                const bool matched = heard.known && heard.line.baud == m_device.listenBaud() &&
                                     heard.line.dataBits == 8 && !heard.line.parity;
                m_record.received(bytes, !matched);
                if (!matched) {
                    for (auto& b : bytes)
                        b = noise(b, noiseState);
                }
                garble(bytes, in);
                if (m_device.hearing()) {
                    parser.feed(bytes);
                    std::vector<std::uint8_t> replies;
                    while (auto frame = parser.next())
                        m_device.onFrame(*frame, after, replies);
                    if (!replies.empty()) {
                        garble(replies, out);
                        outQueue.insert(outQueue.end(), replies.begin(), replies.end());
                    }
                }
            }
        }
        // Bytes still waiting in the terminal mean the reader fell behind (the emulator was not
        // scheduled, or had no credit), not that the host went quiet: the frame is still coming.
        if (parser.buffered() > 0 && after - lastInput >= kCutFrameGap && m_port.waiting() > 0)
            lastInput = after;
        if (parser.buffered() > 0 && after - lastInput >= kCutFrameGap) {
            parser.lineIdle();
            std::vector<std::uint8_t> replies;
            while (auto frame = parser.next())
                m_device.onFrame(*frame, after, replies);
            garble(replies, out);
            outQueue.insert(outQueue.end(), replies.begin(), replies.end());
            if (parser.buffered() > 0 && after - lastInput >= kCutFrameGap)
                parser.reset(); // only noise left
        }
    }
}

} // namespace readerside::emulator
