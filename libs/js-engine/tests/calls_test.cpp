// Call dispatch: script functions and closures, the call-depth limit, the
// native stack guard, bound functions, value thunks, callable proxies and
// revokers.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core_test_support.hpp"
#include "interpreter/functions.hpp"

namespace js {
namespace {

using testing::CoreRun;
using testing::CoreScripts;
using testing::CoreCase;
namespace natives = testing::natives;

using CallScripts = CoreScripts;
TEST_P(CallScripts, Run) { check(); }

// d(n) nests n + 1 calls of d, and its is0 call one more.
#define D "function d(n){ return is0(n) ? 'done' : d(sub1(n)); } "

const CoreCase k_call_cases[] = {
    {"function f(a, b){ return add(a, b); } f(2, 3)", "5"},
    {"function mk(x){ return function(){ return x; }; } mk(7)()", "7"},
    {"function mk(x){ return () => () => x; } mk('deep')()()", "deep"},
    // Declarations are hoisted with their function objects.
    {"log(f()); function f(){ return 'hoisted'; }", "undefined", {"hoisted"}},
    {"function f(){ return 1; } function f(){ return 2; } f()", "2"},
    {"{ function g(){ return 'in block'; } g(); }", "in block"},
    {"{ function g(){} } g", "Uncaught ReferenceError: g is not defined"},
    {"function f(){ return; } f()", "undefined"},
    {"function f(){ 1; } f()", "undefined"},
    {"function f(){ throw 'x'; } try { f(); } catch (e) { e; }", "x"},
    {"function f(){ boom; } f()", "Uncaught TypeError: boom"},
    // 512 nested calls run; the 513th is a catchable RangeError, after
    // which calls work again.
    {D "d(510)", "done"},
    {D "d(511)", "Uncaught RangeError: Maximum call stack size exceeded"},
    {D "try { d(5000); } catch (e) {} d(3)", "done"},
    {D "try { d(5000); } catch (e) { e.message }", "Maximum call stack size exceeded"},
};
INSTANTIATE_TEST_SUITE_P(Calls, CallScripts, ::testing::ValuesIn(k_call_cases), testing::case_name);

#undef D
// The same limit with operators only: d(n) nests n + 1 calls.
#define D "function d(n){return n===0?0:1+d(n-1)} "

const CoreCase k_depth_cases[] = {
    {D "d(511)", "511"},
    {D "d(512)", "Uncaught RangeError: Maximum call stack size exceeded"},
    {D "try{d(5000)}catch(e){} d(3)", "3"},
};
INSTANTIATE_TEST_SUITE_P(Depth, CallScripts, ::testing::ValuesIn(k_depth_cases), testing::case_name);

#undef D

// Every kind of callee gets the same arguments however a call passes them:
// a few without spread travel in the caller's frame, more or spread ones
// in a list; a callee that keeps them keeps copies.
TEST(CallArguments, ReachEveryKindOfCallee) {
    const testing::ScriptCase cases[] = {
        {"function f(a,b,c,d,e,g){ return [a,b,c,d,e,g].join(); } f(1,2,3,4,5,6)", "1,2,3,4,5,6"},
        {"function f(a,b,c,d,e,g,h){ return [a,b,c,d,e,g,h].join(); } f(1,2,3,4,5,6,7)", "1,2,3,4,5,6,7"},
        {"function f(a, ...r){ return a + ':' + r.join(); } f(...[1, 2], 3)", "1:2,3"},
        {"function f(){ return arguments; } var a = f('x', {y: 1}); a[0] + a[1].y + a.length", "x12"},
        {"function f(a){ a = 9; return arguments[0]; } f(1)", "1"},
        // Repeated names in sloppy code: the last binds, missing ones are undefined.
        {"function f(a, a){ return a; } f(1)", "undefined"},
        {"function f(a, a){ return a; } f(1, 2)", "2"},
        {"Math.max(3, 9, 4)", "9"},
        // Every count that fits the frame, to a script and to a native
        // callee, plain and as a method; an argument that throws ends the
        // call before it is made.
        {"function f(){ return arguments.length + ':' + [].join.call(arguments); }"
         "[f(), f(1), f(1, 2), f(1, 2, 3), f(1, 2, 3, 4), f(1, 2, 3, 4, 5)].join(' ')",
         "0: 1:1 2:1,2 3:1,2,3 4:1,2,3,4 5:1,2,3,4,5"},
        {"var o = { m(a, b, c){ return [this === o, a, b, c].join(); } }; [o.m(), o.m(1), o.m(1, 2, 3)].join(' ')",
         "true,,, true,1,, true,1,2,3"},
        {"[Math.max(), Math.max(1), Math.max(1, 2), Math.max(1, 2, 3, 4, 5)].join()", "-Infinity,1,2,5"},
        {"var log = []; function f(){ log.push('called'); } try { f(log.push(1), log.push(2), no); }"
         "catch (e) { log.push(e.name); } log.join()",
         "1,2,ReferenceError"},
        {"function f(){ return 'called'; } var r; try { r = f('a' + 1, 'b' + 2, no); } catch (e) { r = e.name; }"
         " [r, f('c' + 3)].join()",
         "ReferenceError,called"},
        {"function f(a, b){ return this.k + a + b; } f.bind({k: 1}, 2)(3)", "6"},
        {"new Proxy(function(){}, {apply(t, self, args){ return args.join(); }})(1, 2)", "1,2"},
        {"function* g(a, b){ yield a + b; } g(1, 2).next().value", "3"},
        {"var got; (async function(a){ got = a; })(5); got", "5"},
        {"function C(a){ this.a = a; } new C(4).a", "4"},
        {"class B { constructor(x){ this.x = x; } } class D extends B {} new D(6).x", "6"},
        {"new Array(3).length", "3"},
        {"function f(){ return typeof this; } f()", "object"},
        {"'use strict'; function f(){ return typeof this; } f()", "undefined"},
        {"function f(){ return this; } f.call(7) instanceof Number", "true"},
    };
    testing::check_script_cases(cases);
}

using CallDispatch = CoreRun;

// Recursion whose every call nests hundreds of expressions ends with an
// error or a value, never by overflowing the host's stack.
TEST_F(CallDispatch, DeepExpressionsInDeepRecursionStayOnTheStack) {
    std::string open(250, '(');
    std::string close(250, ')');
    const std::string source = "function d(n){return n===0?0:1+" + open + "d(n-1)" + close + "} d(511)";
    testing::ScriptOutcome outcome = run(source);
    EXPECT_TRUE(outcome.text == "511" || outcome.text == "Uncaught RangeError: Maximum call stack size exceeded")
        << outcome.text;
}

TEST_F(CallDispatch, LongMemberChainsStayOnTheStack) {
    std::string source = "var a = [];\na";
    for (int i = 0; i < 200000; ++i) source += ".x";
    testing::ScriptOutcome outcome = run(source);
    EXPECT_TRUE(outcome.text == "Uncaught RangeError: Maximum call stack size exceeded" ||
                outcome.text == "Uncaught TypeError: Cannot read properties of undefined (reading 'x')")
        << outcome.text;
}

JsValue call(Interpreter& interp, const JsValue& function, JsValue this_value, std::vector<JsValue> args) {
    JsResult result = interp.call_function(function.as_function(), std::move(this_value), std::move(args));
    EXPECT_TRUE(result.has_value()) << testing::error_text(result);
    return result ? *result : JsValue();
}

TEST_F(CallDispatch, BoundFunctionsPrependTheirArgumentsAndFixThis) {
    JsValue target = native(natives::return_this, "target", 3);
    const std::uint32_t inner =
        *make_bound_function(interp, target.as_function(), JsValue::string("inner this"), {JsValue::number(1)});
    const std::uint32_t outer =
        *make_bound_function(interp, inner, JsValue::string("outer this"), {JsValue::number(2)});
    call(interp, JsValue::function(outer), JsValue::string("ignored"), {JsValue::number(3)});
    EXPECT_EQ(take_log(), std::vector<std::string>{"return_this this='inner this' 1 2 3"});
    EXPECT_EQ(interp.call_depth, 0u);
}

TEST_F(CallDispatch, BoundFunctionLengthAndName) {
    struct Row {
        JsValue length;
        JsValue name;
        std::size_t bound;
        double expected_length;
        const char* expected_name;
    };
    const Row rows[] = {
        {JsValue::number(1), JsValue::string("f"), 2, 0, "bound f"},
        {JsValue::number(2.5), JsValue::string("g"), 1, 1.5, "bound g"},
        {JsValue::number(3), JsValue::number(4), 0, 3, "bound "},
        {JsValue::string("3"), JsValue::string("h"), 0, 0, "bound h"},
        {JsValue::number(std::numeric_limits<double>::quiet_NaN()), JsValue::string(""), 0, 0, "bound "},
        {JsValue::number(std::numeric_limits<double>::infinity()), JsValue::string("i"), 5,
         std::numeric_limits<double>::infinity(), "bound i"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected_name);
        JsValue target = native(natives::return_42, "t", 0);
        define(target, "length", Property::data(row.length, false, false, true));
        define(target, "name", Property::data(row.name, false, false, true));
        std::vector<JsValue> bound(row.bound, JsValue::number(0));
        JsValue bound_fn = JsValue::function(*make_bound_function(interp, target.as_function(), {}, bound));
        ObjId object = *interp.function_object(bound_fn.as_function());
        EXPECT_EQ(own_keys(bound_fn), (std::vector<std::string>{"length", "name"}));
        JsValue length = interp.objects.get_plain_value(object, "length");
        ASSERT_TRUE(length.is_number());
        EXPECT_EQ(length.as_number(), row.expected_length);
        EXPECT_FALSE(std::signbit(length.as_number()));
        EXPECT_EQ(interp.objects.get_plain_value(object, "name").as_string().view(), row.expected_name);
        // Always %Function.prototype%, whatever the target's prototype.
        EXPECT_EQ(interp.objects.record(object).prototype, interp.intrinsics.function_prototype);
    }
}

// Each bind of a bound function copies a longer name; the copies are
// charged, so a chain of binds ends at the step limit instead of holding
// memory quadratic in its length.
TEST_F(CallDispatch, ChainsOfBindsAreChargedForTheirNames) {
    interp.steps = 0;
    interp.step_limit = 1'000'000;
    JsValue at = native(natives::return_42, "f", 0);
    JsExpected<std::uint32_t> bound = at.as_function();
    int made = 0;
    for (; made < 100000 && bound; ++made) bound = make_bound_function(interp, *bound, {}, {});
    ASSERT_FALSE(bound.has_value());
    EXPECT_EQ(testing::error_text(bound),
              "Fatal: step limit exceeded \xE2\x80\x94 execution aborted (possible non-terminating computation)");
    EXPECT_LT(made, 1000);
}

TEST_F(CallDispatch, ValueThunksAnswerOrThrowTheirValue) {
    JsValue answers = JsValue::function(*make_value_thunk(interp, JsValue::string("v"), false));
    JsValue throws = JsValue::function(*make_value_thunk(interp, JsValue::string("t"), true));
    EXPECT_EQ(call(interp, answers, {}, {}).as_string().view(), "v");
    JsResult thrown = interp.call_function(throws.as_function(), {}, {});
    EXPECT_EQ(testing::error_text(thrown), "Uncaught t");
    // Unnamed, as every function the engine makes without a name.
    EXPECT_EQ(own_keys(answers), (std::vector<std::string>{"length", "name"}));
}

TEST_F(CallDispatch, CallableProxies) {
    JsValue target = native(natives::return_first, "target", 1);
    JsValue handler = new_object();
    auto [proxy, proxy_id] = *interp.proxy_create(target, handler);
    // No "apply" trap: the target gets this and the arguments unchanged.
    call(interp, proxy, JsValue::string("me"), {JsValue::number(1)});
    EXPECT_EQ(take_log(), std::vector<std::string>{"return_first this='me' 1"});
    // The trap gets (target, this, arguments array) with the handler as
    // this; its answer is returned even when not an object.
    put(handler, "apply", native(natives::return_42, "apply", 3));
    EXPECT_EQ(call(interp, proxy, JsValue::string("me"), {JsValue::number(1)}).as_number(), 42);
    EXPECT_EQ(take_log(), std::vector<std::string>{"return_42 this={ apply: [Function: apply] } [Function: target] 'me' [ 1 ]"});
    // A revoker revokes once; later calls change nothing.
    ObjId revoker_object = interp.objects.alloc_object(interp.intrinsics.function_prototype);
    interp.functions.push_back(FunctionRecord{FunctionRecord::ProxyRevoker{proxy_id, revoker_object}});
    JsValue revoker = JsValue::function(static_cast<std::uint32_t>(interp.functions.size() - 1));
    EXPECT_TRUE(call(interp, revoker, {}, {}).is_undefined());
    EXPECT_TRUE(call(interp, revoker, {}, {}).is_undefined());
    JsResult revoked = interp.call_function(proxy.as_function(), {}, {});
    EXPECT_EQ(testing::error_text(revoked),
              "Uncaught TypeError: Cannot perform 'apply' on a proxy that has been revoked");
}

}  // namespace
}  // namespace js
