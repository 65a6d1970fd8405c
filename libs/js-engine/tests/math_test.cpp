/*
 * Checks the engine's Math functions on three levels. The first tests call the C++ functions
 * directly with tables of inputs and exact expected doubles, mostly edge cases such as signed
 * zeros, NaN, infinities and rounding ties. The fixture tests then call the registered natives by
 * path, which adds argument conversion, and inspect the Math object's keys and attributes. Last, a
 * table of scripts runs the same functions from source text. Several values recur on all three
 * levels, so a failure on only the later ones points at conversion, registration or display and
 * not at the arithmetic.
 */
#include "builtins/math.hpp"

#include <gtest/gtest.h>

#include "builtin_test_support.hpp"
#include "same_double.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "js/number_text.hpp"

namespace js {
namespace {

using test::k_inf;
using test::k_nan;
using test::same_double;

// One row of a table for a function of one argument: the input and the exact double it must give.
struct Unary {
    double x;
    double result;
};

// Every perfect cube's root comes back exactly, at every scale and sign,
// though the library's cube root misses some by a unit.
TEST(Math, CbrtOfPerfectCubes) {
    // The cube's exponent is three times the scale, so these values reach both ends of the double
    // range. At -350 the cube of 1 is 2^-1050, a subnormal; at 320 the largest cube stays below
    // 2^1011, short of overflow.
    for (const int scale : {-350, -60, 0, 1, 60, 320}) {
        // With n below 2^17, n * n * n stays below 2^51. It therefore fits both the 64-bit integer
        // and a double's 53-bit significand without rounding, which the exact comparison below
        // depends on. A larger bound would have to keep to that limit.
        for (std::int64_t n = 1; n < (std::int64_t{1} << 17); n += 37) {
            const double root = std::ldexp(static_cast<double>(n), scale);
            // Multiplying by a power of two only moves the exponent, so the cube is still exact
            // here, even where it is subnormal.
            const double cube = std::ldexp(static_cast<double>(n * n * n), 3 * scale);
            // An assertion that ends the test at the first miss keeps a broken root from printing
            // thousands of failures.
            ASSERT_EQ(math_cbrt(cube), root) << n << " scale " << scale;
            ASSERT_EQ(math_cbrt(-cube), -root) << n << " scale " << scale;
        }
    }
}

// Ties go towards positive infinity, not away from zero: 2.5 gives 3 but -2.5 gives -2, which is
// where this differs from std::round.
TEST(Math, Round) {
    const Unary rows[] = {
        {2.5, 3},
        {-2.5, -2},
        {-0.4, -0.0},  // a negative value that rounds to zero keeps its sign
        {-0.5, -0.0},
        {-0.0, -0.0},
        {0.0, 0.0},
        {0.4, 0.0},
        {0.49999999999999994, 0},  // x + 0.5 would round up to 1
        {4503599627370497.0, 4503599627370497.0},  // 2^52 + 1: x + 0.5 would round to 2^52 + 2
        {-4503599627370497.0, -4503599627370497.0},
        {1.5, 2},
        {-1.5, -1},
        {-1.6, -2},
        {k_nan, k_nan},
        {k_inf, k_inf},
        {-k_inf, -k_inf},
        {1.7976931348623157e308, 1.7976931348623157e308},
        {5e-324, 0},
        {-5e-324, -0.0},
    };
    for (const Unary& row : rows) {
        SCOPED_TRACE(number_to_string(row.x));
        // Plain == would take 0.0 for -0.0 and would reject NaN against NaN, so neither kind of
        // row could be checked with it.
        EXPECT_TRUE(same_double(row.result, math_round(row.x)));
    }
}

TEST(Math, SignClz32AndNarrowFloats) {
    EXPECT_TRUE(same_double(-0.0, math_sign(-0.0)));
    EXPECT_TRUE(same_double(-1, math_sign(-7)));
    EXPECT_TRUE(same_double(1, math_sign(5)));
    EXPECT_TRUE(same_double(k_nan, math_sign(k_nan)));

    // The input is truncated and reduced modulo 2^32 before its leading zeros are counted. So
    // 4294967296 becomes 0 and gives 32, -4294967297 becomes 4294967295 and gives 0, and 65535.9
    // becomes 65535, which fills 16 bits and leaves 16. NaN and the infinities count as 0.
    const Unary clz[] = {{1, 31}, {0, 32}, {k_nan, 32}, {-1, 0}, {4294967296.0, 32}, {4294967295.0, 0},
                         {0.5, 32}, {-k_inf, 32}, {65535.9, 16}, {-4294967297.0, 0}, {1e300, 32}};
    for (const Unary& row : clz) {
        SCOPED_TRACE(number_to_string(row.x));
        EXPECT_TRUE(same_double(row.result, math_clz32(row.x)));
    }

    // The two values near 3.40282356e38 are neighbouring doubles around the overflow limit: the
    // lower one still rounds to the largest float, while the upper one lies halfway to 2^128 and
    // becomes infinity. The last row is 1 + 2^-24, halfway between 1 and the next float.
    const Unary fround[] = {{5.5, 5.5}, {5.05, 5.050000190734863}, {3.4028235677973362e38, 3.4028234663852886e38},
                            {3.4028235677973366e38, k_inf}, {-1e300, -k_inf}, {1e-50, 0}, {-0.0, -0.0},
                            {k_nan, k_nan}, {1.0000000596046448, 1}};  // the tie goes to even
    for (const Unary& row : fround) {
        SCOPED_TRACE(number_to_string(row.x));
        EXPECT_TRUE(same_double(row.result, math_fround(row.x)));
    }

    // The largest finite half-precision value is 65504 and the next step would be 65536, so the
    // midpoint 65520 becomes infinity while 65519 falls back. The smallest subnormal, 2^-24,
    // survives as it is, but 1e-8 is less than half of it and goes to a zero of its own sign.
    // 1.00048828125 is 1 + 2^-11, a tie that goes to the even neighbour, 1.
    const Unary f16[] = {{5.05, 5.05078125}, {65520, k_inf}, {65519, 65504}, {1e-8, 0}, {-1e-8, -0.0},
                         {5.960464477539063e-8, 5.960464477539063e-8}, {k_nan, k_nan}, {1.00048828125, 1}};
    for (const Unary& row : f16) {
        SCOPED_TRACE(number_to_string(row.x));
        EXPECT_TRUE(same_double(row.result, math_f16round(row.x)));
    }
}

TEST(Math, Pow) {
    // The C library's pow returns 1 for a base of 1 with any exponent, and for -1 with an infinite
    // one. JavaScript wants NaN when the exponent is infinite or NaN, so these cases can't simply
    // be passed on.
    EXPECT_TRUE(same_double(k_nan, math_pow(1, k_inf)));
    EXPECT_TRUE(same_double(k_nan, math_pow(-1, -k_inf)));
    EXPECT_TRUE(same_double(1, math_pow(k_nan, 0)));
    // An empty optional stands for an absent argument. It gives NaN on either side, even as the
    // base with exponent 0, where a NaN that was passed gives 1.
    EXPECT_TRUE(same_double(k_nan, math_pow(2, std::nullopt)));
    EXPECT_TRUE(same_double(k_nan, math_pow(std::nullopt, 0)));
    EXPECT_TRUE(same_double(k_nan, math_pow(1, k_nan)));
    EXPECT_TRUE(same_double(1024, math_pow(2, 10)));
    EXPECT_TRUE(same_double(-0.0, math_pow(-0.0, 3)));
}

// One row for a function that takes any number of arguments, including none.
struct Many {
    std::vector<double> values;
    double result;
};

TEST(Math, MaxAndMin) {
    // No arguments give the value that any other number would replace, negative infinity here and
    // positive infinity for the minimum. The zeros come in both orders because < calls them equal:
    // a plain comparison would return whichever came first, while the maximum must be 0.0 and the
    // minimum -0.0.
    const Many max_rows[] = {
        {{}, -k_inf}, {{1, k_nan, 3}, k_nan}, {{-0.0, 0.0}, 0.0}, {{0.0, -0.0}, 0.0}, {{-0.0}, -0.0},
        {{1, 3, 2}, 3}, {{-k_inf}, -k_inf},
    };
    for (const Many& row : max_rows) EXPECT_TRUE(same_double(row.result, math_max(row.values)));
    const Many min_rows[] = {
        {{}, k_inf}, {{k_nan}, k_nan}, {{0.0, -0.0}, -0.0}, {{-0.0, 0.0}, -0.0}, {{1, 3, -2}, -2},
    };
    for (const Many& row : min_rows) EXPECT_TRUE(same_double(row.result, math_min(row.values)));
}

TEST(Math, Hypot) {
    const Many rows[] = {
        {{3, 4}, 5},
        {{}, -0.0},
        {{-0.0}, 0.0},
        {{0.0, -0.0}, 0.0},
        {{k_inf, k_nan}, k_inf},  // an infinity wins over NaN
        {{k_nan, -k_inf}, k_inf},
        {{k_nan, 1}, k_nan},
        // Scaled instead of overflowing or underflowing to 0; the nearest
        // double to √2·1e200 (1.4142135623730952e200 is one unit further).
        {{1e200, 1e200}, 1.414213562373095e200},
        {{1e-200, 1e-200}, 1.414213562373095e-200},
        {{1e300, 1e-300, 1e300}, 1.4142135623730952e300},
        {{1.7976931348623157e308, 0}, 1.7976931348623157e308},
        {{-5}, 5},
        {{1, 2, 2}, 3},
    };
    for (const Many& row : rows) {
        SCOPED_TRACE(row.values.size());
        EXPECT_TRUE(same_double(row.result, math_hypot(row.values)));
    }
}

class MathBuiltins : public testing::BuiltinRealm {
public:
    // GoogleTest constructs the fixture anew for each test, so Math is registered before every
    // test body that uses it.
    MathBuiltins() { init_math(interp); }
};

TEST_F(MathBuiltins, NativesConvertWithToNumber) {
    using testing::num;
    using testing::str;
    // The views point at string literals, which outlive the table.
    struct Row {
        std::string_view path;
        std::vector<JsValue> args;
        std::string_view expected;
    };
    // An absent argument converts like undefined, to NaN, while null converts to 0, hence the
    // different answers of Math.abs for the two.
    const Row rows[] = {
        {"Math.abs", {str("-3")}, "3"},
        {"Math.abs", {JsValue::null()}, "0"},
        {"Math.abs", {JsValue::boolean(true)}, "1"},
        {"Math.abs", {JsValue::symbol(0)}, "Uncaught TypeError: Cannot convert a Symbol value to a number"},
        {"Math.abs", {testing::big(1)}, "Uncaught TypeError: Cannot convert a BigInt value to a number"},
        {"Math.abs", {}, "NaN"},
        {"Math.round", {num(-2.5)}, "-2"},
        {"Math.round", {num(0.49999999999999994)}, "0"},
        {"Math.round", {num(4503599627370497.0)}, "4503599627370497"},
        {"Math.round", {num(-0.4)}, "-0"},
        {"Math.clz32", {num(-1)}, "0"},
        {"Math.fround", {num(5.05)}, "5.050000190734863"},
        {"Math.f16round", {num(5.05)}, "5.05078125"},
        {"Math.hypot", {num(k_inf), num(k_nan)}, "Infinity"},
        {"Math.hypot", {num(1e200), num(1e200)}, "1.414213562373095e+200"},
        {"Math.hypot", {}, "-0"},
        {"Math.max", {}, "-Infinity"},
        {"Math.max", {num(-0.0), num(0)}, "0"},
        {"Math.max", {num(0), num(-0.0)}, "0"},
        {"Math.min", {num(0), num(-0.0)}, "-0"},
        {"Math.max", {num(1), num(k_nan), num(3)}, "NaN"},
        {"Math.pow", {num(2)}, "NaN"},
        {"Math.pow", {num(k_nan), num(0)}, "1"},
        {"Math.pow", {num(1), num(k_inf)}, "NaN"},
        {"Math.atan2", {num(1), num(0)}, "1.5707963267948966"},
        {"Math.sign", {str("5")}, "1"},
        {"Math.sign", {num(-0.0)}, "-0"},
        {"Math.sqrt", {num(-0.0)}, "-0"},
        {"Math.trunc", {num(-4.7)}, "-4"},
        {"Math.cbrt", {num(-0.0)}, "-0"},
        {"Math.log2", {num(8)}, "3"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.path) + " -> " + std::string(row.expected));
        // The receiver is undefined, so these rows also show that the natives work without Math as
        // their `this`.
        EXPECT_EQ(call_text(row.path, JsValue::undefined(), row.args), row.expected);
    }
    // An object argument goes through its valueOf.
    EXPECT_EQ(call_text("Math.max", JsValue::undefined(), {num(1), logging_object()}), "42");
    // The log holds a single entry, so valueOf ran once and toString was not called after it
    // returned a primitive.
    EXPECT_EQ(take_log(),
              (std::vector<std::string>{"return_42 this={ valueOf: [Function: valueOf], toString: [Function: toString] }"}));
}

// The set-up may bind the namespace object first; the family fills that
// object instead of making another.
class MathRegistration : public testing::BuiltinRealm {};

TEST_F(MathRegistration, FillsAnObjectTheSetUpBound) {
    const ObjId bound = interp.objects.alloc_object(interp.intrinsics.object_prototype);
    // The binding has to exist before init_math runs. That is why this test uses a fixture whose
    // constructor doesn't register Math already.
    interp.envs.declare_binding(interp.global_env, "Math", true, true, JsValue::object(bound));
    init_math(interp);
    // Strict equality of objects compares identity, so a second object with the same contents
    // would fail here.
    EXPECT_TRUE(JsValue::strict_equals(lookup("Math"), JsValue::object(bound)));
    EXPECT_EQ(text(lookup("Math.PI")), "3.141592653589793");
}

TEST_F(MathBuiltins, RegisteredShape) {
    const JsValue math = lookup("Math");
    ASSERT_TRUE(math.is_object());
    const std::vector<std::string> keys = testing::own_keys(interp, math.as_object());
    // The size is asserted, not just expected, because the range of nine keys and back() below
    // would be undefined on a shorter list.
    ASSERT_EQ(keys.size(), 39u);
    // Keys are listed in the order they were added, so this pins the constants ahead of the first
    // function. Registering in another order changes what scripts see from
    // Object.getOwnPropertyNames.
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 9),
              (std::vector<std::string>{"PI", "E", "LN2", "LN10", "LOG2E", "LOG10E", "SQRT2", "SQRT1_2", "abs"}));
    EXPECT_EQ(keys.back(), "clz32");
    // Constants are neither writable, enumerable nor configurable; functions are writable and
    // configurable but still not enumerable.
    EXPECT_EQ(testing::attributes(*interp.objects.get_own_property(math.as_object(), "PI")), "---");
    EXPECT_EQ(testing::attributes(*interp.objects.get_own_property(math.as_object(), "hypot")), "w-c");
    EXPECT_EQ(text(lookup("Math.PI")), "3.141592653589793");
    EXPECT_EQ(text(lookup("Math.hypot.length")), "2");
    EXPECT_EQ(text(lookup("Math.hypot.name")), "'hypot'");
    for (std::string_view absent : {"random", "imul", "acosh", "asinh", "atanh"})
        EXPECT_FALSE(interp.objects.has_own_property(math.as_object(), absent)) << absent;
}


