// Function objects and activations: own properties by kind, parameters and
// their defaults, the arguments object, `this` by strictness, and the
// sharing of a definition's code between the functions made from it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core_test_support.hpp"
#include "interpreter/functions.hpp"

namespace js {
namespace {

using testing::CoreRun;
using testing::CoreScripts;
using testing::CoreCase;

using FunctionScripts = CoreScripts;
TEST_P(FunctionScripts, Run) { check(); }

const CoreCase k_activation_cases[] = {
    // A default sees the parameters to its left only; a later parameter's
    // name resolves outside.
    {"var b = 7; function f(a = b, b){ return a; } f()", "7"},
    {"function f(a, b = a){ return b; } f('left')", "left"},
    {"function f(a, a){ return a; } f(1, 2)", "2"},
    {"function f(a){ return a; } f()", "undefined"},
    {"var u; function f(a = 'd'){ return a; } f(u)", "d"},
    {"function f(a = 'd'){ return a; } f(null)", "null"},
    {"function f(a = boom){ return a; } f()", "Uncaught TypeError: boom"},
    {"function f(a = tick){ return a; } f(0)", "0"},
    {"function f(a, ...r){ return r; } f(1, 2, 3)", "[ 2, 3 ]"},
    {"function f(...r){ return r; } f()", "[]"},
    {"function f(x = function(){}){ return x.name; } f()", "x"},
    {"function f(x = function named(){}){ return x.name; } f()", "named"},
    // The function expression's own name binds the function inside it,
    // before any outer binding of that name.
    {"(function fact(n){ return is0(n) ? 1 : fact(sub1(n)); })(3)", "1"},
    {"function fact(){ return 'outer'; } (function fact(n){ return is0(n) ? 'inner' : fact(sub1(n)); })(3)",
     "inner"},
    // The arguments object: copies, under positions, then "length".
    {"function f(a){ return arguments; } f(1, 'two')", "{ 0: 1, 1: 'two' }"},
    {"function f(){ return arguments.length; } f(1, 2, 3)", "3"},
    {"function f(){ return arguments.callee; } f()", "undefined"},
    {"function f(arguments){ return arguments; } f(5)", "5"},
    {"function f(){ return (() => arguments[0])(); } f(4)", "4"},
    // `this`: sloppy functions see the global object for undefined.
    {"function f(){ return this; } same(f(), this)", "true"},
    {"function f(){ 'use strict'; return this; } f()", "undefined"},
    {"var o = [function(){ return this; }]; same(o[0](), o)", "true"},
    {"function f(){ return new.target; } f()", "undefined"},
    {"function f(){ return () => this; } same(f()(), this)", "true"},
    // Unmapped: parameter and arguments object are separate after the call
    // starts; "length" is a plain writable property.
    {"function f(a){ a = 2; return arguments[0]; } f(1)", "1"},
    {"function f(a){ arguments[0] = 2; return a; } f(1)", "1"},
    {"function f(){ arguments.length = 5; return arguments.length; } f()", "5"},
    {"(function(){}).caller", "null"},
};
INSTANTIATE_TEST_SUITE_P(Activation, FunctionScripts, ::testing::ValuesIn(k_activation_cases), testing::case_name);

using FunctionObjects = CoreRun;

TEST_F(FunctionObjects, OwnPropertiesByKind) {
    struct Row {
        const char* source;
        std::vector<std::string> keys;
    };
    const Row rows[] = {
        {"(function(){})", {"length", "name", "prototype", "caller", "arguments"}},
        {"(function(){ 'use strict'; })", {"length", "name", "prototype"}},
        {"(() => 0)", {"length", "name"}},
        {"(async function(){})", {"length", "name"}},
        {"(function*(){})", {"length", "name", "prototype"}},
        {"(async function*(){})", {"length", "name", "prototype"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        JsResult value = evaluate(row.source);
        ASSERT_TRUE(value && value->is_function()) << testing::error_text(value);
        EXPECT_EQ(own_keys(*value), row.keys);
        ObjId object = *interp.function_object(value->as_function());
        for (const std::string& key : row.keys) {
            SCOPED_TRACE(key);
            std::optional<Property> property = interp.objects.get_own_property(object, key);
            ASSERT_TRUE(property && property->data_if());
            EXPECT_FALSE(property->enumerable());
            EXPECT_TRUE(property->configurable());
            EXPECT_EQ(property->data_if()->writable, key != "length" && key != "name");
        }
    }
}

TEST_F(FunctionObjects, LengthCountsParametersBeforeTheFirstDefaultOrRest) {
    const std::pair<const char*, double> rows[] = {
        {"(function(a, b = 1, c){})", 1}, {"(function(...r){})", 0}, {"((a, b) => 0)", 2},
        {"(function(a, [b], {c}){})", 3},
    };
    for (const auto& [source, length] : rows) {
        SCOPED_TRACE(source);
        JsResult value = evaluate(source);
        ASSERT_TRUE(value && value->is_function());
        EXPECT_EQ(interp.objects.get_plain_value(*interp.function_object(value->as_function()), "length").as_number(),
                  length);
    }
}

TEST_F(FunctionObjects, PrototypeObjects) {
    JsResult plain = evaluate("(function p(){})");
    ASSERT_TRUE(plain && plain->is_function());
    JsValue prototype = interp.objects.get_plain_value(*interp.function_object(plain->as_function()), "prototype");
    ASSERT_TRUE(prototype.is_object());
    EXPECT_EQ(interp.objects.record(prototype.as_object()).prototype, interp.intrinsics.object_prototype);
    std::optional<Property> constructor = interp.objects.get_own_property(prototype.as_object(), "constructor");
    ASSERT_TRUE(constructor && constructor->data_if());
    EXPECT_TRUE(JsValue::same_value(constructor->data_if()->value, *plain));
    EXPECT_FALSE(constructor->enumerable());

    // A generator's prototype object has no "constructor" and inherits from
    // the generator prototype.
    interp.intrinsics.generator_prototype = interp.objects.alloc_object(interp.intrinsics.object_prototype);
    JsResult generator = evaluate("(function*(){})");
    ASSERT_TRUE(generator && generator->is_function());
    JsValue generator_prototype =
        interp.objects.get_plain_value(*interp.function_object(generator->as_function()), "prototype");
    ASSERT_TRUE(generator_prototype.is_object());
    EXPECT_EQ(interp.objects.record(generator_prototype.as_object()).prototype, interp.intrinsics.generator_prototype);
    EXPECT_TRUE(own_keys(generator_prototype).empty());
}

TEST_F(FunctionObjects, ArgumentsObjectIsUnmappedAndOfKindArguments) {
    JsResult arguments = evaluate("function f(a){ return arguments; } f(1)");
    ASSERT_TRUE(arguments && arguments->is_object());
    ObjId id = arguments->as_object();
    EXPECT_NE(interp.objects.kind_if<ObjectKind::Arguments>(id), nullptr);
    EXPECT_EQ(interp.objects.record(id).prototype, interp.intrinsics.object_prototype);
    EXPECT_EQ(own_keys(*arguments), (std::vector<std::string>{"0", "length"}));
    std::optional<Property> length = interp.objects.get_own_property(id, "length");
    ASSERT_TRUE(length && length->data_if());
    EXPECT_TRUE(length->data_if()->writable);
    EXPECT_FALSE(length->enumerable());
}

TEST_F(FunctionObjects, SloppyThisOfAPrimitiveIsItsWrapper) {
    JsResult sloppy = evaluate("(function(){ return this; })");
    JsResult strict = evaluate("(function(){ 'use strict'; return this; })");
    ASSERT_TRUE(sloppy && strict);
    JsResult wrapped = interp.call_function(sloppy->as_function(), JsValue::number(5), {});
    ASSERT_TRUE(wrapped && wrapped->is_object());
    const auto* wrapper = interp.objects.kind_if<ObjectKind::PrimitiveWrapper>(wrapped->as_object());
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->value.as_number(), 5);
    JsResult plain = interp.call_function(strict->as_function(), JsValue::number(5), {});
    ASSERT_TRUE(plain && plain->is_number());
}

// Evaluating a definition again shares its code instead of copying it.
TEST_F(FunctionObjects, ClosuresOfOneDefinitionShareTheirCode) {
    JsResult pair = evaluate("function mk(){ return function(){ return 1; }; } [mk(), mk()]");
    ASSERT_TRUE(pair && pair->is_object());
    JsValue first = interp.objects.get_plain_value(pair->as_object(), "0");
    JsValue second = interp.objects.get_plain_value(pair->as_object(), "1");
    ASSERT_TRUE(first.is_function() && second.is_function());
    EXPECT_NE(first.as_function(), second.as_function());
    const auto* a = interp.functions[first.as_function()].as<FunctionRecord::ScriptFunction>();
    const auto* b = interp.functions[second.as_function()].as<FunctionRecord::ScriptFunction>();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->code.get(), b->code.get());
    // The closures keep their code after the program is gone.
    JsResult called = interp.call_function(first.as_function(), {}, {});
    ASSERT_TRUE(called && called->is_number());
}

TEST(FunctionObjectsInTheRealm, ThisAndOwnKeys) {
    const testing::ScriptCase cases[] = {
        {"(function(){ 'use strict'; return typeof this; }).call(5)", "number"},
        {"(function(){ return typeof this; }).call(5)", "object"},
        // A class constructor runs as a plain function when called.
        {"class C { constructor(){ return [this]; } } C.call(5)[0]", "5"},
        {"Object.getOwnPropertyNames(function(){}).join()", "length,name,prototype,caller,arguments"},
        {"'use strict'; Object.getOwnPropertyNames(function(){}).join()", "length,name,prototype"},
        {"Object.getOwnPropertyNames(function*(){}).join()", "length,name,prototype"},
        {"Object.getOwnPropertyNames(() => 0).join()", "length,name"},
        {"Object.getOwnPropertyDescriptor(function(){}, 'prototype').configurable", "true"},
        {"Object.prototype.toString.call((function(){ return arguments; })())", "[object Arguments]"},
        // An async function's parameters are bound at the call: a throwing
        // default throws there instead of rejecting.
        {"async function f(a = (() => { throw 'x'; })()){} try { f(); } catch (e) { 'caught ' + e; }", "caught x"},
    };
    testing::check_script_cases(cases);
}

// Every way code can name the activation's arguments object reaches its
// contents: the object is filled only for functions whose text mentions
// `arguments`, so each row names it from a different place.
TEST(FunctionObjectsInTheRealm, ArgumentsReachedFromEveryPlace) {
    const testing::ScriptCase cases[] = {
        {"function f() { return arguments.length; } f(1, 2)", "2"},
        {"function f() { return (() => arguments[1])(); } f(1, 2)", "2"},
        // A default reads the activation's own arguments object, not the
        // enclosing function's.
        {"function outer() { function f(a = arguments.length) { return a; } return f(); } outer(1, 2, 3)", "0"},
        {"function f() { var { x = arguments[0] } = {}; return x; } f(7)", "7"},
        {"function f() { with ({}) { return arguments[0]; } } f(3)", "3"},
        {"function f() { class C { [arguments[0]]() {} } return Object.getOwnPropertyNames(C.prototype).join(); } f('m')",
         "constructor,m"},
        {"function f() { return typeof arguments; } f()", "object"},
        {"function f() { return argument\\u0073.length; } f(1, 2, 3)", "3"},
        {"function f() { function g() { return arguments.length; } return g(1, 2, 3); } f()", "3"},
        {"({ m() { return arguments.length; } }).m(1, 2)", "2"},
        {"class A { static m() { return arguments[0]; } } A.m(9)", "9"},
        {"({ get g() { return arguments.length; } }).g", "0"},
        {"function* g() { yield arguments[0]; } g(4).next().value", "4"},
        {"async function f() { console.log(arguments[0]); } typeof f('a')", "object", {"a"}},
    };
    testing::check_script_cases(cases);
}

// A named function expression binds its own name inside itself, read-only:
// a write is dropped in sloppy code and refused in strict code.
TEST(FunctionObjectsInTheRealm, ANamedFunctionExpressionSeesItsOwnName) {
    const testing::ScriptCase cases[] = {
        {"var fact = function me(n){ return n<=1 ? 1 : n*me(n-1) }; fact(5)", "120"},
        {"var f = function g(){ g = 1; return typeof g }; f() + ',' + typeof g", "function,undefined"},
        {"var f = function g(){ 'use strict'; g = 1 }; f()", "Uncaught TypeError: Assignment to constant variable 'g'"},
        {"var f = function g(){ var g = 2; return g }; f()", "2"},
        {"var f = function g(g){ return g }; f(3)", "3"},
        {"var f = function h(){}; typeof h", "undefined"},
        {"var f = function g(){ return () => g }; f()() === f", "true"},
        {"(function* gen(){ yield typeof gen })().next().value", "function"},
        {"(async function af(){ console.log(typeof af) })(); 0", "0", {"function"}},
        {"var f = function g(){ return g.name }; f.name + ',' + f()", "g,g"},
    };
    testing::check_script_cases(cases);
}

// The arguments object exists before the parameters' defaults run.
TEST(FunctionObjectsInTheRealm, DefaultsSeeTheirOwnArgumentsObject) {
    const testing::ScriptCase cases[] = {
        {"function outer(){ function f(x = arguments[0]){ return x } return f(undefined, 'IN') } outer('OUT')",
         "undefined"},
        {"function f(a = arguments[1], b){ return a } f(undefined, 'second')", "second"},
        {"function f(a, b = arguments.length){ return b } f(1)", "1"},
        {"function f(a = () => arguments[1]){ return a() } f(undefined, 'z')", "z"},
        {"function f(arguments = 5){ return arguments } f()", "5"},
        {"function f({x} = {x: arguments.length}){ return x } f(undefined, 2, 3)", "3"},
        // A later parameter is still not visible to an earlier default.
        {"var b = 'outer'; function f(a = b, b){ return a } f()", "outer"},
        {"function f(a, b){ var c = a + b; return [arguments.length, a, b, c].join() } f(1, 2)", "2,1,2,3"},
    };
    testing::check_script_cases(cases);
}

// A function that never names `arguments` still makes its arguments object,
// and the object limit counts it: 400 calls fit in 500 objects, 600 do not.
TEST(FunctionObjectsInTheRealm, UnnamedArgumentsObjectsStillCount) {
    RunLimits limits;
    limits.object_limit = 500;
    const testing::ScriptCase cases[] = {
        {"function f(a) { return a; } for (var i = 0; i < 400; i++) f(i); i", "400", {}, limits},
        {"function f(a) { return a; } for (var i = 0; i < 600; i++) f(i); i", testing::k_allocation_limit_text, {},
         limits},
    };
    testing::check_script_cases(cases);
}

}  // namespace
}  // namespace js
