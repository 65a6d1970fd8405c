#include "builtins/bigint_constructor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace js {
namespace {

std::string shown(const JsExpected<BigInt>& r) {
    if (r) return r->to_string_radix(10);
    const auto* thrown = r.error().thrown_if();
    if (thrown == nullptr || thrown->exception.native_if() == nullptr) return "<other error>";
    const auto& native = *thrown->exception.native_if();
    return std::string(error_kind_name(native.kind)) + ": " + native.message;
}

BigInt dec(const char* text) { return *string_to_bigint(text); }

TEST(BigIntConstructor, FromNumberAndString) {
    const std::string not_integer = "RangeError: The number is not an integer and cannot be converted to a BigInt";
    EXPECT_EQ(shown(bigint_from_number(10)), "10");
    EXPECT_EQ(shown(bigint_from_number(-0.0)), "0");
    EXPECT_EQ(shown(bigint_from_number(1e21)), "1000000000000000000000");
    EXPECT_EQ(shown(bigint_from_number(1.5)), not_integer);
    EXPECT_EQ(shown(bigint_from_number(std::numeric_limits<double>::quiet_NaN())), not_integer);
    EXPECT_EQ(shown(bigint_from_number(-std::numeric_limits<double>::infinity())), not_integer);

    const std::string syntax = "SyntaxError: Cannot convert the string to a BigInt";
    EXPECT_EQ(shown(bigint_from_string("  0x1f ")), "31");
    EXPECT_EQ(shown(bigint_from_string("")), "0");
    EXPECT_EQ(shown(bigint_from_string("-12")), "-12");
    EXPECT_EQ(shown(bigint_from_string("-0x1")), syntax);
    EXPECT_EQ(shown(bigint_from_string("1.5")), syntax);
    EXPECT_EQ(shown(bigint_from_string("1e3")), syntax);
}

TEST(BigIntConstructor, AsIntNAndAsUintN) {
    struct Row {
        std::uint64_t bits;
        const char* x;
        const char* int_n;
        const char* uint_n;
    };
    const Row rows[] = {
        {8, "255", "-1", "255"},
        {8, "128", "-128", "128"},
        {8, "127", "127", "127"},
        {8, "-129", "127", "127"},
        {8, "-1", "-1", "255"},
        {8, "256", "0", "0"},
        {1, "1", "-1", "1"},
        {0, "5", "0", "0"},
        {64, "-1", "-1", "18446744073709551615"},
        {64, "9223372036854775808", "-9223372036854775808", "9223372036854775808"},
        {32, "-4294967296", "0", "0"},
        {33, "-4294967296", "-4294967296", "4294967296"},
        {200, "-3", "-3", "1606938044258990275541962092341162602522202993782792835301373"},
        {2097119, "-1", "-1", "limbs 65535"},
        {2097120, "1", "RangeError: BigInt.asIntN bits is too large", "RangeError: BigInt.asUintN bits is too large"},
        {std::uint64_t{1} << 52, "0", "RangeError: BigInt.asIntN bits is too large",
         "RangeError: BigInt.asUintN bits is too large"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.bits) + " bits of " + row.x);
        EXPECT_EQ(shown(bigint_as_int_n(row.bits, dec(row.x))), row.int_n);
        const JsExpected<BigInt> u = bigint_as_uint_n(row.bits, dec(row.x));
        if (std::string_view(row.uint_n).starts_with("limbs ")) {
            ASSERT_TRUE(u);
            EXPECT_EQ(std::to_string(u->mag.size()), std::string_view(row.uint_n).substr(6));
        } else {
            EXPECT_EQ(shown(u), row.uint_n);
        }
    }
}

TEST(BigIntConstructor, RadixIsCheckedBeforeTruncation) {
    const std::string refused = "RangeError: toString() radix must be between 2 and 36";
    struct Row {
        double radix;
        std::string result;
    };
    const Row rows[] = {
        {2.9, "2"}, {16, "16"}, {36, "36"}, {36.5, refused}, {1, refused}, {1.9, refused},
        {std::numeric_limits<double>::quiet_NaN(), refused}, {std::numeric_limits<double>::infinity(), refused},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.radix);
        const JsExpected<unsigned> r = bigint_radix_argument(row.radix);
        EXPECT_EQ(r ? std::to_string(*r) : shown(std::unexpected(r.error())), row.result);
    }
}

}  // namespace
}  // namespace js
