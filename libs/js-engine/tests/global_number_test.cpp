/*
 * Checks how text and script values become numbers, at three levels. Tables first call
 * plain_number_value, parse_int and parse_float directly, with no interpreter. The
 * GlobalNumberBuiltins fixture then calls the registered natives with ready-made argument values,
 * which also covers missing arguments and objects. Last, a table of script sources runs the same
 * functions from JavaScript. A rule often appears at more than one level, so a change to the
 * parsers usually means changing several tables.
 */
#include "builtins/global_number.hpp"

#include <gtest/gtest.h>

#include "builtin_test_support.hpp"
#include "same_double.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "js/bigint.hpp"
#include "js/number_text.hpp"

namespace js {
namespace {

using test::k_inf;
using test::k_nan;
using test::same_double;

// The kind of value alone decides: an absent argument and undefined give NaN, null gives 0, and
// strings are trimmed and may be hex. Objects, functions, symbols and BigInts give NaN here
// instead of being converted or throwing.
TEST(PlainNumberValue, RunsNoConversionOfObjects) {
    const JsValue undefined = JsValue::undefined();
    const JsValue null = JsValue::null();
    const JsValue yes = JsValue::boolean(true);
    const JsValue no = JsValue::boolean(false);
    const JsValue number = JsValue::number(-2.5);
    const JsValue text = JsValue::string("  12  ");
    const JsValue hex = JsValue::string("0x10");
    const JsValue word = JsValue::string("abc");
    // No interpreter exists in this test, so these ids refer to nothing that was created; the
    // function has to answer without looking them up.
    const JsValue object = JsValue::object(ObjId{0});
    const JsValue function = JsValue::function(0);
    const JsValue symbol = JsValue::symbol(0);
    const JsValue big = JsValue::bigint(BigInt::from_i64(1));
    struct Row {
        // A pointer, so that nullptr can stand for an argument that was not passed, as distinct
        // from an explicit undefined.
        const JsValue* value;
        double number;
    };
    const Row rows[] = {
        {nullptr, k_nan}, {&undefined, k_nan}, {&null, 0},      {&yes, 1},        {&no, 0},
        {&number, -2.5},  {&text, 12},         {&hex, 16},       {&word, k_nan},   {&object, k_nan},
        {&function, k_nan}, {&symbol, k_nan},  {&big, k_nan},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value == nullptr ? std::string("absent") : row.value->to_display_string());
        EXPECT_TRUE(same_double(row.number, plain_number_value(row.value)));
    }
}

// Parsing skips leading white space, takes an optional sign and then the longest run of digits
// valid in the radix; NaN means there was no such digit. "0x1A" in radix 10 therefore gives 0,
// because reading stops at the x.
TEST(ParseInt, Grammar) {
    struct Row {
        std::string text;
        // A double, since the radix is first wrapped to 32 bits: 2^32 + 16 becomes 16, so "12"
        // reads as 1 * 16 + 2 = 18. NaN, infinity and 0 act like an absent radix, 10.9 truncates
        // to 10, and other results outside 2 to 36 give NaN.
        std::optional<double> radix;
        double value;
    };
    // Ties round to even: 9007199254740993 lies halfway between two doubles and goes down to
    // ...992, while ...995 goes up to ...996. In radix 36 "null" has the digits 23, 30, 21, 21,
    // which make 1112745.
    const Row rows[] = {
        {"  42px", std::nullopt, 42},
        {"-0", std::nullopt, -0.0},
        {"0x1A", std::nullopt, 26},
        {"-0x1A", std::nullopt, -26},
        {"0x1A", 16, 26},
        {"0x", std::nullopt, k_nan},
        {"0x", 16, k_nan},
        {"0x1A", 10, 0},
        {"08", std::nullopt, 8},
        {"101", 2, 5},
        {"z", 36, 35},
        {"Z", 36, 35},
        {"9", 8, k_nan},
        {"", 10, k_nan},
        {"12", 1, k_nan},
        {"12", 37, k_nan},
        {"12", 0, 12},
        {"12", k_nan, 12},
        {"12", k_inf, 12},
        {"12", 4294967296.0 + 16, 18},  // radix 16
        {"12", -1, k_nan},              // radix 4294967295
        {"12", 10.9, 12},
        {"5e-7", std::nullopt, 5},  // the text of 0.0000005
        {"\u00a0\u2028 7", std::nullopt, 7},
        {"\u00857", std::nullopt, k_nan},
        {"+", std::nullopt, k_nan},
        {"-", std::nullopt, k_nan},
        {"9" + std::string(399, '9'), std::nullopt, k_inf},
        {"-" + std::string(700000, '9'), std::nullopt, -k_inf},
        {"0000000000000000000000000000001", std::nullopt, 1},
        // The nearest double, rounded once: digit-by-digit double arithmetic
        // would lose the low 1 after rounding 0x1000000000000080 to 2^60.
        {"0x10000000000000801", std::nullopt, 18446744073709555712.0},
        {"123456789012345678901", std::nullopt, 123456789012345678901.0},
        {"9007199254740993", std::nullopt, 9007199254740992.0},
        {"9007199254740995", std::nullopt, 9007199254740996.0},
        {"1" + std::string(308, '0'), std::nullopt, 1e308},
        {"zzzzzzzzzzzzzzzzzzzz", 36, 1.3367494538843734e31},
        {"null", 36, 1112745.0},
        {"undefined", std::nullopt, k_nan},
    };
    for (const Row& row : rows) {
        // The text is cut to 40 characters because one row holds 700,000 digits.
        SCOPED_TRACE(row.text.substr(0, 40) + " radix " + (row.radix ? std::to_string(*row.radix) : "absent"));
        EXPECT_TRUE(same_double(row.value, parse_int(row.text, row.radix)));
    }
}

// The longest prefix that is a decimal literal counts and the rest is ignored. An exponent is
// taken only when it has digits, so "1e+" is 1, and a mantissa needs a digit on some side of the
// point, so ".e3" is NaN. "Infinity" is case-sensitive, and a value that underflows keeps its
// sign.
TEST(ParseFloat, Grammar) {
    struct Row {
        std::string text;
        double value;
    };
    const Row rows[] = {
        {"3.14abc", 3.14},
        {"  -.5", -0.5},
        {"5.", 5},
        {".e3", k_nan},
        {"5.e3", 5000},
        {"1e", 1},
        {"1e+", 1},
        {"1.5E-3x", 0.0015},
        {"0x10", 0},
        {"Infinityxyz", k_inf},
        {"-Infinity", -k_inf},
        {"+Infinity", k_inf},
        {"infinity", k_nan},
        {"Inf", k_nan},
        {"-0", -0.0},
        {"+", k_nan},
        {"", k_nan},
        {"\u00851", k_nan},
        {"\u00a01", 1},
        {"[object Object]", k_nan},
        {"true", k_nan},
        {"1e+21", 1e21},
        {"1e400", k_inf},
        {"-1e400", -k_inf},
        {"1e-400", 0},
        {"-1e-400x", -0.0},
        {".5.5", 0.5},
        {"1_000", 1},
        {"0.1e-0001", 0.01},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_TRUE(same_double(row.value, parse_float(row.text)));
    }
}

class GlobalNumberBuiltins : public testing::BuiltinRealm {
public:
    // GoogleTest builds a new fixture for each test, so the functions are installed before every
    // test body.
    GlobalNumberBuiltins() { init_global_number_functions(interp); }
};

TEST_F(GlobalNumberBuiltins, NativesReadTheirArgumentsWithoutScript) {
    using testing::num;
    using testing::str;
    struct Row {
        std::string_view path;
        std::vector<JsValue> args;
        std::string_view expected;
    };
    // Serves both as the this value of the calls and as an explicit undefined radix, which must
    // act like a missing one.
    const JsValue u = JsValue::undefined();
    // A BigInt shows the two paths: parseInt works on its text and gives 10, while isNaN takes its
    // plain number value, NaN, and answers true.
    const Row rows[] = {
        {"parseInt", {str("0x1A")}, "26"},
        {"parseInt", {str("12"), num(4294967312.0)}, "18"},  // 2^32 + 16: radix 16
        {"parseInt", {num(0.0000005)}, "5"},                // its text is 5e-7
        {"parseInt", {str("-0")}, "-0"},
        {"parseInt", {testing::big(10)}, "10"},
        {"parseInt", {*interp.to_object(str("12"))}, "NaN"},  // [object Object]
        {"parseInt", {}, "NaN"},
        {"parseInt", {str("12"), u}, "12"},
        {"parseInt", {str("12"), str("10")}, "12"},
        {"parseFloat", {str(".e3")}, "NaN"},
        {"parseFloat", {str("1e+")}, "1"},
        {"parseFloat", {num(1e21)}, "1e+21"},
        {"parseFloat", {JsValue::boolean(true)}, "NaN"},
        {"isNaN", {}, "true"},
        {"isNaN", {JsValue::null()}, "false"},
        {"isNaN", {str("  12  ")}, "false"},
        {"isNaN", {testing::big(1)}, "true"},
        {"isNaN", {JsValue::symbol(0)}, "true"},
        {"isFinite", {str("0x10")}, "true"},
        {"isFinite", {*interp.to_object(num(5))}, "false"},
        {"isFinite", {JsValue::null()}, "true"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.path) + " -> " + std::string(row.expected));
        EXPECT_EQ(call_text(row.path, u, row.args), row.expected);
    }
    const std::string nines(400, '9');
    EXPECT_EQ(call_text("parseInt", u, {str(nines)}), "Infinity");
    // No valueOf or toString of an object argument runs.
    EXPECT_EQ(call_text("isNaN", u, {logging_object()}), "true");
    EXPECT_EQ(call_text("parseInt", u, {logging_object(), logging_object()}), "NaN");
    // The results alone prove nothing, since NaN could also come out after a conversion had run;
    // the empty log shows that neither call ran one.
    EXPECT_TRUE(take_log().empty());
}

