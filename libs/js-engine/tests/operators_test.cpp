// The binary operators through whole scripts, and the services behind them
// (ToNumeric, equality, comparison, instanceof) where a script cannot reach
// the case yet.

#include "interpreter/operators.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "script_fixtures.hpp"

namespace js {
namespace {

using testing::FixtureRun;

// One row of a table-driven test. `expected` is the displayed result: a string shows without
// quotes, a BigInt keeps its `n`, and a script that throws shows as "Uncaught ..." text, so value
// rows and error rows share one shape.
struct OperatorsCase {
    const char* source;
    const char* expected;
    // Console lines the script must produce, in order. The default is an empty list and it is
    // compared as well, so a row that leaves it out asserts that nothing was logged.
    std::vector<std::string> console = {};
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of OperatorsCase. Without it a failing row would be reported as a dump of the
// struct's bytes rather than as its script.
void PrintTo(const OperatorsCase& c, std::ostream* os) { *os << c.source; }

// GoogleTest builds a new fixture object for every row, so each script goes through its own
// FixtureRun.
class Operators : public FixtureRun, public ::testing::WithParamInterface<OperatorsCase> {};

TEST_P(Operators, Evaluate) {
    const OperatorsCase& c = GetParam();
    // The script runs once and both checks read that one outcome. They are EXPECTs, so a wrong
    // result still lets the console be compared, and the source is attached to either failure.
    testing::ScriptOutcome outcome = run(c.source);
    EXPECT_EQ(outcome.text, c.expected) << c.source;
    EXPECT_EQ(outcome.console, c.console) << c.source;
}

// BigInt rows with a Number or undefined operand expect this same text whatever the operator, so a
// change to the engine's wording is made here once.
constexpr const char* k_mix = "Uncaught TypeError: Cannot mix BigInt and other types, use explicit conversions";

// Rows of the form `1 / (...)` expose the sign of a zero: -7 % 7 is -0, and 1 / -0 gives
// -Infinity. The rows around 2147483647 and -2147483648 sit on both sides of the int32 limits, so
// an integer shortcut and the double path must agree. -2147483648 % -1 is the delicate one: in C++
// int arithmetic that remainder is undefined, while the script must get -0.
const OperatorsCase k_number_cases[] = {
    {"-7 % 2", "-1"},
    {"2 ** NaN", "NaN"},
    {"NaN ** 0", "1"},
    {"1 ** Infinity", "NaN"},
    {"(-1) ** -Infinity", "NaN"},
    {"2 ** -1", "0.5"},
    {"7 % -0", "NaN"},
    {"-Infinity % 2", "NaN"},
    {"3 % Infinity", "3"},
    {"5.5 % 2", "1.5"},
    // The remainder keeps the dividend's sign, zero included.
    {"1 / (-7 % 7)", "-Infinity"},
    {"1 / (-0 % 5)", "-Infinity"},
    {"1 / (0 % -5)", "Infinity"},
    {"7 % -3", "1"},
    {"-7 % -3", "-1"},
    {"2147483647 % 10", "7"},
    {"-2147483648 % 7", "-2"},
    {"5 % -1", "0"},
    {"1 / (-2147483648 % -1)", "-Infinity"},
    {"2147483648 % 10", "8"},
    {"-2147483649 % 10", "-9"},
    {"1e300 % 7", "1"},
    {"4.5 % -2", "0.5"},
    {"0.1 + 0.2", "0.30000000000000004"},
    {"1 / 0", "Infinity"},
    {"'3' * '4'", "12"},
    {"'x' - 1", "NaN"},
    {"undefined + 1", "NaN"},
    {"null + 1", "1"},
    {"true + true", "2"},
    {"'a' + 1", "a1"},
    {"1 + 2 + 'x'", "3x"},
    {"'x' + null + undefined", "xnullundefined"},
};
// Each row becomes its own test, named by this prefix and the row's index, so inserting a row in
// the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Numbers, Operators, ::testing::ValuesIn(k_number_cases));

// Operands are truncated and wrapped modulo 2^32 before the operator applies: 4294967297 is 2^32 +
// 1 and becomes 1, and -2.9 becomes -2. Shift counts keep only their low five bits, so 1 << 32
// shifts by 0 and 1 << -1 shifts by 31. `>>` rounds down (-5 >> 1 is -3), whereas `>>>` reads the
// left side as unsigned, which makes -1 >>> 0 equal 4294967295.
const OperatorsCase k_bitwise_cases[] = {
    {"-1 >>> 0", "4294967295"},
    {"1 << 32", "1"},
    {"1 << 31", "-2147483648"},
    {"1 << -1", "-2147483648"},
    {"-5 >> 1", "-3"},
    {"-1 >>> 28", "15"},
    {"2147483648 | 0", "-2147483648"},
    {"4294967297 | 0", "1"},
    {"-4294967297 | 0", "-1"},
    {"1e21 | 0", "-559939584"},
    {"NaN | 0", "0"},
    {"Infinity & -1", "0"},
    {"-2.9 | 0", "-2"},
    {"6 & 3", "2"},
    {"6 | 3", "7"},
    {"6 ^ 3", "5"},
};
INSTANTIATE_TEST_SUITE_P(Bitwise, Operators, ::testing::ValuesIn(k_bitwise_cases));

// Division truncates toward zero (-7n / 2n is -3n) but a right shift rounds down (-9n >> 1n is
// -5n). A negative count reverses the direction, so 1n >> -(2n ** 64n) is a huge left shift and
// fails with the size error. A huge right shift settles at 0n, or at -1n for a negative value. `1n
// >>> 0` reports mixed types and only `1n >>> 0n` reports the missing operator, so the type check
// comes first. With a string operand `+` concatenates instead of refusing the mix.
const OperatorsCase k_bigint_cases[] = {
    {"-7n / 2n", "-3n"},
    {"-7n % 2n", "-1n"},
    {"7n % -2n", "1n"},
    {"1n << -1n", "0n"},
    {"-1n >> 1n", "-1n"},
    {"-5n >> 2n ** 64n", "-1n"},
    {"5n >> 2n ** 64n", "0n"},
    {"5n << -(2n ** 64n)", "0n"},
    {"-9n >> 1n", "-5n"},
    {"3n << 4n", "48n"},
    {"2n ** 64n * 2n", "36893488147419103232n"},
    {"2n ** 0n", "1n"},
    {"5n & 3n", "1n"},
    {"-6n | 1n", "-5n"},
    {"5n ^ -1n", "-6n"},
    {"10n - 20n", "-10n"},
    {"'a' + 1n", "a1"},
    {"1n + 'a'", "1a"},
    {"5n / 0n", "Uncaught RangeError: Division by zero"},
    {"5n % 0n", "Uncaught RangeError: Division by zero"},
    {"2n ** -1n", "Uncaught RangeError: BigInt exponent must be non-negative and within range"},
    {"1n << 2n ** 64n", "Uncaught RangeError: Maximum BigInt size exceeded"},
    {"1n >> -(2n ** 64n)", "Uncaught RangeError: Maximum BigInt size exceeded"},
    {"1n << 3000000n", "Uncaught RangeError: Maximum BigInt size exceeded"},
    {"1n >>> 0n", "Uncaught TypeError: BigInts have no unsigned right shift"},
    {"1n + 1", k_mix},
    {"1n >>> 0", k_mix},
    {"1 * 1n", k_mix},
    {"1n & 1", k_mix},
    {"1n + undefined", k_mix},
    {"123456789012345678901234567890n", "123456789012345678901234567890n"},
    {"0x1fn", "31n"},
};
INSTANTIATE_TEST_SUITE_P(BigInts, Operators, ::testing::ValuesIn(k_bigint_cases));

// Two strings compare as text, so '10' < '9' holds, but one number makes the comparison numeric.
// Against a BigInt the string is parsed as a BigInt; 'x' does not parse, so both 1n < 'x' and 1n
// >= 'x' are false, and neither operator may be computed by negating the other. In the code-point
// row 0x10000 is greater than 0xFFFF; by UTF-16 units the lead surrogate 0xD800 would sort first
// and the answer would be true.
const OperatorsCase k_comparison_cases[] = {
    {"'a' < 'b'", "true"},
    {"'a' < 'B'", "false"},
    // Code-point order, not UTF-16 units.
    {"'\\u{10000}' < '\\uFFFF'", "false"},
    {"'ab' < 'abc'", "true"},
    {"'10' < '9'", "true"},
    {"10 < '9'", "false"},
    {"null >= 0", "true"},
    {"undefined < 1", "false"},
    {"NaN <= NaN", "false"},
    {"0n < true", "false"},
    {"1n > null", "false"},
    {"1n < 2", "true"},
    {"2 > 1n", "true"},
    {"2n > '1'", "true"},
    {"'3' > 2n", "true"},
    {"1n < 'x'", "false"},
    {"1n >= 'x'", "false"},
    {"1n <= 1", "true"},
    {"1n < NaN", "false"},
    {"1n < Infinity", "true"},
    {"-Infinity < -(2n ** 100n)", "true"},
    // Both operands run, in order, whatever the left one decides.
    {"(tick, NaN) < (tick, 1)", "false", {"tick", "tick"}},
};
INSTANTIATE_TEST_SUITE_P(Comparison, Operators, ::testing::ValuesIn(k_comparison_cases));

// null and undefined equal each other but not 0 or false, although null >= 0 is true in the
// comparison table. Other mixed pairs are converted step by step: true == '1' becomes 1 == '1',
// then 1 == 1. A BigInt and a Number compare by exact mathematical value, so 2n == 2.5 is false
// with no rounding. The strict rows convert nothing, hence 1n === 1 is false.
const OperatorsCase k_equality_cases[] = {
    {"undefined == null", "true"},
    {"undefined == 0", "false"},
    {"null == 0", "false"},
    {"null == false", "false"},
    {"undefined == false", "false"},
    {"'1' == 1", "true"},
    {"1 == '1.0'", "true"},
    {"'' == 0", "true"},
    {"true == '1'", "true"},
    {"false == ''", "true"},
    {"NaN == NaN", "false"},
    {"0 == -0", "true"},
    {"1n == true", "true"},
    {"1n == 1", "true"},
    {"1n == NaN", "false"},
    {"1n == '1'", "true"},
    {"1n == 'x'", "false"},
    {"2n == 2.5", "false"},
    {"1n != 2", "true"},
    {"1 === 1.0", "true"},
    {"'1' === 1", "false"},
    {"NaN !== NaN", "true"},
    {"1n === 1n", "true"},
    {"1n === 1", "false"},
};
INSTANTIATE_TEST_SUITE_P(Equality, Operators, ::testing::ValuesIn(k_equality_cases));

// The word in parentheses is the `typeof` answer, which is why null is reported as object. Numeric
// keys become property keys, so 0 and '0' find the same element. The hole in [7, , 9] lies below
// the length yet is not a property, so 1 is absent.
const OperatorsCase k_in_cases[] = {
    {"'x' in 5", "Uncaught TypeError: Cannot use 'in' to search a non-object (number)"},
    {"'x' in null", "Uncaught TypeError: Cannot use 'in' to search a non-object (object)"},
    {"'length' in 'abc'", "Uncaught TypeError: Cannot use 'in' to search a non-object (string)"},
    // The container is checked before the key runs.
    {"tick in 1n", "Uncaught TypeError: Cannot use 'in' to search a non-object (bigint)", {"tick"}},
    {"'length' in []", "true"},
    {"0 in [7]", "true"},
    {"1 in [7]", "false"},
    {"1 in [7, , 9]", "false"},
    {"'0' in [7]", "true"},
    {"'x' in this", "false"},
    {"'tick' in this", "true"},
};
INSTANTIATE_TEST_SUITE_P(In, Operators, ::testing::ValuesIn(k_in_cases));

// The right side is checked even when the left is a primitive: `1 instanceof this` throws rather
// than answering false early.
const OperatorsCase k_instanceof_cases[] = {
    {"[] instanceof 5", "Uncaught TypeError: right-hand side of 'instanceof' is not callable"},
    {"1 instanceof this", "Uncaught TypeError: right-hand side of 'instanceof' is not callable"},
};
INSTANTIATE_TEST_SUITE_P(Instanceof, Operators, ::testing::ValuesIn(k_instanceof_cases));

TEST(InstanceofChains, TheWholeChainIsWalked) {
    // Both chains have the same 100005 added links and differ only at the far end, so the answer
    // depends on getting there. In the first, F.prototype is the last match to be found, one hop
    // above the original `new F()`; a walk that stopped after 100000 links would answer false. The
    // second must reach the end and answer false without an error.
    const testing::ScriptCase cases[] = {
        {"function F() {} var o = new F(); for (var i = 0; i < 100005; i++) o = Object.create(o); o instanceof F",
         "true"},
        {"function F() {} var o = {}; for (var i = 0; i < 100005; i++) o = Object.create(o); o instanceof F",
         "false"},
    };
    testing::check_script_cases(cases);
}

// --- Services a script cannot reach yet ------------------------------------------------

using OperatorServices = FixtureRun;

// Pins how a symbol behaves in each service: ordering answers false, conversion to a number or a
// string fails, and loose equality compares identity.
TEST_F(OperatorServices, SymbolsCompareFalseAndRefuseArithmetic) {
    JsValue symbol = JsValue::symbol(interp.new_symbol(JsString("s")));
    // All four operators must succeed with false, so `>=` cannot be derived as the opposite of
    // `<`.
    for (ComparisonOp op : {ComparisonOp::Lt, ComparisonOp::Gt, ComparisonOp::LtEq, ComparisonOp::GtEq}) {
        JsResult compared = abstract_relational_compare(interp, symbol, JsValue::number(1), op);
        ASSERT_TRUE(compared.has_value());
        EXPECT_FALSE(compared->as_bool());
    }
    // Here the symbol is on the right and a BigInt on the left, so the BigInt handling must accept
    // a symbol too.
    JsResult bigint_side = abstract_relational_compare(interp, JsValue::bigint(BigInt::from_i64(1)), symbol,
                                                       ComparisonOp::LtEq);
    ASSERT_TRUE(bigint_side.has_value());
    EXPECT_FALSE(bigint_side->as_bool());
    EXPECT_EQ(testing::error_text(to_numeric(interp, symbol)),
              "Uncaught TypeError: Cannot convert a Symbol value to a number");
    // The string operand turns the addition into concatenation, so the error speaks of a string
    // where to_numeric speaks of a number.
    EXPECT_EQ(testing::error_text(apply_addition(interp, JsValue::string("a"), symbol)),
              "Uncaught TypeError: Cannot convert a Symbol value to a string");
    // The string is exactly how the symbol would be described, which shows that the symbol is not
    // converted to text for the comparison.
    JsExpected<bool> equal = loose_equals(interp, symbol, JsValue::string("Symbol(s)"));
    ASSERT_TRUE(equal.has_value());
    EXPECT_FALSE(*equal);
    EXPECT_TRUE(*loose_equals(interp, symbol, symbol));
}

TEST_F(OperatorServices, ObjectsMeetPrimitivesThroughToPrimitive) {
    JsValue object = new_object();
    // The native returns 42 and logs each call with its `this`, so the log counts how often the
    // object was converted.
    put(object, "valueOf", native(testing::natives::return_42, "valueOf"));
    EXPECT_TRUE(*loose_equals(interp, object, JsValue::number(42)));
    EXPECT_TRUE(*loose_equals(interp, JsValue::string("42"), object));
    // An object never equals null or undefined, and no conversion runs.
    EXPECT_FALSE(*loose_equals(interp, object, JsValue::null()));
    // Object against object (or function) compares identities only.
    EXPECT_FALSE(*loose_equals(interp, object, new_object()));
    EXPECT_TRUE(*loose_equals(interp, object, object));
    // Exactly two entries: one for each comparison with a primitive, 42 and "42", on either side
    // of the operator. The comparisons with null and with objects must add none.
    EXPECT_EQ(take_log(), (std::vector<std::string>{"return_42 this={ valueOf: [Function: valueOf] }",
                                                    "return_42 this={ valueOf: [Function: valueOf] }"}));
    // Addition takes the same conversion: valueOf gives 42, and 42 + 1 is 43.
    JsResult sum = apply_addition(interp, object, JsValue::number(1));
    ASSERT_TRUE(sum.has_value());
    EXPECT_EQ(sum->as_number(), 43);
}

// Builds the chain grandchild, instance, prototype by hand. Nothing is constructed by calling C,
// because the answer depends only on the stored prototype links and on C's "prototype" property.
TEST_F(OperatorServices, InstanceofWalksThePrototypeChain) {
    JsValue constructor = native(testing::natives::return_this, "C");
    JsValue prototype = new_object();
    put(constructor, "prototype", prototype);
    JsValue instance = JsValue::object(interp.objects.alloc_object(prototype.as_object()));
    JsValue grandchild = JsValue::object(interp.objects.alloc_object(instance.as_object()));
    EXPECT_TRUE(instance_of(interp, instance, constructor)->as_bool());
    EXPECT_TRUE(instance_of(interp, grandchild, constructor)->as_bool());
    EXPECT_FALSE(instance_of(interp, new_object(), constructor)->as_bool());
    EXPECT_FALSE(instance_of(interp, JsValue::number(1), constructor)->as_bool());
    // An object is not an instance through itself: the walk starts at its parent, so the prototype
    // object does not match.
    EXPECT_FALSE(instance_of(interp, prototype, constructor)->as_bool());

    // "prototype" is read as stored: an accessor counts as missing and its
    // getter never runs.
    JsValue getter_constructor = native(testing::natives::return_this, "G");
    define(getter_constructor, "prototype",
           Property::accessor(native(testing::natives::return_object), std::nullopt, false, true));
    EXPECT_EQ(testing::error_text(instance_of(interp, instance, getter_constructor)),
              "Uncaught TypeError: 'instanceof' constructor has a non-object 'prototype'");
    // An empty log also shows that neither constructor was called by the checks above.
    EXPECT_TRUE(take_log().empty());
}

TEST_F(OperatorServices, HasInstanceDecidesWhenItIsAFunction) {
    const SymbolId has_instance = interp.symbol(WellKnownSymbol::HasInstance);
    JsValue target = new_object();
    // The target is a plain object that cannot be called, yet it is accepted, because
    // @@hasInstance is consulted before callability. The native returns its first argument, the
    // left operand, so 1 gives true and 0 gives false.
    define_symbol(target, has_instance, Property::plain(native(testing::natives::return_first, "check")));
    // The method's answer, through ToBoolean, for any value.
    EXPECT_TRUE(instance_of(interp, JsValue::number(1), target)->as_bool());
    EXPECT_FALSE(instance_of(interp, JsValue::number(0), target)->as_bool());
    // Each entry shows the calling convention: `this` is the right-hand side and the only argument
    // is the left-hand value.
    EXPECT_EQ(take_log(), (std::vector<std::string>{"return_first this={ [Symbol(Symbol.hasInstance)]: [Function: check] } 1",
                                                    "return_first this={ [Symbol(Symbol.hasInstance)]: [Function: check] } 0"}));

    // Any other @@hasInstance is ignored, and a non-function target fails.
    JsValue number_checker = new_object();
    // The number is passed over rather than reported as a bad method, so the ordinary path runs
    // and complains about the target itself.
    define_symbol(number_checker, has_instance, Property::plain(JsValue::number(1)));
    EXPECT_EQ(testing::error_text(instance_of(interp, JsValue::number(1), number_checker)),
              "Uncaught TypeError: right-hand side of 'instanceof' is not callable");

    JsValue thrower = new_object();
    // An exception from the method reaches the caller unchanged; it is not turned into false.
    define_symbol(thrower, has_instance, Property::plain(native(testing::natives::throw_boom, "check")));
    EXPECT_EQ(testing::error_text(instance_of(interp, JsValue::number(1), thrower)), "Uncaught boom");
}

TEST_F(OperatorServices, ProxiesAnswerInAndInstanceofThroughTheirTraps) {
    // The getPrototypeOf trap answers its handler, which is C.prototype.
    JsValue handler = new_object();
    // Traps run with the handler as `this`, so returning `this` hands back the handler. The same
    // object is stored as C.prototype below, so a match on the proxy has to come from the trap.
    put(handler, "getPrototypeOf", native(testing::natives::return_this, "getPrototypeOf"));
    put(handler, "has", native(testing::natives::return_42, "has"));
    JsValue proxy = interp.proxy_create(new_object(), handler)->first;
    JsValue constructor = native(testing::natives::return_this, "C");
    put(constructor, "prototype", handler);
    // The child's stored prototype is the proxy, which is not C.prototype itself. The walk must
    // therefore call the trap from the middle of the chain to get from the proxy to the handler.
    JsValue child = JsValue::object(interp.objects.alloc_object(proxy.as_object()));
    EXPECT_TRUE(instance_of(interp, proxy, constructor)->as_bool());
    // Through a proxy further up the chain, too.
    EXPECT_TRUE(instance_of(interp, child, constructor)->as_bool());
    // One trap call for each of the two queries. Taking the log also clears it for the checks that
    // follow.
    EXPECT_EQ(take_log().size(), 2u);

    const PropertyKey key = PropertyKey::string(JsString("k"));
    // The `has` trap returns 42, so a true result shows that the trap's answer goes through
    // ToBoolean.
    JsExpected<bool> has = guarded_proxy_has(interp, proxy.as_object(), key);
    ASSERT_TRUE(has.has_value());
    EXPECT_TRUE(*has);
    // Drops the entry of the successful `has` call, so that the final empty-log check speaks only
    // of the refused one.
    take_log();
    // One level deeper than the caller: refused at the limit, and the depth
    // is left as it was.
    interp.call_depth = k_max_call_depth;
    EXPECT_EQ(testing::error_text(guarded_proxy_has(interp, proxy.as_object(), key)),
              "Uncaught RangeError: Maximum call stack size exceeded");
    EXPECT_EQ(interp.call_depth, k_max_call_depth);
    interp.call_depth = 0;
    // The limit is tested before the trap is called, so the refused query leaves no log entry.
    EXPECT_TRUE(take_log().empty());
}

// Calls the shift service directly with counts at, and far beyond, the ends of the usable range.
TEST(BigIntShift, DistancesAtTheLimits) {
    // 2^64 is one more than the largest unsigned 64-bit value, so a count narrowed to 64 bits
    // would turn into 0 and leave the value unshifted.
    const BigInt two_64 = *BigInt::shl(BigInt::from_i64(1), 64);
    struct Row {
        std::int64_t value;
        BigInt count;
        ShiftDirection direction;
        const char* expected;
    };
    // A right shift by 2^64 leaves only the sign: -5 gives -1 and 5 gives 0. Negative counts
    // reverse the direction, so 1 shifted right by -1 is 2. Zero shifted left by 2^64 is refused
    // as well, though its result would be 0, so the count alone decides that error.
    const Row rows[] = {
        {5, BigInt::from_i64(0), ShiftDirection::Left, "5"},
        {-5, two_64, ShiftDirection::Right, "-1"},
        {5, two_64, ShiftDirection::Right, "0"},
        {5, BigInt::neg(two_64), ShiftDirection::Left, "0"},
        {0, two_64, ShiftDirection::Left, "RangeError"},
        {1, BigInt::from_i64(-1), ShiftDirection::Right, "2"},
        {-1, BigInt::from_i64(3), ShiftDirection::Right, "-1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        JsResult shifted = bigint_shift(BigInt::from_i64(row.value), row.count, row.direction);
        // "RangeError" is a marker for the failing row, not the text the engine prints; the full
        // message is checked here.
        if (std::string(row.expected) == "RangeError") {
            EXPECT_EQ(testing::error_text(shifted), "Uncaught RangeError: Maximum BigInt size exceeded");
        } else {
            // An ASSERT, because the next line reads the value. A failure leaves the whole test,
            // so the remaining rows do not run.
            ASSERT_TRUE(shifted.has_value());
            EXPECT_EQ(shifted->as_bigint().to_string_radix(10), row.expected);
        }
    }
}

TEST(ToInt32, WrapsAndTruncates) {
    struct Row {
        double value;
        std::int32_t int32;
        std::uint32_t uint32;
    };
    // Both conversions keep the same low 32 bits and differ only in reading the top one: -1.5
    // truncates to -1, which is 4294967295 unsigned. Multiples of 2^32 drop out, so 3 * 2^32 + 7
    // gives 7. The largest double is itself such a multiple and gives 0, as NaN and the infinities
    // do. The smallest int32 is written as a subtraction because 2147483648 does not fit an int.
    const Row rows[] = {
        {0.0, 0, 0},
        {-0.0, 0, 0},
        {std::nan(""), 0, 0},
        {INFINITY, 0, 0},
        {-INFINITY, 0, 0},
        {-1.5, -1, 4294967295u},
        {2147483648.0, -2147483647 - 1, 2147483648u},
        {4294967296.0 * 3 + 7, 7, 7},
        {-4294967296.0 * 3 - 7, -7, 4294967289u},
        {1.7976931348623157e308, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(to_int32(row.value), row.int32);
        EXPECT_EQ(to_uint32(row.value), row.uint32);
    }
}

// --- In the full realm ----------------------------------------------------------------

TEST(OperatorsInTheRealm, Scripts) {
    // Several results are joined into one string, and join prints a BigInt without its `n`, so -3n
    // appears as -3 here. A throw ends the script, so each error case has a row of its own. In the
    // row with @@hasInstance on the left operand the method must be ignored: only the right-hand
    // side's method is consulted.
    const testing::ScriptCase cases[] = {
        {"[-7%2, 2**NaN, NaN**0, 1**Infinity, -1>>>0, 1<<32, 1<<31].join()", "-1,NaN,1,NaN,4294967295,1,-2147483648"},
        {"[-7n/2n, -7n%2n, 1n<<-1n, -1n>>1n, ~5n].join()", "-3,-1,0,-1,-6"},
        {"5n/0n", "Uncaught RangeError: Division by zero"},
        {"1n+1", "Uncaught TypeError: Cannot mix BigInt and other types, use explicit conversions"},
        {"1n>>>0n", "Uncaught TypeError: BigInts have no unsigned right shift"},
        {"['a'<'B', '\\u{10000}'<'\\uFFFF', null>=0, 0n<true, 1n==true, Symbol()<1].join()",
         "false,false,true,false,true,false"},
        {"[typeof undeclared, typeof null, ~-1n, ~2147483648].join()", "undefined,object,0,2147483647"},
        {"'x' in 5", "Uncaught TypeError: Cannot use 'in' to search a non-object (number)"},
        {"Symbol() + 1", "Uncaught TypeError: Cannot convert a Symbol value to a number"},
        {"'' + Symbol()", "Uncaught TypeError: Cannot convert a Symbol value to a string"},
        {"var s = Symbol(); [s == s, s == 'Symbol()', s in []].join()", "true,false,false"},
        {"function t() {} t[Symbol.hasInstance] = function (v) { return v === 0 }; [0 instanceof t, 1 instanceof t]"
         ".join()",
         "true,false"},
        {"var a = {valueOf() { return 5 }}; [a == 5, a + 1, a < 6, a * '2', a == '5'].join()",
         "true,6,true,10,true"},
        {"({}) instanceof 5", "Uncaught TypeError: right-hand side of 'instanceof' is not callable"},
        {"1 instanceof Object", "false"},
        {"function F() {} var o = new F(); [o instanceof F, o instanceof Object, Object.create(o) instanceof F].join()",
         "true,true,true"},
        {"[({[Symbol.hasInstance]() { return 1 }}) instanceof Object, 7 instanceof {[Symbol.hasInstance]: () => 1}]"
         ".join()",
         "true,true"},
        {"7 instanceof {[Symbol.hasInstance]: 1}", "Uncaught TypeError: right-hand side of 'instanceof' is not callable"},
        {"var p = new Proxy({}, {has: (t, k) => k === 'yes'}); ['yes' in p, 'no' in p].join()", "true,false"},
        {"var p = new Proxy({}, {getPrototypeOf: () => Array.prototype}); p instanceof Array", "true"},
        {"'x' in null", "Uncaught TypeError: Cannot use 'in' to search a non-object (object)"},
        {"[{} == '[object Object]', null == 0].join()", "true,false"},
        {"[[] instanceof Array, Array instanceof Function, (() => 0) instanceof Function].join()", "true,true,true"},
    };
    testing::check_script_cases(cases);
}

// Strings built by appending in a loop: `+=`, `s = s + x` and templates that
// start with the string grow it in place; strings taken along the way keep
// their text, and appending to an older one copies it.
TEST(StringAppends, GiveTheTextOfEachStep) {
    // The fourth and fifth rows guard text that is still in use. Each kept string must end where
    // it was taken, and `b` and `c` both extend `base`: if appending 'b' changed `base`, or 'c'
    // landed after it, the endings would not be a, ab and ac. The last row appends a string to
    // itself, so the source is also the destination. Its length counts code points: 200 + 1 + 1 is
    // 202, doubled to 404, with the emoji at 201 and again at the end.
    const testing::ScriptCase cases[] = {
        {"let s = ''; for (let i = 0; i < 100000; i++) s += 'x'; [s.length, s.slice(-3)].join()", "100000,xxx"},
        {"let s = ''; for (let i = 0; i < 3000; i++) s = s + (i % 10); [s.length, s.slice(0, 12), s.slice(-3)].join()",
         "3000,012345678901,789"},
        {"let s = ''; for (let i = 0; i < 3000; i++) s = `${s}${i % 10}-`; [s.length, s.slice(-4)].join()",
         "6000,8-9-"},
        {"let s = 'x'.repeat(300); const kept = []; for (let i = 0; i < 5; i++) { s += i; kept.push(s) }"
         "kept.map(k => k.slice(299)).join()",
         "x0,x01,x012,x0123,x01234"},
        {"let base = 'y'.repeat(300) + 'a'; const b = base + 'b'; const c = base + 'c'; [base.slice(-1), b.slice(-2), "
         "c.slice(-2)].join()",
         "a,ab,ac"},
        {"let s = '\\u00e9'.repeat(200) + '!'; s += '\\u{1F600}'; s += s; "
         "[s.length, s.at(201), s.at(-1), s.indexOf('!', 3)].join()",
         "404,\U0001F600,\U0001F600,200"},
    };
    testing::check_script_cases(cases);
}

// The walk pays for its length: a chain that outruns the step limit ends
// the run with the Fatal error, unchanged.
TEST_F(OperatorServices, ALongChainPaysStepsForItsWalk) {
    JsValue constructor = native(testing::natives::return_42, "F");
    JsValue prototype = new_object();
    put(constructor, "prototype", prototype);
    ObjId link = prototype.as_object();
    // Each new object takes the previous one as its prototype, so the last is 1600 hops below
    // `prototype` and the match comes only at the very end.
    for (int i = 0; i < 1600; ++i) link = interp.objects.alloc_object(link);
    const std::uint64_t before = interp.steps;
    JsResult found = instance_of(interp, JsValue::object(link), constructor);
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(found->as_bool());
    // Asks for at least one step per 16 links, less one for rounding: 1600 / 16 - 1 is 99. It is a
    // lower bound, so charging more would still pass.
    EXPECT_GE(interp.steps - before, 1600u / 16 - 1);
    // The limit is set relative to the steps already spent. The same walk costs at least 99, so an
    // allowance of 50 runs out partway, and the step-limit error must come back instead of a true
    // or false answer.
    interp.step_limit = interp.steps + 50;
    EXPECT_EQ(testing::error_text(instance_of(interp, JsValue::object(link), constructor)), testing::k_step_limit_text);
}

}  // namespace
}  // namespace js
