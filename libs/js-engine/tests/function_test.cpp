// Function.prototype and the refusal of dynamic code, called natively until
// scripts can call them.

#include "builtins/function.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine_test_driver.hpp"
#include "interpreter_test_support.hpp"

namespace js {
namespace {

using testing::error_text;

// Calls the natives directly and observes them through the console: target logs its receiver and
// arguments, and getter logs its receiver and returns 42, so a log line proves that a call
// happened and in what order. GoogleTest builds a new fixture for each test, so a test may
// redefine or delete properties of target, or set limits on interp, without affecting the next.
class FunctionBuiltins : public ::testing::Test {
protected:
    FunctionBuiltins() : interp(RealmSetup::Full) {
        target = JsValue::function(*interp.make_native_function(testing::natives::return_first, "target", 2));
    }

    JsValue global(std::string_view name) { return interp.envs.get(interp.global_env, name).value; }
    JsValue object() { return JsValue::object(interp.objects.alloc_object(interp.intrinsics.object_prototype)); }
    // An empty slot (std::nullopt) makes a hole, which is not the same as a stored undefined:
    // reading a hole goes on to the prototype chain.
    JsValue array(ElementSlots slots) {
        return JsValue::object(interp.objects.alloc_array(interp.intrinsics.array_prototype, std::move(slots)));
    }
    // The line the target logged, or the error text.
    std::string applied(std::vector<JsValue> args) {
        // Drops lines of earlier calls, so the last line can only come from this one.
        interp.console_lines.clear();
        JsResult result = function_prototype_apply(interp, target, args);
        if (!result) return error_text(result);
        // Getters that run while the arguments are collected log before target does, so the last
        // line is the target's. The fallback text keeps an apply that succeeds without calling
        // target from passing as a call.
        return interp.console_lines.empty() ? "(not called)" : interp.console_lines.back();
    }

