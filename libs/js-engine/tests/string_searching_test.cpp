/*
 * Exercises the methods of String.prototype that look for one string in another, and
 * localeCompare, by calling them as a script would and comparing the displayed result. The tables
 * fix how positions are counted and clamped and how texts are ordered. Further tests cover which
 * arguments includes, startsWith and endsWith refuse as RegExps, and which error wins when several
 * apply. The last test runs long repetitive texts whose cost would explode under a plain search.
 */
#include "builtins/string_searching.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "string_test_support.hpp"
#include "same_double.hpp"

namespace js::testing {
namespace {


class StringSearching : public StringRealm {};

// One call and the text that show gives for its result; numbers and booleans appear there without
// quotes.
struct StringSearchingRow {
    const char* receiver;
    const char* method;
    std::vector<JsValue> args;
    const char* expected;
};

// Positions count code points and are clamped to the text: indexOf of "" from 10 in "abc" gives 3,
// and -5 acts as 0, where lastIndexOf still finds "a" but not "c". NaN puts no bound on
// lastIndexOf, so "c" is found at 2. For endsWith the position is the end of the part looked at,
// and undefined means the full length.
TEST_F(StringSearching, FindsByCodePoint) {
    // In the rows with two accented letters and two emoji, the emoji are at 1 and 3. lastIndexOf
    // from 2 therefore gives 1 and indexOf from 2 gives 3; byte offsets would be 2 and 8.
    const StringSearchingRow rows[] = {
        {"aXbX", "indexOf", {str("X")}, "1"},
        {"aXbX", "lastIndexOf", {str("X")}, "3"},
        {"aXbX", "indexOf", {str("X"), num(2)}, "3"},
        {"aXbX", "lastIndexOf", {str("X"), num(2)}, "1"},
        {"abc", "indexOf", {str("")}, "0"},
        {"abc", "indexOf", {str(""), num(10)}, "3"},
        {"abc", "lastIndexOf", {str("")}, "3"},
        {"abc", "lastIndexOf", {str(""), num(1)}, "1"},
        {"abc", "lastIndexOf", {str("c"), num(k_nan)}, "2"},
        {"abc", "lastIndexOf", {str("a"), num(-5)}, "0"},
        {"abc", "lastIndexOf", {str("c"), num(-5)}, "-1"},
        {"abc", "lastIndexOf", {str("abcd")}, "-1"},
        {"abc", "indexOf", {str("c"), num(-k_inf)}, "2"},
        {"abc", "indexOf", {str("abcd")}, "-1"},
        {"\U0001F600a", "indexOf", {str("a")}, "1"},
        {"\u00E9\U0001F600\u00E9\U0001F600", "lastIndexOf", {str("\U0001F600")}, "3"},
        {"\u00E9\U0001F600\u00E9\U0001F600", "lastIndexOf", {str("\U0001F600"), num(2)}, "1"},
        {"\u00E9\U0001F600\u00E9\U0001F600", "indexOf", {str("\U0001F600"), num(2)}, "3"},
        {"\u00E9\U0001F600\u00E9\U0001F600", "indexOf", {str("\u00E9\U0001F600"), num(1)}, "2"},
        {"xundefined", "indexOf", {}, "1"},
        {"abc", "includes", {str("")}, "true"},
        {"abc", "includes", {str(""), num(99)}, "true"},
        {"abc", "includes", {str("c"), num(3)}, "false"},
        {"abc", "includes", {str("bc"), num(1)}, "true"},
        {"abc", "startsWith", {str("b"), num(1)}, "true"},
        {"abc", "startsWith", {str(""), num(99)}, "true"},
        {"abc", "startsWith", {str("abcd")}, "false"},
        {"abc", "endsWith", {str("b"), num(2)}, "true"},
        {"abc", "endsWith", {str("c"), JsValue::undefined()}, "true"},
        {"abc", "endsWith", {str("a"), num(-1)}, "false"},
        {"abc", "endsWith", {str(""), num(-1)}, "true"},
        {"\U0001F600ab", "endsWith", {str("a"), num(2)}, "true"},
        {"\U0001F600ab", "startsWith", {str("ab"), num(1)}, "true"},
    };
    for (const StringSearchingRow& row : rows) {
        SCOPED_TRACE(std::string(row.method) + " of " + row.receiver);
        EXPECT_EQ(show(call(str(row.receiver), row.method, row.args)), row.expected);
    }
}

// The order is that of the UTF-8 bytes, not of a language: "a" (0x61) comes after "B" (0x42), and
// the accented letter, which starts with 0xC3, after "z". The emoji starts with 0xF0 and so
// follows U+FFFF, which starts with 0xEF; comparing UTF-16 units would turn that around. A missing
// argument is compared as "undefined".
TEST_F(StringSearching, LocaleCompareOrdersBytes) {
    const StringSearchingRow rows[] = {
        {"a", "localeCompare", {str("B")}, "1"},
        {"B", "localeCompare", {str("a")}, "-1"},
        {"ab", "localeCompare", {str("abc")}, "-1"},
        {"a", "localeCompare", {str("a")}, "0"},
        {"\u00E9", "localeCompare", {str("z")}, "1"},
        {"\U0001F600", "localeCompare", {str("\uFFFF")}, "1"},
        {"undefined", "localeCompare", {}, "0"},
    };
    for (const StringSearchingRow& row : rows) {
        SCOPED_TRACE(row.receiver);
        EXPECT_EQ(show(call(str(row.receiver), row.method, row.args)), row.expected);
    }
}

TEST_F(StringSearching, RegExpArgumentsAreRefused) {
    const char* const methods[] = {"includes", "startsWith", "endsWith"};
    for (const char* method : methods) {
        SCOPED_TRACE(method);
        EXPECT_EQ(show(call(str("abc"), method, {regexp_like("")})),
                  "Uncaught TypeError: String.prototype." + std::string(method) + " argument must not be a RegExp");
    }
    // A truthy Symbol.match makes any object RegExp-like; a falsy one clears
    // a RegExp, whose ToString is then searched.
    JsValue marked = new_object();
    define_symbol(marked, interp.symbol(WellKnownSymbol::Match), Property::plain(num(1)));
    EXPECT_EQ(show(call(str("abc"), "includes", {marked})),
              "Uncaught TypeError: String.prototype.includes argument must not be a RegExp");
    JsValue cleared = regexp_like("g");
    define_symbol(cleared, interp.symbol(WellKnownSymbol::Match), Property::plain(JsValue::boolean(false)));
    define(cleared, "toString", Property::plain(native(natives::return_text)));
    // The search runs for what toString returns, and "text" does occur in the receiver.
    EXPECT_EQ(show(call(str("a text"), "includes", {cleared})), "true");
    // Not refused: primitives, and a function (never a RegExp).
    EXPECT_EQ(show(call(str("a/b/"), "includes", {str("/b/")})), "true");
    EXPECT_EQ(show(call(str("x"), "includes", {native(natives::return_42)})), "false");
}

// Both problems are present in the first call, a null receiver and a RegExp argument, and the
// receiver's error must win.
TEST_F(StringSearching, TheReceiverComesBeforeTheRefusal) {
    EXPECT_EQ(show(call(JsValue::null(), "includes", {regexp_like("")})),
              "Uncaught TypeError: String.prototype.includes called on null or undefined");
    // Finding out whether an argument is RegExp-like reads Symbol.match, which can run a getter;
    // what it throws must reach the caller unchanged.
    JsValue getter_throws = new_object();
    define_symbol(getter_throws, interp.symbol(WellKnownSymbol::Match),
                  Property::accessor(native(natives::throw_boom), std::nullopt, false, true));
    EXPECT_EQ(show(call(str("abc"), "endsWith", {getter_throws})), "Uncaught boom");
}

// The adversarial case for a naive search: "aaa…a" searched for "aa…ab".
// Each call must stay linear; before, this was len × m comparisons.
TEST_F(StringSearching, RepetitiveInputsSearchInLinearTime) {
    // A plain search would compare about 2^16 characters at nearly each of 2^20 starts, some 69
    // billion in all, before it gives up.
    const std::string haystack(1 << 20, 'a');
    const std::string needle = std::string(1 << 16, 'a') + "b";
    const char* const methods[] = {"indexOf", "lastIndexOf", "includes"};
    for (const char* method : methods) {
        SCOPED_TRACE(method);
        const std::string expected = std::string(method) == "includes" ? "false" : "-1";
        EXPECT_EQ(show(call(str(haystack), method, {str(needle)})), expected);
    }
    // The needle's only "b" has to meet the last character, so the match starts right after the
    // first 2^20 letters. All text is ASCII, so that byte offset is also the code point index.
    EXPECT_EQ(show(call(str(haystack + needle), "lastIndexOf", {str(needle)})), std::to_string(1 << 20));
}

}  // namespace
}  // namespace js::testing
