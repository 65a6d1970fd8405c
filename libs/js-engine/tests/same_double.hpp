// Bit-exact comparison of doubles for the numeric tests: -0 differs from +0,
// and any NaN matches any NaN.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "js/number_text.hpp"

namespace js {
inline constexpr double k_inf = std::numeric_limits<double>::infinity();
inline constexpr double k_nan = std::numeric_limits<double>::quiet_NaN();
}  // namespace js

namespace js::test {

using js::k_inf;
using js::k_nan;

inline ::testing::AssertionResult same_double(double expected, double actual) {
    if (std::isnan(expected) && std::isnan(actual)) return ::testing::AssertionSuccess();
    if (std::bit_cast<std::uint64_t>(expected) == std::bit_cast<std::uint64_t>(actual))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << number_to_string(expected) << " (signbit "
                                         << std::signbit(expected) << "), got " << number_to_string(actual)
                                         << " (signbit " << std::signbit(actual) << ")";
}

}  // namespace js::test
