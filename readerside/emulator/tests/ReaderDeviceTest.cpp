// The reader's rules, driven directly with requests and a made-up clock.
#include "emulator/src/ReaderDevice.h"

#include "TestImages.h"
#include "protocol/FrameParser.h"
#include "protocol/Messages.h"

#include <gtest/gtest.h>

using namespace readerside;
using namespace readerside::emulator;
using protocol::MessageType;
using protocol::ReaderCode;
using protocol::ReaderState;
using namespace std::chrono_literals;

namespace {

using Clock = ReaderDevice::Clock;

// Holds one device with a clock that moves only when a test says so, and keeps what the device
// saves and shows. Requests pass through the real encoders and the answers through the real frame
// parser, so a test sees what a host would decode. Pushing an image leaves the clock where it is;
// a test then calls wait to let reboots, installations and hangs run their course.
struct Bench {
    FlashState saved;
    std::vector<std::string> screens;
    Clock::time_point now{};
    // Declared after the members its callbacks write to, so they exist before the device can call
    // back and are destroyed after it.
    ReaderDevice device;

    // A reboot takes 2 s and an installation 3 s at real scale, with no card present. The
    // callbacks capture this, so a Bench has to stay where it was built.
    explicit Bench(FlashState flash, DeviceFaults faults = {})
        : saved(flash), device(
                            flash, DeviceTiming{1.0, 2000ms, 3000ms}, faults, false,
                            [this](const std::string& s) { screens.push_back(s); },
                            [this](const FlashState& f) { saved = f; }) {
        device.start(now);
    }

    // The result is empty when the device gives no answer, as while it hangs. Every request
    // carries sequence number 1.
    std::vector<protocol::Frame> request(MessageType type, const std::vector<std::uint8_t>& payload) {
        std::vector<std::uint8_t> out;
        device.onFrame(protocol::Frame{protocol::typeByte(type), 1, payload}, now, out);
        protocol::FrameParser parser;
        parser.feed(out);
        std::vector<protocol::Frame> frames;
        while (auto f = parser.next())
            frames.push_back(std::move(*f));
        return frames;
    }

    // Sends a whole image; the code of TransferReady, or of TransferResult once it was taken.
    ReaderCode push(const std::vector<std::uint8_t>& image, std::size_t stopAfter = SIZE_MAX) {
        const auto payload = std::span(image).subspan(firmware::kImageHeaderSize);
        // The announced size counts the bytes after the image header, while the header's first 64
        // bytes travel in the start request. The 1024 has to match the step of the loop below.
        protocol::TransferStart start{static_cast<std::uint32_t>(payload.size()), 1024, 4,
                                      std::vector<std::uint8_t>(image.begin(), image.begin() + 64)};
        const auto ready = request(MessageType::TransferStart, protocol::encode(start));
        // at() throws if the reader gave no answer, which fails the test instead of reading past
        // the end.
        const auto r = protocol::decodeTransferReady(ready.at(0).payload);
        if (r->code != ReaderCode::Ok)
            return r->code;
        // The last chunk may be short: 5000 bytes go out as four chunks of 1024 and one of 904.
        // The limit is compared with a chunk's start, so 10000 still lets the chunk at 9216
        // through, ten chunks or 10240 bytes in all.
        for (std::size_t at = 0; at < payload.size() && at < stopAfter; at += 1024) {
            const auto chunk = payload.subspan(at, std::min<std::size_t>(1024, payload.size() - at));
            std::vector<std::uint8_t> p = protocol::encodeU32(static_cast<std::uint32_t>(at));
            p.insert(p.end(), chunk.begin(), chunk.end());
            // Answers to data are ignored, so the loop keeps sending even after the reader has
            // hung.
            request(MessageType::TransferData, p);
        }
        // Leaves the transfer open on purpose; Ok then says only that the start was accepted.
        if (stopAfter != SIZE_MAX)
            return ReaderCode::Ok;
        const auto end = request(MessageType::TransferEnd,
                                 protocol::encodeU32(static_cast<std::uint32_t>(payload.size())));
        return *protocol::decodeCode(end.at(0).payload);
    }

