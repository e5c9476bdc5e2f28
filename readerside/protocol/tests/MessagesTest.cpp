// Message payloads survive encoding, and decoders refuse payloads of the wrong shape.
#include "protocol/Messages.h"

#include <gtest/gtest.h>

using namespace readerside::protocol;

// Each message is encoded, decoded again and compared field by field, so encoder and decoder have
// to agree on the layout. Decoders return a result that tests false on refusal, which is why
// ASSERT_TRUE comes before any field is read.
TEST(Messages, RoundTrip) {
    const StatusReply status{ReaderState::Prepared, 2, 98, kStatusCardPresent};
    const auto s = decodeStatusReply(encode(status));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->state, ReaderState::Prepared);
    EXPECT_EQ(s->minor, 98);
    EXPECT_EQ(s->flags, kStatusCardPresent);

    VersionReply version{3, 0, {}};
    // Ten characters: the literal's terminating zero is not copied.
    std::copy_n("NOYAU 3.00", 10, version.kernel.begin());
    const auto v = decodeVersionReply(encode(version));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->kernel, version.kernel);

    // 901120 is above 65535, so a length cut to 16 bits would show.
    const TransferStart start{901120, 1024, 4, std::vector<std::uint8_t>(64, 0x5A)};
    const auto t = decodeTransferStart(encode(start));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->totalLength, 901120u);
    EXPECT_EQ(t->chunkSize, 1024);
    EXPECT_EQ(t->window, 4);
    EXPECT_EQ(t->imageHeader, start.imageHeader);

    const auto r = decodeTransferReady(encode(TransferReady{ReaderCode::OlderVersion, 512, 2}));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->code, ReaderCode::OlderVersion);

    std::vector<std::uint8_t> frame;
    const std::vector<std::uint8_t> data{1, 2, 3};
    appendDataFrame(frame, 5, 0x01020304, data);
    // The decoder takes the payload alone, so the header is skipped; 7 is the four offset bytes
    // plus the three of data.
    const auto d = decodeTransferData(std::span(frame).subspan(kHeaderSize, 7));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->offset, 0x01020304u);
    EXPECT_TRUE(std::equal(d->bytes.begin(), d->bytes.end(), data.begin(), data.end()));
}

TEST(Messages, WrongSizesAreRefused) {
    const std::vector<std::uint8_t> three(3), five(5);
    EXPECT_FALSE(decodeStatusReply(three));
    EXPECT_FALSE(decodeStatusReply(std::vector<std::uint8_t>{9, 2, 10, 0})); // unknown state
    EXPECT_FALSE(decodeVersionReply(five));
    EXPECT_FALSE(decodeTransferStart(five));
    EXPECT_FALSE(decodeTransferReady(three));
    // Too short even for the four-byte offset.
    EXPECT_FALSE(decodeTransferData(three));
    // One byte too many: a longer payload is refused, not cut to its first four bytes.
    EXPECT_FALSE(decodeU32(five));
    EXPECT_FALSE(decodeCode(three));
}
