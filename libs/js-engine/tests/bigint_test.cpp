#include "js/bigint.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace js {
namespace {

TEST(BigInt, FromI64IsNormal) {
    struct Row {
        std::int64_t value;
        bool negative;
        std::vector<std::uint32_t> mag;
    };
    const Row rows[] = {
        {0, false, {}},
        {1, false, {1}},
        {-1, true, {1}},
        {0xFFFFFFFF, false, {0xFFFFFFFF}},
        {0x100000000, false, {0, 1}},
        {std::numeric_limits<std::int64_t>::max(), false, {0xFFFFFFFF, 0x7FFFFFFF}},
        {std::numeric_limits<std::int64_t>::min(), true, {0, 0x80000000}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        const BigInt b = BigInt::from_i64(row.value);
        EXPECT_EQ(b.negative, row.negative);
        EXPECT_EQ(b.mag, row.mag);
        EXPECT_EQ(b.is_zero(), row.value == 0);
    }
}

TEST(BigInt, ToStringRadix) {
    struct Row {
        BigInt value;
        unsigned radix;
        std::string text;
    };
    const Row rows[] = {
        {BigInt{}, 10, "0"},
        {BigInt{}, 2, "0"},
        {BigInt::from_i64(10), 10, "10"},
        {BigInt::from_i64(-12), 10, "-12"},
        {BigInt::from_i64(5), 2, "101"},
        {BigInt::from_i64(35), 36, "z"},
        {BigInt::from_i64(-255), 16, "-ff"},
        {BigInt::from_i64(1'000'000'000), 10, "1000000000"},            // a whole chunk
        {BigInt::from_i64(1'000'000'000'000'000'001), 10, "1000000000000000001"},  // zeros inside a chunk
        {BigInt::from_i64(std::numeric_limits<std::int64_t>::min()), 10, "-9223372036854775808"},
        {BigInt::from_i64(std::numeric_limits<std::int64_t>::min()), 16, "-8000000000000000"},
        {BigInt{false, {0, 0, 1}}, 10, "18446744073709551616"},
        {BigInt{true, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}}, 10,
         "-340282366920938463463374607431768211455"},
        {BigInt{false, {0, 0, 1}}, 2, "1" + std::string(64, '0')},
        {BigInt{false, {0, 0, 1}}, 36, "3w5e11264sgsg"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(row.value.to_string_radix(row.radix), row.text);
    }
}

TEST(BigInt, EqualityIsIntegerEquality) {
    EXPECT_EQ(BigInt::from_i64(5), (BigInt{false, {5}}));
    EXPECT_NE(BigInt::from_i64(5), BigInt::from_i64(-5));
    EXPECT_NE(BigInt::from_i64(0x100000000), BigInt::from_i64(1));
    EXPECT_EQ(BigInt::from_i64(0), BigInt{});
}

}  // namespace
}  // namespace js
