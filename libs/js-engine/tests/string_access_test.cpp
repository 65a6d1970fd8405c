/*
 * Calls the String methods that read one character or cut out a piece, and compares the printed
 * outcome with expected text. In the table tests, call() runs the named method on a receiver and
 * show() turns the result or the thrown error into one string, so successes and failures are
 * compared alike. Further tests check how receivers and positions are converted and in what order,
 * reading the realm's log to see that a later conversion did not run. The last one walks a long
 * string one position at a time.
 */
#include "builtins/string_access.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "string_test_support.hpp"
#include "same_double.hpp"

namespace js::testing {
namespace {


class StringAccess : public StringRealm {};

struct StringAccessRow {
    const char* receiver;
    const char* method;
    std::vector<JsValue> args;
    // Strings are printed in quotes, so an empty string ('') stays distinct from a bare undefined
    // or NaN.
    const char* expected;
};

// The emoji is one character: every position counts code points.
const char* const k_emoji_a = "\U0001F600a";

TEST_F(StringAccess, ReadsCharactersByCodePoint) {
    // The emoji string has length 2, so position 2 is the first one out of range, and there the
    // methods differ: charAt gives '', charCodeAt NaN and codePointAt undefined. Only at() counts
    // back from the end: -1 becomes 2 - 1 = 1, the 'a', while -3 becomes -1 and misses. Fractions
    // truncate toward zero, so -0.5 reads position 0, as do NaN and a missing argument.
    const StringAccessRow rows[] = {
        {k_emoji_a, "charAt", {num(0)}, "'\U0001F600'"},
        {k_emoji_a, "charCodeAt", {num(0)}, "128512"},
        {k_emoji_a, "codePointAt", {num(1)}, "97"},
        {k_emoji_a, "charCodeAt", {num(2)}, "NaN"},
        {k_emoji_a, "codePointAt", {num(2)}, "undefined"},
        {k_emoji_a, "charAt", {num(2)}, "''"},
        {k_emoji_a, "charCodeAt", {num(-1)}, "NaN"},
        {k_emoji_a, "codePointAt", {num(-1)}, "undefined"},
        {k_emoji_a, "at", {num(-1)}, "'a'"},
        {k_emoji_a, "at", {num(-3)}, "undefined"},
        {k_emoji_a, "at", {}, "'\U0001F600'"},
        {"abc", "charAt", {num(k_inf)}, "''"},
        {"abc", "charAt", {num(-0.5)}, "'a'"},
        {"abc", "charAt", {num(1e300)}, "''"},
        {"abc", "at", {num(-k_inf)}, "undefined"},
        {"abc", "charAt", {str("1")}, "'b'"},
        {"abc", "charAt", {num(k_nan)}, "'a'"},
    };
    for (const StringAccessRow& row : rows) {
        SCOPED_TRACE(std::string(row.method) + " of " + row.receiver);
        EXPECT_EQ(show(call(str(row.receiver), row.method, row.args)), row.expected);
    }
}

TEST_F(StringAccess, SlicesByCodePoint) {
    const StringAccessRow rows[] = {
        {k_emoji_a, "slice", {num(1)}, "'a'"},
        {k_emoji_a, "slice", {num(-1)}, "'a'"},
        {k_emoji_a, "substring", {num(1), num(0)}, "'\U0001F600'"},
        {k_emoji_a, "substr", {num(-1)}, "'a'"},
        {"abc", "slice", {num(-k_inf)}, "'abc'"},
        {"abc", "slice", {num(2), num(1)}, "''"},
        {"abc", "slice", {num(1), JsValue::undefined()}, "'bc'"},
        {"abc", "slice", {num(0), num(-1)}, "'ab'"},
        {"abc", "slice", {num(1e300), num(-1e300)}, "''"},
        {"abc", "substring", {num(k_nan), num(2)}, "'ab'"},
        {"abc", "substring", {num(2), num(k_inf)}, "'c'"},
        {"abc", "substring", {num(-5)}, "'abc'"},
        {"abc", "substr", {num(1), num(k_inf)}, "'bc'"},
        {"abc", "substr", {num(1), num(-1)}, "''"},
        {"abc", "substr", {num(-k_inf), num(2)}, "'ab'"},
        {"abc", "substr", {num(5), num(2)}, "''"},
        {"\u00E9t\u00E9", "slice", {num(1), num(3)}, "'t\u00E9'"},
    };
    for (const StringAccessRow& row : rows) {
        SCOPED_TRACE(std::string(row.method) + " of " + row.receiver);
        EXPECT_EQ(show(call(str(row.receiver), row.method, row.args)), row.expected);
    }
}

TEST_F(StringAccess, ReceiversAreConvertedAndNullishRefused) {
    EXPECT_EQ(show(call(num(12345), "slice", {num(1), num(3)})), "'23'");
    EXPECT_EQ(show(call(string_wrapper("xyz"), "charAt", {num(2)})), "'z'");
    EXPECT_EQ(show(call(JsValue::null(), "charAt", {num(0)})),
              "Uncaught TypeError: String.prototype.charAt called on null or undefined");
    EXPECT_EQ(show(call(JsValue::undefined(), "substr")),
              "Uncaught TypeError: String.prototype.substr called on null or undefined");
}

TEST_F(StringAccess, PositionsRunValueOfAndRefuseBigIntAndSymbol) {
    JsValue position = new_object();
    define(position, "valueOf", Property::plain(native([](Interpreter&, JsValue, std::span<const JsValue>) -> JsResult {
               return JsValue::number(1);
           })));
    EXPECT_EQ(show(call(str("abc"), "charAt", {position})), "'b'");
    EXPECT_EQ(show(call(str("abc"), "at", {JsValue::bigint(BigInt::from_i64(1))})),
              "Uncaught TypeError: Cannot convert a BigInt value to a number");
    EXPECT_EQ(show(call(str("abc"), "slice", {num(0), JsValue::symbol(interp.symbol(WellKnownSymbol::Iterator))})),
              "Uncaught TypeError: Cannot convert a Symbol value to a number");
}

// The receiver is converted before any argument: a failing receiver hides a
// failing argument, and a throwing first argument stops the second.
TEST_F(StringAccess, StepsRunInOrder) {
    // Both the receiver and the argument would fail here, so the message tells which of them was
    // looked at first.
    EXPECT_EQ(show(call(JsValue::null(), "slice", {JsValue::bigint(BigInt::from_i64(1))})),
              "Uncaught TypeError: String.prototype.slice called on null or undefined");
    JsValue logs = new_object();
    define(logs, "valueOf", Property::plain(native(natives::return_42)));
    EXPECT_EQ(show(call(str("abc"), "slice", {JsValue::bigint(BigInt::from_i64(1)), logs})),
              "Uncaught TypeError: Cannot convert a BigInt value to a number");
    EXPECT_TRUE(take_log().empty());
}

// charAt over a long non-ASCII string goes through the string's shared
// code-point index: a walk over every position must stay fast (it was a
// fresh decode per call, quadratic over the walk).
TEST_F(StringAccess, EveryPositionOfALongStringIsCheap) {
    std::string text;
    for (int i = 0; i < 200'000; ++i) text += "\u00E9";
    // Built once, outside the loop, so that each call reads the same string value; a new string
    // per step would leave no index to share.
    JsValue value = str(text);
    double sum = 0;
    for (int i = 0; i < 200'000; i += 1) {
        JsResult code = call(value, "charCodeAt", {num(i)});
        ASSERT_TRUE(code.has_value());
        // A position wrongly taken as out of range would give NaN, which sticks in the sum. The
        // right total, 200,000 × 233 = 46,600,000, is an integer that a double holds exactly, so
        // plain equality is sound.
        sum += code->as_number();
    }
    EXPECT_EQ(sum, 200'000.0 * 0xE9);
}

}  // namespace
}  // namespace js::testing
