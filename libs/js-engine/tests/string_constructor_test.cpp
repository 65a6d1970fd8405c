/*
 * Tests String itself: called as a function, used to construct wrappers, and through its static
 * methods fromCharCode, fromCodePoint and raw. Plain calls go through the interpreter's
 * call_function, while construction calls construct_string directly so that a test can choose
 * new.target. A derived fixture adds builders for the template objects that raw reads. The final
 * test checks how the constructor, its prototype link and its statics are registered.
 */
#include "builtins/string_constructor.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "string_test_support.hpp"
#include "same_double.hpp"

namespace js::testing {
namespace {


class StringConstructor : public StringRealm {
public:
    // Passes undefined as the receiver, which makes this the plain call path; construct_string
    // covers the other one.
    JsResult call_string(std::vector<JsValue> args) {
        return interp.call_function(*interp.intrinsics.string_constructor, JsValue::undefined(), std::move(args));
    }
    // Without a description the symbol is created with none, which is not the same request as an
    // empty string.
    JsValue symbol_with(std::optional<std::string_view> description) {
        return JsValue::symbol(interp.new_symbol(description ? std::optional<JsString>(JsString(*description))
                                                             : std::nullopt));
    }
};

// No argument gives '', but an explicit undefined is converted to 'undefined', so the argument
// count matters. A symbol is described here instead of being refused; the construction test
// expects a TypeError for the same value.
TEST_F(StringConstructor, CalledAsAFunction) {
    EXPECT_EQ(show(call_string({})), "''");
    EXPECT_EQ(show(call_string({JsValue::undefined()})), "'undefined'");
    EXPECT_EQ(show(call_string({symbol_with("x")})), "'Symbol(x)'");
    EXPECT_EQ(show(call_string({symbol_with(std::nullopt)})), "'Symbol()'");
    EXPECT_EQ(show(call_string({num(-0.0)})), "'0'");
}

TEST_F(StringConstructor, ConstructionMakesAWrapper) {
    const JsValue string_fn = JsValue::function(*interp.intrinsics.string_constructor);
    JsResult made = construct_string(interp, std::vector<JsValue>{str("ab")}, string_fn);
    ASSERT_TRUE(made.has_value());
    ASSERT_TRUE(made->is_object());
    EXPECT_EQ(interp.objects.record(made->as_object()).prototype, prototype());
    EXPECT_EQ(show(interp.get_v(*made, "length")), "2");
    EXPECT_EQ(show(call(*made, "valueOf")), "'ab'");

    EXPECT_EQ(show(construct_string(interp, std::vector<JsValue>{symbol_with("x")}, string_fn)),
              "Uncaught TypeError: Cannot convert a Symbol value to a string");

    // The prototype comes from new.target when that holds an object.
    JsValue target = native(natives::return_this);
    // An object unlike String.prototype, so the check on the derived wrapper can tell which of the
    // two was used.
    JsValue custom = new_object();
    put(target, "prototype", custom);
    JsResult derived = construct_string(interp, {}, target);
    ASSERT_TRUE(derived.has_value());
    EXPECT_EQ(interp.objects.record(derived->as_object()).prototype, custom.as_object());
    // The custom prototype does not inherit from String.prototype's own table by itself, so this
    // call goes through the test helper's lookup of the method.
    EXPECT_EQ(show(call(*derived, "toString")), "''");
}

TEST_F(StringConstructor, FromCharCodeTakesLow16BitsWithoutRunningCode) {
    JsValue with_value_of = new_object();
    define(with_value_of, "valueOf", Property::plain(native(natives::return_42)));
    struct Row {
        std::vector<JsValue> args;
        const char* expected;
    };
    // Each argument is one unit reduced to 16 bits: 65.9 truncates to 65 ('A'), 0x10041 keeps 0x41
    // (also 'A'), and -1 becomes 0xFFFF. Surrogate halves are not joined: 0xD83D and 0xDE00 give
    // two replacement characters, not one emoji. An object counts as 0, and its valueOf is left
    // alone.
    const Row rows[] = {
        {{num(0xD83D), num(0xDE00)}, "'\uFFFD\uFFFD'"},
        {{num(-1)}, "'\uFFFF'"},
        {{num(k_inf)}, "'\uFFFF'"},
        {{num(-k_inf)}, "'\\0'"},
        {{num(k_nan)}, "'\\0'"},
        {{num(65.9)}, "'A'"},
        {{num(0x10041)}, "'A'"},
        {{num(1e300)}, "'\uFFFF'"},
        {{str("66")}, "'B'"},
        {{JsValue::null(), JsValue::boolean(true)}, "'\\0\x01'"},
        {{with_value_of}, "'\\0'"},
        {{}, "''"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        JsResult made = call_static("fromCharCode", row.args);
        ASSERT_TRUE(made.has_value());
        std::string expected = row.expected;
        // "\0" stands for U+0000, which a C string cannot hold.
        std::string text = "'" + made->as_string().str() + "'";
        // Ends because the replacement is a backslash and the digit 0, neither of which is a NUL,
        // so each pass removes one.
        for (std::size_t at; (at = text.find('\0')) != std::string::npos;) text.replace(at, 1, "\\0");
        EXPECT_EQ(text, expected);
    }
    EXPECT_TRUE(take_log().empty());
}

TEST_F(StringConstructor, FromCodePoint) {
    struct Row {
        std::vector<JsValue> args;
        const char* expected;
    };
    // Unlike fromCharCode, values are not reduced: 0x110000 (1114112) is one past the last code
    // point and is refused, as are fractions, negatives and NaN. A lone surrogate such as 0xD800
    // is in range and becomes U+FFFD. Arguments are checked from left to right, so with -1 and NaN
    // the error names -1.
    const Row rows[] = {
        {{num(0x1F600), num(97)}, "'\U0001F600a'"},
        {{num(0xD800)}, "'\uFFFD'"},
        {{num(0x10FFFF)}, "'\U0010FFFF'"},
        {{num(0x110000)}, "Uncaught RangeError: Invalid code point 1114112"},
        {{new_object()}, "Uncaught RangeError: Invalid code point NaN"},
        {{num(65), num(-1)}, "Uncaught RangeError: Invalid code point -1"},
        {{num(1.5)}, "Uncaught RangeError: Invalid code point 1.5"},
        {{num(k_inf)}, "Uncaught RangeError: Invalid code point Infinity"},
        {{num(-1), num(k_nan)}, "Uncaught RangeError: Invalid code point -1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(show(call_static("fromCodePoint", row.args)), row.expected);
    }
    JsResult one = call_static("fromCodePoint", {num(0x1F600)});
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(one->as_string().length(), 1u);
    // Negative zero passes the range and integer checks and yields U+0000. The result is read back
    // with charCodeAt, whose missing position means 0.
    JsResult zero = call_static("fromCodePoint", {num(-0.0)});
    ASSERT_TRUE(zero.has_value());
    EXPECT_EQ(show(call(*zero, "charCodeAt")), "0");
}

class StringRaw : public StringConstructor {
public:
    // Builds a real array directly from the values, one element slot each, with the realm's array
    // prototype.
    JsValue array_of(std::vector<JsValue> items) {
        ElementSlots slots(std::vector<ElementSlots::Slot>(items.begin(), items.end()));
        return JsValue::object(interp.objects.alloc_array(interp.intrinsics.array_prototype, std::move(slots)));
    }
    // A plain object holding just a raw property is enough, since the tests pass the segments
    // through that property.
    JsValue template_object(JsValue raw) {
        JsValue cooked = new_object();
        put(cooked, "raw", std::move(raw));
        return cooked;
    }
};

TEST_F(StringRaw, InterleavesSegmentsAndSubstitutions) {
    JsValue length_only = new_object();
    put(length_only, "length", num(k_inf));
    // An array-like object rather than an array. Its length 2.9 truncates to 2, so keys "0" and
    // "1" are read and the single substitution falls between them: 'x-y'.
    JsValue fractional = new_object();
    put(fractional, "length", num(2.9));
    put(fractional, "0", str("x"));
    put(fractional, "1", str("y"));
    struct Row {
        JsValue cooked;
        std::vector<JsValue> substitutions;
        const char* expected;
    };
    // The segment count sets the output. With three segments and one substitution, the second gap
    // stays empty: 'a1bc'. With two segments and three substitutions, only the first is used:
    // 'a1b'. A string as raw is read character by character, and numeric segments are converted to
    // text.
    const Row rows[] = {
        {template_object(array_of({str("a"), str("b"), str("c")})), {num(1)}, "'a1bc'"},
        {template_object(array_of({str("a"), str("b")})), {num(1), num(2), num(3)}, "'a1b'"},
        {template_object(length_only), {}, "''"},
        {template_object(fractional), {str("-")}, "'x-y'"},
        {template_object(str("abc")), {num(1), num(2)}, "'a1b2c'"},
        {template_object(array_of({num(1), num(2)})), {str("x")}, "'1x2'"},
        {template_object(array_of({})), {str("x")}, "''"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        std::vector<JsValue> args{row.cooked};
        args.insert(args.end(), row.substitutions.begin(), row.substitutions.end());
        EXPECT_EQ(show(call_static("raw", args)), row.expected);
    }
}

TEST_F(StringRaw, ErrorsAndTheStepBudget) {
    EXPECT_EQ(show(call_static("raw")), "Uncaught TypeError: Cannot read properties of undefined (reading 'raw')");
    // Two segments leave one gap, so the symbol is needed there and its conversion fails.
    EXPECT_EQ(show(call_static("raw", {template_object(array_of({str("a"), str("b")})),
                                       JsValue::symbol(interp.symbol(WellKnownSymbol::Match))})),
              "Uncaught TypeError: Cannot convert a Symbol value to a string");
    // A substitution past the last segment is never converted.
    EXPECT_EQ(show(call_static("raw", {template_object(array_of({str("a")})),
                                       JsValue::symbol(interp.symbol(WellKnownSymbol::Match))})),
              "'a'");
    // An enormous length runs into the step limit instead of on and on.
    JsValue huge = new_object();
    put(huge, "length", num(1e300));
    // The limit is relative to the steps already used, because the count does not start at zero
    // here. It comes last in the test, as nothing afterwards restores it.
    interp.step_limit = interp.steps + 10'000;
    EXPECT_EQ(show(call_static("raw", {template_object(huge)})),
              "Fatal: step limit exceeded \xE2\x80\x94 execution aborted (possible non-terminating computation)");
}

TEST_F(StringConstructor, RegistrationShape) {
    const ObjId string_object = constructor_object();
    std::optional<Property> link = interp.objects.get_own_property(string_object, "prototype");
    // Stops the test if the property is missing or is an accessor, since the following lines
    // dereference data_if().
    ASSERT_TRUE(link && link->data_if());
    EXPECT_TRUE(!link->data_if()->writable && !link->enumerable() && link->configurable());
    EXPECT_EQ(link->data_if()->value.as_object(), prototype());
    std::optional<JsValue> back = interp.objects.get_own_value(prototype(), "constructor");
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->as_function(), *interp.intrinsics.string_constructor);
    std::vector<PropertyKey> keys = interp.own_property_keys(string_object);
    std::vector<std::string> names;
    for (const PropertyKey& key : keys) names.push_back(key.string_if()->text.str());
    // Comparing whole vectors fixes the order as well as the set, so an added, missing or moved
    // key fails.
    EXPECT_EQ(names, (std::vector<std::string>{"length", "name", "prototype", "fromCharCode", "fromCodePoint", "raw"}));
    // All three accept varying numbers of arguments, yet each reports a length of 1.
    for (const char* name : {"fromCharCode", "fromCodePoint", "raw"}) {
        SCOPED_TRACE(name);
        const ObjId fn = *interp.function_object(interp.objects.get_own_value(string_object, name)->as_function());
        EXPECT_EQ(show(*interp.objects.get_own_value(fn, "length")), "1");
    }
    EXPECT_EQ(show(interp.get_binding_value("String", interp.global_env)), "[Function: String]");
}

}  // namespace
}  // namespace js::testing
