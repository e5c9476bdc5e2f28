// Sender and receiver of an image over a simulated line that loses and delays frames.
#include "protocol/ImageReceiver.h"
#include "protocol/ImageSender.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <vector>

using namespace readerside::protocol;
using namespace std::chrono_literals;

namespace {

struct Outcome {
    std::vector<std::uint8_t> received;
    bool done = false;
    bool failed = false;
    std::size_t resent = 0;
};

// Each step is one chunk's line time: the sender writes, the line delivers with a delay of
// `delay` steps, the receiver acks at once. Chunks numbered in `lost` vanish on the line.
Outcome run(const std::vector<std::uint8_t>& payload, SenderConfig config, std::set<int> lost, int delay,
            bool silentReader = false) {
    ImageSender sender(payload, config);
    ImageReceiver receiver(static_cast<std::uint32_t>(payload.size()));
    Outcome out;
    struct InFlight {
        int arrives;
        Chunk chunk;
    };
    std::deque<InFlight> line;
    auto now = ImageSender::Clock::time_point{};
    int sent = 0;
    for (int step = 0; step < 100000 && !sender.done() && !sender.failed(); ++step) {
        now += 100ms;
        sender.onTimer(now);
        if (auto c = sender.nextChunk(now)) {
            if (!lost.contains(sent))
                line.push_back({step + delay, *c});
            ++sent;
        }
        while (!line.empty() && line.front().arrives <= step) {
            const Chunk c = line.front().chunk;
            line.pop_front();
            if (silentReader)
                continue;
            const auto fresh = receiver.accept(c.offset, c.bytes);
            out.received.insert(out.received.end(), fresh.begin(), fresh.end());
            sender.onAck(receiver.expected(), now);
        }
    }
    out.done = sender.done();
    out.failed = sender.failed();
    out.resent = sender.resentBytes();
    return out;
}

std::vector<std::uint8_t> pattern(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return v;
}

} // namespace

TEST(ImageTransfer, DeliversThePayloadThroughLosses) {
    const auto payload = pattern(10 * 1024 + 17);
    struct Case {
        const char* name;
        std::set<int> lost;
        std::size_t maxResent; // a lost chunk costs at most one window sent again
    };
    const SenderConfig config{1024, 4, 1000ms, 3};
    const std::vector<Case> cases{
        {"clean line", {}, 0},
        {"first chunk lost", {0}, 4 * 1024},
        {"one chunk lost mid-way", {5}, 4 * 1024},
        {"last chunk lost", {10}, 1024},
        {"chunk and its resend lost", {3, 8}, 8 * 1024},
    };
    for (const auto& c : cases) {
        const Outcome out = run(payload, config, c.lost, 2);
        EXPECT_TRUE(out.done) << c.name;
        EXPECT_EQ(out.received, payload) << c.name;
        EXPECT_LE(out.resent, c.maxResent) << c.name;
        if (c.lost.empty()) {
            EXPECT_EQ(out.resent, 0u) << c.name;
        }
    }
}

TEST(ImageTransfer, SilentReaderFailsAfterTimeouts) {
    const auto payload = pattern(8 * 1024);
    const Outcome out = run(payload, SenderConfig{1024, 4, 1000ms, 3}, {}, 1, true);
    EXPECT_FALSE(out.done);
    EXPECT_TRUE(out.failed);
}

TEST(ImageTransfer, ReceiverKeepsOrder) {
    ImageReceiver r(10);
    const std::vector<std::uint8_t> b{1, 2, 3, 4, 5, 6};
    EXPECT_TRUE(r.accept(4, std::span(b).first(4)).empty()); // past a gap
    EXPECT_EQ(r.accept(0, std::span(b).first(4)).size(), 4u);
    EXPECT_EQ(r.accept(2, std::span(b).first(4)).size(), 2u); // overlap gives the new tail
    EXPECT_TRUE(r.accept(0, std::span(b).first(4)).empty());  // old news
    EXPECT_TRUE(r.accept(6, b).empty());                      // runs past the end
    EXPECT_EQ(r.accept(6, std::span(b).first(4)).size(), 4u);
    EXPECT_TRUE(r.complete());
}
