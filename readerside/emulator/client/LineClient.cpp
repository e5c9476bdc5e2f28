// Direct serial client: raw termios, non-blocking I/O with poll, one request at a time.
#include "client/LineClient.h"

#include "firmware/Catalogue.h"
#include "firmware/Image.h"
#include "protocol/LineSpeed.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace readerside::client {

using protocol::MessageType;
using namespace std::chrono_literals;

namespace {

// Exchanges numbered frames with a reader over a non-blocking serial descriptor, using poll for
// the waits. open sets up the line and returns the client that owns the descriptor. For a simple
// request, send numbers the frame from m_seq and await picks the matching reply out of what
// readSome feeds to m_parser. push wraps a data loop between two such exchanges; there it writes
// and reads by itself, because acknowledgements arrive while chunks are still going out. All
// requests share m_seq and m_parser, so they must not overlap.
int pollFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    // Rounded up, so that the last fraction of a millisecond is slept, not polled through.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd pfd{fd, events, 0};
    const int ready = ::poll(&pfd, 1, static_cast<int>(std::max<long long>(0, left.count())));
    return ready > 0 ? pfd.revents : 0;
}

} // namespace

std::optional<LineClient> LineClient::open(const std::string& path, protocol::LineSettings line,
                                           std::string& error) {
    // O_NOCTTY keeps the port from becoming the controlling terminal, and O_NONBLOCK keeps the
    // open from waiting for a carrier.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    termios tio{};
    tcgetattr(fd, &tio);
    // Raw mode turns off echo, line editing and newline translation, which would change the bytes
    // of a binary frame.
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    // The settings start from what the port had before, so size, parity and stop bits are cleared
    // before the wanted ones are set. With PARODD cleared, parity means even parity.
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | PARODD);
    tio.c_cflag |= line.dataBits == 7 ? CS7 : CS8;
    if (line.parity)
        tio.c_cflag |= PARENB;
    if (line.stopBits == 2)
        tio.c_cflag |= CSTOPB;
    // No LineClient owns the descriptor yet, so the failure paths from here on close it
    // themselves.
    const auto speed = protocol::termiosSpeed(line.baud);
    if (!speed) {
        error = "cannot set the line of " + path + ": unsupported speed " + std::to_string(line.baud);
        ::close(fd);
        return std::nullopt;
    }
    cfsetispeed(&tio, *speed);
    cfsetospeed(&tio, *speed);
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        error = "cannot set the line of " + path + ": " + std::strerror(errno);
        ::close(fd);
        return std::nullopt;
    }
    tcflush(fd, TCIOFLUSH); // whatever the reader said to somebody else
    return LineClient(fd, line);
}

// The source is left with -1, so its destructor does not close the descriptor that now belongs to
// this client.
LineClient::LineClient(LineClient&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_line(other.m_line), m_scale(other.m_scale), m_seq(other.m_seq),
      m_parser(std::move(other.m_parser)) {}

LineClient::~LineClient() {
    if (m_fd >= 0)
        ::close(m_fd);
}

LineClient::Clock::duration LineClient::lineTime(std::size_t bytes) const {
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(bytes) / (m_line.bytesPerSecond() * m_scale)));
}

LineClient::Clock::duration LineClient::scaled(std::chrono::milliseconds d) const {
    // A fast emulator still shares the machine: never wait less than a busy scheduler needs.
    // Answers that come once (transfer start and end) get a full second at least.
    const auto fast = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double, std::milli>(d.count() / m_scale));
    // At scale 10, 1000 ms shrinks to 100 ms and is raised to 250 ms, while 100 ms stays at 100 ms
    // because the floor is never above d.
    return std::max<Clock::duration>(fast, std::min<Clock::duration>(d, 250ms));
}

// Returns the number the frame carries, which the caller hands to await to find the reply. The
// number wraps from 65535 to 0.
std::uint16_t LineClient::send(MessageType type, std::span<const std::uint8_t> payload) {
    const std::uint16_t seq = m_seq++;
    std::vector<std::uint8_t> bytes;
    protocol::appendFrame(bytes, protocol::typeByte(type), seq, payload);
    writeAll(bytes, Clock::now() + lineTime(bytes.size()) + 1s);
    return seq;
}

