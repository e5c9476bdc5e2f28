// A direct serial client of the reader: opens a port (the emulator's COM link), sets its
// line, and asks for status, version, or pushes an image with the windowed transfer.
// Used by the emulator's tests, the line benchmark and reader-line-client; the tool itself
// goes through the reader service library instead.
#pragma once

#include "protocol/FrameParser.h"
#include "protocol/ImageSender.h"
#include "protocol/LineTiming.h"
#include "protocol/Messages.h"

#include <chrono>
#include <optional>
#include <span>
#include <string>

namespace readerside::client {

struct PushResult {
    enum class Outcome { Taken, Refused, NoAnswer, BadImage };
    Outcome outcome = Outcome::NoAnswer;
    std::uint16_t code = 0;     // the reader's code when it refused or failed the image
    double transferSeconds = 0; // first data byte written to last byte acknowledged
    std::size_t payloadBytes = 0;
    std::size_t resentBytes = 0;
    std::uint32_t rebootMilliseconds = 0; // from the reader's reboot notice
};

class LineClient {
public:
    static std::optional<LineClient> open(const std::string& path, protocol::LineSettings line,
                                          std::string& error);
    LineClient(LineClient&& other) noexcept;
    LineClient& operator=(LineClient&&) = delete;
    ~LineClient();

    // The reader's line runs this much faster than real: waits shrink to match.
    void setTimeScale(double scale) { m_scale = scale > 0 ? scale : 1.0; }

    std::optional<protocol::StatusReply>
    status(std::chrono::milliseconds timeout = std::chrono::milliseconds(300));
    std::optional<protocol::VersionReply>
    version(std::chrono::milliseconds timeout = std::chrono::milliseconds(300));
    PushResult push(std::span<const std::uint8_t> image, std::size_t chunkSize = 1024,
                    std::size_t window = 4);

private:
    using Clock = std::chrono::steady_clock;

    LineClient(int fd, protocol::LineSettings line) : m_fd(fd), m_line(line) {}
    std::uint16_t send(protocol::MessageType type, std::span<const std::uint8_t> payload);
    bool writeAll(std::span<const std::uint8_t> bytes, Clock::time_point deadline);
    // Reads until a frame of `type` with `seq` comes, or the deadline passes.
    std::optional<protocol::Frame> await(protocol::MessageType type, std::uint16_t seq,
                                         Clock::time_point deadline);
    // Sends a query without payload and returns its reply, if one of that type comes in time.
    std::optional<protocol::Frame> ask(protocol::MessageType query, protocol::MessageType reply,
                                       std::chrono::milliseconds timeout);
    bool readSome(Clock::time_point deadline);
    Clock::duration lineTime(std::size_t bytes) const;
    Clock::duration scaled(std::chrono::milliseconds d) const;

    int m_fd = -1;
    protocol::LineSettings m_line;
    double m_scale = 1.0;
    std::uint16_t m_seq = 1;
    protocol::FrameParser m_parser;
};

} // namespace readerside::client
