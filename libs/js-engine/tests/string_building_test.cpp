/*
 * Checks the String methods that produce new text: concat, repeat, padding, trimming and case
 * mapping. Tables of rows go through run_rows, which calls each method and compares the printed
 * result or error. Separate tests build results of exactly the permitted size, push concat beyond
 * its own larger limit, and check which parts the locale variants share with the plain case
 * methods.
 */
#include "builtins/string_building.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "string_test_support.hpp"
#include "same_double.hpp"

namespace js::testing {
namespace {


class StringBuilding : public StringRealm {};

struct StringBuildingRow {
    const char* receiver;
    const char* method;
    std::vector<JsValue> args;
    const char* expected;
};

// A free function, so it reaches show() and call() through the fixture passed in. The trace names
// the method and receiver because a failure is reported at the line in this helper, the same for
// all rows. EXPECT_EQ lets the remaining rows run after a mismatch.
void run_rows(StringBuilding& test, std::span<const StringBuildingRow> rows) {
    for (const StringBuildingRow& row : rows) {
        SCOPED_TRACE(std::string(row.method) + " of " + row.receiver);
        EXPECT_EQ(test.show(test.call(str(row.receiver), row.method, row.args)), row.expected);
    }
}

TEST_F(StringBuilding, ConcatRepeatAndPad) {
    const StringBuildingRow rows[] = {
        {"ab", "concat", {num(1), JsValue::null()}, "'ab1null'"},
        {"ab", "concat", {}, "'ab'"},
        {"ab", "repeat", {num(0)}, "''"},
        {"ab", "repeat", {num(2.9)}, "'abab'"},
        {"ab", "repeat", {}, "''"},
        {"", "repeat", {num(1e300)}, "''"},
        {"ab", "repeat", {num(-1)}, "Uncaught RangeError: Invalid count value"},
        {"", "repeat", {num(k_inf)}, "Uncaught RangeError: Invalid count value"},
        {"a", "repeat", {num(1e300)}, "Uncaught RangeError: Invalid string length"},
        {"a", "repeat", {num(16777217)}, "Uncaught RangeError: Invalid string length"},
        {"\u00E9", "repeat", {num(8388609)}, "Uncaught RangeError: Invalid string length"},
        {"a", "padStart", {num(3)}, "'  a'"},
        {"abc", "padStart", {num(2)}, "'abc'"},
        {"a", "padEnd", {num(6), str("xy")}, "'axyxyx'"},
        {"a", "padStart", {num(4), str("xy")}, "'xyxa'"},
        {"a", "padStart", {num(3), str("")}, "'a'"},
        {"a", "padStart", {num(3), JsValue::undefined()}, "'  a'"},
        {"a", "padStart", {num(16777217)}, "Uncaught RangeError: Invalid string length"},
        {"a", "padEnd", {num(k_inf)}, "Uncaught RangeError: Invalid string length"},
        {"a", "padStart", {num(k_inf), str("")}, "'a'"},
        {"a", "padStart", {num(3), str("\U0001F600")}, "'\U0001F600\U0001F600a'"},
        {"a", "padEnd", {num(4), str("\u00E9\U0001F600")}, "'a\u00E9\U0001F600\u00E9'"},
    };
    run_rows(*this, rows);
}

TEST_F(StringBuilding, CapsSitExactlyAtTheLimit) {
    JsResult repeated = call(str("a"), "repeat", {num(16777216)});
    ASSERT_TRUE(repeated.has_value());
    EXPECT_EQ(repeated->as_string().length(), 16777216u);
    // The same byte cap is reached with half the count, 8388608 × 2 = 16777216, while length()
    // still reports code points.
    JsResult two_byte = call(str("\u00E9"), "repeat", {num(8388608)});
    ASSERT_TRUE(two_byte.has_value());
    EXPECT_EQ(two_byte->as_string().length(), 8388608u);
    JsResult padded = call(str("a"), "padStart", {num(16777216)});
    ASSERT_TRUE(padded.has_value());
    EXPECT_EQ(padded->as_string().length(), 16777216u);
}

// Growth past the engine's string size limit is an error, never an
// allocation that ends the process.
TEST_F(StringBuilding, ConcatPastTheStringLimitIsRefused) {
    JsResult big = call(str("a"), "repeat", {num(16777216)});
    // Has to stop the test on failure, because the next line dereferences the result.
    ASSERT_TRUE(big.has_value());
    std::vector<JsValue> parts(64, *big);  // 65 × 16 MiB, past the 1 GiB limit
    EXPECT_EQ(show(call(*big, "concat", parts)), "Uncaught RangeError: Invalid string length");
}

TEST_F(StringBuilding, TrimsRemoveScriptWhiteSpaceWithTheByteOrderMark) {
    // U+0085 and U+180E do not count as white space here, whereas U+FEFF, U+3000 and U+2029 do. In
    // the first row U+0085 therefore shields the space before it, and both remain; show() prints
    // that character as \x85.
    const StringBuildingRow rows[] = {
        {"\uFEFF a \u0085", "trim", {}, "'a \\x85'"},
        {"\uFEFFa\uFEFF", "trimStart", {}, "'a\uFEFF'"},
        {"\uFEFFa\uFEFF", "trimEnd", {}, "'\uFEFFa'"},
        {"\u0085a\u180E", "trim", {}, "'\\x85a\u180E'"},
        {"\u3000a\u2029", "trimStart", {}, "'a\u2029'"},
        {"\u3000a\u2029", "trimEnd", {}, "'\u3000a'"},
        {" \t\n", "trim", {}, "''"},
    };
    run_rows(*this, rows);
}

TEST_F(StringBuilding, CaseMapsFullyWithFinalSigma) {
    const StringBuildingRow rows[] = {
        {"\u00DF", "toUpperCase", {}, "'SS'"},
        {"\u0391\u03A3", "toLowerCase", {}, "'\u03B1\u03C2'"},
        {"\u0391\u03A3\u0391", "toLowerCase", {}, "'\u03B1\u03C3\u03B1'"},
        {"\u03A3", "toLowerCase", {}, "'\u03C3'"},
        {"\u0391\u03A3 x", "toLowerCase", {}, "'\u03B1\u03C2 x'"},
        // A case-ignorable apostrophe between cased letters keeps the word going.
        {"\u0391'\u03A3'\u0391", "toLowerCase", {}, "\"\u03B1'\u03C3'\u03B1\""},
        {"\u0391'\u03A3'", "toLowerCase", {}, "\"\u03B1'\u03C2'\""},
        {"\u0130", "toLowerCase", {}, "'i\u0307'"},
        {"\uFB03", "toUpperCase", {}, "'FFI'"},
        {"abc-\u00C9", "toUpperCase", {}, "'ABC-\u00C9'"},
        {"ABC-\u00C9", "toLowerCase", {}, "'abc-\u00E9'"},
        {"i", "toLocaleUpperCase", {str("tr")}, "'I'"},
        {"\u0130", "toLocaleLowerCase", {str("tr")}, "'i\u0307'"},
        {"\U00010400", "toLowerCase", {}, "'\U00010428'"},
    };
    run_rows(*this, rows);
    JsResult dotted = call(str("\u0130"), "toLowerCase");
    ASSERT_TRUE(dotted.has_value());
    // Two code points prove that the dot stays a separate combining mark after the 'i'.
    EXPECT_EQ(dotted->as_string().length(), 2u);
}

TEST_F(StringBuilding, LocaleVariantsShareNativesButNotFunctionObjects) {
    auto own = [&](std::string_view key) { return *interp.objects.get_own_value(prototype(), key); };
    EXPECT_FALSE(JsValue::strict_equals(own("toLocaleUpperCase"), own("toUpperCase")));
    // The name lives on the function object, so the function value is first resolved to its object
    // id. This is how two functions can run one native and still carry different names.
    const ObjId locale_lower = *interp.function_object(own("toLocaleLowerCase").as_function());
    EXPECT_EQ(show(*interp.objects.get_own_value(locale_lower, "name")), "'toLocaleLowerCase'");
    // The shared native reports the receiver error under its own name.
    EXPECT_EQ(show(call(JsValue::undefined(), "toLocaleUpperCase")),
              "Uncaught TypeError: String.prototype.toUpperCase called on null or undefined");
    EXPECT_EQ(show(call(JsValue::null(), "padStart", {num(3)})),
              "Uncaught TypeError: String.prototype.padStart called on null or undefined");
}

}  // namespace
}  // namespace js::testing