    void wait(Clock::duration d) {
        const auto until = now + d;
        // Goes from event to event instead of straight to the end, because handling one may set up
        // the next: after an accepted application, the reboot ends at 2 s and the installation at
        // 5 s. An event exactly at the end of the wait is still handled.
        while (auto e = device.nextEvent()) {
            if (*e > until)
                break;
            now = *e;
            device.tick(now);
        }
        now = until;
    }

    protocol::StatusReply status() {
        const auto frames = request(MessageType::StatusQuery, {});
        return *protocol::decodeStatusReply(frames.at(0).payload);
    }
};

// The running and previous versions are equal, as main also sets them for a reader in the
// application state.
FlashState app(firmware::ImageVersion v, int speed = 1) {
    return {ReaderState::Application, v, v, speed};
}
FlashState prepared() {
    return {ReaderState::Prepared, {2, 98}, {2, 10}, 1};
}
FlashState interrupted() {
    return {ReaderState::Interrupted, {0, 0}, {2, 10}, 1};
}

} // namespace

// Each row starts a new reader in the given state, pushes one image and compares both the code and
// what runs afterwards. Refused rows expect the state and version they began with.
TEST(ReaderDevice, VersionRules) {
    using emutest::application;
    using emutest::preparation;
    struct Case {
        const char* name;
        FlashState before;
        std::vector<std::uint8_t> image;
        ReaderCode code;
        ReaderState stateAfter;
        firmware::ImageVersion versionAfter;
    };
    const std::vector<Case> cases{
        {"2.10 takes preparation",
         app({2, 10}),
         preparation(),
         ReaderCode::Ok,
         ReaderState::Prepared,
         {2, 98}},
        {"2.10 wants preparation before 3.00",
         app({2, 10}),
         application({3, 0}),
         ReaderCode::NotPrepared,
         ReaderState::Application,
         {2, 10}},
        {"2.10 refuses 2.10",
         app({2, 10}),
         application({2, 10}),
         ReaderCode::SameVersion,
         ReaderState::Application,
         {2, 10}},
        {"3.00 refuses preparation as older",
         app({3, 0}),
         preparation(),
         ReaderCode::OlderVersion,
         ReaderState::Application,
         {3, 0}},
        {"3.00 refuses 3.00",
         app({3, 0}),
         application({3, 0}),
         ReaderCode::SameVersion,
         ReaderState::Application,
         {3, 0}},
        {"3.00 refuses 2.10",
         app({3, 0}),
         application({2, 10}),
         ReaderCode::OlderVersion,
         ReaderState::Application,
         {3, 0}},
        {"prepared takes 3.00",
         prepared(),
         application({3, 0}),
         ReaderCode::Ok,
         ReaderState::Application,
         {3, 0}},
        {"prepared goes back to 2.10",
         prepared(),
         application({2, 10}),
         ReaderCode::Ok,
         ReaderState::Application,
         {2, 10}},
        {"prepared takes preparation again",
         prepared(),
         preparation(),
         ReaderCode::Ok,
         ReaderState::Prepared,
         {2, 98}},
        {"interrupted takes preparation",
         interrupted(),
         preparation(),
         ReaderCode::Ok,
         ReaderState::Prepared,
         {2, 98}},
        {"interrupted wants preparation first",
         interrupted(),
         application({3, 0}),
         ReaderCode::NotPrepared,
         ReaderState::Interrupted,
         {0, 0}},
        {"other model",
         prepared(),
         emutest::smallImage(firmware::ImageKind::Application, {3, 0}, 5000, "3518"),
         ReaderCode::WrongFamily,
         ReaderState::Prepared,
         {2, 98}},
    };
    for (const auto& c : cases) {
        Bench bench(c.before);
        EXPECT_EQ(bench.push(c.image), c.code) << c.name;
        // Long enough for a reboot and an installation, 5 s together; after a refusal it only
        // moves the clock.
        bench.wait(10s);
        EXPECT_EQ(bench.device.running().state, c.stateAfter) << c.name;
        EXPECT_EQ(bench.device.running().version, c.versionAfter) << c.name;
        // What was last handed to the persist callback has to equal the flash in memory, so no
        // change went unsaved.
        EXPECT_EQ(bench.saved, bench.device.flash()) << c.name;
    }
}