    // Has to stay the first member: members are initialized in declaration order, and the
    // initializer of getter already uses interp.
    Interpreter interp;
    JsValue target;
    JsValue getter = JsValue::function(*interp.make_native_function(testing::natives::return_42, "g", 0));
};

// A list that is missing, undefined or null means no arguments; any other primitive is refused,
// even a string, although it has a length and indices. What is left is read as an array-like
// through "length" and the index keys.
TEST_F(FunctionBuiltins, ApplyArgumentLists) {
    JsValue array_like = object();
    ASSERT_TRUE(interp.objects.set_own_value(array_like.as_object(), "length", JsValue::number(2)));
    ASSERT_TRUE(interp.objects.set_own_value(array_like.as_object(), "0", JsValue::string("a")));
    ASSERT_TRUE(interp.objects.set_own_value(array_like.as_object(), "1", JsValue::string("b")));
    JsValue negative = object();
    ASSERT_TRUE(interp.objects.set_own_value(negative.as_object(), "length", JsValue::number(-1)));
    JsValue fraction = object();
    ASSERT_TRUE(interp.objects.set_own_value(fraction.as_object(), "length", JsValue::number(1.9)));
    struct Row {
        const char* what;
        std::vector<JsValue> args;
        const char* line;
    };
    // A length of -1 counts as 0 and gives no arguments. A length of 1.9 is cut to 1, and since
    // that object has no "0", the single argument is undefined: the first undefined in the line is
    // the receiver, the second the argument. The hole in the array likewise arrives as undefined
    // and keeps its position.
    const Row rows[] = {
        {"no list", {JsValue::number(1)}, "return_first this=1"},
        {"undefined", {JsValue::null(), JsValue::undefined()}, "return_first this=null"},
        {"null", {JsValue::null(), JsValue::null()}, "return_first this=null"},
        {"array", {JsValue::undefined(), array({JsValue::number(1), std::nullopt, JsValue::string("x")})},
         "return_first this=undefined 1 undefined 'x'"},
        {"array-like", {JsValue::undefined(), array_like}, "return_first this=undefined 'a' 'b'"},
        {"negative length", {JsValue::undefined(), negative}, "return_first this=undefined"},
        {"fractional length", {JsValue::undefined(), fraction}, "return_first this=undefined undefined"},
        {"number", {JsValue::undefined(), JsValue::number(5)},
         "Uncaught TypeError: Function.prototype.apply: argument list is not an object"},
        {"string", {JsValue::undefined(), JsValue::string("ab")},
         "Uncaught TypeError: Function.prototype.apply: argument list is not an object"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(applied(row.args), row.line);
    }
}

// A hole of an array reads its prototype chain through [[Get]]: a getter
// there is called, as it is for an array-like.
TEST_F(FunctionBuiltins, ApplyRunsGettersOfArraysAndArrayLikes) {
    // A prototype of its own between the list and Array.prototype carries the getter, so the array
    // prototype of the realm stays unchanged.
    const ObjId prototype = interp.objects.alloc_object(interp.intrinsics.array_prototype);
    ASSERT_TRUE(interp.objects.define_property(prototype, "0", Property::accessor(getter, std::nullopt, false, true)));
    // Index 0 is a hole and falls through to the getter, giving 42; index 1 is an own value,
    // giving 2.
    JsValue holey = JsValue::object(interp.objects.alloc_array(prototype, {std::nullopt, JsValue::number(2)}));
    EXPECT_EQ(applied({JsValue::undefined(), holey}), "return_first this=undefined 42 2");
    // The getter's receiver is the array being read, not the prototype that holds the accessor.
    EXPECT_EQ(interp.console_lines.front(), "return_42 this=[ <1 empty item>, 2 ]");

    JsValue array_like = JsValue::object(interp.objects.alloc_object(prototype));
    ASSERT_TRUE(interp.objects.set_own_value(array_like.as_object(), "length", JsValue::number(1)));
    interp.console_lines.clear();
    ASSERT_TRUE(function_prototype_apply(interp, target, std::vector<JsValue>{JsValue::undefined(), array_like}));
    // Comparing the whole log shows that the getter ran once and before the target, and that it
    // received the array-like itself.
    EXPECT_EQ(interp.console_lines,
              (std::vector<std::string>{"return_42 this=Array { length: 1 }", "return_first this=undefined 42"}));
}

// A huge claimed length ends at the step limit, one step per element.
TEST_F(FunctionBuiltins, ApplyOfAHugeLengthEndsAtTheStepLimit) {
    JsValue array_like = object();
    ASSERT_TRUE(interp.objects.set_own_value(array_like.as_object(), "length", JsValue::number(1e300)));
    // Set after the setup, so the limit bears on the call alone. The length is far too large to
    // walk or to allocate for up front, so the loop has to charge its steps while it collects,
    // before target is ever called.
    interp.step_limit = 1000;
    EXPECT_EQ(applied({JsValue::undefined(), array_like}),
              "Fatal: step limit exceeded \xE2\x80\x94 execution aborted (possible non-terminating computation)");
}

// The first argument becomes the receiver and the others move down by one. With an empty list
// there is no first argument, and the receiver must be undefined rather than a read past the end.
TEST_F(FunctionBuiltins, CallPassesThisAndTheRest) {
    interp.console_lines.clear();
    std::vector<JsValue> args{JsValue::string("t"), JsValue::number(1), JsValue::number(2)};
    ASSERT_TRUE(function_prototype_call(interp, target, args));
    EXPECT_EQ(interp.console_lines, std::vector<std::string>{"return_first this='t' 1 2"});
    ASSERT_TRUE(function_prototype_call(interp, target, {}));
    // The log was not cleared between the calls, so only its last line belongs to this one.
    EXPECT_EQ(interp.console_lines.back(), "return_first this=undefined");
}

// The bound length follows the target's own "length" as its getter answers
// it: +Infinity stays, other non-finite values and non-numbers give 0.
TEST_F(FunctionBuiltins, BindLengthFromTheTarget) {
    struct Row {
        std::optional<JsValue> length;  // none: no own "length"
        double bound;
    };
    // One argument is bound in each row, so the result is the whole part of the length minus one:
    // 5.7 becomes 5, then 4. Infinity minus one is still Infinity. The string "3" is not converted
    // and gives 0, as does a missing length.
    const Row rows[] = {
        {JsValue::number(5.7), 4},
        {JsValue::number(INFINITY), INFINITY},
        {JsValue::number(-INFINITY), 0},
        {JsValue::number(NAN), 0},
        {JsValue::string("3"), 0},
        {std::nullopt, 0},
    };
    // The properties live on the object behind the function value, so redefining them needs that
    // object's id.
    const ObjId object = *interp.function_object(target.as_function());
    for (const Row& row : rows) {
        if (row.length) {
            // The property has to stay configurable, because later rows redefine it and the last
            // one deletes it.
            ASSERT_TRUE(interp.objects.define_property(object, "length", Property::data(*row.length, false, false, true)));
        } else {
            interp.objects.delete_property(object, "length");
        }
        // The undefined is the bound receiver and takes no part in the count; only the 1 after it
        // shortens the length.
        JsResult bound = function_prototype_bind(interp, target, std::vector<JsValue>{JsValue::undefined(), JsValue::number(1)});
        ASSERT_TRUE(bound && bound->is_function());
        const ObjId bound_object = *interp.function_object(bound->as_function());
        EXPECT_EQ(interp.objects.get_own_value(bound_object, "length")->as_number(), row.bound);
        std::vector<std::string> keys;
        for (const JsString& key : interp.objects.own_string_keys(bound_object)) keys.push_back(key.str());
        // A bound function has just these two own string keys, in this order, with no prototype,
        // caller or arguments.
        EXPECT_EQ(keys, (std::vector<std::string>{"length", "name"}));
    }
    // A getter for "name" runs.
    ASSERT_TRUE(interp.objects.define_property(object, "name", Property::accessor(getter, std::nullopt, false, true)));
    interp.console_lines.clear();
    // The last row deleted "length", so only the name is read from an own property here.
    JsResult bound = function_prototype_bind(interp, target, {});
    ASSERT_TRUE(bound);
    // One line is the getter's single run; binding does not call target, which would have logged
    // as well.
    EXPECT_EQ(interp.console_lines.size(), 1u);
    // The getter answers 42, which is not a string, so the name counts as empty and only the
    // prefix remains.
    EXPECT_EQ(interp.objects.get_own_value(*interp.function_object(bound->as_function()), "name")->as_string().view(),
              "bound ");
}

// Each native checks its receiver itself, since call can hand it any value. A plain object and a
// primitive are both tried and must give the same text, and the empty argument list shows that the
// receiver is refused without needing arguments.
TEST_F(FunctionBuiltins, ReceiversMustBeFunctions) {
    struct Row {
        NativeFn native;
        const char* message;
    };
    const Row rows[] = {
        {function_prototype_call, "Uncaught TypeError: Function.prototype.call called on a non-function"},
        {function_prototype_apply, "Uncaught TypeError: Function.prototype.apply called on a non-function"},
        {function_prototype_bind, "Uncaught TypeError: Function.prototype.bind called on a non-function"},
        {function_prototype_to_string, "Uncaught TypeError: Function.prototype.toString called on a non-callable object"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        EXPECT_EQ(error_text(row.native(interp, object(), {})), row.message);
        EXPECT_EQ(error_text(row.native(interp, JsValue::string("f"), {})), row.message);
    }
}

TEST_F(FunctionBuiltins, ToStringShowsTheOwnName) {
    // Dereferences the result unchecked, so it is meant for functions only: for another receiver
    // the native returns an error.
    auto text = [&](const JsValue& function) {
        return std::string(function_prototype_to_string(interp, function, {})->as_string().view());
    };
    EXPECT_EQ(text(target), "function target() { [native code] }");
    EXPECT_EQ(text(global("Function")), "function Function() { [native code] }");
    // An accessor "name" is not read.
    const ObjId object = *interp.function_object(target.as_function());
    // The name is taken only from a data property. With an accessor in its place the text has an
    // empty name, the same as after the delete below, so turning a function into text runs no
    // script code.
    ASSERT_TRUE(interp.objects.define_property(object, "name", Property::accessor(getter, std::nullopt, false, true)));
    EXPECT_EQ(text(target), "function () { [native code] }");
    interp.objects.delete_property(object, "name");
    EXPECT_EQ(text(target), "function () { [native code] }");
}

// Every route refuses before converting anything: an argument whose
// toString would run is never touched.
TEST_F(FunctionBuiltins, DynamicCodeIsRefused) {
    JsValue converting = object();
    // The getter stands in as toString because it logs when called, so any conversion of the
    // argument would leave a console line.
    ASSERT_TRUE(interp.objects.set_own_value(converting.as_object(), "toString", getter));
    // The constructor of async functions has no global name and is reachable only through their
    // prototype, so it needs a check apart from eval and Function.
    const JsValue family = *interp.objects.get_own_value(*interp.intrinsics.async_function_prototype, "constructor");
    for (const JsValue& function : {global("eval"), global("Function"), family}) {
        // Cleared for each route, so that the empty log below speaks for this call alone.
        interp.console_lines.clear();
        JsResult result = interp.call_function(function.as_function(), JsValue::undefined(), {converting});
        EXPECT_EQ(error_text(result),
                  "Uncaught TypeError: dynamic code generation (eval / Function) is denied by the security policy (C2)");
        EXPECT_TRUE(interp.console_lines.empty());
    }
}


// Has to match the engine's message word for word, including the prefix of an uncaught error. It
// is undefined again after its last use.
#define REFUSED "Uncaught TypeError: dynamic code generation (eval / Function) is denied by the security policy (C2)"

// Runs the same methods as the native tests, now through property lookup and script calls, which
// also covers their lengths, names and key order.
TEST(FunctionPrototypeScripts, PrototypeMembers) {
    // Binding one argument of three leaves a length of 2; binding four would give -1 and stops at
    // 0. Each bind adds its own prefix, hence 'bound bound f'. The Error object with length 2 has
    // no index 0, so a is undefined and b is 'b'. The strict functions return their receiver as it
    // came, where sloppy code would wrap 't' in an object. In the console row the outcome is
    // undefined because that is what console.log returns.
    const testing::ScriptCase cases[] = {
        {"[Function.prototype.call.length, Function.prototype.apply.length, Function.prototype.toString.length]",
         "[ 1, 2, 0 ]"},
        {"function f(a, b){ 'use strict'; return [this, a, b]; } f.call('t', 1, 2)", "[ 't', 1, 2 ]"},
        {"function f(){ 'use strict'; return [this, arguments.length]; } f.call()", "[ undefined, 0 ]"},
        {"function f(){ return arguments.length; } [f.apply(null, undefined), f.apply(null, null), f.apply(null, [1, , 3])]",
         "[ 0, 0, 3 ]"},
        {"function f(a, b){ return a + b; } f.apply(null, 'ab')",
         "Uncaught TypeError: Function.prototype.apply: argument list is not an object"},
        {"function f(a, b){ return b; } var o = Error(); o.length = 2; o[1] = 'b'; f.apply(null, o)", "b"},
        {"function f(a, b, c){} Function.prototype.toString.call(f)", "function f() { [native code] }"},
        {"(() => 1).toString()", "function () { [native code] }"},
        {"Function.prototype.toString.call(Function)", "function Function() { [native code] }"},
        // ToString of a function is the same text, naming the function; its
        // own toString and valueOf are not consulted.
        {"String(Math.max)", "function max() { [native code] }"},
        {"`${[].map}|` + JSON.stringify", "function map() { [native code] }|function stringify() { [native code] }"},
        {"class C {} String(C) + String(function g() {})", "function C() { [native code] }function g() { [native code] }"},
        {"String(Object.getOwnPropertyDescriptor(Map.prototype, 'size').get)", "function get size() { [native code] }"},
        {"String(Uint8Array.prototype[Symbol.iterator])", "function values() { [native code] }"},
        {"String(RegExp.prototype[Symbol.split])", "function [Symbol.split]() { [native code] }"},
        {"String(Math.max.bind(null))", "function bound max() { [native code] }"},
        {"const f = () => 1; f.toString = () => 'own'; String(f)", "function f() { [native code] }"},
        {"const o = {}; o[Math.min] = 1; Object.keys(o)[0]", "function min() { [native code] }"},
        {"Function.prototype.toString.call(Error())",
         "Uncaught TypeError: Function.prototype.toString called on a non-callable object"},
        {"Function.prototype.call.call(1)", "Uncaught TypeError: Function.prototype.call called on a non-function"},
        {"Function.prototype.caller", "Uncaught TypeError: 'caller' and 'arguments' may not be accessed on a function"},
        {"Function.prototype.arguments = 1",
         "Uncaught TypeError: 'caller' and 'arguments' may not be accessed on a function"},
        {"[typeof Function.prototype, Function.name, Function.length, eval.name, eval.length]",
         "[ 'object', 'Function', 1, 'eval', 1 ]"},
        {"Function.prototype.constructor === Function", "true"},
        {"function f(a, b, c){} var b = f.bind(null, 1); [b.length, b.name, b.bind().name, f.bind(null, 1, 2, 3, 4).length]",
         "[ 2, 'bound f', 'bound bound f', 0 ]"},
        {"function f(a, b){ 'use strict'; return [this, a, b]; } f.bind('t', 1)(2)", "[ 't', 1, 2 ]"},
        {"function f(a){} delete f.length; f.bind().length", "0"},
        {"var f = () => 1; delete f.name; f.bind().name", "bound "},
        {"Function.prototype.bind.call(1)", "Uncaught TypeError: Function.prototype.bind called on a non-function"},
        {"function f(a, b, c){} const b = f.bind(null, 1); console.log(b.length, b.name, b.bind().name, "
         "Function.prototype.toString.call(f), Math.max.apply(null, [1, 3, 2]), "
         "Object.getOwnPropertyNames(Function.prototype).join())",
         "undefined",
         {"2 bound f bound bound f function f() { [native code] } 3 call,apply,bind,toString,caller,arguments,constructor"}},
        {"function f(){} f.apply(null, 5)", "Uncaught TypeError: Function.prototype.apply: argument list is not an object"},
        {"function f(){} Object.setPrototypeOf(f, null); Object.getPrototypeOf(Function.prototype.bind.call(f, null)) === Function.prototype",
         "true"},
        {"function f(a){ return [a, arguments.length]; } f.apply(null, {length: 2, 0: 'a', 1: 'b'})", "[ 'a', 2 ]"},
        {"function f(){ return arguments.length; } [f.apply(null, {length: -1}), f.apply(null, {length: NaN})]",
         "[ 0, 0 ]"},
        {"function f(){ return arguments[0]; } var p = Object.create(Array.prototype, {0: {get(){ return 'g'; }}}); "
         "var a = [, 2]; Object.setPrototypeOf(a, p); [f.apply(null, a), f.apply(null, Object.setPrototypeOf({length: 1}, p))]",
         "[ 'g', 'g' ]"},
        {"function f(){} Object.defineProperty(f, 'length', {value: Infinity}); f.bind().length", "Infinity"},
    };
    testing::check_script_cases(cases);
}

// Every route to dynamic code throws the refusal, converting nothing.
TEST(FunctionPrototypeScripts, DynamicCodeIsRefused) {
    // The arguments whose toString throws 1 would end the run with that value instead of the
    // refusal if they were converted. Calling eval directly, through (0, eval) or through a
    // variable makes no difference. Only new eval() differs: eval is not a constructor, and that
    // error comes first. The refusal is an ordinary TypeError that a script can catch, and reading
    // the name or length of these constructors is not refused.
    const testing::ScriptCase cases[] = {
        {"eval('1')", REFUSED},
        {"new Function()", REFUSED},
        {"new (Object.getPrototypeOf(function*(){}).constructor)()", REFUSED},
        {"new eval()", "Uncaught TypeError: eval is not a constructor"},
        {"eval({toString(){ throw 1; }})", REFUSED},
        {"eval()", REFUSED},
        {"(0, eval)('1')", REFUSED},
        {"var e = eval; e('1')", REFUSED},
        {"Function('return 1')", REFUSED},
        {"(function*(){}).constructor('')", REFUSED},
        {"(async function(){}).constructor('')", REFUSED},
        {"(async function*(){}).constructor('')", REFUSED},
        {"var o = Error(); o.toString = function(){ console.log('converted'); throw 1; }; eval(o)", REFUSED},
        {"try { eval('1'); } catch (e) { e instanceof TypeError; }", "true"},
        {"[(function*(){}).constructor.name, (function*(){}).constructor.length, (async () => 1).constructor.name]",
         "[ 'GeneratorFunction', 1, 'AsyncFunction' ]"},
    };
    testing::check_script_cases(cases);
}

#undef REFUSED

}  // namespace
}  // namespace js
