/*
 * Checks String.prototype as an object and as scripts use it. One test creates a full realm and
 * compares the prototype's keys, attributes and method lengths with an ordered table. The fixture
 * tests call methods directly to contrast toString and valueOf, which accept only strings and
 * string wrappers, with methods that convert their receiver. The last test runs short scripts
 * covering constructor, statics and methods together, comparing the displayed result or error.
 */
#include "builtins/string_prototype.hpp"

#include <gtest/gtest.h>

#include "engine_test_driver.hpp"
#include "string_test_support.hpp"

namespace js::testing {
namespace {

class StringPrototype : public StringRealm {};

// The own string keys of String.prototype in the full realm, in order,
// with the "length" of each method; the aliases and "constructor" follow
// the table, every one w-c.
TEST(StringPrototypeRealm, MethodTableInOrder) {
    // The order of the pairs is part of the check, so a newly registered method needs its entry at
    // the same place. The -1 for "constructor" is a marker, not a length: it skips the length
    // check for that key.
    const std::pair<const char*, int> expected[] = {
        {"charAt", 1}, {"charCodeAt", 1}, {"slice", 2}, {"substring", 2}, {"indexOf", 1},
        {"lastIndexOf", 1}, {"includes", 1}, {"startsWith", 1}, {"endsWith", 1}, {"toUpperCase", 0},
        {"toLowerCase", 0}, {"toLocaleUpperCase", 0}, {"toLocaleLowerCase", 0}, {"trim", 0}, {"repeat", 1},
        {"split", 2}, {"search", 1}, {"match", 1}, {"matchAll", 1}, {"concat", 1}, {"padStart", 1},
        {"padEnd", 1}, {"trimStart", 0}, {"trimEnd", 0}, {"at", 1}, {"codePointAt", 1}, {"replace", 2},
        {"replaceAll", 2}, {"substr", 2}, {"localeCompare", 1}, {"anchor", 1}, {"big", 0}, {"blink", 0},
        {"bold", 0}, {"fixed", 0}, {"fontcolor", 1}, {"fontsize", 1}, {"italics", 0}, {"link", 1},
        {"small", 0}, {"strike", 0}, {"sub", 0}, {"sup", 0}, {"toString", 0}, {"valueOf", 0},
        {"trimLeft", 0}, {"trimRight", 0}, {"constructor", -1},
    };
    Interpreter interp(RealmSetup::Full);
    const ObjId prototype = *interp.intrinsics.string_prototype;
    std::vector<std::string> names;
    // Symbol keys are left out, since they have no text to compare with the table.
    for (const PropertyKey& key : interp.own_property_keys(prototype))
        if (key.string_if()) names.push_back(key.string_if()->text.str());
    // Must stop the test on a mismatch: the loop runs to names.size() and indexes expected with
    // the same counter, so extra keys would read past the table.
    ASSERT_EQ(names.size(), std::size(expected));
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto [name, length] = expected[i];
        SCOPED_TRACE(name);
        EXPECT_EQ(names[i], name);
        std::optional<Property> property = interp.objects.get_own_property(prototype, name);
        ASSERT_TRUE(property && property->data_if());
        EXPECT_TRUE(property->data_if()->writable && !property->enumerable() && property->configurable());
        // The attribute checks above still apply to the constructor; only the length check is
        // skipped.
        if (length < 0) continue;
        // Resolves the function value to its object, where "length" is stored as an own property.
        const ObjId function = *interp.function_object(property->data_if()->value.as_function());
        EXPECT_EQ(interp.display_value(*interp.objects.get_own_value(function, "length"), true, 0),
                  std::to_string(length));
    }
    EXPECT_EQ(interp.objects.record(prototype).prototype, interp.intrinsics.object_prototype);
    // The prototype has no special kind, so it is an ordinary object and not a string wrapper.
    // That fits the later test in which toString refuses String.prototype as its receiver.
    EXPECT_EQ(interp.objects.record(prototype).kind, nullptr);
}

TEST_F(StringPrototype, ToStringAndValueOfTakeStringsAndWrappersOnly) {
    EXPECT_EQ(show(call(str("ab"), "toString")), "'ab'");
    EXPECT_EQ(show(call(string_wrapper("ab"), "valueOf")), "'ab'");
    EXPECT_EQ(show(call(JsValue::object(prototype()), "toString")),
              "Uncaught TypeError: String.prototype.toString called on a non-string value");
    EXPECT_EQ(show(call(num(1), "valueOf")),
              "Uncaught TypeError: String.prototype.valueOf called on a non-string value");
    // Shows that being a wrapper is not enough: one around the number 1 is refused just like the
    // bare number.
    JsResult number_wrapper = interp.to_object(num(1));
    ASSERT_TRUE(number_wrapper.has_value());
    EXPECT_EQ(show(call(*number_wrapper, "valueOf")),
              "Uncaught TypeError: String.prototype.valueOf called on a non-string value");
    // No conversion runs: an object with toString is refused all the same.
    JsValue object = new_object();
    define(object, "toString", Property::plain(native(natives::return_text)));
    EXPECT_EQ(show(call(object, "toString")),
              "Uncaught TypeError: String.prototype.toString called on a non-string value");
    // Backs up the error message: had the object's toString been called, the test expects that to
    // show in the log.
    EXPECT_TRUE(take_log().empty());
}

TEST_F(StringPrototype, ReceiversConvertThroughToString) {
    JsValue object = new_object();
    define(object, "toString", Property::plain(native(natives::return_text)));
    // The same kind of object that toString() refuses is accepted here: its own toString supplies
    // the text, which is then uppercased.
    EXPECT_EQ(show(call(object, "toUpperCase")), "'TEXT'");
    EXPECT_EQ(show(call(JsValue::boolean(true), "at", {num(0)})), "'t'");
    EXPECT_EQ(show(call(JsValue::symbol(interp.symbol(WellKnownSymbol::Match)), "trim")),
              "Uncaught TypeError: Cannot convert a Symbol value to a string");
}

// The String family as scripts reach it in the full realm.
TEST(StringPrototypeRealm, ScriptsSeeTheWholeFamily) {
    // Expected text is the displayed result, where a top-level string has no quotes but strings
    // inside an array do. The doubled backslashes leave the escapes for the script parser to
    // decode. The split limit wraps at 32 bits, so 4294967296 (2^32) becomes 0 and gives [].
    // Matches do not overlap: in 'aaa' the first 'aa' becomes 'b' and one 'a' is left. Each $&
    // inserts the match, so 'ab' turns into 'abab'. The loop visits three code points: 233 +
    // 128512 + 120 = 128865.
    const ScriptCase cases[] = {
        {"String.fromCodePoint(0x1F600).length", "1"},
        {"(String.fromCodePoint(0x1F600) + 'a').charCodeAt(0)", "128512"},
        {"String.fromCharCode(0xD83D, 0xDE00) === '\\uFFFD\\uFFFD'", "true"},
        {"String.fromCodePoint(65, -1)", "Uncaught RangeError: Invalid code point -1"},
        {"'a'.repeat(16777216).length", "16777216"},
        {"'a'.repeat(16777217)", "Uncaught RangeError: Invalid string length"},
        {"'\\u00E9'.repeat(8388609)", "Uncaught RangeError: Invalid string length"},
        {"'a'.repeat(1e300)", "Uncaught RangeError: Invalid string length"},
        {"'a'.padStart(Infinity, '')", "a"},
        {"'\\u00DF'.toUpperCase()", "SS"},
        {"'\\u0391\\u03A3'.toLowerCase() === '\\u03B1\\u03C2'", "true"},
        {"'\\u0130'.toLowerCase().length", "2"},
        {"'\\uFEFF a \\u0085'.trim() === 'a \\u0085'", "true"},
        {"'a,b,,c'.split(',')", "[ 'a', 'b', '', 'c' ]"},
        {"'a,b,,c'.split(',', 4294967296)", "[]"},
        {"'\\u{1F600}'.split('').length", "1"},
        {"'abcb'.replaceAll('b', 'x')", "axcx"},
        {"'aaa'.replaceAll('aa', 'b')", "ba"},
        {"'xabx'.replace('ab', '$&$&')", "xababx"},
        {"String.prototype.toLocaleUpperCase.call(undefined)",
         "Uncaught TypeError: String.prototype.toUpperCase called on null or undefined"},
        {"String.prototype.charAt.call(null)",
         "Uncaught TypeError: String.prototype.charAt called on null or undefined"},
        {"String.prototype.toString.call(String.prototype)",
         "Uncaught TypeError: String.prototype.toString called on a non-string value"},
        {"String.prototype.slice.call(12345, 1, 3)", "23"},
        {"'x'.link('a\"b')", "<a href=\"a&quot;b\">x</a>"},
        {"String.prototype.trimLeft === String.prototype.trimStart", "true"},
        {"String.prototype.trimRight.name", "trimEnd"},
        {"String.prototype.toLocaleLowerCase.name", "toLocaleLowerCase"},
        {"String.prototype.toLocaleUpperCase === String.prototype.toUpperCase", "false"},
        {"'abc'.constructor === String", "true"},
        {"String.name === 'String' && String.length === 1", "true"},
        {"String(Symbol('x'))", "Symbol(x)"},
        {"String()", ""},
        {"String.raw()", "Uncaught TypeError: Cannot read properties of undefined (reading 'raw')"},
        {"'ab'.replace('b', function () {})", "aundefined"},
        {"let s = '\\u00E9\\u{1F600}x', n = 0; for (let i = 0; i < s.length; i++) n += s.codePointAt(i); n",
         "128865"},
        {"try { 'a'.repeat(-1) } catch (e) { e instanceof RangeError && e.message }", "Invalid count value"},
    };
    check_script_cases(cases);
}

}  // namespace
}  // namespace js::testing
