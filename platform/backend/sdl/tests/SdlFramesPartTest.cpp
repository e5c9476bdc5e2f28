// Taking a frame when the window system says which part of it changed.
#include "backend/sdl/src/SdlFrames.h"

#include <gtest/gtest.h>

#include <vector>

using namespace platform;

// Only the part said to have changed is compared and copied: a change outside it is not
// seen (the window system vouches for it), one inside it is, cut to what differs; a part
// reaching past the frame is cut to it, and a new size still takes the frame whole.
TEST(SdlFramesPart, OnlyThePartSaidToHaveChangedIsLookedAt) {
    std::vector<std::uint32_t> frame(8 * 4, 0xC0C0C0u);
    sdl::Shadow shadow;
    EXPECT_TRUE(shadow.take(frame.data(), 8, 4, sdl::Area{2, 1, 2, 2})); // first: whole
    EXPECT_EQ(shadow.dirty, (sdl::Area{0, 0, 8, 4}));
    shadow.dirty.reset();

    frame[0] = 1;         // outside
    frame[2 * 8 + 3] = 2; // inside
    EXPECT_TRUE(shadow.take(frame.data(), 8, 4, sdl::Area{2, 1, 2, 2}));
    EXPECT_EQ(shadow.dirty, (sdl::Area{3, 2, 1, 1}));
    EXPECT_EQ(shadow.pixels[0], 0xC0C0C0u) << "outside the part: not taken";
    EXPECT_EQ(shadow.pixels[2 * 8 + 3], 2u);
    shadow.dirty.reset();

    EXPECT_FALSE(shadow.take(frame.data(), 8, 4, sdl::Area{4, 0, 4, 4})) << "nothing differs there";
    EXPECT_FALSE(shadow.take(frame.data(), 8, 4, sdl::Area{9, 0, 3, 3})) << "a part beside the frame";
    frame[3 * 8 + 7] = 3;
    EXPECT_TRUE(shadow.take(frame.data(), 8, 4, sdl::Area{-5, -5, 40, 40}));
    EXPECT_EQ(shadow.dirty, (sdl::Area{0, 0, 8, 4})) << "the corner and the pixel left over at 0, 0";
    EXPECT_EQ(shadow.pixels, frame);

    std::vector<std::uint32_t> other(4 * 8, 1u);
    EXPECT_TRUE(shadow.take(other.data(), 4, 8, sdl::Area{0, 0, 1, 1}));
    EXPECT_EQ(shadow.dirty, (sdl::Area{0, 0, 4, 8}));
    EXPECT_EQ(shadow.pixels, other);
}
