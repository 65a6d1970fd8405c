#include "builtins/math.hpp"

#include <gtest/gtest.h>

#include "same_double.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "js/number_text.hpp"

namespace js {
namespace {

using test::k_inf;
using test::k_nan;
using test::same_double;

struct Unary {
    double x;
    double result;
};

TEST(Math, Round) {
    const Unary rows[] = {
        {2.5, 3},
        {-2.5, -2},
        {-0.4, -0.0},  // a negative value that rounds to zero keeps its sign
        {-0.5, -0.0},
        {-0.0, -0.0},
        {0.0, 0.0},
        {0.4, 0.0},
        {0.49999999999999994, 0},  // x + 0.5 would round up to 1
        {4503599627370497.0, 4503599627370497.0},  // 2^52 + 1: x + 0.5 would round to 2^52 + 2
        {-4503599627370497.0, -4503599627370497.0},
        {1.5, 2},
        {-1.5, -1},
        {-1.6, -2},
        {k_nan, k_nan},
        {k_inf, k_inf},
        {-k_inf, -k_inf},
        {1.7976931348623157e308, 1.7976931348623157e308},
        {5e-324, 0},
        {-5e-324, -0.0},
    };
    for (const Unary& row : rows) {
        SCOPED_TRACE(number_to_string(row.x));
        EXPECT_TRUE(same_double(row.result, math_round(row.x)));
    }
}

TEST(Math, SignClz32AndNarrowFloats) {
    EXPECT_TRUE(same_double(-0.0, math_sign(-0.0)));
    EXPECT_TRUE(same_double(-1, math_sign(-7)));
    EXPECT_TRUE(same_double(1, math_sign(5)));
    EXPECT_TRUE(same_double(k_nan, math_sign(k_nan)));

    const Unary clz[] = {{1, 31}, {0, 32}, {k_nan, 32}, {-1, 0}, {4294967296.0, 32}, {4294967295.0, 0},
                         {0.5, 32}, {-k_inf, 32}, {65535.9, 16}, {-4294967297.0, 0}, {1e300, 32}};
    for (const Unary& row : clz) {
        SCOPED_TRACE(number_to_string(row.x));
        EXPECT_TRUE(same_double(row.result, math_clz32(row.x)));
    }

    const Unary fround[] = {{5.5, 5.5}, {5.05, 5.050000190734863}, {3.4028235677973362e38, 3.4028234663852886e38},
                            {3.4028235677973366e38, k_inf}, {-1e300, -k_inf}, {1e-50, 0}, {-0.0, -0.0},
                            {k_nan, k_nan}, {1.0000000596046448, 1}};  // the tie goes to even
    for (const Unary& row : fround) {
        SCOPED_TRACE(number_to_string(row.x));
        EXPECT_TRUE(same_double(row.result, math_fround(row.x)));
    }

    const Unary f16[] = {{5.05, 5.05078125}, {65520, k_inf}, {65519, 65504}, {1e-8, 0}, {-1e-8, -0.0},
                         {5.960464477539063e-8, 5.960464477539063e-8}, {k_nan, k_nan}, {1.00048828125, 1}};
    for (const Unary& row : f16) {
        SCOPED_TRACE(number_to_string(row.x));
        EXPECT_TRUE(same_double(row.result, math_f16round(row.x)));
    }
}

TEST(Math, Pow) {
    EXPECT_TRUE(same_double(k_nan, math_pow(1, k_inf)));
    EXPECT_TRUE(same_double(k_nan, math_pow(-1, -k_inf)));
    EXPECT_TRUE(same_double(1, math_pow(k_nan, 0)));
    EXPECT_TRUE(same_double(k_nan, math_pow(2, std::nullopt)));
    EXPECT_TRUE(same_double(k_nan, math_pow(std::nullopt, 0)));
    EXPECT_TRUE(same_double(k_nan, math_pow(1, k_nan)));
    EXPECT_TRUE(same_double(1024, math_pow(2, 10)));
    EXPECT_TRUE(same_double(-0.0, math_pow(-0.0, 3)));
}

struct Many {
    std::vector<double> values;
    double result;
};

TEST(Math, MaxAndMin) {
    const Many max_rows[] = {
        {{}, -k_inf}, {{1, k_nan, 3}, k_nan}, {{-0.0, 0.0}, 0.0}, {{0.0, -0.0}, 0.0}, {{-0.0}, -0.0},
        {{1, 3, 2}, 3}, {{-k_inf}, -k_inf},
    };
    for (const Many& row : max_rows) EXPECT_TRUE(same_double(row.result, math_max(row.values)));
    const Many min_rows[] = {
        {{}, k_inf}, {{k_nan}, k_nan}, {{0.0, -0.0}, -0.0}, {{-0.0, 0.0}, -0.0}, {{1, 3, -2}, -2},
    };
    for (const Many& row : min_rows) EXPECT_TRUE(same_double(row.result, math_min(row.values)));
}

TEST(Math, Hypot) {
    const Many rows[] = {
        {{3, 4}, 5},
        {{}, -0.0},
        {{-0.0}, 0.0},
        {{0.0, -0.0}, 0.0},
        {{k_inf, k_nan}, k_inf},  // an infinity wins over NaN
        {{k_nan, -k_inf}, k_inf},
        {{k_nan, 1}, k_nan},
        // Scaled instead of overflowing or underflowing to 0; the nearest
        // double to √2·1e200 (1.4142135623730952e200 is one unit further).
        {{1e200, 1e200}, 1.414213562373095e200},
        {{1e-200, 1e-200}, 1.414213562373095e-200},
        {{1e300, 1e-300, 1e300}, 1.4142135623730952e300},
        {{1.7976931348623157e308, 0}, 1.7976931348623157e308},
        {{-5}, 5},
        {{1, 2, 2}, 3},
    };
    for (const Many& row : rows) {
        SCOPED_TRACE(row.values.size());
        EXPECT_TRUE(same_double(row.result, math_hypot(row.values)));
    }
}

}  // namespace
}  // namespace js