// Goes on after partial writes by dropping the part already taken. A full output buffer or an
// interrupted call leads to another try until the deadline; other errors end it at once.
bool LineClient::writeAll(std::span<const std::uint8_t> bytes, Clock::time_point deadline) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (Clock::now() >= deadline)
            return false;
        pollFor(m_fd, POLLOUT, deadline);
    }
    return true;
}

// False covers a timeout as well as a failed or empty read. await ignores the result and goes by
// its own clock.
bool LineClient::readSome(Clock::time_point deadline) {
    if (!(pollFor(m_fd, POLLIN, deadline) & POLLIN))
        return false;
    std::uint8_t buffer[4096];
    const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
    if (n <= 0)
        return false;
    m_parser.feed(std::span(buffer, static_cast<std::size_t>(n)));
    return true;
}

// Frames already parsed are looked at before the clock, so a reply that came in time is found even
// when the deadline has just passed. Frames with another number or type are dropped. An error
// reply with the right number also ends the wait, so callers must check the type.
std::optional<protocol::Frame> LineClient::await(MessageType type, std::uint16_t seq,
                                                 Clock::time_point deadline) {
    for (;;) {
        while (auto frame = m_parser.next()) {
            if (frame->seq == seq && (frame->type == protocol::typeByte(type) ||
                                      frame->type == protocol::typeByte(MessageType::ErrorReply)))
                return frame;
        }
        if (Clock::now() >= deadline)
            return std::nullopt;
        readSome(deadline);
    }
}

std::optional<protocol::Frame> LineClient::ask(MessageType query, MessageType reply,
                                               std::chrono::milliseconds timeout) {
    const auto seq = send(query, {});
    // The timeout starts after the query is written and is not shortened by the time scale.
    auto frame = await(reply, seq, Clock::now() + timeout);
    if (!frame || frame->type != protocol::typeByte(reply))
        return std::nullopt; // no answer, or an error reply
    return frame;
}

std::optional<protocol::StatusReply> LineClient::status(std::chrono::milliseconds timeout) {
    const auto frame = ask(MessageType::StatusQuery, MessageType::StatusReply, timeout);
    // A reply that does not decode looks the same to the caller as no reply.
    return frame ? protocol::decodeStatusReply(frame->payload) : std::nullopt;
}

std::optional<protocol::VersionReply> LineClient::version(std::chrono::milliseconds timeout) {
    const auto frame = ask(MessageType::VersionQuery, MessageType::VersionReply, timeout);
    return frame ? protocol::decodeVersionReply(frame->payload) : std::nullopt;
}

