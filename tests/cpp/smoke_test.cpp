#include <gtest/gtest.h>

TEST(Build, FloatProductsAreNotFused) {
    // With contraction on, a*b+c would be one rounding and give the exact 2^-104 term here.
    volatile double a = 1.0 + 0x1p-52, b = 1.0 - 0x1p-52, c = -1.0;
    EXPECT_EQ(a * b + c, 0.0);
}
