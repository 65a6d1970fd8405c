// The own properties of function objects, which are made on first
// observation: whatever observes them first (a read, a listing, a
// descriptor, a definition, an integrity change, a prototype walk from an
// object that inherits from the function), they read as if made with the
// function, and the prototype object counts against the object limit from
// the start.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_test_driver.hpp"
#include "interpreter/interpreter.hpp"
#include "js/parser.hpp"
#include "runtime/stack_thread.hpp"

namespace js {
namespace {

using testing::check_script_cases;
using testing::k_allocation_limit_text;
using testing::run_in_realm;
using testing::ScriptCase;

// Defines a script function that renders each own property of a function as key:value:flags in key
// order, so one string compares order, values and attributes. String(k) is needed because adding a
// symbol key to a string throws. An object value prints as the word object; the null check keeps
// null printing as null, since typeof null is 'object' too. A flag that is off prints a dash, so
// name:f:--c reads as not writable, not enumerable, configurable.
constexpr const char k_descriptors[] =
    "function describe(f){ return Reflect.ownKeys(f).map(k => { var d = Object.getOwnPropertyDescriptor(f, k);"
    " return String(k) + ':' + (typeof d.value === 'object' && d.value !== null ? 'object' : String(d.value)) +"
    " ':' + (d.writable ? 'w' : '-') + (d.enumerable ? 'e' : '-') + (d.configurable ? 'c' : '-'); }).join(' '); }\n";

// The helper goes in front of the source, so a 'use strict' opening the source would no longer be
// a directive. Strict rows therefore put it inside a function of their own, or use class code,
// which is strict by itself. The helper is only a declaration and yields no value, so the outcome
// is that of the source's last expression.
std::string with_describe(const char* source) { return std::string(k_descriptors) + source; }

// Length counts the parameters before the first default or rest, so both function(a, b = 1, c) and
// (a, ...r) => a give 1. The caller and arguments keys appear on the sloppy plain functions and
// the object literal's method, and are absent from the strict, class, arrow, generator, async and
// native rows. Generators have a prototype object, async generators too, but async functions do
// not. The built-in TypeError has all three flags of its prototype off.
TEST(FunctionProperties, KeyOrderAndDescriptorsByKind) {
    struct Row {
        const char* source;
        const char* expected;
    };
    // The later rows take a name from a variable, a property key, a default parameter or a
    // destructuring default. A name of the function's own wins: var named = function own(){} stays
    // own. A symbol key gives its description in brackets, so Symbol('tag') becomes [tag].
    const Row rows[] = {
        {"describe(function f(a, b){})",
         "length:2:--c name:f:--c prototype:object:w-c caller:null:w-c arguments:null:w-c"},
        {"(function(){ 'use strict'; return describe(function(a, b = 1, c){}); })()",
         "length:1:--c name::--c prototype:object:w-c"},
        {"describe((a, ...r) => a)", "length:1:--c name::--c"},
        {"describe({ m(x){} }.m)", "length:1:--c name:m:--c prototype:object:w-c caller:null:w-c arguments:null:w-c"},
        {"describe(class { m(x){} }.prototype.m)", "length:1:--c name:m:--c"},
        {"describe(class { static [Symbol.iterator](){} }[Symbol.iterator])",
         "length:0:--c name:[Symbol.iterator]:--c"},
        {"describe(class { get g(){ return 1; } }.prototype.__lookupGetter__('g'))",
         "length:0:--c name:get g:--c prototype:object:w-c"},
        {"describe(function* g(a){})", "length:1:--c name:g:--c prototype:object:w-c"},
        {"describe(async function a(a){})", "length:1:--c name:a:--c"},
        {"describe(async function* ag(){})", "length:0:--c name:ag:--c prototype:object:w-c"},
        {"describe(async () => 1)", "length:0:--c name::--c"},
        {"describe(Math.max)", "length:2:--c name:max:--c"},
        {"describe(Object.getOwnPropertyDescriptor(Map.prototype, 'size').get)", "length:0:--c name:get size:--c"},
        {"describe(TypeError)", "length:1:--c name:TypeError:--c prototype:object:---"},
        {"describe(class A { static x = 1; static m(){} })",
         "length:0:--c name:A:--c prototype:object:w-c x:1:wec m:function m() { [native code] }:w-c"},
        // Named later, by the definition that holds them (class fields name
        // none).
        {"var f = function(){}; describe(f)",
         "length:0:--c name:f:--c prototype:object:w-c caller:null:w-c arguments:null:w-c"},
        {"var o = { inc: function(){}, arrow: () => 0 }; describe(o.inc) + ' / ' + describe(o.arrow)",
         "length:0:--c name:inc:--c prototype:object:w-c caller:null:w-c arguments:null:w-c / length:0:--c "
         "name:arrow:--c"},
        {"class C { field = () => 0; static s = function*(){}; } describe(new C().field) + ' / ' + describe(C.s)",
         "length:0:--c name:field:--c / length:0:--c name:s:--c prototype:object:w-c"},
        {"function g(h = async function(){}){ return describe(h); } g()", "length:0:--c name:h:--c"},
        {"var { d = function(){} } = {}; describe(d)",
         "length:0:--c name:d:--c prototype:object:w-c caller:null:w-c arguments:null:w-c"},
        {"var named = function own(){}; describe(named)",
         "length:0:--c name:own:--c prototype:object:w-c caller:null:w-c arguments:null:w-c"},
        {"var s = Symbol('tag'); var o = { [s]: function(){} }; describe(o[s])",
         "length:0:--c name:[tag]:--c prototype:object:w-c caller:null:w-c arguments:null:w-c"},
    };
    for (const Row& row : rows) {
        // Adds the script to a failure message, since the rows share one assertion.
        SCOPED_TRACE(row.source);
        const testing::ScriptOutcome outcome = run_in_realm(with_describe(row.source));
        EXPECT_EQ(outcome.text, row.expected);
    }
}

// The rows differ in which operation touches the function first, and a missed door would show. If
// defineProperty found no prototype yet, the omitted writable would default to false, but the
// strict row expects the true of the existing property. If a delete ran without first making the
// properties, the deleted one could come back at the next listing.
TEST(FunctionProperties, ObservedThroughEveryDoor) {
    // Redefining a key keeps its place, while deleting and defining it again moves it to the end,
    // as the length row shows. Strings list before symbols. After Object.seal the delete of
    // prototype fails because the property is no longer configurable, and preventExtensions alone
    // leaves an arrow unfrozen because its length and name still are configurable. The third entry
    // of a row holds the expected console lines.
    const ScriptCase cases[] = {
        // Listings, with keys added, deleted and redefined first.
        {"function f(){} Reflect.ownKeys(f)", "[ 'length', 'name', 'prototype', 'caller', 'arguments' ]"},
        {"function f(){} f.x = 1; f[Symbol.iterator] = 2; Reflect.ownKeys(f)",
         "[ 'length', 'name', 'prototype', 'caller', 'arguments', 'x', Symbol(Symbol.iterator) ]"},
        {"function f(){} f[Symbol.iterator] = 2; Reflect.ownKeys(f)",
         "[ 'length', 'name', 'prototype', 'caller', 'arguments', Symbol(Symbol.iterator) ]"},
        {"function f(){} delete f.prototype; Object.getOwnPropertyNames(f)", "[ 'length', 'name', 'caller', 'arguments' ]"},
        {"function f(){} delete f.name; [f.name, f.hasOwnProperty('name'), Object.getOwnPropertyNames(f).length]",
         "[ undefined, false, 4 ]"},
        {"function f(a){} Object.defineProperty(f, 'name', { value: 'x' }); [f.name, Object.getOwnPropertyNames(f)]",
         "[ 'x', [ 'length', 'name', 'prototype', 'caller', 'arguments' ] ]"},
        {"function f(a){} delete f.length; Object.defineProperty(f, 'length', { value: 3 }); Reflect.ownKeys(f)",
         "[ 'name', 'prototype', 'caller', 'arguments', 'length' ]"},
        {"'use strict'; function f(){} Object.defineProperty(f, 'prototype', { value: 7 }); [f.prototype, "
         "Object.getOwnPropertyDescriptor(f, 'prototype').writable]",
         "[ 7, true ]"},
        {"function f(){} f.q = 1; var k = []; for (var p in f) k.push(p); [k, Object.keys(f)]", "[ [ 'q' ], [ 'q' ] ]"},
        {"var k = []; for (var p in function(){}) k.push(p); [k, Object.keys(() => 0), Object.entries(Math.max)]",
         "[ [], [], [] ]"},
        {"Object.assign({}, function f(){})", "{}"},
        {"({ ...function f(){} })", "{}"},
        // Own and inherited lookups.
        {"[(function(){}).hasOwnProperty('prototype'), (() => 0).hasOwnProperty('prototype'), "
         "(async function(){}).hasOwnProperty('prototype'), 'caller' in function(){}, "
         "Object.hasOwn(function(){ 'use strict'; }, 'caller')]",
         "[ true, false, false, true, false ]"},
        {"var o = {}; Object.setPrototypeOf(o, function named(a, b){}); [o.name, o.length, o.hasOwnProperty('name'), "
         "typeof o.prototype]",
         "[ 'named', 2, false, 'object' ]"},
        {"var o = Object.create(Math.max); [o.name, o.length]", "[ 'max', 2 ]"},
        {"function f(){} f.call === Function.prototype.call && f.name", "f"},
        // The prototype object, its back-link and its own prototype.
        {"function F(){ this.v = 1; } var o = new F; [o instanceof F, Object.getPrototypeOf(o) === F.prototype, "
         "F.prototype.constructor === F, Object.keys(F.prototype)]",
         "[ true, true, true, [] ]"},
        {"function F(){} F.prototype = { a: 1 }; [new F().a, new F() instanceof F]", "[ 1, true ]"},
        {"function F(){} [F.prototype === F.prototype, Object.getPrototypeOf(F.prototype) === Object.prototype]",
         "[ true, true ]"},
        {"function F(){} ({}) instanceof F", "false"},
        {"class B {} class D extends B {} [new D() instanceof B, Object.getPrototypeOf(D.prototype) === B.prototype]",
         "[ true, true ]"},
        {"function* g(){} [Object.getPrototypeOf(g.prototype) === Object.getPrototypeOf(g).prototype, "
         "g() instanceof g, Object.getPrototypeOf(g()) === g.prototype]",
         "[ true, true, true ]"},
        {"async function* g(){} Object.getPrototypeOf(g.prototype) === Object.getPrototypeOf(g).prototype", "true"},
        {"function* g(){} Object.getOwnPropertyNames(g.prototype)", "[]"},
        // Integrity levels.
        {"function f(){} Object.freeze(f); [typeof f.prototype, Object.isFrozen(f), "
         "Object.getOwnPropertyDescriptor(f, 'prototype').writable, Object.getOwnPropertyDescriptor(f, 'name').configurable]",
         "[ 'object', true, false, false ]"},
        {"[Object.isFrozen(function(){}), Object.isSealed(Object.preventExtensions(function(){})), "
         "Object.isFrozen(Object.preventExtensions(() => 0))]",
         "[ false, false, false ]"},
        {"var f = Object.seal(function(){}); delete f.prototype; [typeof f.prototype, Object.isSealed(f)]",
         "[ 'object', true ]"},
        {"var f = Object.preventExtensions(function f(){}); f.x = 1; [f.x, f.name, Object.getOwnPropertyNames(f)]",
         "[ undefined, 'f', [ 'length', 'name', 'prototype', 'caller', 'arguments' ] ]"},
        // Writes: the lazy names keep their attributes.
        {"function f(){} f.name = 'no'; f.prototype = 5; [f.name, f.prototype]", "[ 'f', 5 ]"},
        {"'use strict'; function f(){} try { f.name = 'no'; } catch (e) { e.name }", "TypeError"},
        {"var f = function(){}; f.caller = 1; [f.caller, f.arguments]", "[ 1, null ]"},
        // Texts of functions.
        {"[String(function foo(){}), String(Math.max), `${function(){}}`]",
         "[ 'function foo() { [native code] }', 'function max() { [native code] }', 'function () { [native code] }' ]"},
        {"var g = function(){}; var h = g.bind(null, 1); [String(g), h.name, h.length]",
         "[ 'function g() { [native code] }', 'bound g', 0 ]"},
        {"function f(a, b, c){} var b = f.bind(null, 1); [b.name, b.length]", "[ 'bound f', 2 ]"},
        {"[JSON.stringify(function(){}), JSON.stringify({ f: function(){}, a: [Math.max] })]",
         "[ undefined, '{\"a\":[null]}' ]"},
        {"console.log(function f(){}, { m(){} }, [() => 0]); 0", "0",
         {"[Function: f] { m: [Function: m] } [ [Function (anonymous)] ]"}},
        {"function f(){} f.x = 1; f", "[Function: f] { x: 1 }"},
    };
    check_script_cases(cases);
}

// The object limit trips at the same function whether or not the functions'
// properties were ever looked at: a function with a prototype object counts
// two objects from the moment it is made.
TEST(FunctionProperties, ObjectLimitCountsPendingPrototypes) {
    struct Row {
        const char* source;
        // The last index logged before the limit ended the run.
        const char* last;
    };
    // The array fs costs one object and each pass adds its own. A function with a prototype costs
    // two: 1 + 2 * 20 = 41, so index 19 is the last one logged. Arrows and async functions cost
    // one: 1 + 40 = 41, index 39. Reflect.ownKeys returns a new array, making three per pass: 1 +
    // 3 * 13 = 40, index 12, and the next pass does not fit. Reading .prototype adds nothing,
    // because that object was already counted.
    const Row rows[] = {
        {"var fs = []; for (var i = 0; ; i++) { fs.push(function(){}); console.log(String(i)); }", "19"},
        {"var fs = []; for (var i = 0; ; i++) { fs.push(function(){}); fs[i].prototype; console.log(String(i)); }",
         "19"},
        {"var fs = []; for (var i = 0; ; i++) { var f = function(){}; fs.push(f); Reflect.ownKeys(f); "
         "console.log(String(i)); }",
         "12"},
        {"var fs = []; for (var i = 0; ; i++) { fs.push(() => 0); console.log(String(i)); }", "39"},
        {"var fs = []; for (var i = 0; ; i++) { fs.push(function*(){}); console.log(String(i)); }", "19"},
        {"var fs = []; for (var i = 0; ; i++) { fs.push(async function(){}); console.log(String(i)); }", "39"},
    };
    RunLimits limits;
    // One object for the array leaves 40, which divides evenly into functions of one or two
    // objects, so an object counted late or twice shifts the last index.
    limits.object_limit = 41;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        const testing::ScriptOutcome outcome = run_in_realm(row.source, limits);
        EXPECT_EQ(outcome.text, k_allocation_limit_text);
        // Taking back() of an empty vector is undefined, so a run that logged nothing must stop
        // the test here.
        ASSERT_FALSE(outcome.console.empty());
        EXPECT_EQ(outcome.console.back(), row.last);
    }
}

// Lookups of other keys pass a function object without making its
// properties: calling through `f.call` or reading a missing key leaves them
// pending, and reading "name" makes them.
TEST(FunctionProperties, OtherKeysLeaveThemPending) {
    // The script has to avoid the five lazy names, since one read of them would end the pending
    // state before it is checked. The symbol write stores an own property on f while the others
    // are still pending.
    JsExpected<Program> passing = parse_program(
        "function f(a){ return a; } f.call(null, 1); f.apply(null, []); f.missing; f[Symbol.iterator] = 1; "
        "f[Symbol.iterator]; typeof f; f(2);");
    // The lambda below dereferences the program, so a parse failure has to end the test first.
    ASSERT_TRUE(passing.has_value());
    // A failed ASSERT inside the lambda returns from the lambda only, not from the test, yet the
    // failure is still recorded.
    auto ran = run_with_stack(k_engine_stack_bytes, [&] {
        Interpreter interp(RealmSetup::Full);
        ASSERT_TRUE(interp.run_program(*passing).has_value());
        // A function declared at the top level of a script is a property of the global object,
        // which is how the native side gets hold of f.
        const JsValue f = interp.objects.get_plain_value(interp.global_object, "f");
        const ObjId object = *interp.function_object(f.as_function());
        // A nonzero tag means the properties are still pending. This has to come before the read
        // of "name" below, which sets the tag to zero. It also shows that function_object itself
        // does not make them.
        EXPECT_NE(interp.objects.record(object).lazy_tag, 0u);
        EXPECT_EQ(interp.objects.get_plain_value(object, "name").as_string().view(), "f");
        EXPECT_EQ(interp.objects.record(object).lazy_tag, 0u);
    });
    // The checks above count only if the lambda ran, so an error from run_with_stack must fail the
    // test too.
    EXPECT_TRUE(ran.has_value());
}

}  // namespace
}  // namespace js