// The result begins as NoAnswer, so each return that sets no outcome reports that, including a
// transfer the sender gave up.
PushResult LineClient::push(std::span<const std::uint8_t> image, std::size_t chunkSize, std::size_t window) {
    PushResult result;
    // Checked before anything is sent, so a bad image never reaches the reader.
    const auto checked = firmware::verifyImage(image, firmware::kFamilyCode);
    if (!checked) {
        result.outcome = PushResult::Outcome::BadImage;
        return result;
    }
    const auto payload = image.subspan(firmware::kImageHeaderSize);
    result.payloadBytes = payload.size();

    // Half a frame or late replies from an earlier request would otherwise be mixed into this
    // transfer.
    m_parser.reset();
    tcflush(m_fd, TCIFLUSH);
    // The image header travels in the start frame; the data frames carry only the payload behind
    // it.
    protocol::TransferStart start{
        static_cast<std::uint32_t>(payload.size()), static_cast<std::uint16_t>(chunkSize),
        static_cast<std::uint8_t>(window),
        std::vector<std::uint8_t>(image.begin(), image.begin() + firmware::kImageHeaderSize)};
    const auto startSeq = send(MessageType::TransferStart, protocol::encode(start));
    // A reader held up for a moment (or a loaded machine) still answers: only a long silence
    // means no answer.
    const auto readyFrame =
        await(MessageType::TransferReady, startSeq,
              Clock::now() + lineTime(200) + std::max<Clock::duration>(scaled(3000ms), 3s));
    if (readyFrame && readyFrame->type == protocol::typeByte(MessageType::ErrorReply)) {
        result.outcome = PushResult::Outcome::Refused;
        result.code = static_cast<std::uint16_t>(
            protocol::decodeCode(readyFrame->payload).value_or(protocol::ReaderCode::Unexpected));
        return result;
    }
    const auto ready = readyFrame ? protocol::decodeTransferReady(readyFrame->payload) : std::nullopt;
    if (!ready)
        return result;
    if (ready->code != protocol::ReaderCode::Ok) {
        result.outcome = PushResult::Outcome::Refused;
        result.code = static_cast<std::uint16_t>(ready->code);
        return result;
    }

    protocol::SenderConfig config;
    // The reader can lower the proposed sizes but not raise them: 1024 proposed and 512 answered
    // gives 512.
    config.chunkSize = std::min<std::size_t>(chunkSize, ready->chunkSize);
    config.window = std::min<std::size_t>(window, ready->window);
    // The line's own time is counted by the sender; the timeout is the turnaround beyond it.
    config.lineBytesPerSecond = m_line.bytesPerSecond() * m_scale;
    config.ackTimeout =
        std::max(std::chrono::duration_cast<std::chrono::milliseconds>(scaled(1000ms)), 100ms);
    protocol::ImageSender sender(payload, config);
    std::vector<std::uint8_t> out;
    std::size_t outPos = 0;
    const auto began = Clock::now();
    while (!sender.done() && !sender.failed()) {
        auto now = Clock::now();
        // nextChunk is told the same number the frame is then sent with, so the number in an
        // acknowledgement can be matched to one particular sending.
        while (auto chunk = sender.nextChunk(now, m_seq))
            protocol::appendDataFrame(out, m_seq++, chunk->offset, chunk->bytes);
        if (outPos < out.size()) {
            const ssize_t n = ::write(m_fd, out.data() + outPos, out.size() - outPos);
            if (n > 0)
                outPos += static_cast<std::size_t>(n);
            // Unwritten bytes stay in place, and new chunks are appended behind them. The buffer
            // is emptied only when all of it has gone out, so no frame is cut.
            if (outPos == out.size()) {
                out.clear();
                outPos = 0;
            }
        }
        const auto deadline = sender.deadline().value_or(now + 50ms);
        // POLLOUT is asked for only with bytes left to write; an idle port is nearly always
        // writable, and poll would return at once and spin.
        const short events = static_cast<short>(POLLIN | (outPos < out.size() ? POLLOUT : 0));
        // Sleeps 50 ms at most, even if the sender's deadline is later.
        const int revents = pollFor(m_fd, events, std::min(deadline, now + 50ms));
        if (revents & POLLIN) {
            std::uint8_t buffer[4096];
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n > 0)
                m_parser.feed(std::span(buffer, static_cast<std::size_t>(n)));
        }
        // The poll may have slept, so acknowledgements and timers need a fresh time.
        now = Clock::now();
        while (auto frame = m_parser.next()) {
            if (frame->type != protocol::typeByte(MessageType::DataAck))
                continue;
            if (const auto ack = protocol::decodeU32(frame->payload))
                sender.onAck(*ack, frame->seq, now);
        }
        sender.onTimer(now);
    }
    result.transferSeconds = std::chrono::duration<double>(Clock::now() - began).count();
    result.resentBytes = sender.resentBytes();
    if (sender.failed()) {
        send(MessageType::TransferAbort, {});
        return result;
    }

    const auto endSeq =
        send(MessageType::TransferEnd, protocol::encodeU32(static_cast<std::uint32_t>(payload.size())));
    const auto endFrame = await(MessageType::TransferResult, endSeq,
                                Clock::now() + lineTime(100) + std::max<Clock::duration>(scaled(5000ms), 2s));
    // An error reply is decoded here too, and a code other than Ok from it counts as a refusal.
    const auto code = endFrame ? protocol::decodeCode(endFrame->payload) : std::nullopt;
    if (!code)
        return result;
    result.code = static_cast<std::uint16_t>(*code);
    if (*code != protocol::ReaderCode::Ok) {
        result.outcome = PushResult::Outcome::Refused;
        return result;
    }
    result.outcome = PushResult::Outcome::Taken;
    // The notice is matched by the end frame's number. Without one the image still counts as
    // taken, and rebootMilliseconds stays 0.
    if (const auto notice =
            await(MessageType::RebootNotice, endSeq, Clock::now() + lineTime(100) + scaled(500ms)))
        if (const auto reboot = protocol::decodeRebootNotice(notice->payload))
            result.rebootMilliseconds = reboot->downMilliseconds;
    return result;
}

} // namespace readerside::client
