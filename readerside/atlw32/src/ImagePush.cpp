// The push: image checks, transfer start, windowed data, and the reader's verdict.
#include "ImagePush.h"

#include "ReaderLink.h"
#include "ReaderService.h"
#include "firmware/Catalogue.h"
#include "firmware/Image.h"
#include "protocol/ImageSender.h"
#include "protocol/LineTiming.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace atlw32 {
namespace {

using namespace readerside::protocol;
namespace firmware = readerside::firmware;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kStartTimeout{500};
// A start or its answer damaged on a noisy line is asked again; a silent reader still fails
// within a few seconds.
constexpr int kStartAttempts = 4;
// The reader checks the digest of the whole image before it answers the end of a transfer.
constexpr milliseconds kEndTimeout{8000};
constexpr int kEndAttempts = 3;
// Beyond the line time of what is in flight, how long the reader, the layer and a busy
// machine may take to answer.
constexpr milliseconds kTurnaround{1000};
// Timeouts in a row with not a single ack between them: with kTurnaround, about ten seconds
// of a reader that says nothing at all.
constexpr int kMaxTimeouts = 8;
constexpr std::uint16_t kChunkSize = 1024;
constexpr std::uint8_t kWindow = 4;

std::string fileName(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string codeText(unsigned short code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", code);
    return text;
}

// The application images beside a preparation image: once the reader is prepared it takes
// nothing but one of them, so a damaged one must be found before the reader is changed.
unsigned short followingImagesCode(const std::string& preparationPath, std::string_view familyCode,
                                   std::string& reason) {
    const auto slash = preparationPath.find_last_of('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : preparationPath.substr(0, slash + 1);
    for (const auto& entry : firmware::kCatalogue) {
        if (entry.kind != firmware::ImageKind::Application) {
            continue;
        }
        const std::string path = folder + std::string(entry.fileName);
        const auto file = firmware::readImageFile(path);
        const auto error = file ? firmware::verifyImage(file.value, familyCode).error : file.error;
        if (error != firmware::ImageError::None) {
            reason =
                path + ": " + std::string(firmware::describe(error)) + "; the preparation image is not sent";
            return entry.version.major == 3 ? READER_IMAGE_300_UNUSABLE : READER_IMAGE_210_UNUSABLE;
        }
    }
    return READER_OK;
}

class PushRun {
public:
    PushRun(const galss::Trace& trace, const std::string& application, Refusal& refusal)
        : m_trace(trace), m_application(application), m_refusal(refusal) {}

    unsigned short fail(unsigned short code, const std::string& reason) {
        m_refusal = {code, reason};
        m_trace.line(m_application + ": push failed (" + codeText(code) + "): " + reason);
        return code;
    }

    // The code for a link that broke while waiting on the reader.
    unsigned short broken(ReaderLink& link, const std::string& when) {
        if (link.state() == LinkState::ChannelGone) {
            return fail(READER_TRANSFER_ERROR, "the layer's channel broke off " + when);
        }
        return fail(READER_NO_ANSWER, "the reader stopped answering " + when);
    }

    unsigned short readerCode(const Frame& frame, const std::string& when) {
        const auto code = decodeCode(std::span<const std::uint8_t>(frame.payload)
                                         .first(std::min<std::size_t>(frame.payload.size(), 2)));
        const auto value =
            code ? static_cast<unsigned short>(*code) : static_cast<unsigned short>(READER_TRANSFER_ERROR);
        return fail(value, "the reader refused " + when + ": " +
                               std::string(describe(static_cast<ReaderCode>(value))));
    }

private:
    const galss::Trace& m_trace;
    const std::string& m_application;
    Refusal& m_refusal;
};

struct EndReply {
    enum Kind { Taken, Refused, Silent } kind = Silent;
    Frame frame;
};

// Ends the transfer. The end is asked again while nothing answers (the request may have been
// damaged); a reboot notice, which a reader sends only after taking an image, stands for a
// verdict damaged on its way back.
EndReply endTransfer(ReaderLink& link, std::uint32_t totalLength) {
    const auto payload = encodeU32(totalLength);
    const std::uint16_t first = link.peekSeq();
    EndReply reply;
    for (int attempt = 0; attempt < kEndAttempts && link.state() == LinkState::Open; ++attempt) {
        const std::uint16_t seq = link.nextSeq();
        std::vector<std::uint8_t> bytes;
        appendFrame(bytes, typeByte(MessageType::TransferEnd), seq, payload);
        if (!link.send(bytes)) {
            break;
        }
        const auto deadline = Clock::now() + kEndTimeout;
        while (const auto frame = link.nextFrame(deadline)) {
            if (static_cast<std::uint16_t>(seq - frame->seq) > static_cast<std::uint16_t>(seq - first)) {
                continue; // not an answer to any of the ends
            }
            if (frame->type == typeByte(MessageType::RebootNotice)) {
                reply.kind = EndReply::Taken;
                return reply;
            }
            if (frame->type == typeByte(MessageType::TransferResult) ||
                frame->type == typeByte(MessageType::ErrorReply)) {
                const auto code = decodeCode(frame->payload);
                const bool taken =
                    frame->type == typeByte(MessageType::TransferResult) && code && *code == ReaderCode::Ok;
                reply.kind = taken ? EndReply::Taken : EndReply::Refused;
                reply.frame = *frame;
                return reply;
            }
        }
    }
    return reply;
}

// A phase's verdict: nothing while the push goes on, else the code it ends with.
using Stop = std::optional<unsigned short>;

struct CheckedImage {
    std::vector<std::uint8_t> file;
    firmware::ImageHeader header;

    std::span<const std::uint8_t> payload() const {
        return std::span<const std::uint8_t>(file).subspan(firmware::kImageHeaderSize, header.payloadLength);
    }
};

// A bad image never reaches the line.
Stop checkImage(PushRun& run, const std::string& imagePath, const std::string& familyCode,
                CheckedImage& checked) {
    auto file = firmware::readImageFile(imagePath);
    if (!file) {
        return run.fail(file.error == firmware::ImageError::Unreadable ? READER_IMAGE_UNREADABLE
                                                                       : READER_BAD_IMAGE,
                        imagePath + ": " + std::string(firmware::describe(file.error)));
    }
    const auto header = firmware::verifyImage(file.value, familyCode);
    if (!header) {
        return run.fail(header.error == firmware::ImageError::WrongFamily ? READER_OTHER_MODEL
                                                                          : READER_BAD_IMAGE,
                        imagePath + ": " + std::string(firmware::describe(header.error)));
    }
    if (header.value.kind == firmware::ImageKind::Preparation) {
        std::string reason;
        if (const unsigned short code = followingImagesCode(imagePath, familyCode, reason);
            code != READER_OK) {
            return run.fail(code, reason);
        }
    }
    checked.file = std::move(file.value);
    checked.header = header.value;
    return std::nullopt;
}

// Opens the transfer; `terms` gets what the reader agreed to.
Stop startTransfer(PushRun& run, ReaderLink& link, const CheckedImage& image, TransferReady& terms) {
    TransferStart start;
    start.totalLength = static_cast<std::uint32_t>(image.payload().size());
    start.chunkSize = kChunkSize;
    start.window = kWindow;
    start.imageHeader.assign(image.file.begin(), image.file.begin() + firmware::kImageHeaderSize);
    const auto startPayload = encode(start);
    // The reader answers every start it hears, and each start restarts the transfer; both
    // starts are on the line before any data, so the answer to either sets the same terms.
    Reply ready;
    const std::uint16_t firstStart = link.peekSeq();
    for (int attempt = 0; attempt < kStartAttempts && ready.kind == Reply::Silent; ++attempt) {
        ready = link.request(MessageType::TransferStart, startPayload, MessageType::TransferReady,
                             kStartTimeout, firstStart);
    }
    if (ready.kind != Reply::Answered) {
        return run.broken(link, "before the transfer");
    }
    if (ready.frame.type == typeByte(MessageType::ErrorReply)) {
        return run.readerCode(ready.frame, "the transfer");
    }
    const auto offered = decodeTransferReady(ready.frame.payload);
    if (!offered) {
        return run.fail(READER_TRANSFER_ERROR, "the reader's answer to the transfer is malformed");
    }
    if (offered->code != ReaderCode::Ok) {
        Frame refused;
        refused.payload = encodeCode(offered->code);
        return run.readerCode(refused, "the image");
    }
    if (offered->chunkSize == 0 || offered->window == 0) {
        return run.fail(READER_TRANSFER_ERROR, "the reader offered an empty window");
    }
    terms = *offered;
    return std::nullopt;
}

// What the data phase leaves for the closing line of the trace.
struct SendFigures {
    Clock::duration took{};
    double lineBytesPerSecond = 0;
    std::size_t resentBytes = 0;
    std::size_t lostChunks = 0;
    std::size_t chunkSize = 0;
};

// Streams the payload in windows of chunks, resending what the reader did not acknowledge.
Stop sendPayload(PushRun& run, ReaderLink& link, std::span<const std::uint8_t> payload,
                 const TransferReady& terms, SendFigures& figures) {
    LineSettings line;
    line.baud = static_cast<unsigned>(link.baud() > 0 ? link.baud() : 9600);
    SenderConfig config;
    config.chunkSize = std::min(terms.chunkSize, kChunkSize);
    config.window = std::min(terms.window, kWindow);
    config.ackTimeout = kTurnaround;
    config.lineBytesPerSecond = line.bytesPerSecond();
    config.maxTimeouts = kMaxTimeouts;
    ImageSender sender(payload, config);
    const auto began = Clock::now();
    while (!sender.done() && !sender.failed()) {
        std::vector<std::uint8_t> out;
        while (const auto chunk = sender.nextChunk(Clock::now(), link.peekSeq())) {
            appendDataFrame(out, link.nextSeq(), chunk->offset, chunk->bytes);
        }
        if (!out.empty() && !link.send(out)) {
            return run.broken(link, "during the transfer");
        }
        const auto deadline = sender.deadline().value_or(Clock::now() + config.ackTimeout);
        if (const auto frame = link.nextFrame(deadline)) {
            if (frame->type == typeByte(MessageType::DataAck)) {
                if (const auto next = decodeU32(frame->payload)) {
                    sender.onAck(*next, frame->seq, Clock::now());
                }
            } else if (frame->type == typeByte(MessageType::ErrorReply) ||
                       frame->type == typeByte(MessageType::TransferResult)) {
                return run.readerCode(*frame, "the transfer");
            }
        } else if (link.state() != LinkState::Open) {
            return run.broken(link, "during the transfer");
        }
        sender.onTimer(Clock::now());
    }
    if (sender.failed()) {
        std::vector<std::uint8_t> abort;
        appendFrame(abort, typeByte(MessageType::TransferAbort), link.nextSeq(), {});
        link.send(abort);
        return run.fail(READER_NO_ANSWER, "the reader stopped answering after " +
                                              std::to_string(sender.acked()) + " of " +
                                              std::to_string(payload.size()) + " bytes");
    }
    figures.took = Clock::now() - began;
    figures.lineBytesPerSecond = line.bytesPerSecond();
    figures.resentBytes = sender.resentBytes();
    figures.lostChunks = sender.lostChunks();
    figures.chunkSize = sender.currentChunkSize();
    return std::nullopt;
}

// The reader's verdict on the whole image.
Stop finishTransfer(PushRun& run, ReaderLink& link, std::uint32_t totalLength) {
    const EndReply result = endTransfer(link, totalLength);
    if (result.kind == EndReply::Silent) {
        return run.broken(link, "at the end of the transfer");
    }
    if (result.kind == EndReply::Refused) {
        return run.readerCode(result.frame, "the transferred image");
    }
    return std::nullopt;
}

std::string figuresText(const SendFigures& figures, std::size_t bytes) {
    const double seconds = std::chrono::duration<double>(figures.took).count();
    const double rate = seconds > 0 ? static_cast<double>(bytes) / seconds : 0;
    char text[192];
    std::snprintf(
        text, sizeof text,
        "%.1f s, %.0f bytes/s, %.1f%% of the line, %zu bytes sent again, %zu frames lost, chunks of %zu",
        seconds, rate, 100.0 * rate / figures.lineBytesPerSecond, figures.resentBytes, figures.lostChunks,
        figures.chunkSize);
    return text;
}

} // namespace

unsigned short pushImage(const galss::Trace& trace, const std::string& application, const std::string& reader,
                         const std::string& imagePath, const std::string& familyCode, Refusal& refusal) {
    PushRun run(trace, application, refusal);
    refusal = {};
    CheckedImage image;
    if (const Stop stop = checkImage(run, imagePath, familyCode, image)) {
        return *stop;
    }
    const auto payload = image.payload();

    unsigned short opened = READER_OK;
    const auto channel = LayerChannel::open(trace, application, opened);
    if (!channel) {
        return run.fail(opened, "channel 1 is not available");
    }
    trace.line(application + ": pushing " + fileName(imagePath) + " (version " + image.header.version.text() +
               ", " + std::to_string(payload.size()) + " bytes) to reader " + reader + " on " +
               channel->description());
    ReaderLink link(*channel);

    TransferReady terms;
    if (const Stop stop = startTransfer(run, link, image, terms)) {
        return *stop;
    }
    SendFigures figures;
    if (const Stop stop = sendPayload(run, link, payload, terms, figures)) {
        return *stop;
    }
    if (const Stop stop = finishTransfer(run, link, static_cast<std::uint32_t>(payload.size()))) {
        return *stop;
    }
    trace.line(application + ": reader " + reader + " took " + fileName(imagePath) + " (" +
               figuresText(figures, payload.size()) + ")");
    return READER_OK;
}

} // namespace atlw32
