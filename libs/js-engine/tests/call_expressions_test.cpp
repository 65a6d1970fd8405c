// Member and call expressions: chains with optional links, the callee's
// `this`, the "is not a function" refusals and their argument order.

#include <gtest/gtest.h>

#include "core_test_support.hpp"
#include "function_kinds.hpp"

namespace js {
namespace {

using testing::CoreScripts;
using testing::CoreCase;

using CallExpressions = CoreScripts;
TEST_P(CallExpressions, Run) { check(); }

const CoreCase k_chain_cases[] = {
    {"var a = [[1, 2]]; a[0][1]", "2"},
    {"'abc'.length", "3"},
    {"var a; a?.b.c()", "undefined"},
    {"var a; a?.b.c(tick)", "undefined"},
    {"var a = [null]; a[0]?.()", "undefined"},
    {"var a = [[]]; a[0]?.x", "undefined"},
    {"var a; a.b", "Uncaught TypeError: Cannot read properties of undefined (reading 'b')"},
    {"var a = [log]; a?.[0]('via chain')", "undefined", {"via chain"}},
    // Refusals name the callee and its typeof, once the arguments have run.
    {"var foo; foo()", "Uncaught TypeError: foo is not a function (got undefined)"},
    {"var foo; foo(tick)", "Uncaught TypeError: foo is not a function (got undefined)", {"tick"}},
    {"var o = {m: 1}; o.m(1, 2, 3, 4, 5, 6, tick)", "Uncaught TypeError: m is not a function (got number)", {"tick"}},
    {"var o = {}; o?.m(tick)", "Uncaught TypeError: m is not a function (got undefined)", {"tick"}},
    {"var a = [1]; a[0]()", "Uncaught TypeError: expression is not a function (got number)"},
    {"var a = [[]]; a[0].b()", "Uncaught TypeError: b is not a function (got undefined)"},
    {"var a = [[]]; a[0]?.()", "Uncaught TypeError: expression is not a function (got object)"},
    {"var n = null; n()", "Uncaught TypeError: n is not a function (got object)"},
    {"'s'()", "Uncaught TypeError: expression is not a function (got string)"},
    {"tick()", "Uncaught TypeError: tick is not a function (got number)", {"tick"}},
    // Arguments run in order, after the callee.
    {"log(tick, add(tick, tick))", "undefined", {"tick", "tick", "tick", "1 2"}},
    // `super` outside a method.
    {"function f(){ return super.x; } f()", "Uncaught SyntaxError: 'super' keyword unexpected here"},
};
INSTANTIATE_TEST_SUITE_P(Chains, CallExpressions, ::testing::ValuesIn(k_chain_cases), testing::case_name);

// A call by a name that a `with` object holds gets that object as `this`,
// also from a function made inside the `with`; a name found elsewhere, or
// blocked by the object's unscopables, gets undefined.
TEST(CallExpressionsInTheRealm, ACallByANameInsideWithGetsTheObjectAsThis) {
    const testing::KindsCase cases[] = {
        {"$F f() { var x = $S 1; var o = {n: 2, m() { return this === o ? this.n + x : 'wrong'; }}; var "
         "r; with (o) { r = m(); } return r; } drive(f);",
         {"done 3"}},
        {"$F f() { var x = $S 'h'; var o = {m() { return this === o; }}; var h; with (o) { h = function "
         "() { return m() + x; }; } return h(); } drive(f);",
         {"done trueh"}},
        {"var m = function () { 'use strict'; return String(this); }; $F f() { var x = $S ''; var r; with "
         "({}) { r = m() + x; } return r; } drive(f);",
         {"done undefined"}},
        {"var m = function () { 'use strict'; return String(this); }; $F f() { var o = {m() { return "
         "'own'; }, [Symbol.unscopables]: {m: true}}; var x = $S ''; var r; with (o) { r = m() + x; } "
         "return r; } drive(f);",
         {"done undefined"}},
        {"$F f() { var o = {m: 5}; var x = $S 0; with (o) { m(); } } drive(f);",
         {"threw TypeError"}},
    };
    testing::check_in_every_kind(cases);
}

}  // namespace
}  // namespace js
