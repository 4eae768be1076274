#include <gtest/gtest.h>

#include "platform/graphics.h"

TEST(Smoke, Builds) { EXPECT_EQ(plat::getpixel(-1, -1), 0); }
