/*
 * Checks the BigInt builtins at three depths: conversion functions called straight from C++,
 * native functions called by path through an interpreter, and script text run from a table.
 * Outcomes are compared as text, so values and thrown errors can share one expected column. The
 * realm fixture has to register the builtins before a test looks one up. Some inputs, such as 1.5
 * and -0x1, recur at all three depths, so a changed rule or message in the conversion code has to
 * be followed in all three tables.
 */
#include "builtins/bigint_constructor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "builtin_test_support.hpp"

namespace js {
namespace {

// Flattens a result to one string. A value gives its decimal digits without the n suffix; a native
// exception gives its kind, a colon and its message. An error that is no throw, or a throw of
// something other than a native exception, gives a marker that no table expects and so fails the
// comparison.
std::string shown(const JsExpected<BigInt>& r) {
    if (r) return r->to_string_radix(10);
    const auto* thrown = r.error().thrown_if();
    if (thrown == nullptr || thrown->exception.native_if() == nullptr) return "<other error>";
    const auto& native = *thrown->exception.native_if();
    return std::string(error_kind_name(native.kind)) + ": " + native.message;
}

// The text must parse: the optional is dereferenced without a check, so only well-formed literals
// belong in the tables that use this.
BigInt bigint_of(const char* text) { return *string_to_bigint(text); }

TEST(BigIntConstructor, FromNumberAndString) {
    const std::string not_integer = "RangeError: The number is not an integer and cannot be converted to a BigInt";
    EXPECT_EQ(shown(bigint_from_number(10)), "10");
    EXPECT_EQ(shown(bigint_from_number(-0.0)), "0");
    // 1e21 is exact as a double, because 5^21 is below 2^53, so the digits must come out as a one
    // followed by 21 zeros.
    EXPECT_EQ(shown(bigint_from_number(1e21)), "1000000000000000000000");
    EXPECT_EQ(shown(bigint_from_number(1.5)), not_integer);
    EXPECT_EQ(shown(bigint_from_number(std::numeric_limits<double>::quiet_NaN())), not_integer);
    EXPECT_EQ(shown(bigint_from_number(-std::numeric_limits<double>::infinity())), not_integer);

    const std::string syntax = "SyntaxError: Cannot convert the string to a BigInt";
    // White space around the text is dropped. A sign goes with decimal digits only: -12 parses,
    // 0x1f parses, but -0x1 is a syntax error.
    EXPECT_EQ(shown(bigint_from_string("  0x1f ")), "31");
    EXPECT_EQ(shown(bigint_from_string("")), "0");
    EXPECT_EQ(shown(bigint_from_string("-12")), "-12");
    EXPECT_EQ(shown(bigint_from_string("-0x1")), syntax);
    EXPECT_EQ(shown(bigint_from_string("1.5")), syntax);
    EXPECT_EQ(shown(bigint_from_string("1e3")), syntax);
}

// Both functions keep the low bits of the two's complement form; asIntN then reads the top kept
// bit as a sign. For -129 in 8 bits, -129 + 256 = 127 has bit 7 clear, so both give 127. For 128
// bit 7 is set, so asIntN gives 128 - 256 = -128 while asUintN keeps 128.
TEST(BigIntConstructor, AsIntNAndAsUintN) {
    struct Row {
        std::uint64_t bits;
        const char* x;
        const char* int_n;
        const char* uint_n;
    };
    // The 32 and 33 bit rows straddle the one set bit of 2^32: at 32 bits it is cut off, at 33 it
    // becomes the sign. The last rows pin the width limit: 2097119 bits fit in 65,535 limbs of 32
    // bits, and 2097120 is refused. The refusal depends on the width alone, since even the values
    // 1 and 0 are turned down.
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
        EXPECT_EQ(shown(bigint_as_int_n(row.bits, bigint_of(row.x))), row.int_n);
        const JsExpected<BigInt> u = bigint_as_uint_n(row.bits, bigint_of(row.x));
        // The result with 2097119 one bits is too long to spell out in the table, so only its limb
        // count is compared.
        if (std::string_view(row.uint_n).starts_with("limbs ")) {
            ASSERT_TRUE(u);
            EXPECT_EQ(std::to_string(u->mag.size()), std::string_view(row.uint_n).substr(6));
        } else {
            EXPECT_EQ(shown(u), row.uint_n);
        }
    }
}

// The range test looks at the number before its fraction is cut. So 36.5 is refused although it
// would truncate to 36, while 2.9 passes and becomes 2. NaN and infinity are refused by the same
// rule.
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
        // shown takes a BigInt result, so the error of this unsigned one is wrapped again in
        // std::unexpected to convert to that type.
        EXPECT_EQ(r ? std::to_string(*r) : shown(std::unexpected(r.error())), row.result);
    }
}