TEST(ReaderDevice, DamagedPayloadIsRefusedAtTheEnd) {
    Bench bench(prepared());
    auto image = emutest::application({3, 0});
    image[firmware::kImageHeaderSize + 100] ^= 0xFF; // the header still holds; the digest does not
    EXPECT_EQ(bench.push(image), ReaderCode::BadImage);
    // The query is answered without any wait, so a bad digest does not send the reader into a
    // reboot.
    EXPECT_EQ(bench.status().state, ReaderState::Prepared);
}

TEST(ReaderDevice, RebootAndInstallationTakeTheirTimeAndResetTheSpeed) {
    // Starts at speed code 2 so that the later fall to 9600 is a real change.
    Bench bench(app({2, 10}, 2));
    EXPECT_EQ(bench.device.listenBaud(), 19200u);
    ASSERT_EQ(bench.push(emutest::preparation()), ReaderCode::Ok);
    EXPECT_FALSE(bench.device.hearing());
    bench.wait(1900ms);
    EXPECT_FALSE(bench.device.hearing());
    // The two waits add up to 2.1 s, just past the 2 s reboot, so the end is pinned between 1.9 s
    // and 2.1 s.
    bench.wait(200ms);
    ASSERT_TRUE(bench.device.hearing());
    EXPECT_EQ(bench.device.listenBaud(), 9600u); // the preparation software speaks at 9600 only
    EXPECT_EQ(bench.status().state, ReaderState::Prepared);

    ASSERT_EQ(bench.push(emutest::application({3, 0})), ReaderCode::Ok);
    bench.wait(4900ms); // reboot 2 s + installation 3 s
    EXPECT_FALSE(bench.device.hearing());
    // Now 5.1 s after the push, just past the 5 s total.
    bench.wait(200ms);
    ASSERT_TRUE(bench.device.hearing());
    EXPECT_EQ(bench.status().major, 3);
    EXPECT_EQ(bench.device.listenBaud(), 9600u);
    EXPECT_EQ(bench.saved.speedCode, 1);
}

TEST(ReaderDevice, PowerLossDuringAnApplicationLeavesItInterrupted) {
    Bench bench(prepared());
    // Half an image: the old application is already erased in flash, though the reader
    // still runs its preparation software and would take the image again.
    ASSERT_EQ(bench.push(emutest::application({3, 0}), 10000), ReaderCode::Ok);
    // The saved state and the reported one differ here: the first is what the next boot would
    // load, the second what is still running.
    EXPECT_EQ(bench.saved.state, ReaderState::Interrupted);
    EXPECT_EQ(bench.saved.previous, (firmware::ImageVersion{2, 10}));
    EXPECT_EQ(bench.status().state, ReaderState::Prepared);
    // A new start replaces the unfinished transfer, so a host can begin again without a reboot.
    EXPECT_EQ(bench.push(emutest::application({3, 0})), ReaderCode::Ok);

    // The power loss is played by a second reader built from an interrupted flash state, with the
    // same state and previous version as were saved above.
    Bench rebooted(interrupted());
    EXPECT_EQ(rebooted.screens.back(), "Installation interrompue - Rechargez la version 2.10");
}

TEST(ReaderDevice, HangsAtTheChosenPointThenTheWatchdogRestartsIt) {
    DeviceFaults faults;
    // Push sends up to 10240 bytes, well past this point, so the hang falls among the data
    // requests and the end request is never sent.
    faults.stopAt = 8000;
    faults.stopFor = 5000ms;
    Bench bench(prepared(), faults);
    bench.push(emutest::application({3, 0}), 10000);
    EXPECT_FALSE(bench.device.hearing());
    bench.wait(6900ms); // 5 s hung, then most of the 2 s reboot
    EXPECT_FALSE(bench.device.hearing());
    // 5 s hung plus 2 s of reboot make 7 s; the waits check at 6.9 s and at 7.1 s.
    bench.wait(200ms);
    ASSERT_TRUE(bench.device.hearing());
    // The reader was running its preparation software when it hung, but it boots from flash, which
    // the transfer had already marked as interrupted.
    EXPECT_EQ(bench.status().state, ReaderState::Interrupted);
}
