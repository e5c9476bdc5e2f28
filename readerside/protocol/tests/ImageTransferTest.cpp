// Sender and receiver of an image over a simulated line that loses, damages, repeats and
// delays frames in both directions.
#include "protocol/ImageReceiver.h"
#include "protocol/ImageSender.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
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
    int timeouts = 0; // times the sender had to wait for its timer
    int steps = 0;
};

struct LineFaults {
    std::set<int> lostData;     // numbers of data frames (in writing order) that never arrive
    std::set<int> lostAcks;     // numbers of acks (in sending order) that never arrive
    std::set<int> repeatedData; // data frames that arrive twice
    bool silentReader = false;
    int silentFromFrame = -1; // the reader hangs when this data frame reaches it
};

LineFaults losing(std::set<int> data, std::set<int> acks = {}) {
    LineFaults f;
    f.lostData = std::move(data);
    f.lostAcks = std::move(acks);
    return f;
}

LineFaults repeating(std::set<int> data) {
    LineFaults f;
    f.repeatedData = std::move(data);
    return f;
}

// Each step is 10 ms. The sender writes what it may; a frame reaches the reader `delay` steps
// later and its ack comes back `delay` steps after that, both in order.
Outcome run(const std::vector<std::uint8_t>& payload, SenderConfig config, const LineFaults& faults,
            int delay = 3) {
    ImageSender sender(payload, config);
    ImageReceiver receiver(static_cast<std::uint32_t>(payload.size()),
                           static_cast<std::uint32_t>(config.window * config.chunkSize));
    Outcome out;
    struct Flying {
        int arrives;
        std::uint16_t seq;
        std::uint32_t offset;
        std::vector<std::uint8_t> bytes;
    };
    struct Ack {
        int arrives;
        std::uint16_t seq;
        std::uint32_t next;
    };
    std::deque<Flying> toReader;
    std::deque<Ack> toHost;
    auto now = ImageSender::Clock::time_point{};
    std::uint16_t seq = 65530; // wraps during the run
    int written = 0;
    int acks = 0;
    for (int step = 0; step < 200000 && !sender.done() && !sender.failed(); ++step) {
        now += 10ms;
        out.steps = step;
        if (const auto due = sender.deadline(); due && now >= *due)
            ++out.timeouts;
        sender.onTimer(now);
        while (auto c = sender.nextChunk(now, seq)) {
            const int number = written++;
            Flying f{step + delay, seq, c->offset, {c->bytes.begin(), c->bytes.end()}};
            if (!faults.lostData.contains(number)) {
                toReader.push_back(f);
                if (faults.repeatedData.contains(number))
                    toReader.push_back(f);
            }
            ++seq;
        }
        while (!toReader.empty() && toReader.front().arrives <= step) {
            const Flying f = toReader.front();
            toReader.pop_front();
            if (faults.silentReader || (faults.silentFromFrame >= 0 && acks >= faults.silentFromFrame))
                continue;
            const auto fresh = receiver.accept(f.offset, f.bytes);
            out.received.insert(out.received.end(), fresh.begin(), fresh.end());
            if (!faults.lostAcks.contains(acks++))
                toHost.push_back({step + delay, f.seq, receiver.expected()});
        }
        while (!toHost.empty() && toHost.front().arrives <= step) {
            sender.onAck(toHost.front().next, toHost.front().seq, now);
            toHost.pop_front();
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

// Fixed chunks, so that frame numbers name the same bytes in every case.
SenderConfig fixedChunks() {
    SenderConfig config{1024, 4, 1000ms, 3};
    config.minChunkSize = 1024;
    return config;
}

} // namespace

TEST(ImageTransfer, EachLossCostsOnlyWhatItDamagedAndNoTimerWhileTheReaderTalks) {
    const auto payload = pattern(16 * 1024 + 17); // 17 chunks, the last one short
    struct Case {
        const char* name;
        LineFaults faults;
        std::size_t resent; // bytes sent again
        int timeouts;       // waits for the timer
    };
    const std::vector<Case> cases{
        {"clean line", {}, 0, 0},
        {"first chunk lost", losing({0}), 1024, 0},
        {"one chunk lost mid-way", losing({5}), 1024, 0},
        {"two chunks of one window lost", losing({5, 7}), 2048, 0},
        {"a chunk and its resend lost", losing({3, 7}), 2048, 0},
        {"a chunk lost three times", losing({3, 7, 9}), 3072, 0},
        {"last chunk lost: the ack request shows it", losing({16}), 17, 0},
        {"acks lost: the next one covers them", losing({}, {0, 1, 2, 9}), 0, 0},
        {"frames repeated: acked again, taken once", repeating({2, 6}), 0, 0},
        {"chunk lost and acks lost after it", losing({5}, {5, 6}), 1024, 0},
        {"last chunk and the ack request lost: the timer", losing({16, 17}), 17, 1},
        {"last ack lost and the ack request's too: the timer", losing({}, {16, 17}), 17, 1},
    };
    for (const auto& c : cases) {
        const Outcome out = run(payload, fixedChunks(), c.faults);
        EXPECT_TRUE(out.done) << c.name;
        EXPECT_FALSE(out.failed) << c.name;
        EXPECT_EQ(out.received, payload) << c.name;
        EXPECT_EQ(out.resent, c.resent) << c.name;
        EXPECT_EQ(out.timeouts, c.timeouts) << c.name;
    }
}

TEST(ImageTransfer, APeriodicFaultNeverHitsTheSameChunkForever) {
    // Every 4th frame written is lost, resends included: a go-back of the whole window would
    // land the fault on the same chunk again and again.
    const auto payload = pattern(64 * 1024);
    std::set<int> lost;
    for (int n = 3; n < 2000; n += 4)
        lost.insert(n);
    const Outcome out = run(payload, fixedChunks(), losing(lost));
    EXPECT_TRUE(out.done);
    EXPECT_EQ(out.received, payload);
    EXPECT_EQ(out.timeouts, 0);
}

TEST(ImageTransfer, ASilentReaderFailsAfterItsTimeoutsAndOnlyThen) {
    const auto payload = pattern(8 * 1024);
    LineFaults deaf;
    deaf.silentReader = true;
    const Outcome silent = run(payload, fixedChunks(), deaf);
    EXPECT_FALSE(silent.done);
    EXPECT_TRUE(silent.failed);
    EXPECT_EQ(silent.timeouts, 4);

    // A line that carries far more than its stated rate (an emulated one, time-scaled) must not
    // push the silence verdict as far ahead as the bytes written would take at that rate.
    SenderConfig fast = fixedChunks();
    fast.lineBytesPerSecond = 1000; // 64 KiB would take over a minute at this rate
    LineFaults hangs;
    hangs.silentFromFrame = 40;
    const Outcome hung = run(pattern(64 * 1024), fast, hangs);
    EXPECT_TRUE(hung.failed);
    EXPECT_LT(hung.steps, 2000) << "20 s to notice a silent reader";

    // A reader that keeps answering while most of the line is lost never fails.
    std::set<int> lost;
    for (int n = 0; n < 3000; ++n)
        if (n % 3 != 2)
            lost.insert(n);
    const Outcome noisy = run(payload, fixedChunks(), losing(lost));
    EXPECT_TRUE(noisy.done);
    EXPECT_EQ(noisy.received, payload);
}

TEST(ImageTransfer, ChunksShrinkOnADamagedLineAndStayWholeOnACleanOne) {
    const auto payload = pattern(200 * 1024);
    SenderConfig config{1024, 4, 1000ms, 3};
    config.minChunkSize = 64;
    ImageSender clean(payload, config);
    EXPECT_EQ(clean.currentChunkSize(), 1024u);

    std::set<int> lost;
    for (int n = 5; n < 100000; n += 12)
        lost.insert(n);
    const Outcome noisy = run(payload, config, losing(lost));
    EXPECT_TRUE(noisy.done);
    EXPECT_EQ(noisy.received, payload);
    // One frame in twelve lost: whole 1 KiB chunks would have cost far more than this.
    EXPECT_LT(noisy.resent, payload.size() / 5);
}

TEST(ImageTransfer, ReceiverHoldsChunksPastAGapWithinItsWindow) {
    ImageReceiver r(12, 8);
    const std::vector<std::uint8_t> b{1, 2, 3, 4, 5, 6};
    EXPECT_TRUE(r.accept(4, std::span(b).first(4)).empty()); // past a gap: held
    EXPECT_EQ(r.expected(), 0u);
    EXPECT_EQ(r.accept(0, std::span(b).first(4)).size(), 8u); // fills the gap, the held part follows
    EXPECT_EQ(r.expected(), 8u);
    EXPECT_TRUE(r.accept(2, std::span(b).first(4)).empty());  // old news
    EXPECT_TRUE(r.accept(8, b).empty());                      // runs past the end
    EXPECT_TRUE(r.accept(12, {}).empty());                    // an ack request holds nothing
    EXPECT_EQ(r.accept(6, std::span(b).first(4)).size(), 2u); // overlap gives the new tail
    EXPECT_EQ(r.accept(10, std::span(b).first(2)).size(), 2u);
    EXPECT_TRUE(r.complete());

    ImageReceiver narrow(100, 8);
    EXPECT_TRUE(narrow.accept(4, std::span(b).first(4)).empty()); // within reach: held
    EXPECT_TRUE(narrow.accept(8, std::span(b).first(4)).empty()); // beyond it: dropped
    EXPECT_EQ(narrow.accept(0, std::span(b).first(4)).size(), 8u);
    EXPECT_EQ(narrow.expected(), 8u);
}