// The base class is constructed first, so interp exists when init_bigint registers the builtins in
// it. Without that step the lookups by path in these tests would have nothing to find.
class BigIntBuiltins : public testing::BuiltinRealm {
public:
    BigIntBuiltins() { init_bigint(interp); }
};

TEST_F(BigIntBuiltins, NativesConvertTheirArguments) {
    using testing::big;
    using testing::num;
    using testing::str;
    const JsValue u = JsValue::undefined();
    // The object form of 5n. BigInt() must unwrap it, and valueOf must accept it as receiver just
    // like a bare BigInt.
    const JsValue wrapped = *interp.to_object(big(5));
    // The expected text shows the type as well as the value: a BigInt ends in n, a string stands
    // in quotes and a throw starts with Uncaught.
    struct Row {
        std::string_view path;
        JsValue this_value;
        std::vector<JsValue> args;
        std::string_view expected;
    };
    const std::string_view not_convertible = "Uncaught TypeError: Cannot convert the value to a BigInt";
    // A missing argument counts as undefined: BigInt() fails like BigInt(null), and undefined bits
    // mean width 0, hence 0n. The width passes two checks with different messages: -1 and 2^53 are
    // no valid index, while 2097120 is one but exceeds the size limit. asUintN converts the string
    // '5' yet rejects the Number 5, which BigInt() itself would take.
    const Row rows[] = {
        {"BigInt", u, {num(10)}, "10n"},
        {"BigInt", u, {num(-0.0)}, "0n"},
        {"BigInt", u, {num(1.5)}, "Uncaught RangeError: The number is not an integer and cannot be converted to a BigInt"},
        {"BigInt", u, {str("  0x1f ")}, "31n"},
        {"BigInt", u, {str("-0x1")}, "Uncaught SyntaxError: Cannot convert the string to a BigInt"},
        {"BigInt", u, {JsValue::boolean(true)}, "1n"},
        {"BigInt", u, {wrapped}, "5n"},
        {"BigInt", u, {}, not_convertible},
        {"BigInt", u, {JsValue::null()}, not_convertible},
        {"BigInt", u, {JsValue::symbol(0)}, not_convertible},
        {"BigInt.asIntN", u, {num(8), big(255)}, "-1n"},
        {"BigInt.asUintN", u, {num(64), big(-1)}, "18446744073709551615n"},
        {"BigInt.asUintN", u, {num(8), str("5")}, "5n"},
        {"BigInt.asIntN", u, {u, big(5)}, "0n"},
        {"BigInt.asUintN", u, {num(8), num(5)}, "Uncaught TypeError: Cannot convert a Number to a BigInt"},
        // The value is converted even when the width is 0.
        {"BigInt.asUintN", u, {num(0), str("x")}, "Uncaught SyntaxError: Cannot convert the string to a BigInt"},
        {"BigInt.asIntN", u, {num(-1), big(0)}, "Uncaught RangeError: Invalid index"},
        {"BigInt.asIntN", u, {num(9007199254740992.0), big(0)}, "Uncaught RangeError: Invalid index"},
        {"BigInt.asIntN", u, {num(2097120), big(1)}, "Uncaught RangeError: BigInt.asIntN bits is too large"},
        {"BigInt.asUintN", u, {num(2097120), big(1)}, "Uncaught RangeError: BigInt.asUintN bits is too large"},
        {"BigInt.prototype.toString", big(255), {num(16)}, "'ff'"},
        {"BigInt.prototype.toString", big(-255), {num(2)}, "'-11111111'"},
        {"BigInt.prototype.toString", big(255), {}, "'255'"},
        {"BigInt.prototype.toString", big(255), {str("16")}, "'ff'"},
        {"BigInt.prototype.toString", big(255), {num(2.9)}, "'11111111'"},
        {"BigInt.prototype.toString", big(255), {num(36.5)},
         "Uncaught RangeError: toString() radix must be between 2 and 36"},
        {"BigInt.prototype.toString", big(255), {big(16)}, "Uncaught TypeError: Cannot convert a BigInt value to a number"},
        {"BigInt.prototype.toLocaleString", big(255), {num(16)}, "'ff'"},
        {"BigInt.prototype.toString", str("5"), {num(2)}, "Uncaught TypeError: Receiver is not a BigInt"},
        {"BigInt.prototype.valueOf", wrapped, {}, "5n"},
        {"BigInt.prototype.valueOf", num(5), {}, "Uncaught TypeError: Receiver is not a BigInt"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.path) + " -> " + std::string(row.expected));
        EXPECT_EQ(call_text(row.path, row.this_value, row.args), row.expected);
    }
    // The prototype is a plain object, not a BigInt wrapper.
    EXPECT_EQ(call_text("BigInt.prototype.valueOf", lookup("BigInt.prototype"), {}),
              "Uncaught TypeError: Receiver is not a BigInt");
    // ToPrimitive runs valueOf of an object (it answers 42).
    EXPECT_EQ(call_text("BigInt", u, {logging_object()}), "42n");
    // A single log entry is expected, so a conversion that called back into the object twice would
    // fail here.
    EXPECT_EQ(take_log().size(), 1u);
}

