// The activation a call lays out: parameters bound by position, the this
// value a sloppy or strict function sees, the arguments object only where
// the code names it, and the record's release when the call ends, however
// it ends.

#include <gtest/gtest.h>

#include "engine_test_driver.hpp"

namespace js {
namespace {

using testing::ScriptCase;

TEST(CallActivation, ParametersBindByPosition) {
    const ScriptCase cases[] = {
        // A repeated name binds its last parameter's argument, undefined
        // when that one is missing, whatever the earlier one got.
        {"function f(a, a) { return a } [f(1), f(1, 2), f(1, undefined), f()].map(String).join()",
         "undefined,2,undefined,undefined"},
        {"function f(a, b, c) { return [a, b, c].map(String).join('/') } [f(1), f(1, 2, 3, 4), f()].join()",
         "1/undefined/undefined,1/2/3,undefined/undefined/undefined"},
        {"function f(a, ...r) { return r.length + ':' + a } [f(), f(1), f(1, 2, 3)].join()", "0:undefined,0:1,2:1"},
        {"function f(arguments) { return arguments } [f(4), f()].map(String).join()", "4,undefined"},
        // Recursion takes a record per level and gives each back.
        {"function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2) } fib(15)", "610"},
        {"function* g(a, b) { yield a; yield b } [...g(1)].map(String).join()", "1,undefined"},
    };
    testing::check_script_cases(cases);
}

TEST(CallActivation, ThisByStrictness) {
    const ScriptCase cases[] = {
        // Sloppy: null and undefined give the global object, a primitive is
        // boxed.
        {"function t() { return typeof this } [t.call(5), t.call('s'), t.call(true), t.call(null), t()].join()",
         "object,object,object,object,object"},
        {"function g() { return this === globalThis } [g(), g.call(undefined), g.call(null), g.call(1)].join()",
         "true,true,true,false"},
        {"function n() { return this + 1 } n.call(41)", "42"},
        // Strict: the value as passed.
        {"function s() { 'use strict'; return this } [s.call(5), s.call('str'), s.call(null), s()].map(String).join()",
         "5,str,null,undefined"},
        {"var o = { m() { return this === o } }; o.m()", "true"},
        {"function F() { this.t = new.target === F } function G() { return new.target }"
         " [new F().t, G()].map(String).join()",
         "true,undefined"},
    };
    testing::check_script_cases(cases);
}

TEST(CallActivation, ArgumentsWhereTheCodeNamesThem) {
    const ScriptCase cases[] = {
        // The arguments object is unmapped: a write to it leaves the
        // parameter as it was, and the other way round.
        {"function f(a, b) { arguments[0] = 9; return [a, arguments.length, arguments[1]].map(String).join() } f(1)",
         "1,1,undefined"},
        {"function f(a) { a = 2; return arguments[0] } f(1)", "1"},
        // An arrow reads its enclosing function's.
        {"function f() { return (() => arguments.length)() } f(1, 2, 3)", "3"},
        {"function f() { return arguments } const a = f(1, 2), b = f(3); [a.length, a[1], b.length, b[0]].join()",
         "2,2,1,3"},
    };
    testing::check_script_cases(cases);
}

TEST(CallActivation, RecordsOutliveOrEndWithTheirCalls) {
    const ScriptCase cases[] = {
        // Functions made in a call keep its record after it returns, while
        // other calls reuse released ones.
        {"function mk(x) { function g() { return x } return g } function id(v) { return v }"
         " const fs = [mk(1), mk(2)]; id(3); id(4); fs.map(f => f()).join()",
         "1,2"},
        {"function mk(x) { const y = x * 2; return { get: () => y, set(v) { x = v }, x: () => x } }"
         " function pad(p, q) { return p + q } const a = mk(1), b = mk(5); pad(1, 2); a.set(7);"
         " [a.get(), a.x(), b.get(), b.x(), pad(3, 4)].join()",
         "2,7,10,5,7"},
        // A call that throws gives its record back; the next call starts
        // fresh.
        {"function f(a) { let t = a; if (a) throw a; return typeof t } try { f('x') } catch (e) {} f(0)", "number"},
        {"function f(a) { while (true) {} } f(1)", testing::k_step_limit_text, {}, testing::step_limit(1000)},
    };
    testing::check_script_cases(cases);
}

}  // namespace
}  // namespace js
