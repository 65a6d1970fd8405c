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
    {"function f(a){ return arguments; } f(1, 'two')", "[Arguments] { '0': 1, '1': 'two' }"},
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
    JsResult pair = evaluate("[function(){ return this; }, function(){ 'use strict'; return this; }]");
    ASSERT_TRUE(pair && pair->is_object());
    const JsValue sloppy = interp.objects.get_plain_value(pair->as_object(), "0");
    const JsValue strict = interp.objects.get_plain_value(pair->as_object(), "1");
    ASSERT_TRUE(sloppy.is_function() && strict.is_function());
    JsResult wrapped = interp.call_function(sloppy.as_function(), JsValue::number(5), {});
    ASSERT_TRUE(wrapped && wrapped->is_object());
    const auto* wrapper = interp.objects.kind_if<ObjectKind::PrimitiveWrapper>(wrapped->as_object());
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->value.as_number(), 5);
    JsResult plain = interp.call_function(strict.as_function(), JsValue::number(5), {});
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

// The arguments object iterates as an array does: its own non-enumerable
// @@iterator is the arrays' values().
TEST(FunctionObjectsInTheRealm, ArgumentsAreIterable) {
    const testing::ScriptCase cases[] = {
        {"function f() { return [...arguments].join(); } f(1, 2, 3)", "1,2,3"},
        {"function f() { return Math.max(...arguments); } f(4, 9, 2)", "9"},
        {"function f() { var s = 0; for (const a of arguments) s += a; return s; } f(1, 2, 3)", "6"},
        {"function f() { const [a, , c] = arguments; return a + c; } f(1, 2, 3)", "4"},
        {"function f() { return Array.from(arguments).length; } f('a', 'b')", "2"},
        {"function f() { return [...arguments].length; } f()", "0"},
        {"class A { constructor(a, b) { this.sum = a + b; } }"
         " class B extends A { constructor() { super(...arguments); } } new B(2, 5).sum",
         "7"},
        {"function f() { 'use strict'; return [...arguments].join(); } f('s', 't')", "s,t"},
        {"function f(a, b = 2) { return [...arguments].join(); } f(1)", "1"},
        {"function f() { return arguments[Symbol.iterator] === Array.prototype[Symbol.iterator]; } f()", "true"},
        {"function f() { const d = Object.getOwnPropertyDescriptor(arguments, Symbol.iterator);"
         " return [d.writable, d.enumerable, d.configurable].join(); } f()",
         "true,false,true"},
        {"function f() { return Object.keys(arguments).join() + '|' + Object.getOwnPropertySymbols(arguments).length; }"
         " f(1, 2)",
         "0,1|1"},
        {"function f() { arguments[Symbol.iterator] = function* () { yield 'own'; }; return [...arguments].join(); } f(1)",
         "own"},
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

// What hoisting declares in an activation, and when. Functions whose
// parameters are plain names take all their names at once; with a default
// or a pattern the parameters' names become findable one parameter at a
// time, and the body's names when it hoists. Rows run both kinds where they can
// differ, and generators and async functions, which hoist when the body
// first runs.
TEST(FunctionObjectsInTheRealm, HoistingIntoTheActivation) {
    const testing::ScriptCase cases[] = {
        // Duplicate parameters: the last binds, even when its argument is
        // missing; a var of the name changes nothing.
        {"function f(a, a){ return a } f(1)", "undefined"},
        {"function f(a, b, a){ var a; return a } f(1, 2, 3)", "3"},
        {"var f = (a, a2) => { var a; return a + a2 }; f(1, 2)", "3"},
        // A var named like a parameter keeps the argument.
        {"function f(x){ var x; return x } f(5)", "5"},
        {"function f(x){ var x = x + 1; return x } f(5)", "6"},
        {"function f(x = 1){ var x; return x } f(5)", "5"},
        {"function f(...r){ var r; return r.length } f(1, 2, 3)", "3"},
        {"function f(x){ var x; return typeof x } [f(), f(undefined), f(null)].join()", "undefined,undefined,object"},
        {"function f({x}, [y]){ var x; function z(){ return x + y } return z() } f({x: 1}, [2])", "3"},
        // A function declaration replaces a var and a parameter; the last
        // of one name wins; the body's assignments run later.
        {"function f(){ var g; return typeof g; function g(){} } f()", "function"},
        {"function f(g){ return typeof g; function g(){} } f(1)", "function"},
        {"function f(g = 0){ var g; return typeof g; function g(){} } f(1)", "function"},
        {"function f(){ var g = 1; return typeof g; function g(){} } f()", "number"},
        {"function f(){ return g(); function g(){ return 1 } function g(){ return 2 } } f()", "2"},
        // `arguments` shadowed by a var (which keeps the object), a
        // function, a let, an arrow's parameter; an arrow's own var.
        {"function f(){ var arguments; return typeof arguments } f(1)", "object"},
        {"function f(){ var arguments = 3; return arguments } f(1)", "3"},
        {"function f(a = 1){ var arguments; return arguments.length } f(1, 2)", "2"},
        {"function f(){ return typeof arguments; function arguments(){} } f()", "function"},
        {"function f(){ let arguments = 2; return arguments } f()", "2"},
        {"function f(){ try { arguments } catch (e) { return e.message } let arguments = 2 } f()",
         "Cannot access 'arguments' before initialization"},
        {"(arguments => arguments)(4)", "4"},
        {"function outer(){ var f = (x) => { var arguments; return typeof arguments }; return f(1) } outer(9)",
         "undefined"},
        {"function outer(){ var f = (x) => arguments[0]; return f(1) } outer(9)", "9"},
        // Vars nested in blocks, loops and their heads, switch cases, try,
        // catch and finally bodies, with bodies and labelled statements;
        // not the catch parameter.
        {"function f(){ { { var v = 1; } } return v } f()", "1"},
        {"function f(){ x = 1; if (false) { var x } return [x, typeof globalThis.x].join() } f()", "1,undefined"},
        {"function f(){ for (var i = 0; i < 3; i++); for (var k in {a: 1}); for (var [p, q] of [[1, 2]]); "
         "return [i, k, p, q].join() } f()",
         "3,a,1,2"},
        {"function f(){ var t = typeof i + typeof k + typeof o; for (var i = 0; i < 1; i++); for (var k in {}); "
         "for (var {o} of []); return t } f()",
         "undefinedundefinedundefined"},
        {"function f(){ i = 5; for (var i of []); return typeof globalThis.i } f()", "undefined"},
        {"function f(){ while (false) { var w } do { var dw = 1 } while (false); with ({}) { var wi = 2 } "
         "return [typeof w, dw, wi].join() } f()",
         "undefined,1,2"},
        {"function f(n){ switch (n) { case 1: var s = 'one'; break; default: var d = 'other' } return [s, d].join() } "
         "f(1)",
         "one,"},
        {"function f(n){ switch (n) { case 1: let s = 1; function g(){ return s } return g() } } f(1)", "1"},
        {"function f(){ try { var a = 1; throw 0 } catch (e) { var b = 2 } finally { var c = 3 } "
         "return [a, b, c].join() } f()",
         "1,2,3"},
        {"function f(){ try { throw 1 } catch (e) { var e = 2 } return typeof e } f()", "undefined"},
        {"function f(){ l: var x = 1; m: { var y = 2 } n: for (var z = 0; z < 1; z++) {} return [x, y, z].join() } "
         "f()",
         "1,2,1"},
        {"function f(){ return g(); l: function g(){ return 'lg' } } f()", "lg"},
        // let, const and class are in their dead zone until declared.
        {"function f(){ try { return typeof C } catch (e) { return e.message } class C {} } f()",
         "Cannot access 'C' before initialization"},
        {"function f(){ return g(); let x = 1; function g(){ return x } } f()",
         "Uncaught ReferenceError: Cannot access 'x' before initialization"},
        {"function f(){ const c = 1; c = 2 } f()", "Uncaught TypeError: Assignment to constant variable 'c'"},
        {"function f(){ let a = 1; { let a = 2 } var b = a; return b } f()", "1"},
        // Closures read the hoisted names; a recursive call has its own.
        {"function f(){ var get = () => v; var v = 'late'; return get() } f()", "late"},
        {"function f(){ v = 1; return g(); function g(){ return v } var v } f()", "1"},
        {"function f(n){ var acc = n; if (n > 0) acc += f(n - 1); return acc } f(4)", "10"},
        {"function f(n){ function g(){ return n } return n ? [g(), ...f(n - 1)] : [g()] } f(2).join()", "2,1,0"},
        {"function f(a = 1){ var b = a; function g(){ return b } return g() } f()", "1"},
        // A default's closure sees the body's var once the body has
        // hoisted it, and the outer name before.
        {"function f(a = () => v){ var v = 'body'; return a() } f()", "body"},
        {"var v = 'outer'; function f(a = () => v, b = a()){ var v = 'body'; return b } f()", "outer"},
        // More names than a shared shape holds.
        {"function f(a, b, c, d){ var e = 5, g = 6, h = 7, i = 8, j = 9, k = 10; "
         "return [a, b, c, d, e, g, h, i, j, k].join() } f(1, 2, 3, 4) + ';' + f(4, 3, 2, 1)",
         "1,2,3,4,5,6,7,8,9,10;4,3,2,1,5,6,7,8,9,10"},
        {"function f(a, b, c, d, e, g, h, i, j){ var a; function k(){ return a + j } return k() } "
         "f(1, 2, 3, 4, 5, 6, 7, 8, 9) + f(2, 0, 0, 0, 0, 0, 0, 0, 3)",
         "15"},
        // Hoisted functions take the strictness of their text.
        {"function f(){ 'use strict'; return g(); function g(){ return this } } f()", "undefined"},
        {"function f(){ return g() === globalThis; function g(){ return this } } f()", "true"},
        // Methods, constructors and accessors.
        {"class A { m(a, a2){ var t = a + a2; return t } static s(){ var q = 1; return q } } "
         "[new A().m(1, 2), A.s()].join()",
         "3,1"},
        {"class A { constructor(x){ var y = x; this.y = y } } new A(3).y", "3"},
        {"var o = { get g(){ var z = 7; return z }, set s(v){ var w = v; this.w = w } }; o.s = 2; [o.g, o.w].join()",
         "7,2"},
        // Generators and async functions hoist when the body starts: a
        // default's closure called before that sees the outer name.
        {"function* g(x){ var y = x + 1; yield y; function h(){ return 'h' } yield h() } var it = g(1); "
         "[it.next().value, it.next().value].join()",
         "2,h"},
        {"function* g(x){ yield typeof h; function h(){} } g(1).next().value", "function"},
        {"var leak; var v = 'outer'; function* g(a = (leak = () => v)){ var v = 'inner'; yield v } var it = g(); "
         "var before = leak(); it.next(); [before, leak()].join()",
         "outer,inner"},
        {"async function f(x){ var y = x * 2; function h(){ return y } return h() } f(2).then(v => console.log(v)); 0",
         "0", {"4"}},
        {"var af = async (a, b = a) => { var c = a + b; return c }; af(2).then(v => console.log(v)); 0", "0", {"4"}},
        {"async function* ag(x){ var y = x; yield y; function k(){} } ag(3).next().then(r => console.log(r.value)); 0",
         "0", {"3"}},
    };
    testing::check_script_cases(cases);
}

// Parameters that run code: the activation's slots are all there from the
// start, but a name is findable only from its own parameter on, and the
// body's names only once the body hoists them. Rows that read a name too
// early tell a name in its dead zone from one not yet declared.
TEST(FunctionObjectsInTheRealm, ParametersBindInOrder) {
    const testing::ScriptCase cases[] = {
        // A parameter's own default, and a pattern's names, are in their
        // dead zone while it binds.
        {"function f(a = a){} f()", "Uncaught ReferenceError: Cannot access 'a' before initialization"},
        {"function f({x = y, y}){} f({})", "Uncaught ReferenceError: Cannot access 'y' before initialization"},
        {"function f(a, b = (() => b)()){} f(1)", "Uncaught ReferenceError: Cannot access 'b' before initialization"},
        // A later parameter is not declared yet, even for a closure made
        // earlier, until its turn; an arrow starts with no name at all.
        {"function f(g = () => typeof later, c = g(), later = 1, d = g()){ return [c, d].join() } f()",
         "undefined,number"},
        {"function f(a = later){} f()", "Uncaught ReferenceError: later is not defined"},
        {"var x = 'out'; ((a = x, x = 'in') => a + x)()", "outin"},
        {"var x = 'out'; ((a = typeof arguments, x = 'in') => a + x)()", "undefinedin"},
        {"function f(a, b, c, d, e, g, h, i, j = typeof k + i, k = 1){ return j } f(1, 2, 3, 4, 5, 6, 7, 8)",
         "undefined8"},
        // A closure made in a default shares the activation: it sees the
        // body's writes and, once hoisted, the body's names.
        {"function f(a, get = () => a){ a = 'changed'; return get() } f('orig')", "changed"},
        {"function f(a, b, c, d, e, g, h, i, j = () => k){ var k = 'in'; return j() } f()", "in"},
        // Destructured parameters with defaults, and a rest pattern.
        {"function f({a, b = a * 2} = {a: 1}, [c = b + 1, ...d] = []){ return [a, b, c, d.length].join() } "
         "f() + ';' + f({a: 5}, [undefined, 7, 8])",
         "1,2,3,0;5,10,11,2"},
        {"function f(a = 1, ...[b, c]){ return a + b + c } f(undefined, 2, 3)", "6"},
        // Unmapped arguments beside defaults.
        {"function f(a, b = 2){ a = 9; return arguments[0] } f(1)", "1"},
        {"function f(a = 0){ arguments[0] = 7; return a } f(1)", "1"},
        // Hoisted functions that call each other, and a let in its dead
        // zone again at every call.
        {"function f(n = 3){ return even(n); function even(k){ return k === 0 || odd(k - 1) } "
         "function odd(k){ return k !== 0 && even(k - 1) } } [f(), f(4)].join()",
         "false,true"},
        {"function f(a = 0){ var r = typeof g; try { t } catch (e) { r += e.name } let t = a; function g(){ return t } "
         "return r + g() } f(1) + f(2)",
         "functionReferenceError1functionReferenceError2"},
        // A call whose default throws leaves nothing behind for the next;
        // a closure it made keeps its activation.
        {"function f(a, b = a.x){ var v; var seen = v; v = b; return String(seen) } var r = []; "
         "try { f() } catch (e) { r.push(e.name) } r.push(f({x: 1}), f({x: 2})); r.join()",
         "TypeError,undefined,undefined"},
        {"var keep; function f(a, b = (keep = () => a, c.boom), c){} try { f(1) } catch (e) {} keep()", "1"},
    };
    testing::check_script_cases(cases);
}

// A destructured parameter binds each of its names, however deep and
// whatever its kind (element, property, either rest), to that name's own
// binding, in order: a default sees the names bound before it.
TEST(FunctionObjectsInTheRealm, PatternParametersBindEveryName) {
    const testing::ScriptCase cases[] = {
        {"function f({a, b: [c, {d, ...e}], ...g}, [h, [i] = [a + h], ...j]){ "
         "return [a, c, d, e.x, g.y, h, i, j.length].join() } f({a: 1, b: [2, {d: 3, x: 4}], y: 5}, [6, undefined, 7, 8])",
         "1,2,3,4,5,6,7,2"},
        {"function f([a, b], get = () => a + b){ a = 10; return get() } f([1, 2])", "12"},
        {"function f({arguments: [x, arguments]}){ return x + arguments } f({arguments: ['a', 'b']})", "ab"},
        {"var r; function f({a, b = (() => { throw a })(), c}){} try { f({a: 'thrown'}) } catch (e) { r = e } r",
         "thrown"},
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
