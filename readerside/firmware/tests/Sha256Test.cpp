// The digest against the standard's examples, at the padding's edges, and piece by piece.
#include "firmware/Sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

using namespace readerside::firmware;

namespace {

// Checks the one-shot sha256 against fixed digests, then uses its result as the reference for the
// Sha256 class fed in pieces. Messages come from text viewed as bytes or from a repeatable pattern
// of a given length, and digests are compared as lowercase hex. A final test reuses one hasher to
// show that nothing is carried over from one message to the next.
std::string hex(const Digest& d) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (auto byte : d) {
        // The high half comes first: 0xba gives "b", then "a".
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

// The span only points into the text, so the text must outlive its use.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Byte 0 is 7, byte 1 is 38 and byte 9 is 286 - 256 = 30. The digests in LengthsAtThePaddingsEdges
// hold for this formula only; changing it means computing them anew.
std::vector<std::uint8_t> pattern(std::size_t length) {
    std::vector<std::uint8_t> b(length);
    for (std::size_t i = 0; i < length; ++i)
        b[i] = static_cast<std::uint8_t>(i * 31 + 7);
    return b;
}

} // namespace

TEST(Sha256, StandardExamples) {
    struct Case {
        std::string message;
        const char* digest;
    };
    // The million letters make exactly 15625 blocks of 64 bytes, so the padding gets a block of
    // its own after a long run.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmn"
         "opqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hex(sha256(bytesOf(c.message))), c.digest) << c.message.size() << " bytes";
}

// 55 bytes still take the length in their own block, 56 need a second one, 64 fill one whole.
TEST(Sha256, LengthsAtThePaddingsEdges) {
    struct Case {
        std::size_t length;
        const char* digest;
    };
    // 119 is 64 + 55 and 120 is 64 + 56: the same edge again, now with a full block before it.
    const Case cases[] = {
        {55, "8aa994584139d128848eeebc4e815639ba5ab6e6e39574195a63ac4f14f7c43b"},
        {56, "ad574708f75c044c9b85de64cb568ee7711ff4f36448c6242f053ba8f6cc2b63"},
        {63, "280ed3e8ff1df845b2e7dfe6ac6cee817bef20e783cc65abc41b818b4d2fe076"},
        {64, "c6ab9724ade5b6a7a1edfffb12f3aa9181351355af8fd08c919952ad211339dd"},
        {65, "788367c73c7ddf4c53f65e68cc0d943e6227ab55b0e78ba63ace822b1c6301c0"},
        {119, "3d610547d68216dedf7435a4fb6260353911f6b3fd3f18805ddb8be285d726fe"},
        {120, "1f80156a804cb7862ad113e8200e9d74499723e7c7854d5f48776d3148e09656"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hex(sha256(pattern(c.length))), c.digest) << c.length << " bytes";
}

TEST(Sha256, PiecesGiveTheWholesDigestWhereverTheyCut) {
    const auto message = pattern(300);
    const Digest whole = sha256(message);
    // Sizes around 64 make the cuts fall before, on and after a block's end. With 65, each later
    // cut drifts one byte further into a block.
    for (std::size_t piece : {1u, 3u, 55u, 63u, 64u, 65u, 127u, 299u}) {
        Sha256 h;
        std::span<const std::uint8_t> rest = message;
        while (!rest.empty()) {
            // The last piece may be shorter: 299 is followed by 1, and two pieces of 127 by 46.
            const std::size_t take = std::min(piece, rest.size());
            h.update(rest.first(take));
            h.update({}); // an empty piece changes nothing
            rest = rest.subspan(take);
        }
        EXPECT_EQ(h.finish(), whole) << "pieces of " << piece;
    }
}

TEST(Sha256, FinishStartsAfresh) {
    Sha256 h;
    h.update(bytesOf("something before"));
    // This digest is dropped; the call is made for its reset. A byte or a length count left over
    // from the first message would change the digest of "abc".
    h.finish();
    h.update(bytesOf("abc"));
    EXPECT_EQ(hex(h.finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}