TEST_F(GlobalNumberBuiltins, Registered) {
    struct Row {
        std::string_view name;
        std::string_view length;
    };
    for (const Row& row : {Row{"parseInt", "2"}, Row{"parseFloat", "1"}, Row{"isNaN", "1"}, Row{"isFinite", "1"}}) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(text(lookup(std::string(row.name) + ".length")), row.length);
        // text() puts quotes around a string but not around a number, hence the added quotes here
        // and none for length.
        EXPECT_EQ(text(lookup(std::string(row.name) + ".name")), "'" + std::string(row.name) + "'");
    }
}


// Each entry pairs a script with the text of its last value. Dividing 1 by the result makes a
// negative zero visible as -Infinity, and the counter n staying 0 shows that isNaN did not call
// valueOf.
const testing::NumbersCase k_global_scripts[] = {
    {"parseInt('0x1A')", "26"},
    {"parseInt('12', 2 ** 32 + 16)", "18"},
    {"parseInt(0.0000005)", "5"},
    {"let s = ''; for (let i = 0; i < 400; i++) s += '9'; parseInt(s)", "Infinity"},
    {"1 / parseInt('-0')", "-Infinity"},
    {"parseFloat('.e3')", "NaN"},
    {"parseFloat('1e+')", "1"},
    {"let n = 0; let o = JSON.parse('{}'); o.valueOf = function () { n++; return 1; }; isNaN(o) + ' ' + n",
     "true 0"},
    {"isFinite('0x10')", "true"},
};

// Gives the suite its own name, which ties the table below to these tests.
class GlobalNumberScripts : public testing::NumbersScripts {};
TEST_P(GlobalNumberScripts, Run) { check(); }
INSTANTIATE_TEST_SUITE_P(Table, GlobalNumberScripts, ::testing::ValuesIn(k_global_scripts));

}  // namespace
}  // namespace js