// Scripts can't see a zero's sign through ===, so some rows expose it by other means: 1 /
// Math.round(-0.4) is -Infinity only if the result is -0, and another row uses Object.is. The rows
// with a log check the order of conversions, for example y before x in atan2.
const testing::NumbersCase k_math_scripts[] = {
    {"Math.round(-2.5)", "-2"},
    {"Math.round(0.49999999999999994)", "0"},
    {"Math.round(2 ** 52 + 1)", "4503599627370497"},
    {"1 / Math.round(-0.4)", "-Infinity"},
    // Rounded to the nearest: exact on perfect cubes.
    {"[Math.cbrt(27), Math.cbrt(-27), Math.cbrt(3.375), Math.cbrt(1e-300), Math.cbrt(0.001), Math.cbrt(2 ** -1074)]",
     "[ 3, -3, 1.5, 1e-100, 0.1, 1.7031839360032603e-108 ]"},
    {"[Math.cbrt(2), Math.cbrt(Number.MAX_VALUE), Object.is(Math.cbrt(-0), -0), Math.cbrt(-Infinity), Math.cbrt(NaN)]",
     "[ 1.2599210498948732, 5.643803094122362e+102, true, -Infinity, NaN ]"},
    {"Math.clz32(-1)", "0"},
    {"Math.fround(5.05)", "5.050000190734863"},
    {"Math.f16round(5.05)", "5.05078125"},
    {"Math.hypot(Infinity, NaN)", "Infinity"},
    {"Math.hypot(1e200, 1e200)", "1.414213562373095e+200"},
    {"Math.max()", "-Infinity"},
    {"Math.abs('-3') + Math.abs(null) + Math.abs(true)", "4"},
    {"Math.random", "undefined"},
    {"Math[Symbol.toStringTag] + ' ' + JSON[Symbol.toStringTag]", "Math JSON"},
    {"Math.PI = 1; Math.PI", "3.141592653589793"},
    {"let o = JSON.parse('{}'); o.valueOf = function () { throw 1; }; Math.abs(o)", "Uncaught 1"},
    // ToNumber of each argument: valueOf, else toString, as for any object.
    {"Math.max(new Date(5), new Date(7))", "7"},
    {"Math.abs({valueOf() { return -3 }})", "3"},
    {"Math.abs({toString() { return '-4' }})", "4"},
    {"Math.abs([-2]) + Math.abs(new Number(-5))", "7"},
    {"Math.pow({valueOf() { return 2 }}, '10')", "1024"},
    {"Math.floor({valueOf() { return {} }, toString() { return {} }})",
     "Uncaught TypeError: Cannot convert object to primitive value"},
    {"Math.abs(Symbol())", "Uncaught TypeError: Cannot convert a Symbol value to a number"},
    {"Math.sign(1n)", "Uncaught TypeError: Cannot convert a BigInt value to a number"},
    // In order, every argument, also after a NaN; the first error ends it.
    {"let log = []; const v = (name, n) => ({valueOf() { log.push(name); return n }});"
     "Math.min(v('a', NaN), v('b', 1), v('c', 2)); Math.atan2(v('y', 1), v('x', 0)); Math.hypot(v('h', 3), v('i', 4));"
     "log.join()",
     "a,b,c,y,x,h,i"},
    {"let log = []; try { Math.max({valueOf() { log.push(1); throw 'stop' }}, {valueOf() { log.push(2) }}) }"
     "catch (e) { log.push(e) } log.join()",
     "1,stop"},
};

class MathScripts : public testing::NumbersScripts {};
TEST_P(MathScripts, Run) { check(); }
// Each row becomes a separate test, numbered by its position in the table, so a row inserted in
// the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Table, MathScripts, ::testing::ValuesIn(k_math_scripts));

}  // namespace
}  // namespace js
