/*
 * Checks that the library links and can create a memory device context.
 */
#include "draw/Draw.h"
#include <gtest/gtest.h>
TEST(Smoke, Builds) {
    EXPECT_NE(CreateCompatibleDC(nullptr), nullptr);
}
