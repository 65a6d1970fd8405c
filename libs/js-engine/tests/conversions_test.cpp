/*
 * Tests how values are compared and converted: equality, numeric strings as keys, and the
 * conversions to boolean, number, string, primitive, object, BigInt and iterator. The
 * ConversionsPure tests call functions that need no interpreter, while the Conversions tests use
 * the interpreter of a TestRealm fixture. There, small natives stand in for user methods and log
 * their `this` and arguments, so a test can tell which method ran, in which order and with what.
 * take_log hands over those lines and empties the log, so each comparison starts afresh.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "interpreter_test_support.hpp"
#include "runtime/buffers.hpp"

namespace js {
namespace {

using testing::error_text;
using testing::TestRealm;
namespace natives = testing::natives;

using Conversions = TestRealm;

// The two comparisons part ways on NaN and on signed zeros, so those rows have different answers
// in their last two columns; the others agree.
TEST(ConversionsPure, StrictEqualsAndSameValue) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* name;
        JsValue a;
        JsValue b;
        bool strict;
        bool same;
    };
    // Objects, functions and symbols are compared by id, so made-up ids do and nothing has to be
    // allocated. The row with function 1 and object 1 shows that an equal id is not enough: the
    // kinds must match too.
    const Row rows[] = {
        {"NaN NaN", JsValue::number(nan), JsValue::number(nan), false, true},
        {"+0 -0", JsValue::number(0.0), JsValue::number(-0.0), true, false},
        {"1 1", JsValue::number(1), JsValue::number(1), true, true},
        {"same text", JsValue::string("ab"), JsValue::string("ab"), true, true},
        {"other text", JsValue::string("ab"), JsValue::string("ac"), false, false},
        {"two objects", JsValue::object(1), JsValue::object(2), false, false},
        {"one object", JsValue::object(1), JsValue::object(1), true, true},
        {"function vs object", JsValue::function(1), JsValue::object(1), false, false},
        {"undefined null", JsValue::undefined(), JsValue::null(), false, false},
        {"null null", JsValue::null(), JsValue::null(), true, true},
        {"symbols", JsValue::symbol(3), JsValue::symbol(3), true, true},
        {"bigints", JsValue::bigint(BigInt::from_i64(-5)), JsValue::bigint(BigInt::from_i64(-5)), true, true},
        {"bigint signs", JsValue::bigint(BigInt::from_i64(-5)), JsValue::bigint(BigInt::from_i64(5)), false, false},
        {"bool number", JsValue::boolean(true), JsValue::number(1), false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(JsValue::strict_equals(row.a, row.b), row.strict);
        EXPECT_EQ(JsValue::same_value(row.a, row.b), row.same);
    }
}

// A text counts as canonical when turning it into a number and back gives the same text. "1e+21"
// passes because that is how the number prints; "1e21", "1.0" and ".5" name valid numbers but
// print differently, so they are refused.
TEST(ConversionsPure, CanonicalNumericIndexString) {
    struct Row {
        const char* text;
        std::optional<double> expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // An empty pair of braces is an empty optional, meaning the text is no canonical number. That
    // differs from "0", which is one and has the value 0.
    const Row rows[] = {
        {"0", 0.0},     {"1", 1.0},         {"0.5", 0.5},     {"1e+21", 1e21}, {"Infinity", inf},
        {"-Infinity", -inf}, {"-5", -5.0},  {"00", {}},       {"01", {}},      {"1.0", {}},
        {"+1", {}},     {"1e21", {}},       {".5", {}},       {" 1", {}},      {"0x10", {}},
        {"", {}},       {"abc", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(canonical_numeric_index_string(row.text), row.expected);
    }
    // Negative zero and NaN are checked apart from the table: -0 == 0 would let a wrong sign pass,
    // and NaN would fail even when right.
    std::optional<double> minus_zero = canonical_numeric_index_string("-0");
    ASSERT_TRUE(minus_zero);
    EXPECT_TRUE(*minus_zero == 0 && std::signbit(*minus_zero));
    std::optional<double> nan = canonical_numeric_index_string("NaN");
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(*nan));
}

TEST(ConversionsPure, StringIndexRule) {
    struct Row {
        const char* key;
        std::optional<std::uint64_t> expected;
    };
    // 18446744073709551615 is 2^64 - 1, the largest value the result type holds. The number after
    // it must be refused and not wrap round to 0. Signs, leading zeros and fractions are refused
    // as well, so two different keys cannot mean the same index.
    const Row rows[] = {
        {"0", 0},  {"7", 7},   {"18446744073709551615", 18446744073709551615ULL},
        {"+1", {}}, {"01", {}}, {"-0", {}}, {"1.0", {}}, {"18446744073709551616", {}}, {"", {}}, {"+", {}},
        {"-", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(parse_string_index(row.key), row.expected);
    }
}

TEST(ConversionsPure, ToBooleanAndPrimitiveInteger) {
    // Zero of either sign, NaN, the empty string and a zero BigInt are false. The string "0" is
    // true because it is not empty, and a symbol or an object is true whatever its id, even 0.
    EXPECT_FALSE(to_boolean(JsValue::number(-0.0)));
    EXPECT_FALSE(to_boolean(JsValue::number(std::nan(""))));
    EXPECT_FALSE(to_boolean(JsValue::string("")));
    EXPECT_FALSE(to_boolean(JsValue::bigint(BigInt{})));
    EXPECT_TRUE(to_boolean(JsValue::string("0")));
    EXPECT_TRUE(to_boolean(JsValue::symbol(0)));
    EXPECT_TRUE(to_boolean(JsValue::object(0)));

    // The value is optional so that a missing argument can be told apart from undefined, though
    // both give 0.
    struct Row {
        const char* name;
        std::optional<JsValue> value;
        double expected;
    };
    // Fractions are cut toward zero, so -2.7 gives -2, and " 3.9 " is trimmed, read as 3.9 and cut
    // to 3. Infinity passes through. Objects and BigInts give 0 instead of an error, since there
    // is no interpreter here to run methods or throw.
    const Row rows[] = {
        {"absent", std::nullopt, 0},
        {"undefined", JsValue::undefined(), 0},
        {"true", JsValue::boolean(true), 1},
        {"-2.7", JsValue::number(-2.7), -2},
        {"NaN", JsValue::number(std::nan("")), 0},
        {"text 3.9", JsValue::string(" 3.9 "), 3},
        {"text junk", JsValue::string("x"), 0},
        {"object", JsValue::object(0), 0},
        {"bigint", JsValue::bigint(BigInt::from_i64(5)), 0},
        {"infinity", JsValue::number(std::numeric_limits<double>::infinity()),
         std::numeric_limits<double>::infinity()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(primitive_to_integer_or_infinity(row.value), row.expected);
    }
    // Cutting -0.5 could leave -0. The table cannot show this because EXPECT_EQ treats both zeros
    // as equal, so the sign bit is checked.
    EXPECT_FALSE(std::signbit(primitive_to_integer_or_infinity(JsValue::number(-0.5))));
}

TEST_F(Conversions, ToNumberOfPrimitives) {
    struct Row {
        const char* name;
        JsValue value;
        double expected;  // NaN compares through isnan
    };
    // An empty or blank string is 0, not NaN, and null is 0 while undefined is NaN. The function
    // is NaN because its source text is not a numeral.
    const Row rows[] = {
        {"empty", JsValue::string(""), 0},        {"blanks", JsValue::string(" \t\n"), 0},
        {"undefined", JsValue::undefined(), NAN}, {"null", JsValue::null(), 0},
        {"true", JsValue::boolean(true), 1},      {"text", JsValue::string("12.5"), 12.5},
        {"function", native(natives::return_42, "f"), NAN},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        JsExpected<double> n = interp.to_number(row.value);
        ASSERT_TRUE(n.has_value()) << error_text(n);
        // NaN differs from itself, so rows that expect it need their own check.
        if (std::isnan(row.expected)) {
            EXPECT_TRUE(std::isnan(*n));
        } else {
            EXPECT_EQ(*n, row.expected);
        }
    }
    // Symbols and BigInts are refused with a TypeError instead of becoming NaN; the zero BigInt
    // shows that the value makes no difference.
    EXPECT_EQ(error_text(interp.to_number(JsValue::symbol(0))),
              "Uncaught TypeError: Cannot convert a Symbol value to a number");
    EXPECT_EQ(error_text(interp.to_number(JsValue::bigint(BigInt{}))),
              "Uncaught TypeError: Cannot convert a BigInt value to a number");
}

TEST_F(Conversions, ToStringOfPrimitivesAndFunctions) {
    // Negative zero loses its sign in text, and a BigInt prints without the `n` suffix that
    // display_value adds.
    EXPECT_EQ(interp.to_string(JsValue::number(-0.0))->view(), "0");
    EXPECT_EQ(interp.to_string(JsValue::bigint(BigInt::from_i64(-12)))->view(), "-12");
    EXPECT_EQ(interp.to_string(JsValue::null())->view(), "null");
    // A function converts to its text, which names it, whatever methods it
    // carries.
    JsValue fn = native(natives::return_42, "f");
    // Both methods would log a line if they ran and would change the answer, so they serve as bait
    // for the checks below.
    put(fn, "valueOf", native(natives::return_42));
    put(fn, "toString", native(natives::return_text));
    EXPECT_EQ(interp.to_string(fn)->view(), "function f() { [native code] }");
    EXPECT_TRUE(std::isnan(*interp.to_number(fn)));
    // The empty log proves that neither conversion called the methods put on the function.
    EXPECT_TRUE(take_log().empty());
    EXPECT_EQ(error_text(interp.to_string(JsValue::symbol(0))),
              "Uncaught TypeError: Cannot convert a Symbol value to a string");
}

// ToPrimitive on objects: which method runs, with which hint, and the
// failures when none answers a primitive.
TEST_F(Conversions, ToPrimitiveOfObjects) {
    const SymbolId to_prim = interp.symbol(WellKnownSymbol::ToPrimitive);
    // setup is a plain function pointer, so its lambdas cannot capture anything. The realm, the
    // object and the symbol id reach them as parameters instead.
    struct Row {
        const char* name;
        // Fills the object's methods.
        void (*setup)(Conversions&, JsValue&, SymbolId);
        PrimitiveHint hint;
        std::string expected;  // display of the result, or the error text
        // The calls expected, in order; empty when the conversion fails before running a method.
        std::vector<std::string> log;
    };
    // The object has no prototype, and shows as one.
    const std::string no_prototype = "[Object: null prototype] ";
    // The log prints `this` with its properties, so the expected lines contain the object's
    // display. These two strings cover the common shapes, and a change in how objects print has to
    // be made here too.
    const std::string with_method = no_prototype + "{ [Symbol(Symbol.toPrimitive)]: [Function (anonymous)] }";
    const std::string both = no_prototype + "{ valueOf: [Function (anonymous)], toString: [Function (anonymous)] }";
    const Row rows[] = {
        {"@@toPrimitive gets the hint default",
         [](Conversions& t, JsValue& o, SymbolId s) {
             // return_first answers its first argument, so the result of the conversion is the
             // hint text itself.
             t.define_symbol(o, s, Property::plain(t.native(natives::return_first)));
         },
         PrimitiveHint::Default, "default", {"return_first this=" + with_method + " 'default'"}},
        {"@@toPrimitive gets the hint number",
         [](Conversions& t, JsValue& o, SymbolId s) {
             t.define_symbol(o, s, Property::plain(t.native(natives::return_first)));
         },
         PrimitiveHint::Number, "number", {"return_first this=" + with_method + " 'number'"}},
        {"@@toPrimitive that is a number",
         [](Conversions& t, JsValue& o, SymbolId s) { t.define_symbol(o, s, Property::plain(JsValue::number(1))); },
         PrimitiveHint::Default, "Uncaught TypeError: @@toPrimitive is not a function", {}},
        {"@@toPrimitive answering an object",
         [](Conversions& t, JsValue& o, SymbolId s) {
             // An object from @@toPrimitive is an error at once. valueOf and toString are not
             // tried after it, which is why the log has a single line.
             t.define_symbol(o, s, Property::plain(t.native(natives::return_object)));
         },
         PrimitiveHint::String, "Uncaught TypeError: Cannot convert object to primitive value",
         {"return_object this=" + with_method + " 'string'"}},
        {"string hint tries toString first",
         [](Conversions& t, JsValue& o, SymbolId) {
             // valueOf is put first in the rows that expect `both`, because properties print in
             // the order they were added. The order of the calls comes from the hint and not from
             // this.
             t.put(o, "valueOf", t.native(natives::return_42));
             t.put(o, "toString", t.native(natives::return_text));
         },
         PrimitiveHint::String, "text", {"return_text this=" + both}},
        {"number hint tries valueOf first",
         [](Conversions& t, JsValue& o, SymbolId) {
             t.put(o, "valueOf", t.native(natives::return_42));
             t.put(o, "toString", t.native(natives::return_text));
         },
         PrimitiveHint::Number, "42", {"return_42 this=" + both}},
        {"valueOf answering an object falls to toString",
         [](Conversions& t, JsValue& o, SymbolId) {
             // With the hint Default, valueOf goes first, as with Number. Its object answer is
             // dropped without an error and toString is asked next, so the log holds two lines.
             t.put(o, "valueOf", t.native(natives::return_object));
             t.put(o, "toString", t.native(natives::return_text));
         },
         PrimitiveHint::Default, "text",
         {"return_object this=" + both, "return_text this=" + both}},
        {"a method that is no function is passed over",
         [](Conversions& t, JsValue& o, SymbolId) {
             // A valueOf that is no function is skipped, unlike a @@toPrimitive that is no
             // function, which is an error in the row further up.
             t.put(o, "valueOf", JsValue::number(3));
             t.put(o, "toString", t.native(natives::return_text));
         },
         PrimitiveHint::Number, "text",
         {"return_text this=" + no_prototype + "{ valueOf: 3, toString: [Function (anonymous)] }"}},
        {"both answering objects",
         [](Conversions& t, JsValue& o, SymbolId) {
             // Both methods run before the conversion gives up, so a failure still leaves two
             // calls in the log.
             t.put(o, "valueOf", t.native(natives::return_object));
             t.put(o, "toString", t.native(natives::return_object));
         },
         PrimitiveHint::Number, "Uncaught TypeError: Cannot convert object to primitive value",
         {"return_object this=" + both, "return_object this=" + both}},
        {"a throwing method passes its error on",
         [](Conversions& t, JsValue& o, SymbolId) { t.put(o, "valueOf", t.native(natives::throw_boom)); },
         PrimitiveHint::Number, "Uncaught boom",
         {"throw_boom this=" + no_prototype + "{ valueOf: [Function (anonymous)] }"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // No prototype: only the methods the row puts there exist.
        JsValue object = JsValue::object(interp.objects.alloc_object(std::nullopt));
        // The methods must be in place before the conversion below. The object is new for each
        // row, so methods from one row do not reach the next.
        row.setup(*this, object, to_prim);
        JsResult result = interp.to_primitive(object, row.hint);
        EXPECT_EQ(result ? interp.display_value(*result, true, 0) : error_text(result), row.expected);
        // Also empties the log for the next row.
        EXPECT_EQ(take_log(), row.log);
    }
}

TEST_F(Conversions, ToObjectWrapsWithTheKindsPrototype) {
    struct Row {
        const char* name;
        JsValue value;
        // Names a slot in Intrinsics and not an id, so the check reads the value from the realm
        // the test is running in.
        std::optional<ObjId> Intrinsics::*prototype;
    };
    const Row rows[] = {
        {"bool", JsValue::boolean(true), &Intrinsics::boolean_prototype},
        {"number", JsValue::number(1), &Intrinsics::number_prototype},
        {"string", JsValue::string("ab"), &Intrinsics::string_prototype},
        {"symbol", JsValue::symbol(0), &Intrinsics::symbol_prototype},
        {"bigint", JsValue::bigint(BigInt::from_i64(1)), &Intrinsics::bigint_prototype},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The same value is converted twice to show that wrappers are not cached or shared.
        JsResult first = interp.to_object(row.value);
        JsResult second = interp.to_object(row.value);
        ASSERT_TRUE(first && second);
        ASSERT_TRUE(first->is_object());
        EXPECT_NE(first->as_object(), second->as_object());  // a new object each time
        EXPECT_EQ(interp.objects.record(first->as_object()).prototype, interp.intrinsics.*row.prototype);
        const auto* wrapper = interp.objects.kind_if<ObjectKind::PrimitiveWrapper>(first->as_object());
        ASSERT_NE(wrapper, nullptr);
        // The wrapper must hold the original primitive, not a converted copy such as its text.
        EXPECT_TRUE(JsValue::strict_equals(wrapper->value, row.value));
    }
    // A function already counts as an object, so it comes back as the same function index without
    // a wrapper.
    JsValue fn = native(natives::return_42);
    EXPECT_EQ(interp.to_object(fn)->as_function(), fn.as_function());
    // Counted before the failing call, so the check at the end can show that the error path leaves
    // no object behind.
    const std::size_t before = interp.objects.size();
    EXPECT_EQ(error_text(interp.to_object(JsValue::null())),
              "Uncaught TypeError: Cannot convert undefined or null to object");
    EXPECT_EQ(interp.objects.size(), before);  // nothing allocated on failure
}

TEST_F(Conversions, ToBigInt) {
    // Booleans convert and a BigInt passes through, but a Number is refused even when it is whole,
    // like the 1 below. null and a missing value share one message.
    EXPECT_EQ(interp.display_value(*interp.to_bigint(JsValue::boolean(true)), true, 0), "1n");
    EXPECT_EQ(interp.display_value(*interp.to_bigint(JsValue::bigint(BigInt::from_i64(-7))), true, 0), "-7n");
    EXPECT_EQ(error_text(interp.to_bigint(JsValue::number(1))),
              "Uncaught TypeError: Cannot convert a Number to a BigInt");
    EXPECT_EQ(error_text(interp.to_bigint(JsValue::null())),
              "Uncaught TypeError: Cannot convert the value to a BigInt");
    EXPECT_EQ(error_text(interp.to_bigint(std::nullopt)), "Uncaught TypeError: Cannot convert the value to a BigInt");
    // Blanks around the text are ignored and the hex prefix is understood: 0x1f is 31. Text that
    // is no whole number gives a SyntaxError, where a value of the wrong type gives a TypeError.
    EXPECT_EQ(interp.display_value(*interp.to_bigint(JsValue::string("  0x1f ")), true, 0), "31n");
    EXPECT_EQ(error_text(interp.to_bigint(JsValue::string("1.5"))),
              "Uncaught SyntaxError: Cannot convert the string to a BigInt");
    // An object converts with the number hint first.
    JsValue object = new_object();
    // valueOf is called without arguments, so return_first has none to hand back, and what it
    // answers is refused with the same message as null.
    put(object, "valueOf", native(natives::return_first));
    EXPECT_EQ(error_text(interp.to_bigint(object)), "Uncaught TypeError: Cannot convert the value to a BigInt");
}

TEST_F(Conversions, GetIterator) {
    const SymbolId iterator = interp.symbol(WellKnownSymbol::Iterator);
    // Apart from the value itself, the message names what typeof would say, so null is reported as
    // "object", just like the plain object further down.
    EXPECT_EQ(error_text(interp.get_iterator(JsValue::undefined())), "Uncaught TypeError: undefined is not iterable");
    EXPECT_EQ(error_text(interp.get_iterator(JsValue::null())), "Uncaught TypeError: object is not iterable");
    EXPECT_EQ(error_text(interp.get_iterator(JsValue::number(5))), "Uncaught TypeError: number is not iterable");
    EXPECT_EQ(error_text(interp.get_iterator(new_object())), "Uncaught TypeError: object is not iterable");
    EXPECT_EQ(error_text(interp.get_iterator(native(natives::return_42))),
              "Uncaught TypeError: function is not iterable");

    JsValue bad = new_object();
    // The method exists and runs, but it gets no arguments and so return_first has no object to
    // answer. This is a different failure from having no method at all.
    define_symbol(bad, iterator, Property::plain(native(natives::return_first)));
    EXPECT_EQ(error_text(interp.get_iterator(bad)), "Uncaught TypeError: result of Symbol.iterator is not an object");
    // Drops the line logged by that call, so the last comparison sees the string's iterator call
    // alone.
    take_log();

    // A primitive is passed unwrapped as this.
    interp.objects.define_symbol_property(*interp.intrinsics.string_prototype, iterator,
                                          Property::plain(native(natives::return_object)));
    JsResult it = interp.get_iterator(JsValue::string("ab"));
    ASSERT_TRUE(it.has_value()) << error_text(it);
    EXPECT_TRUE(it->is_object());
    // The quoted 'ab' in the log is the primitive string; a wrapper object would print
    // differently.
    EXPECT_EQ(take_log(), std::vector<std::string>{"return_object this='ab'"});
}

}  // namespace
}  // namespace js
