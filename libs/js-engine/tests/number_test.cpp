/*
 * Checks the Number builtins as scripts see them, at two levels. The fixture registers them in an
 * interpreter, and its tests call them by dotted path with a chosen this value and arguments,
 * which pins down argument conversion, the order of checks and the shape of the registered
 * objects. The table at the end runs whole scripts instead, one per test case, so that literals,
 * operators and classes take part too.
 */
#include "builtins/number.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "builtin_test_support.hpp"
#include "builtins/global_number.hpp"
#include "same_double.hpp"

namespace js {
namespace {

using testing::num;
using testing::str;


class NumberBuiltins : public testing::BuiltinRealm {
public:
    // gtest constructs the fixture anew for each TEST_F, so these registrations run before every
    // test body. The prototype is set up before the constructor; RegisteredShape pins the key
    // order that results, with the prototype's methods first and its constructor property last.
    NumberBuiltins() {
        init_number_prototype(interp);
        init_number(interp);
        init_global_number_functions(interp);
    }
};

struct CallRow {
    // A view, not a copy, like expected below: the text must outlive the row. String literals do;
    // a temporary std::string would dangle.
    std::string_view path;
    JsValue this_value;
    std::vector<JsValue> args;
    // Display form: a string result is quoted, as in 'ff', a number is bare, and a throw reads
    // "Uncaught" plus the error's name and message.
    std::string_view expected;
};

void run_rows(testing::BuiltinRealm& realm, const std::vector<CallRow>& rows) {
    for (const CallRow& row : rows) {
        // The arguments are left out, so rows with equal path, receiver and result, such as
        // isInteger of infinity and of "5", trace alike.
        SCOPED_TRACE(std::string(row.path) + " on " + realm.interp.display_value(row.this_value, false, 0) + " / " +
                     std::string(row.expected));
        EXPECT_EQ(realm.call_text(row.path, row.this_value, row.args), row.expected);
    }
}

TEST_F(NumberBuiltins, CalledAsFunction) {
    const JsValue u = JsValue::undefined();
    // Without an argument the result is 0, but an explicit undefined converts to NaN, so the
    // function has to tell the two apart and cannot just read a missing argument as undefined.
    // Strings are trimmed and may carry a hex prefix, 0x1F being 31. A BigInt is accepted here,
    // whereas a Symbol throws.
    run_rows(*this, {
                        {"Number", u, {}, "0"},
                        {"Number", u, {u}, "NaN"},
                        {"Number", u, {JsValue::null()}, "0"},
                        {"Number", u, {str("")}, "0"},
                        {"Number", u, {str(" 12 ")}, "12"},
                        {"Number", u, {str("0x1F")}, "31"},
                        {"Number", u, {JsValue::boolean(true)}, "1"},
                        // Only "Infinity" with a sign is infinite.
                        {"Number", u, {str("-Infinity")}, "-Infinity"},
                        {"Number", u, {str("inf")}, "NaN"},
                        {"Number", u, {str("infinity")}, "NaN"},
                        {"Number", u, {str("nan")}, "NaN"},
                        {"Number", u, {testing::big(10)}, "10"},
                        {"Number", u, {JsValue::symbol(0)}, "Uncaught TypeError: Cannot convert a Symbol value to a number"},
                    });
    EXPECT_EQ(call_text("Number", JsValue::undefined(), {logging_object()}), "42");
    // One log entry shows that the argument object was converted a single time.
    EXPECT_EQ(take_log().size(), 1u);
}

TEST_F(NumberBuiltins, TestsNeverConvert) {
    const JsValue u = JsValue::undefined();
    // An object wrapping 5. Converting it would give a finite number, so the false expected from
    // isFinite below shows that no conversion takes place.
    const JsValue wrapper = *interp.to_object(num(5));
    // 9007199254740991 is 2^53 - 1. The next integer, 2^53, is exact as well but no longer safe,
    // because 2^53 + 1 rounds to the same double. Negative zero counts as an integer, and isFinite
    // without an argument is false.
    run_rows(*this, {
                        {"Number.isInteger", u, {num(5.0)}, "true"},
                        {"Number.isInteger", u, {num(-0.0)}, "true"},
                        {"Number.isInteger", u, {num(k_inf)}, "false"},
                        {"Number.isInteger", u, {str("5")}, "false"},
                        {"Number.isSafeInteger", u, {num(9007199254740992.0)}, "false"},
                        {"Number.isSafeInteger", u, {num(9007199254740991.0)}, "true"},
                        {"Number.isSafeInteger", u, {num(-9007199254740991.0)}, "true"},
                        {"Number.isSafeInteger", u, {num(1.5)}, "false"},
                        {"Number.isNaN", u, {str("NaN")}, "false"},
                        {"Number.isNaN", u, {u}, "false"},
                        {"Number.isNaN", u, {num(k_nan)}, "true"},
                        {"Number.isFinite", u, {str("5")}, "false"},
                        {"Number.isFinite", u, {wrapper}, "false"},
                        {"Number.isFinite", u, {num(5)}, "true"},
                        {"Number.isFinite", u, {}, "false"},
                    });
}

TEST_F(NumberBuiltins, Formatting) {
    const JsValue u = JsValue::undefined();
    // The radix is converted and truncated before its range is checked: 2.9 becomes 2 and '16'
    // becomes 16, while null becomes 0 and is refused. An undefined radix means 10. A missing
    // digit count is 0 for toFixed, but toExponential and toPrecision then print as many digits as
    // the number needs. NaN.toFixed(101) throws while NaN.toPrecision(0) gives NaN, as the two
    // check range and number in opposite order.
    run_rows(*this, {
                        {"Number.prototype.toString", num(255), {num(16)}, "'ff'"},
                        {"Number.prototype.toString", num(-255), {num(36)}, "'-73'"},
                        {"Number.prototype.toString", num(0.1), {num(2)},
                         "'0.0001100110011001100110011001100110011001100110011001101'"},
                        {"Number.prototype.toString", num(10), {num(2.9)}, "'1010'"},
                        {"Number.prototype.toString", num(10), {str("16")}, "'a'"},
                        {"Number.prototype.toString", num(10), {u}, "'10'"},
                        {"Number.prototype.toString", num(-k_inf), {num(16)}, "'-Infinity'"},
                        {"Number.prototype.toString", num(10), {num(1)},
                         "Uncaught RangeError: toString() radix must be an integer between 2 and 36"},
                        {"Number.prototype.toString", num(10), {JsValue::null()},
                         "Uncaught RangeError: toString() radix must be an integer between 2 and 36"},
                        {"Number.prototype.toString", num(10), {num(37)},
                         "Uncaught RangeError: toString() radix must be an integer between 2 and 36"},
                        {"Number.prototype.toString", num(10), {testing::big(2)},
                         "Uncaught TypeError: Cannot convert a BigInt value to a number"},
                        {"Number.prototype.toFixed", num(2.5), {num(0)}, "'3'"},
                        {"Number.prototype.toFixed", num(1.005), {num(2)}, "'1.00'"},
                        {"Number.prototype.toFixed", num(-0.0001), {num(2)}, "'-0.00'"},
                        {"Number.prototype.toFixed", num(-0.0), {num(2)}, "'0.00'"},
                        {"Number.prototype.toFixed", num(123.456), {}, "'123'"},
                        {"Number.prototype.toFixed", num(1e21), {num(2)}, "'1e+21'"},
                        {"Number.prototype.toFixed", num(k_nan), {num(101)},
                         "Uncaught RangeError: toFixed() digits argument must be between 0 and 100"},
                        {"Number.prototype.toFixed", num(1), {num(k_inf)},
                         "Uncaught RangeError: toFixed() digits argument must be between 0 and 100"},
                        {"Number.prototype.toFixed", num(k_nan), {num(2)}, "'NaN'"},
                        {"Number.prototype.toExponential", num(123456), {}, "'1.23456e+5'"},
                        {"Number.prototype.toExponential", num(1.25), {num(1)}, "'1.3e+0'"},
                        {"Number.prototype.toExponential", num(0), {}, "'0e+0'"},
                        {"Number.prototype.toExponential", num(k_inf), {num(-1)}, "'Infinity'"},
                        {"Number.prototype.toExponential", num(k_nan), {testing::big(1)}, "'NaN'"},
                        {"Number.prototype.toExponential", num(1), {num(101)},
                         "Uncaught RangeError: toExponential() argument must be between 0 and 100"},
                        {"Number.prototype.toPrecision", num(9.5), {num(1)}, "'1e+1'"},
                        {"Number.prototype.toPrecision", num(2.5), {num(1)}, "'3'"},
                        {"Number.prototype.toPrecision", num(1.5), {}, "'1.5'"},
                        {"Number.prototype.toPrecision", num(0.00000099999), {num(2)}, "'0.0000010'"},
                        {"Number.prototype.toPrecision", num(k_nan), {num(0)}, "'NaN'"},
                        {"Number.prototype.toPrecision", num(1), {num(0)},
                         "Uncaught RangeError: toPrecision() argument must be between 1 and 100"},
                        {"Number.prototype.toLocaleString", num(1e21), {str("de-DE")}, "'1e+21'"},
                        {"Number.prototype.valueOf", num(7), {}, "7"},
                    });
}

TEST_F(NumberBuiltins, ThisValueCheckComesFirst) {
    const JsValue wrapper = *interp.to_object(num(7));
    // The prototype is itself a number object holding 0, so valueOf accepts it as a receiver.
    const JsValue prototype = JsValue::object(*interp.intrinsics.number_prototype);
    // toFixed on the string "1" with 200 digits breaks two rules; the TypeError shows that the
    // receiver is looked at first. A wrapped number is unwrapped, 7 being 111 in base 2, but a
    // wrapped string is refused just like a bare one, and so is a BigInt.
    run_rows(*this, {
                        {"Number.prototype.toString", wrapper, {num(2)}, "'111'"},
                        {"Number.prototype.valueOf", prototype, {}, "0"},
                        {"Number.prototype.valueOf", str("7"), {},
                         "Uncaught TypeError: Number.prototype.valueOf called on a non-number value"},
                        {"Number.prototype.toFixed", str("1"), {num(200)},
                         "Uncaught TypeError: Number.prototype.toFixed called on a non-number value"},
                        {"Number.prototype.toFixed", testing::big(7), {},
                         "Uncaught TypeError: Number.prototype.toFixed called on a non-number value"},
                        {"Number.prototype.toPrecision", *interp.to_object(str("1")), {},
                         "Uncaught TypeError: Number.prototype.toPrecision called on a non-number value"},
                    });
    // The digits argument is converted (valueOf answers 42) once the
    // receiver passed.
    EXPECT_EQ(call_text("Number.prototype.toFixed", num(1.5), {logging_object()}),
              "'1." + std::string("5") + std::string(41, '0') + "'");
    // 1.5 with 42 digits is the 5 and 41 zeros; the single entry shows that one conversion
    // supplied the count.
    EXPECT_EQ(take_log().size(), 1u);
}

TEST_F(NumberBuiltins, RegisteredShape) {
    const ObjId constructor = *interp.function_object(lookup("Number").as_function());
    // Compares order as well as names, so adding, dropping or moving a registered property needs a
    // matching change here.
    EXPECT_EQ(testing::own_keys(interp, constructor),
              (std::vector<std::string>{"length", "name", "prototype", "MAX_SAFE_INTEGER", "MIN_SAFE_INTEGER",
                                        "MAX_VALUE", "MIN_VALUE", "EPSILON", "POSITIVE_INFINITY", "NEGATIVE_INFINITY",
                                        "NaN", "isInteger", "isNaN", "isFinite", "isSafeInteger", "parseInt",
                                        "parseFloat"}));
    EXPECT_EQ(testing::own_keys(interp, *interp.intrinsics.number_prototype), (std::vector<std::string>{"toString", "toFixed", "toPrecision", "toExponential",
                                              "toLocaleString", "valueOf", "constructor"}));

    EXPECT_EQ(testing::attributes(*interp.objects.get_own_property(constructor, "prototype")), "--c");
    // The three places stand for writable, enumerable and configurable, a dash meaning no. The
    // constant NaN has none of them; the method isNaN is w-c, so scripts may replace or delete it,
    // but a for-in loop skips it.
    EXPECT_EQ(testing::attributes(*interp.objects.get_own_property(constructor, "NaN")), "---");
    EXPECT_EQ(testing::attributes(*interp.objects.get_own_property(constructor, "isNaN")), "w-c");
    // The smallest subnormal, 2^-1074, and not std::numeric_limits<double>::min(), which is the
    // smallest normal double, about 2.2e-308.
    EXPECT_EQ(text(lookup("Number.MIN_VALUE")), "5e-324");
    EXPECT_EQ(text(lookup("Number.EPSILON")), "2.220446049250313e-16");
    EXPECT_EQ(text(lookup("Number.MAX_VALUE")), "1.7976931348623157e+308");
    // length and name are not writable but stay configurable: plain assignment cannot change them,
    // Object.defineProperty can.
    EXPECT_EQ(testing::attributes(*interp.objects.get_own_property(constructor, "length")), "--c");
    EXPECT_EQ(testing::attributes(*interp.objects.get_own_property(constructor, "name")), "--c");
    // Number.parseInt runs parseInt's native through an object of its own.
    EXPECT_FALSE(JsValue::strict_equals(lookup("Number.parseInt"), lookup("parseInt")));
    // A leading zero does not switch to octal, where 8 is no digit and the result would be 0.
    EXPECT_EQ(call_text("Number.parseInt", JsValue::undefined(), {str("08")}), "8");
    EXPECT_EQ(interp.intrinsics.number_constructor, lookup("Number").as_function());
}


// Each entry is a script and the text of its result; strings appear without the quotes that
// call_text adds. Number.MIN_VALUE in base 2 is "0." and 1074 digits, so its length is 1076. 2n **
// 53n + 1n lies halfway between two doubles and goes to the even one, 9007199254740992; 2n **
// 1024n is past the largest double and becomes Infinity. In the last entry valueOf supplies radix
// 3, and 10 is 9 + 1, hence 101.
const testing::NumbersCase k_number_scripts[] = {
    {"class N extends Number {} new N(3).valueOf()", "3"},
    {"typeof new Number(5) + ' ' + new Number(5).valueOf()", "object 5"},
    {"new Number(10n)", "[Number: 10]"},
    {"Number.prototype.toString.call(Object(7), 2)", "111"},
    {"Number.prototype.toFixed.call('1', 200)",
     "Uncaught TypeError: Number.prototype.toFixed called on a non-number value"},
    {"(255).toString(16)", "ff"},
    // A fraction in another radix: the fewest digits that read back as the
    // number, the closest of them (as engines print them).
    {"(0.1).toString(2)", "0.0001100110011001100110011001100110011001100110011001101"},
    {"(1e-22).toString(2)",
     "0.00000000000000000000000000000000000000000000000000000000000000000000000001111000111001001000000001000000010111"
     "010111101110011"},
    {"(0.1).toString(3)", "0.0022002200220022002200220022002201"},
    {"(1 / 3).toString(3) + ' ' + (0.5).toString(36) + ' ' + (255.5).toString(16)", "0.1 0.i ff.8"},
    {"(0.3).toString(5) + ' ' + (-1.1).toString(8)", "0.122222222222222222222222 -1.06314631463146315"},
    {"(123.456).toString(36) + ' ' + (0.1).toString(16) + ' ' + (3.75).toString(2)", "3f.gez4w97ry 0.1999999999999a 11.11"},
    {"(0.9999999999999999).toString(2)", "0.11111111111111111111111111111111111111111111111111111"},
    {"Number.MIN_VALUE.toString(2).length + ' ' + Number.MIN_VALUE.toString(36).slice(-3)", "1076 003"},
    // A tie on the exact binary value rounds up in magnitude; 1.005 lies
    // below its tie.
    {"[(2.5).toFixed(0), (0.125).toFixed(2), (1.125).toFixed(2), (0.25).toFixed(1), (-2.5).toFixed(0)].join(' ')",
     "3 0.13 1.13 0.3 -3"},
    {"(2.5).toPrecision(1) + ' ' + (2.5).toExponential(0) + ' ' + (-0.5).toFixed(0)", "3 3e+0 -1"},
    {"(1.005).toFixed(2) + ' ' + (8.345).toFixed(2)", "1.00 8.35"},
    {"(-0.0001).toFixed(2)", "-0.00"},
    {"(123456).toExponential()", "1.23456e+5"},
    {"(1.25).toExponential(1)", "1.3e+0"},
    {"(9.5).toPrecision(1)", "1e+1"},
    {"(10).toString(1)", "Uncaught RangeError: toString() radix must be an integer between 2 and 36"},
    {"NaN.toFixed(101)", "Uncaught RangeError: toFixed() digits argument must be between 0 and 100"},
    // A BigInt becomes the nearest Number; other conversions still refuse it.
    {"[Number(123n), Number(-(2n ** 64n)), Number(2n ** 64n), Number(2n ** 53n + 1n), Number(Object(7n))].join()",
     "123,-18446744073709552000,18446744073709552000,9007199254740992,7"},
    {"[Number(2n ** 1024n), Number(-(2n ** 1024n)), new Number(2n ** 64n + 1n).valueOf()].join()",
     "Infinity,-Infinity,18446744073709552000"},
    {"Number({ valueOf() { return 5n } }) + 1", "6"},
    {"+10n", "Uncaught TypeError: Cannot convert a BigInt value to a number"},
    {"Math.abs(10n)", "Uncaught TypeError: Cannot convert a BigInt value to a number"},
    {"Number('inf')", "NaN"},
    {"Number('-Infinity')", "-Infinity"},
    {"typeof Number('5')", "number"},
    {"Number.parseInt === parseInt", "false"},
    {"Number.name + ' ' + Number.length + ' ' + Number.parseInt.name + ' ' + parseInt.length",
     "Number 1 parseInt 2"},
    {"Number.isInteger(-0) && !Number.isSafeInteger(2 ** 53)", "true"},
    {"let o = JSON.parse('{}'); o.valueOf = function () { return 3; }; (10).toString(o)", "101"},
};

// gtest takes the suite name from the class, so an empty subclass is enough to give this table's
// cases their own name.
class NumberScripts : public testing::NumbersScripts {};
TEST_P(NumberScripts, Run) { check(); }
// Cases are numbered by position, from Table/NumberScripts.Run/0 up, so an entry inserted in the
// middle shifts the numbers after it and changes what a test filter naming them selects.
INSTANTIATE_TEST_SUITE_P(Table, NumberScripts, ::testing::ValuesIn(k_number_scripts));

}  // namespace
}  // namespace js