TEST_F(BigIntBuiltins, RegisteredShape) {
    const JsValue bigint = lookup("BigInt");
    const ObjId constructor = *interp.function_object(bigint.as_function());
    const ObjId prototype = *interp.intrinsics.bigint_prototype;
    EXPECT_EQ(interp.intrinsics.bigint_constructor, bigint.as_function());
    // The comparison is sensitive to order, so adding or moving a registration in init_bigint
    // means editing this list.
    EXPECT_EQ(testing::own_keys(interp, constructor),
              (std::vector<std::string>{"length", "name", "prototype", "asIntN", "asUintN"}));
    EXPECT_EQ(testing::attributes(*interp.objects.get_own_property(constructor, "prototype")), "--c");
    EXPECT_EQ(testing::own_keys(interp, prototype),
              (std::vector<std::string>{"toString", "toLocaleString", "valueOf", "constructor"}));
    const std::optional<Property> tag =
        interp.objects.get_own_symbol_property(prototype, interp.symbol(WellKnownSymbol::ToStringTag));
    ASSERT_TRUE(tag);
    EXPECT_EQ(testing::attributes(*tag), "--c");
    EXPECT_EQ(interp.display_value(tag->data_if()->value, false, 0), "'BigInt'");
    // The two print the same text in the tests above, yet they must be separate function objects:
    // strict equality of functions compares identity.
    EXPECT_FALSE(JsValue::strict_equals(lookup("BigInt.prototype.toString"), lookup("BigInt.prototype.toLocaleString")));
    EXPECT_EQ(text(lookup("BigInt.asIntN.length")), "2");
}


// In the first power row ** binds tighter than >>, so 2^1048576 is shifted down to 2. The product
// row splits the shift in halves, 1048560 + 1048560 = 2097120, and so compares a shift with a
// multiplication. Right shift rounds down, taking -5 / 2 to -3. For -3n & -5n the low bits are
// 11101 and 11011 under endless leading ones, which gives 11001, or -7.
const testing::NumbersCase k_bigint_scripts[] = {
    {"new BigInt(1)", "Uncaught TypeError: BigInt is not a constructor"},
    {"BigInt({ valueOf() { return 7; } })", "7n"},
    {"BigInt.prototype.valueOf.call(Object(5n))", "5n"},
    {"BigInt.prototype.toString.call('5', 2)", "Uncaught TypeError: Receiver is not a BigInt"},
    {"2n ** 1048576n >> 1048575n", "2n"},
    {"2n ** 1048577n", "Uncaught RangeError: BigInt exponent must be non-negative and within range"},
    {"(1n << 2097120n) === (1n << 1048560n) * (1n << 1048560n)", "true"},
    {"1n << 2097152n", "Uncaught RangeError: Maximum BigInt size exceeded"},
    {"-5n >> 1n", "-3n"},
    {"-3n & -5n", "-7n"},
    {"5n ^ -1n", "-6n"},
    {"BigInt.asIntN(8, 255n)", "-1n"},
    {"BigInt.asUintN(64, -1n)", "18446744073709551615n"},
    {"BigInt('  0x1f ')", "31n"},
    {"BigInt('-0x1')", "Uncaught SyntaxError: Cannot convert the string to a BigInt"},
    {"BigInt(1.5)", "Uncaught RangeError: The number is not an integer and cannot be converted to a BigInt"},
    {"(255n).toString(36.5)", "Uncaught RangeError: toString() radix must be between 2 and 36"},
    {"(255n).toString(16) + (-255n).toString(2)", "ff-11111111"},
    {"typeof BigInt(10) + ' ' + (BigInt(10) === 10n)", "bigint true"},
    {"BigInt.prototype[Symbol.toStringTag] + ' ' + (5n).constructor.name", "BigInt BigInt"},
};

// The empty subclass gives this table a suite name of its own, so that the rows are instantiated
// for these scripts alone.
class BigIntScripts : public testing::NumbersScripts {};
TEST_P(BigIntScripts, Run) { check(); }
INSTANTIATE_TEST_SUITE_P(Table, BigIntScripts, ::testing::ValuesIn(k_bigint_scripts));

}  // namespace
}  // namespace js
