// The frame parser against the line's troubles: splits, garbage, damage and false starts.
#include "protocol/FrameParser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

using namespace readerside::protocol;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds streams of good, damaged and cut frames, feeds them to the parser in pieces of several
// sizes, and compares what comes out with what was sent. The helpers make predictable payloads and
// join byte strings. Draining next() after each feed mirrors how the parser is meant to be driven.
Frame makeFrame(std::uint8_t type, std::uint16_t seq, std::size_t size, std::uint8_t fill = 0) {
    Frame f{type, seq, Bytes(size)};
    std::iota(f.payload.begin(), f.payload.end(), fill); // holds 0xA5 bytes for sizes > 165
    return f;
}

// piece must be above zero, or the loop never advances.
std::vector<Frame> parseAll(const Bytes& stream, std::size_t piece) {
    FrameParser parser;
    std::vector<Frame> frames;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        parser.feed(std::span(stream).subspan(at, std::min(piece, stream.size() - at)));
        while (auto f = parser.next())
            frames.push_back(std::move(*f));
    }
    return frames;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace

TEST(FrameParser, DeliversFramesWhateverTheSplit) {
    // Covers an empty payload, the highest sequence number and a payload of the largest size that
    // itself begins with the start byte.
    const std::vector<Frame> sent{makeFrame(0x01, 0, 0), makeFrame(0x11, 1, 1024), makeFrame(0x81, 0xFFFF, 4),
                                  makeFrame(0x11, 2, kMaxPayload, 0xA5)};
    Bytes stream;
    for (const auto& f : sent)
        appendFrame(stream, f.type, f.seq, f.payload);
    // Pieces of 1, 3 and 7 bytes are all shorter than the 8-byte header, so even headers arrive
    // split.
    for (std::size_t piece :
         {std::size_t{1}, std::size_t{3}, std::size_t{7}, std::size_t{1000}, stream.size()})
        EXPECT_EQ(parseAll(stream, piece), sent) << "piece " << piece;
}

TEST(FrameParser, ResyncsAfterDamage) {
    const Frame a = makeFrame(0x81, 7, 4);
    const Frame b = makeFrame(0x11, 8, 300);
    const Bytes good = encodeFrame(b);
    Bytes badCrc = encodeFrame(a);
    // Byte 10 is the third payload byte: the header still passes and only the frame CRC fails,
    // hence one CRC error.
    badCrc[10] ^= 0x01;
    Bytes badHeader = encodeFrame(a);
    // Byte 4 is the low length byte, so 4 becomes 68; the header CRC catches it and no CRC error
    // is counted.
    badHeader[4] ^= 0x40;
    Bytes truncated = encodeFrame(makeFrame(0x11, 9, 300));
    truncated.resize(100); // a frame cut short by a line drop; the next one starts inside its length
    Bytes oversize{kStartByte, 0x11, 0, 0, 0xFF, 0xFF, 0, 0};

    struct Case {
        std::string name;
        Bytes stream;
        std::vector<Frame> expected;
        std::size_t crcErrors;
        bool idleAtEnd = false; // the line goes quiet after the stream
    };
    // The two cut-frame cases differ in what follows. The cut frame announced 312 bytes and
    // delivered 100. With 328 more behind it, the parser fills the gap from the next frame, fails
    // the CRC once and finds both good frames on rescanning. With only 16 more it keeps waiting,
    // and frame a appears only after lineIdle().
    const std::vector<Case> cases{
        {"garbage before", concat({Bytes{0x00, 0xA5, 0xA5, 0x13, 0xFF, 0xA5}, good}), {b}, 0},
        {"garbage between", concat({encodeFrame(a), Bytes(50, 0xA5), good}), {a, b}, 0},
        {"bad CRC then good", concat({badCrc, good}), {b}, 1},
        {"bad header then good", concat({badHeader, good}), {b}, 0},
        {"cut frame, more traffic", concat({truncated, good, encodeFrame(a)}), {b, a}, 1},
        {"cut frame, line quiet", concat({truncated, encodeFrame(a)}), {a}, 0, true},
        {"absurd length then good", concat({oversize, good}), {b}, 0},
        {"only garbage", Bytes(64, 0xA5), {}, 0},
    };
    for (const auto& c : cases) {
        // Byte by byte, the parser stops and resumes at each position; in one piece, it has to
        // recover within a single round of next() calls.
        for (std::size_t piece : {std::size_t{1}, c.stream.size()}) {
            FrameParser parser;
            std::vector<Frame> got;
            for (std::size_t at = 0; at < c.stream.size(); at += piece) {
                parser.feed(std::span(c.stream).subspan(at, std::min(piece, c.stream.size() - at)));
                while (auto f = parser.next())
                    got.push_back(std::move(*f));
            }
            if (c.idleAtEnd) {
                parser.lineIdle();
                while (auto f = parser.next())
                    got.push_back(std::move(*f));
            }
            EXPECT_EQ(got, c.expected) << c.name << ", piece " << piece;
            EXPECT_EQ(parser.stats().crcErrors, c.crcErrors) << c.name;
        }
    }
}

TEST(FrameParser, BufferStaysBoundedOnEndlessGarbage) {
    FrameParser parser;
    Bytes noise(4096);
    // A fixed seed gives the same noise on each run, so a failure can be repeated.
    std::uint32_t x = 12345;
    for (auto& b : noise) {
        x = x * 1103515245u + 12345u;
        // Takes the top byte because the low bits of such a generator repeat after short periods.
        b = static_cast<std::uint8_t>(x >> 24);
    }
    for (int round = 0; round < 100; ++round) {
        parser.feed(noise);
        while (parser.next()) {
        }
        // Once drained, the buffer can hold at most one unfinished frame, however much noise went
        // through.
        EXPECT_LE(parser.buffered(), kHeaderSize + kMaxPayload + kTrailerSize);
    }
}
