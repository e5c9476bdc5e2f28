// The probe: status query, then the version query for the kernel version area.
#include "ReaderQueries.h"

#include "ReaderLink.h"
#include "ReaderService.h"

namespace atlw32 {
namespace {

using namespace readerside::protocol;
using std::chrono::milliseconds;

// A failed port try is three calls, and a search is ten tries: a silent line must cost
// little. At 9600 baud a status round trip takes about 35 ms.
constexpr milliseconds kAnswerTimeout{150};
constexpr int kStatusAttempts = 2;

const char* stateText(ReaderState state) {
    switch (state) {
    case ReaderState::Application:
        return "application";
    case ReaderState::Prepared:
        return "prepared";
    case ReaderState::Interrupted:
        return "installation interrupted";
    }
    return "unknown state";
}

} // namespace

unsigned short consultReader(const galss::Trace& trace, const std::string& application,
                             const std::string& reader, ReaderSnapshot& snapshot) {
    snapshot = ReaderSnapshot{};
    unsigned short result = READER_OK;
    const auto channel = LayerChannel::open(trace, application, result);
    if (!channel) {
        return result;
    }
    ReaderLink link(*channel);
    // A query is asked again in case the first was lost on the line; a late answer to the
    // first still counts while the second is waited for.
    const auto ask = [&](MessageType query, MessageType answer) {
        const std::uint16_t firstTry = link.peekSeq();
        Reply reply;
        for (int attempt = 0; attempt < kStatusAttempts && reply.kind == Reply::Silent; ++attempt) {
            reply = link.request(query, {}, answer, kAnswerTimeout, firstTry);
        }
        return reply;
    };
    const Reply status = ask(MessageType::StatusQuery, MessageType::StatusReply);
    const auto decoded =
        status.kind == Reply::Answered ? decodeStatusReply(status.frame.payload) : std::nullopt;
    if (!decoded) {
        trace.line(application + ": no answer from reader " + reader + " on " + channel->description());
        return READER_NO_ANSWER;
    }
    snapshot.answered = true;
    snapshot.status = *decoded;
    const Reply version = ask(MessageType::VersionQuery, MessageType::VersionReply);
    if (version.kind == Reply::Answered) {
        if (const auto versions = decodeVersionReply(version.frame.payload)) {
            snapshot.hasVersion = true;
            snapshot.kernel = versions->kernel;
        }
    }
    const bool card = (decoded->flags & kStatusCardPresent) != 0;
    trace.line(application + ": reader " + reader + " answers on " + channel->description() + ": " +
               stateText(decoded->state) + " " + std::to_string(decoded->major) + "." +
               (decoded->minor < 10 ? "0" : "") + std::to_string(decoded->minor) +
               (card ? ", card in" : ", no card"));
    return card ? READER_OK : READER_STATE_OK;
}

} // namespace atlw32
