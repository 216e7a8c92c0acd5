#include <gtest/gtest.h>

#include <brisel/collide/pair.hpp>

using namespace brisel;

TEST(PairMatrix, Compiles) {
    Sphere s{{0, 0, 0}, 1};
    EXPECT_TRUE(collides(s, s));
}
