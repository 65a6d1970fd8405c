/*
 * Exercises split, replace and replaceAll on plain strings, and the hand-over of these and of
 * match, matchAll and search to objects that carry a well-known-symbol method. Table tests give a
 * receiver, a method name and arguments, run them through the native found on String.prototype,
 * and compare the displayed result, so thrown errors are compared as text too. Script cases cover
 * function replacers, which need real closures. Some tests call the helper functions directly to
 * pin down token expansion, limit conversion and flag checks. Natives that write a log show which
 * method ran and with what, and a test takes that log right after the call it belongs to.
 */
#include "builtins/string_regexp_methods.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "builtins/regexp_protocol.hpp"
#include "engine_test_driver.hpp"
#include "string_test_support.hpp"
#include "same_double.hpp"

namespace js::testing {
namespace {


// gtest builds a new fixture for each TEST_F, and the StringRealm constructor registers the
// natives again, so a symbol defined on String.prototype by one test is not meant to be seen by
// the next.
class StringRegExpMethods : public StringRealm {
public:
    JsValue undefined() const { return JsValue::undefined(); }
};

// One call and the text that show gives for its result: strings carry single quotes, so '1' and 1
// differ. An empty args list is a call without arguments, not a call with undefined.
struct StringRegexpMethodsRow {
    const char* receiver;
    const char* method;
    std::vector<JsValue> args;
    const char* expected;
};

// The limit is taken modulo 2^32: 4294967296 and infinity become 0 and give an empty array, while
// -1 becomes 4294967295 and cuts nothing off. A missing separator keeps the whole text as one
// part, yet a limit of 0 still wins over it. An empty receiver gives one empty part for "," but no
// part for the empty separator, which cuts between code points. In "aaa" the separator "aa"
// matches at 0 and the search goes on behind it, leaving '' and 'a'.
TEST_F(StringRegExpMethods, SplitOnTheStringPath) {
    const StringRegexpMethodsRow rows[] = {
        {"a,b,,c", "split", {str(",")}, "[ 'a', 'b', '', 'c' ]"},
        {"a,b,,c", "split", {str(","), num(2)}, "[ 'a', 'b' ]"},
        {"a,b,,c", "split", {str(","), num(4294967296.0)}, "[]"},
        {"a,b,,c", "split", {str(","), num(-1)}, "[ 'a', 'b', '', 'c' ]"},
        {"a,b,,c", "split", {str(","), num(k_inf)}, "[]"},
        {"a,b", "split", {}, "[ 'a,b' ]"},
        {"a,b", "split", {JsValue::undefined(), num(0)}, "[]"},
        {"", "split", {str(",")}, "[ '' ]"},
        {"", "split", {str("")}, "[]"},
        {"\U0001F600", "split", {str("")}, "[ '\U0001F600' ]"},
        {"a\u00E9\U0001F600", "split", {str(""), num(2)}, "[ 'a', '\u00E9' ]"},
        {",a,", "split", {str(",")}, "[ '', 'a', '' ]"},
        {"a.c", "split", {str(".")}, "[ 'a', 'c' ]"},
        {"aaa", "split", {str("aa")}, "[ '', 'a' ]"},
        {"x1y1z", "split", {num(1)}, "[ 'x', 'y', 'z' ]"},
        {"\u00E9x\u00E9", "split", {str("x")}, "[ '\u00E9', '\u00E9' ]"},
    };
    for (const StringRegexpMethodsRow& row : rows) {
        SCOPED_TRACE(std::string(row.receiver) + " split");
        // show also renders errors, so a row that throws unexpectedly fails with the error text
        // and the loop goes on to the next row.
        EXPECT_EQ(show(call(str(row.receiver), row.method, row.args)), row.expected);
    }
}

// Matches are taken from left to right without overlap, so "aaa" with "aa" replaced by "b" gives
// 'ba'. A missing search or replacement value is converted to the text "undefined". The tokens $$,
// $&, $` and $' expand, while $1 and $<n> stay as written, because a string search has no
// captures.
TEST_F(StringRegExpMethods, ReplaceOnTheStringPath) {
    // The text before and after a match is that of the receiver, not of the output so far. For
    // "ab" with the empty search, the places 0, 1 and 2 give <|ab>, <a|b> and <ab|>, with a and b
    // copied in between. Tokens are read once from the left: in "$$`$&" the first two characters
    // become "$", the backtick is then plain text, and $& becomes "b".
    const StringRegexpMethodsRow rows[] = {
        {"abcb", "replace", {str("b"), str("x")}, "'axcb'"},
        {"abcb", "replaceAll", {str("b"), str("x")}, "'axcx'"},
        {"aaa", "replaceAll", {str("aa"), str("b")}, "'ba'"},
        {"abc", "replace", {str(""), str("_")}, "'_abc'"},
        {"aXb", "replaceAll", {str(""), str("_")}, "'_a_X_b_'"},
        {"", "replaceAll", {str(""), str("_")}, "'_'"},
        {"\u00E9\U0001F600", "replaceAll", {str(""), str("-")}, "'-\u00E9-\U0001F600-'"},
        {"ab", "replaceAll", {str(""), str("[$&$$]")}, "'[$]a[$]b[$]'"},
        {"ab", "replaceAll", {str(""), str("")}, "'ab'"},
        {"ab", "replaceAll", {str(""), str("<$`|$'>")}, "'<|ab>a<a|b>b<ab|>'"},
        {"xabx", "replace", {str("ab"), str("$&$&")}, "'xababx'"},
        {"xabxab", "replaceAll", {str("ab"), str("[$&]")}, "'x[ab]x[ab]'"},
        {"x", "replace", {str("x"), str("$$")}, "'$'"},
        {"x", "replace", {str("x"), str("$`$'$1$<n>$")}, "'$1$<n>$'"},
        {"abc", "replace", {str("b"), str("[$`|$']")}, "'a[a|c]c'"},
        {"abcb", "replaceAll", {str("b"), str("[$`|$']")}, "'a[a|cb]c[abc|]'"},
        {"\u00E9b\u00E9b", "replaceAll", {str("b"), str("$`")}, "'\u00E9\u00E9\u00E9\u00E9b\u00E9'"},
        {"ab", "replace", {str("b"), str("$$`$&")}, "'a$`b'"},
        {"x", "replace", {str("x"), str("$$$&")}, "'$x'"},
        {"a-undefined", "replace", {}, "'a-undefined'"},
        {"a-undefined", "replace", {JsValue::undefined(), str("!")}, "'a-!'"},
        {"a", "replace", {str("a")}, "'undefined'"},
        {"\u00E9\u00E9", "replaceAll", {str("\u00E9"), str("e")}, "'ee'"},
        {"a.a", "replaceAll", {str("."), str("\u00E9")}, "'a\u00E9a'"},
        {"abab", "replaceAll", {str("b"), str("")}, "'aa'"},
        {"none", "replaceAll", {str("zz"), str("y")}, "'none'"},
    };
    for (const StringRegexpMethodsRow& row : rows) {
        SCOPED_TRACE(std::string(row.receiver) + " " + row.method);
        EXPECT_EQ(show(call(str(row.receiver), row.method, row.args)), row.expected);
    }
}

// The parts of a split are kept as long as its array: each costs its slot
// and a block of a few words beside its text, and the array no room beyond
// its last part. 50,000 one-character parts stay under 3.5 MB.
TEST(StringSplitScripts, KeptPartsCostLittleBesideTheirText) {
    // The text ends with a comma, so an empty part follows the last one and the count is 50,001.
    // The bound of 7 << 19 is 3,670,016 bytes, or about 73 bytes per part.
    EXPECT_LE(testing::peak_above_empty_run("const parts = 'x,'.repeat(50000).split(','); parts.length", "50001"),
              std::uint64_t{7} << 19);
}

// A function replace value is called once per occurrence, in order, with
// (match, position in code points, string) and this undefined; ToString of
// its result is inserted as it is, "$" tokens and all.
TEST(StringReplaceScripts, FunctionReplacers) {
    // In 'a-b-c' the first dash is at 1 and the string has 5 code points, hence [-15]. In the text
    // that starts with two non-ASCII characters the dashes are at 2 and 4, where byte offsets
    // would be 6 and 8. The counters end at 2 because a throw in the second call ends the whole
    // replaceAll; calls made in advance or after the error would raise them.
    const ScriptCase cases[] = {
        {"'a-b'.replace('-', () => '+')", "a+b"},
        {"'a-b-c'.replaceAll('-', (m, p, s) => `[${m}${p}${s.length}]`)", "a[-15]b[-35]c"},
        {"'\u00E9\U0001F600-x-'.replaceAll('-', (m, p) => p)", "\u00E9\U0001F6002x4"},
        {"'ab'.replace('b', () => '$&$`')", "a$&$`"},
        {"'ab'.replace('b', () => ({toString() { return 'T' }}))", "aT"},
        {"'ab'.replace('b', function () { 'use strict'; return this === undefined && arguments.length })", "a3"},
        {"'ab'.replace('b', () => {})", "aundefined"},
        {"'ab'.replace('x', () => { throw 'not called' })", "ab"},
        // The empty string occurs before every code point and at the end.
        {"'a\U0001F600b'.replaceAll('', (m, p, s) => `[${m}${p}]`)", "[0]a[1]\U0001F600[2]b[3]"},
        {"let n = 0; try { 'abc'.replaceAll('', () => { if (++n === 2) throw 'stop'; return 'x' }) } catch (e) {} n",
         "2"},
        {"'abab'.replace('b', x => x.toUpperCase())", "aBab"},
        {"let n = 0; 'aaa'.replaceAll('a', () => ++n)", "123"},
        {"let n = 0; try { 'aaa'.replaceAll('a', () => { if (++n === 2) throw 'stop'; return 'x' }) } catch (e) {} n",
         "2"},
        {"'ab'.replace('b', () => Symbol())", "Uncaught TypeError: Cannot convert a Symbol value to a string"},
        // The search value is converted before the replacer is looked at.
        {"'a1'.replace({toString() { return '1' }}, () => 2)", "a2"},
    };
    check_script_cases(cases);
}

// The helper is given the match but not the text around it, so $` and $' come back unchanged here,
// although replace and replaceAll expand them.
TEST_F(StringRegExpMethods, SubstituteReplacementTokens) {
    const struct {
        const char* replacement;
        const char* expected;
    } rows[] = {
        {"$&$&", "abab"}, {"$$", "$"}, {"$", "$"}, {"$`", "$`"}, {"$'", "$'"},
        {"$0$9", "$0$9"}, {"$<x>", "$<x>"}, {"$$&", "$&"}, {"a$\u00E9", "a$\u00E9"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.replacement);
        EXPECT_EQ(substitute_replacement(row.replacement, "ab", 100), row.expected);
    }
    // The last argument is the longest result allowed, and reaching it exactly is fine: two copies
    // of "ab" make 4. A third would make 6, and the result is then empty instead of cut short.
    EXPECT_EQ(substitute_replacement("$&$&", "ab", 4), "abab");
    EXPECT_FALSE(substitute_replacement("$&$&$&", "ab", 4).has_value());
}

// 128 copies of a 16 MiB match would be 2 GiB: refused before it is built.
TEST_F(StringRegExpMethods, ExpansionPastTheStringLimitIsRefused) {
    JsResult big = call(str("a"), "repeat", {num(16777216)});
    ASSERT_TRUE(big.has_value());
    // The replacement is only 256 bytes long, so the lengths of the inputs do not give the size
    // away; it comes from 128 tokens that each stand for 2^24 bytes.
    JsResult tokens = call(str("$&"), "repeat", {num(128)});
    ASSERT_TRUE(tokens.has_value());
    // Receiver and search value are the same string, so there is exactly one match and both
    // methods have to refuse the same expansion.
    EXPECT_EQ(show(call(*big, "replace", {*big, *tokens})), "Uncaught RangeError: Invalid string length");
    EXPECT_EQ(show(call(*big, "replaceAll", {*big, *tokens})), "Uncaught RangeError: Invalid string length");
}

// A method that records its this and arguments and answers 42.
TEST_F(StringRegExpMethods, ObjectsWithAProtocolMethodTakeTheCall) {
    // replaceAll has no symbol of its own: it looks up Symbol.replace, as replace does.
    const std::pair<const char*, WellKnownSymbol> methods[] = {
        {"match", WellKnownSymbol::Match},     {"matchAll", WellKnownSymbol::MatchAll},
        {"search", WellKnownSymbol::Search},   {"split", WellKnownSymbol::Split},
        {"replace", WellKnownSymbol::Replace}, {"replaceAll", WellKnownSymbol::Replace},
    };
    for (const auto& [method, symbol] : methods) {
        SCOPED_TRACE(method);
        JsValue handler = object_with_symbol_method(symbol, natives::return_42);
        const bool two_args = std::string_view(method) == "split" || std::string_view(method).starts_with("replace");
        std::vector<JsValue> args{handler};
        if (two_args) args.push_back(str("second"));
        // The receiver is the number 5 and the log must show it without quotes, so the protocol
        // method gets the receiver as it came, before any conversion to a string.
        EXPECT_EQ(show(call(num(5), method, args)), "42");
        // The handler is its own this, shown with its single symbol property. The description is
        // looked up by the enum's value, so the table has to keep the order of WellKnownSymbol.
        const std::string shown_this = "this={ [Symbol(" + std::string(k_well_known_symbol_descriptions[
                                                      static_cast<std::size_t>(symbol)]) +
                                       ")]: [Function (anonymous)] }";
        const std::string expected = "return_42 " + shown_this + (two_args ? " 5 'second'" : " 5");
        // Comparing with a list of one entry also shows that the handler ran once, and that taking
        // the log leaves nothing behind for the next method.
        EXPECT_EQ(take_log(), (std::vector<std::string>{expected}));
    }
    // split and replace pass undefined for a missing second argument.
    JsValue splitter = object_with_symbol_method(WellKnownSymbol::Split, natives::return_42);
    EXPECT_EQ(show(call(str("s"), "split", {splitter})), "42");
    EXPECT_EQ(take_log(), (std::vector<std::string>{
                              "return_42 this={ [Symbol(Symbol.split)]: [Function (anonymous)] } 's' undefined"}));
}

TEST_F(StringRegExpMethods, PrimitivesNeverDispatch) {
    // Even with Symbol.split on String.prototype, a string separator goes
    // the string path.
    define_symbol(JsValue::object(prototype()), interp.symbol(WellKnownSymbol::Split),
                  Property::plain(native(natives::return_42)));
    EXPECT_EQ(show(call(str("a,b"), "split", {str(",")})), "[ 'a', 'b' ]");
    EXPECT_TRUE(take_log().empty());
}

// The handler would accept every one of these calls: it has all five symbol methods, and its "g"
// keeps matchAll and replaceAll from refusing it. The null receiver is thus the one reason to
// fail, and the empty log at the end shows that no handler ran before the error.
TEST_F(StringRegExpMethods, ReceiverErrorsComeFirst) {
    const char* const methods[] = {"match", "matchAll", "search", "split", "replace", "replaceAll"};
    for (const char* method : methods) {
        SCOPED_TRACE(method);
        JsValue handler = regexp_like("g");
        for (WellKnownSymbol symbol : {WellKnownSymbol::Match, WellKnownSymbol::MatchAll, WellKnownSymbol::Search,
                                       WellKnownSymbol::Split, WellKnownSymbol::Replace})
            define_symbol(handler, interp.symbol(symbol), Property::plain(native(natives::return_42)));
        EXPECT_EQ(show(call(JsValue::null(), method, {handler})),
                  "Uncaught TypeError: String.prototype." + std::string(method) + " called on null or undefined");
    }
    EXPECT_TRUE(take_log().empty());
}

TEST_F(StringRegExpMethods, NonGlobalRegExpsAreRefusedByTheAllMethods) {
    for (const char* method : {"matchAll", "replaceAll"}) {
        SCOPED_TRACE(method);
        JsValue regexp = regexp_like("i");
        // Both symbols are set, so the same object serves matchAll and replaceAll. Since a
        // callable method is present, the refusal must come from the flags and before the
        // dispatch.
        define_symbol(regexp, interp.symbol(WellKnownSymbol::MatchAll), Property::plain(native(natives::return_42)));
        define_symbol(regexp, interp.symbol(WellKnownSymbol::Replace), Property::plain(native(natives::return_42)));
        EXPECT_EQ(show(call(str("x"), method, {regexp, str("y")})),
                  "Uncaught TypeError: String.prototype." + std::string(method) + " called with a non-global RegExp");
        // With g the call goes through; a plain object is never tested.
        put(regexp, "flags", str("gi"));
        EXPECT_EQ(show(call(str("x"), method, {regexp, str("y")})), "42");
        // Empty flags would get an object of the RegExp kind refused, so the kind decides whether
        // flags are looked at.
        JsValue plain = new_object();
        put(plain, "flags", str(""));
        define_symbol(plain, interp.symbol(WellKnownSymbol::MatchAll), Property::plain(native(natives::return_42)));
        define_symbol(plain, interp.symbol(WellKnownSymbol::Replace), Property::plain(native(natives::return_42)));
        EXPECT_EQ(show(call(str("x"), method, {plain, str("y")})), "42");
    }
    // Flags that are undefined convert to "undefined", which holds no g.
    JsValue no_flags = regexp_like("");
    put(no_flags, "flags", JsValue::undefined());
    EXPECT_EQ(show(call(str("x"), "replaceAll", {no_flags, str("y")})),
              "Uncaught TypeError: String.prototype.replaceAll called with a non-global RegExp");
}

TEST_F(StringRegExpMethods, ANonCallableProtocolPropertyIsATypeError) {
    JsValue bad = new_object();
    define_symbol(bad, interp.symbol(WellKnownSymbol::Split), Property::plain(num(1)));
    // The number 1 is neither null nor undefined, so it counts as a method that is present and
    // fails for not being callable, with no fallback to the string path.
    EXPECT_EQ(show(call(str("x"), "split", {bad})), "Uncaught TypeError: RegExp protocol property is not callable");
    // null and undefined mean "no method": the object is used as a string.
    JsValue none = new_object();
    define_symbol(none, interp.symbol(WellKnownSymbol::Split), Property::plain(JsValue::null()));
    define(none, "toString", Property::plain(native(natives::return_text)));
    // The separator is what the object's toString returns, so "a text b" is cut at "text" and
    // keeps the spaces on both sides.
    EXPECT_EQ(show(call(str("a text b"), "split", {none})), "[ 'a ', ' b' ]");
}

// undefined means the largest limit, 2^32 - 1. Other values become a number, lose their fraction
// and wrap modulo 2^32: 4294967297.5 becomes 4294967297 and then 1. 1e300 is a multiple of 2^32
// and so gives 0, as the infinities do.
TEST_F(StringRegExpMethods, SplitLimitConversion) {
    const struct {
        JsValue limit;
        std::uint32_t expected;
    } rows[] = {
        {JsValue::undefined(), 4294967295u}, {num(-1), 4294967295u}, {num(4294967296.0), 0u},
        {num(4294967297.5), 1u},             {num(-k_inf), 0u},      {str("3"), 3u},
        {num(1e300), 0u},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.expected);
        JsExpected<std::uint32_t> limit = to_split_limit(interp, row.limit);
        ASSERT_TRUE(limit.has_value());
        EXPECT_EQ(*limit, row.expected);
    }
}

// Splitting into more parts than an array may hold fails before the parts
// are made; a limit below the element count keeps it legal.
TEST_F(StringRegExpMethods, OversizedSplitsAreRefusedUpFront) {
    JsResult big = call(str("a"), "repeat", {num(16777216)});
    ASSERT_TRUE(big.has_value());
    EXPECT_EQ(show(call(*big, "split", {str("")})), "Uncaught RangeError: Invalid array length");
    JsResult few = call(*big, "split", {str(""), num(3)});
    EXPECT_EQ(show(few), "[ 'a', 'a', 'a' ]");
    // Here the parts have to be counted by finding the separators: 2,000,000 commas make 2,000,001
    // parts, all of them empty.
    JsResult commas = call(str(","), "repeat", {num(2'000'000)});
    ASSERT_TRUE(commas.has_value());
    EXPECT_EQ(show(call(*commas, "split", {str(",")})), "Uncaught RangeError: Invalid array length");
    // The one object allowed above the baseline is the array of the split limited to 3, so the two
    // refused calls may not leave an array behind.
    EXPECT_LE(interp.objects.size(), interp.object_baseline + 1);
}

// Without any token, the size comes from the number of matches: 2^24 occurrences times 128 bytes
// is 2^31 bytes.
TEST_F(StringRegExpMethods, ReplaceAllPastTheStringLimitIsRefused) {
    JsResult big = call(str("a"), "repeat", {num(16777216)});
    ASSERT_TRUE(big.has_value());
    JsResult replacement = call(str("b"), "repeat", {num(128)});
    ASSERT_TRUE(replacement.has_value());
    EXPECT_EQ(show(call(*big, "replaceAll", {str("a"), *replacement})), "Uncaught RangeError: Invalid string length");
    // The empty search: a place per code point and one more.
    EXPECT_EQ(show(call(*big, "replaceAll", {str(""), *replacement})), "Uncaught RangeError: Invalid string length");
}

TEST_F(StringRegExpMethods, CollectCharStringsAndFlags) {
    // The text is seven bytes long in UTF-8 (1 + 2 + 4) but has three code points, and each part
    // must hold a whole one.
    std::vector<JsValue> parts = collect_char_strings(JsString("a\u00E9\U0001F600"));
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[2].as_string(), "\U0001F600");
    EXPECT_TRUE(collect_char_strings(JsString()).empty());
    EXPECT_TRUE(flags_contain_g("dgimsuy"));
    // The check looks for the letter alone and does not ask whether the text is a valid set of
    // flags.
    EXPECT_TRUE(flags_contain_g("not flags at all g"));
    EXPECT_FALSE(flags_contain_g("imsuy"));
}

}  // namespace
}  // namespace js::testing
