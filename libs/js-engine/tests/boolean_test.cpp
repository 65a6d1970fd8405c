/*
 * Checks the Boolean constructor and its two prototype methods, first by calling them from C++ and
 * then through whole scripts. The C++ tests resolve a dotted name in a realm where init_boolean
 * has run, call what they find and compare one text per outcome, so a thrown TypeError is compared
 * just like a returned value. The script table runs source text instead, in interpreters separate
 * from the fixture's.
 */
#include "builtins/boolean.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtin_test_support.hpp"

namespace js {
namespace {

using testing::num;
using testing::str;

class BooleanBuiltins : public testing::BuiltinRealm {
public:
    // Registration has to come before any lookup, because the tests find Boolean as a global
    // binding; each TEST_F gets its own fixture and so its own registered realm.
    BooleanBuiltins() { init_boolean(interp); }
};

TEST_F(BooleanBuiltins, CalledAsFunctionIsToBoolean) {
    struct Row {
        std::vector<JsValue> args;
        std::string_view expected;
    };
    // Wrapping false gives an object, and ToBoolean of an object is true whatever it holds, so
    // this value belongs with the rows that expect true.
    const JsValue false_wrapper = *interp.to_object(JsValue::boolean(false));
    const Row rows[] = {
        {{}, "false"},
        {{num(0)}, "false"},
        {{num(-0.0)}, "false"},
        {{num(std::nan(""))}, "false"},
        {{str("")}, "false"},
        {{testing::big(0)}, "false"},
        {{JsValue::null()}, "false"},
        {{str("false")}, "true"},
        {{JsValue::symbol(0)}, "true"},
        {{false_wrapper}, "true"},
        {{new_object()}, "true"},
        {{testing::big(-1)}, "true"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args.empty() ? std::string("no argument") : interp.display_value(row.args[0], false, 0));
        EXPECT_EQ(call_text("Boolean", JsValue::undefined(), row.args), row.expected);
    }
}

TEST_F(BooleanBuiltins, PrototypeMethodsAcceptBooleansAndTheirWrappersOnly) {
    const JsValue false_wrapper = *interp.to_object(JsValue::boolean(false));
    // The quotes in the text separate the string 'true' from the boolean true, so a toString that
    // returned its receiver unconverted would fail here.
    EXPECT_EQ(call_text("Boolean.prototype.toString", JsValue::boolean(true), {}), "'true'");
    EXPECT_EQ(call_text("Boolean.prototype.toString", false_wrapper, {}), "'false'");
    EXPECT_EQ(call_text("Boolean.prototype.valueOf", false_wrapper, {}), "false");
    const std::string refusal = "Uncaught TypeError: Boolean.prototype method called on a non-Boolean";
    EXPECT_EQ(call_text("Boolean.prototype.toString", num(1), {}), refusal);
    EXPECT_EQ(call_text("Boolean.prototype.valueOf", new_object(), {}), refusal);
    // A Number wrapper is refused too: holding some primitive is not enough, it has to be a
    // boolean.
    EXPECT_EQ(call_text("Boolean.prototype.valueOf", *interp.to_object(num(1)), {}), refusal);
    // The prototype itself holds no boolean.
    EXPECT_EQ(call_text("Boolean.prototype.valueOf", lookup("Boolean.prototype"), {}), refusal);
}

TEST_F(BooleanBuiltins, RegisteredShape) {
    const JsValue boolean = lookup("Boolean");
    const ObjId constructor = *interp.function_object(boolean.as_function());
    const ObjId prototype = *interp.intrinsics.boolean_prototype;
    EXPECT_EQ(interp.intrinsics.boolean_constructor, boolean.as_function());
    EXPECT_EQ(testing::own_keys(interp, constructor), (std::vector<std::string>{"length", "name", "prototype"}));
    EXPECT_EQ(testing::attributes(*interp.objects.get_own_property(constructor, "prototype")), "--c");
    // The comparison covers order as well as names, so adding the same members in another sequence
    // fails here.
    EXPECT_EQ(testing::own_keys(interp, prototype), (std::vector<std::string>{"valueOf", "toString", "constructor"}));
    EXPECT_TRUE(JsValue::strict_equals(lookup("Boolean.prototype.constructor"), boolean));
    // Booleans reach the prototype through the slot.
    EXPECT_TRUE(JsValue::strict_equals(*interp.get_v(JsValue::boolean(true), "constructor"), boolean));
}


// A string completion value appears here without quotes, unlike in call_text. The first row shows
// that constructing through a subclass gives an object that both holds true and inherits from
// B.prototype.
const testing::NumbersCase k_boolean_scripts[] = {
    {"class B extends Boolean {} const b = new B(1); b.valueOf() + ' ' + (Object.getPrototypeOf(b) === B.prototype)",
     "true true"},
    {"Boolean.prototype.valueOf.call(Object(1))",
     "Uncaught TypeError: Boolean.prototype method called on a non-Boolean"},
    {"Boolean.prototype.toString.call(1)", "Uncaught TypeError: Boolean.prototype method called on a non-Boolean"},
    {"Number.prototype.f = Boolean.prototype.toString; (1).f()",
     "Uncaught TypeError: Boolean.prototype method called on a non-Boolean"},
    {"true.toString() + ' ' + Boolean('') + ' ' + Boolean(0n) + ' ' + Boolean('false')", "true false false true"},
    {"true.constructor === Boolean", "true"},
};

class BooleanScripts : public testing::NumbersScripts {};
TEST_P(BooleanScripts, Run) { check(); }
INSTANTIATE_TEST_SUITE_P(Table, BooleanScripts, ::testing::ValuesIn(k_boolean_scripts));

}  // namespace
}  // namespace js
