// Reuse of environment records: a record whose scope has ended is given to
// the next block, clause, iteration or call, unless a function, class or
// suspended frame made in or below it may still name it.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine_test_driver.hpp"

namespace js {
namespace {

using testing::ScriptCase;

// Enters, a thousand times each, records of every shape the executor
// reuses: a block, a catch clause, for-of and for-in iterations, a switch
// block, a for head, plain and arrow calls, a class field initialiser. Run
// after closures were made, it hands every released record out again and
// overwrites its slots, so a record reused while still named shows.
#define CHURN                                                                                  \
    "class Churned { f = 1 } "                                                                 \
    "function churn() { for (var n = 0; n < 1000; n++) {"                                      \
    " let a = 'churn'; try { throw a } catch (e) { let b = e }"                                \
    " for (const v of [a]) { let c = v } for (const k in { a }) { let c = k }"                 \
    " switch (n) { default: let d = a } for (let h = a; h !== a;) {}"                           \
    " ((p) => { let q = p })(a); (function (r) { let t = r; return t })(a); new Churned() } } "

// Every row makes closures first, churns, then reads through them.
const ScriptCase k_capture_cases[] = {
    {CHURN "var fs = []; for (var i = 0; i < 3; i++) { let x = i * 10; fs.push(() => x) } churn();"
           " fs.map(f => f()).join()",
     "0,10,20"},
    {CHURN "var fs = []; for (var i = 0; i < 3; i++) { try { throw i * 10 } catch (e) { fs.push(() => e) } } churn();"
           " fs.map(f => f()).join()",
     "0,10,20"},
    // A closure in a nested block keeps the outer block's record too.
    {CHURN "var fs = []; for (var i = 0; i < 3; i++) { let x = i; { let y = x + 1; fs.push(() => x + ':' + y) } }"
           " churn(); fs.map(f => f()).join()",
     "0:1,1:2,2:3"},
    {CHURN "var fs = []; for (const v of [1, 2, 3]) { let w = v * 2; fs.push(() => v + w) } churn();"
           " fs.map(f => f()).join()",
     "3,6,9"},
    {CHURN "var fs = []; for (const k in { a: 1, b: 2, c: 3 }) fs.push(() => k); churn(); fs.map(f => f()).join()",
     "a,b,c"},
    {CHURN "var fs = []; for (var i = 0; i < 3; i++) switch (i) { default: let s = i + 5; fs.push(() => s) }"
           " churn(); fs.map(f => f()).join()",
     "5,6,7"},
    // Each iteration's binding, kept past the loop.
    {CHURN "var fs = []; for (let i = 0; i < 3; i++) fs.push(() => i); churn(); fs.map(f => f()).join()", "0,1,2"},
    {CHURN "var fs = []; function f() { for (let i = 0; i < 3; i++) { let d = i * 2; fs.push(() => i + d) } } f();"
           " churn(); fs.map(f => f()).join()",
     "0,3,6"},
    // The head expression's record, where the head's names are not yet
    // readable.
    {CHURN "var g; for (const k of (g = () => { try { return k } catch (e) { return e.name } }, [1])) {}"
           " churn(); g()",
     "ReferenceError"},
    {CHURN "function mk(a, get = () => a) { let pad = a; return get } var fs = [mk(1), mk(2), mk(3)]; churn();"
           " fs.map(f => f()).join()",
     "1,2,3"},
    {CHURN "function mk(x) { let y = x + 1; return () => x * y } var fs = [mk(1), mk(2), mk(3)]; churn();"
           " fs.map(f => f()).join()",
     "2,6,12"},
    {CHURN "var cs = []; for (var i = 0; i < 3; i++) { let base = i;"
           " cs.push(class { f = base * 2; static s() { return base } get g() { return base + 1 } }) }"
           " churn(); cs.map(c => { const o = new c(); return c.s() + '/' + o.f + '/' + o.g }).join()",
     "0/0/1,1/2/2,2/4/3"},
    {CHURN "var os = []; for (var i = 0; i < 3; i++) { let m = i; os.push({ get g() { return m }, h() { return m * 3 } }) }"
           " churn(); os.map(o => o.g + o.h()).join()",
     "0,4,8"},
    // Generators suspended inside blocks of their bodies, one made inside a
    // call whose activation it keeps.
    {CHURN "function* gen(n) { let a = n; { let b = a * 2; yield b; churn(); yield a + b } }"
           " var its = [gen(1), gen(2), gen(3)]; its.forEach(it => it.next()); churn();"
           " its.map(it => it.next().value).join()",
     "3,6,9"},
    {CHURN "function outer(k) { let z = k; return (function* () { yield z; { let w = z + 1; yield w } })() }"
           " var it1 = outer(1), it2 = outer(10); it1.next(); it2.next(); churn();"
           " [it1.next().value, it2.next().value, it1.next().done].join()",
     "2,11,true"},
    // Records a generator makes for its loop passes, blocks and catch
    // clauses while it suspends in them: those left behind are reused, those
    // a closure keeps are not, and a pass still running keeps its own.
    {CHURN "function* gen() { const fs = []; for (const v of [1, 2, 3]) { let w = v * 10; fs.push(() => v + w);"
           " yield 0; churn() } for (let i = 0; i < 50; i++) { let pad = i; yield pad }"
           " try { throw 7 } catch (e) { yield e; churn(); fs.push(() => e) } yield fs.map(f => f()).join() }"
           " [...gen()].pop()",
     "11,22,33,7"},
    {CHURN "function* gen() { for (let i = 0; i < 3; i++) { switch (i) { default: let d = i * 2; yield () => d } } }"
           " var fs = [...gen()]; churn(); fs.map(f => f()).join()",
     "0,2,4"},
};

TEST(EnvReuse, ClosuresKeepTheirRecordsAfterLaterScopes) { testing::check_script_cases(k_capture_cases); }

TEST(EnvReuse, AsyncFunctionsKeepTheirRecordsAcrossAwaits) {
    const ScriptCase cases[] = {
        {CHURN "async function f(n) { let a = n; { let b = a * 10; await null; churn(); console.log(a + b) } }"
               " f(1); f(2); churn(); 'started'",
         "started",
         {"11", "22"}},
        {CHURN "async function f(n) { for (const v of [n, n + 1]) { let w = v; await null; churn(); console.log(w) } }"
               " f(1); f(5); 'started'",
         "started",
         {"1", "5", "2", "6"}},
        {CHURN "const g = async (n) => { try { throw n } catch (e) { await null; churn(); console.log(e) } };"
               " g('x'); g('y'); 'started'",
         "started",
         {"x", "y"}},
    };
    testing::check_script_cases(cases);
}

#undef CHURN

// Functions whose activations bind the same names in the same order take
// each other's released records as they are laid out. Whatever one call
// left in a slot (a value, a constant, an initialised binding), the next
// activation of those names starts from fresh bindings.
TEST(EnvReuse, ActivationsOfTheSameNamesStartFresh) {
    const ScriptCase cases[] = {
        // b is a constant of f and a parameter of g.
        {"function f(a) { const b = a; return b } function g(a, b) { b = a * 2; return b }"
         " [f(1), g(2), f(3), g(4), f(5)].join()",
         "1,4,3,8,5"},
        // b holds a value when f's record is released; in g it is not yet
        // declared.
        {"function f(a) { let b = a; return b } function g(a) { try { return b } catch (e) { return e.name } let b }"
         " [f(1), g(2), f(3), g(4)].join()",
         "1,ReferenceError,3,ReferenceError"},
        // A parameter left without an argument reads undefined, not the
        // previous call's argument.
        {"const h = (a, b) => typeof b; [h(1, 'x'), h(1), h(2, 3), h(2)].join()", "string,undefined,number,undefined"},
        // A var the previous call assigned and this one does not.
        {"function f(a) { if (a) { var extra = a } return extra } [f(1), f(0), f(3), f(0)].map(String).join()",
         "1,undefined,3,undefined"},
        // A strict call after a sloppy one, and the this of each.
        {"function s(a) { return typeof this } function t(a) { 'use strict'; return typeof this }"
         " [s(1), t(2), s(3), t(4)].join()",
         "object,undefined,object,undefined"},
        // A call whose record a closure keeps between reused ones.
        {"function f(a) { return a } function k(a) { return () => a } const got = [];"
         " for (let i = 0; i < 3; i++) { got.push(f(i)); const c = k(i * 10); got.push(f(i + 1), c()) } got.join()",
         "0,1,0,1,2,10,2,3,20"},
    };
    testing::check_script_cases(cases);
}

// Blocks are laid out as activations are: a block takes the record an
// earlier block of the same names left, whatever that block declared them
// as. Each starts from its own bindings: a constant stays one, a name is
// in its dead zone until declared, a block's function is its own.
TEST(EnvReuse, BlocksOfTheSameNamesStartFresh) {
    const ScriptCase cases[] = {
        // x is a variable of one block and a constant of the next.
        {"const got = []; for (let i = 0; i < 2; i++) { { let x = i; x += 10; got.push(x) }"
         " { const x = i; try { x = 5 } catch (e) { got.push(e.name) } } } got.join()",
         "10,TypeError,11,TypeError"},
        // y holds a value when the first block ends; in the second it is
        // not yet declared.
        {"const got = []; for (let i = 0; i < 2; i++) { { let y = i }"
         " { try { got.push(y) } catch (e) { got.push(e.name) } let y = 2 } } got.join()",
         "ReferenceError,ReferenceError"},
        // A block's function after a block whose variable had its name.
        {"'use strict'; const got = []; for (let i = 0; i < 2; i++) { { let f = i } { function f() { return 'fn' }"
         " got.push(f()) } } got.join()",
         "fn,fn"},
        // The one record of a switch's cases, constant in one case.
        {"function sw(k) { switch (k) { case 0: const c = 'zero'; try { c = 1 } catch (e) { return e.name }"
         " default: let d = k; d += 1; return d } } [sw(0), sw(1), sw(0), sw(2)].join()",
         "TypeError,2,TypeError,3"},
        // A try block's record between blocks of the same name.
        {"const got = []; for (let i = 0; i < 2; i++) { { const t = i } try { let t = 'try' + i; got.push(t) }"
         " finally { { let t; got.push(typeof t) } } } got.join()",
         "try0,undefined,try1,undefined"},
    };
    testing::check_script_cases(cases);
}

// The store's size after running `source` in the full realm.
std::size_t records_after(const std::string& source) {
    std::size_t records = 0;
    JsExpected<Program> program = parse_program(source);
    EXPECT_TRUE(program.has_value()) << render_uncaught_error(program.error());
    if (!program) return 0;
    auto ran = run_with_stack(k_engine_stack_bytes, [&] {
        Interpreter interp(RealmSetup::Full);
        JsResult result = interp.run_program(*program);
        EXPECT_TRUE(result.has_value()) << interp.render_uncaught(result.error());
        records = interp.envs.size();
    });
    EXPECT_TRUE(ran.has_value());
    return records;
}

// A loop of `count` iterations running `body` after `setup`.
std::string loop_of(std::string_view setup, std::string_view body, int count) {
    return std::string(setup) + "; var s = 0; for (var i = 0; i < " + std::to_string(count) + "; i++) { " +
           std::string(body) + " } s";
}

TEST(EnvReuse, RecordCountStaysFlatAcrossScopesThatEnd) {
    struct Row {
        const char* setup;
        const char* body;
    };
    const Row rows[] = {
        {"", "let x = i; s += x"},
        {"", "try { throw i } catch (e) { s += e }"},
        {"", "for (const v of [i]) { let w = v; s += w }"},
        {"", "for (const k in { a: i }) s += k.length"},
        {"", "switch (i) { default: let d = i; s += d }"},
        {"", "with ({ w: i }) s += w"},
        {"function f(a) { let b = a; return b + 1 }", "s += f(i)"},
        {"const g = (a) => { let b = a; return b }", "s += g(i)"},
        {"const o = { m(a) { return a } }", "s += o.m(i)"},
        {"class C { f = 1; constructor(a) { this.a = a } }", "s += new C(i).a"},
        {"function t(a) { let b = a; throw b }", "try { t(i) } catch (e) { s += e }"},
        // The activation fails while binding its parameters.
        {"function boom() { throw 1 } function d(a = boom()) {}", "try { d() } catch (e) { s += e }"},
        // Passes of a generator that suspends inside their blocks.
        {"function* g() { for (;;) { let x = 1; yield x } } const it = g()", "s += it.next().value"},
        {"function* g() { for (const v of [1, 2, 3].values().map(x => x)) { let x = v; yield x } for (;;) {"
         " try { throw 1 } catch (e) { let y = e; yield y } } } const it = g()",
         "s += it.next().value"},
        {"function* g() { for (let k = 0; ; k++) switch (k % 2) { case 0: let a = k; yield a; default: yield 1 } }"
         " const it = g()",
         "s += it.next().value"},
        // Passes of `for (let ...)` that make no closure share one record.
        {"", "for (let j = 0; j < 3; j++) s += j"},
        {"function f() { let t = 0; for (let j = 0; j < 3; j++) t += j; return t }", "s += f()"},
        {"function* g() { for (let k = 0; ; k++) yield k } const it = g()", "s += it.next().value"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.body);
        const std::size_t few = records_after(loop_of(row.setup, row.body, 10));
        const std::size_t many = records_after(loop_of(row.setup, row.body, 2000));
        EXPECT_EQ(many, few);
    }
}

TEST(EnvReuse, RecordCountGrowsWithClosuresThatOutliveTheirScope) {
    const char* const bodies[] = {
        "let x = i; fs.push(() => x)",
        "try { throw i } catch (e) { fs.push(function () { return e }) }",
        "fs.push(mk(i))",
        "fs.push(gen(i))",
    };
    const char* const setup = "var fs = []; function mk(a) { return () => a } function* gen(a) { yield a }";
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        const std::size_t few = records_after(loop_of(setup, body, 10));
        const std::size_t many = records_after(loop_of(setup, body, 2000));
        EXPECT_GE(many, few + 1990);
    }
}

}  // namespace
}  // namespace js
