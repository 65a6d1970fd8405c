// The flat form of function bodies: every row answers and prints what it
// must, and charges the steps and counts the objects recorded for it, also
// when a step limit cuts it short.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine_test_driver.hpp"
#include "interpreter/classes.hpp"
#include "interpreter/compiled_code.hpp"
#include "interpreter/flat_body.hpp"
#include "interpreter/functions.hpp"

namespace js {
namespace {

struct FlatRun {
    std::uint64_t steps = 0;
    std::uint64_t objects = 0;
    testing::ScriptOutcome outcome;
};

FlatRun run_script(std::string_view source, std::optional<std::uint64_t> steps = std::nullopt) {
    FlatRun run;
    JsExpected<Program> program = parse_program(source);
    EXPECT_TRUE(program.has_value()) << source;
    if (!program) return run;
    auto ran = run_with_stack(k_engine_stack_bytes, [&] {
        Interpreter interp(RealmSetup::Full);
        if (steps) interp.set_limits(testing::step_limit(*steps));
        JsResult result = interp.run_program(*program);
        run.steps = interp.steps;
        run.objects = interp.objects_created();
        run.outcome.text = result ? interp.display_value(*result, true, 0) : interp.render_uncaught(result.error());
        run.outcome.console = std::move(interp.console_lines);
    });
    EXPECT_TRUE(ran.has_value());
    return run;
}

// What a run was recorded to cost: a charge moved from one node to another
// changes the figures even where the total stays.
struct Charges {
    std::uint64_t steps = 0;
    std::uint64_t objects = 0;
    // The objects counted by the runs cut short at a third, a half and one
    // short of `steps`.
    std::array<std::uint64_t, 3> cut_objects = {};
};

struct FlatCase {
    const char* source;
    const char* expected;
    Charges charges;
    // The console lines, one per line, where a row checks them.
    const char* console = nullptr;
};

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

// A run cut short prints what the full run printed first, and nothing else.
void expect_console_prefix(const std::vector<std::string>& cut, const std::vector<std::string>& full) {
    ASSERT_LE(cut.size(), full.size()) << joined(cut);
    EXPECT_TRUE(std::equal(cut.begin(), cut.end(), full.begin())) << joined(cut) << "\n--- not a start of ---\n"
                                                                   << joined(full);
}

void PrintTo(const FlatCase& row, std::ostream* os) { *os << row.source; }

class FlatBodies : public ::testing::TestWithParam<FlatCase> {};

TEST_P(FlatBodies, AnswerAndChargeAsRecorded) {
    const FlatCase& row = GetParam();
    const FlatRun full = run_script(row.source);
    EXPECT_EQ(full.outcome.text, row.expected);
    if (row.console) {
        EXPECT_EQ(joined(full.outcome.console), row.console);
    }
    EXPECT_EQ(full.steps, row.charges.steps);
    EXPECT_EQ(full.objects, row.charges.objects);
    // Cut short anywhere, a run stops at the limit having printed the start
    // of the full run's lines, and has made no more objects than a run cut
    // later.
    const std::uint64_t steps = row.charges.steps;
    const std::uint64_t limits[] = {steps / 3, steps / 2, steps - 1};
    std::uint64_t made_before = 0;
    for (std::size_t i = 0; i < std::size(limits); ++i) {
        SCOPED_TRACE(limits[i]);
        const FlatRun cut = run_script(row.source, limits[i]);
        EXPECT_EQ(cut.outcome.text, testing::k_step_limit_text);
        expect_console_prefix(cut.outcome.console, full.outcome.console);
        EXPECT_GE(cut.objects, made_before);
        EXPECT_LE(cut.objects, full.objects);
        EXPECT_EQ(cut.objects, row.charges.cut_objects[i]);
        made_before = cut.objects;
    }
}

// Each row calls its functions more than once: the first call makes the
// flat form, the later ones run it again.
const FlatCase k_cases[] = {
    // Literals, operators on every kind of operand, conversions that run
    // script.
    {"function f(a, b) { return [a + b, a - b, a * b, a / b, a % b, a ** b, a < b, a > b, a <= b, a >= b,"
     " a == b, a != b, a === b, a !== b, a & b, a | b, a ^ b, a << b, a >> b, a >>> b].join() }"
     " [f(7, 2), f('7', 2), f(-0, 0), f(NaN, 1), f(2 ** 40, 33)].join(' / ')",
     "9,5,14,3.5,1,49,false,true,false,true,false,true,false,true,2,7,5,28,1,1 / 72,5,14,3.5,1,49,false,true,false,"
     "true,false,true,false,true,2,7,5,28,1,1 / 0,0,0,NaN,NaN,1,false,false,true,true,true,false,true,false,0,0,0,0,0,0"
     " / NaN,NaN,NaN,NaN,NaN,NaN,false,false,false,false,false,true,false,true,0,1,1,0,0,0 / 1099511627809,"
     "1099511627743,36283883716608,33318534175.030304,1,Infinity,false,true,false,true,false,true,false,true,0,33,33,0,0,0",
     {.steps = 2444, .objects = 13, .cut_objects = {6, 8, 13}}},
    {"var log = []; function v(n) { return { valueOf() { log.push(n); return n } } }"
     " function f(a, b) { return (a + b) + (a < b) + (a == b) } f(v(1), v(2)); f(v(3), v(4)); log.join()",
     "1,2,1,2,3,4,3,4", {.steps = 327, .objects = 31, .cut_objects = {28, 31, 31}}},
    {"function f(x) { return [x && 'a', x || 'b', x ?? 'c', x ? 'd' : 'e', null, true, 'lit'].join() }"
     " [f(0), f(1), f(null), f(undefined), f('')].join(' ')",
     "0,b,0,e,,true,lit a,1,1,d,,true,lit ,b,c,e,,true,lit ,b,c,e,,true,lit ,b,,e,,true,lit",
     {.steps = 334, .objects = 13, .cut_objects = {6, 6, 13}}},
    {"function f(a, b) { return [a + b, a * b, a ** b, a < b, a == 7, a >> b].join() } f(7n, 2n) + '|' + f(-7n, 2n)",
     "9,14,49,false,true,1|-5,-14,49,true,false,-2", {.steps = 312, .objects = 6, .cut_objects = {4, 4, 6}}},
    {"function f(a) { return a + 1n } try { f(1) } catch (e) { console.log(e.message) } try { f(1) } catch (e) { e.name }",
     "TypeError", {.steps = 30, .objects = 6, .cut_objects = {4, 4, 6}}},
    // Names: parameters, locals, outer functions' records, globals, the
    // dead zone, names inside `with`.
    {"var g = 5; function outer(p) { let q = p * 2; function inner(r) { return g + p + q + r } return inner }"
     " outer(1)(10) + outer(2)(20)",
     "49", {.steps = 43, .objects = 10, .cut_objects = {5, 6, 10}}},
    {"function f() { try { return t } catch (e) { return e.message } finally {} let t = 1 } f() + '|' + f()",
     "Cannot access 't' before initialization|Cannot access 't' before initialization",
     {.steps = 23, .objects = 6, .cut_objects = {3, 4, 6}}},
    {"function f(o) { var x = 'local'; with (o) { return x + y } } f({ y: 1 }) + f({ x: 'own', y: 2 })", "local1own2",
     {.steps = 37, .objects = 6, .cut_objects = {4, 4, 6}}},
    {"function f() { return missing } var r = []; for (var i = 0; i < 2; i++) try { f() } catch (e) { r.push(e.message) } r.join()",
     "missing is not defined,missing is not defined", {.steps = 57, .objects = 7, .cut_objects = {5, 5, 7}}},
    // Members and chains: named, computed (index, symbol, text), getters,
    // calls inside chains, optional links, super and private names.
    {"var s = Symbol('k'); var o = { a: { b: [10, 20, { c: 'deep' }] }, get g() { console.log('get'); return 7 }, [s]: 's' };"
     " function f(k) { return [o.a.b[1], o.a.b[2].c, o['a'].b.length, o.g, o[s], o[k], o.nope].join() } f('g') + f(s)",
     "20,deep,3,7,s,7,20,deep,3,7,s,s,", {.steps = 272, .objects = 15, .cut_objects = {12, 12, 15}}},
    {"function mk(n) { return { n, next() { return mk(n + 1) }, get self() { return this } } }"
     " function f() { return mk(0).next().next().self.next().n + mk(5)['next']().n } f() + f()",
     "18", {.steps = 152, .objects = 88, .cut_objects = {28, 44, 88}}},
    {"function f(o) { return o?.a?.b ?? 'none' } [f(null), f({}), f({ a: { b: 1 } }), f(null)].join()", "none,none,1,none",
     {.steps = 66, .objects = 10, .cut_objects = {5, 8, 10}}},
    {"class A { #p = 1; m() { return 'A' } get v() { return this.#p } }"
     " class B extends A { m() { return super.m() + super['m']() + this.v } } var b = new B(); b.m() + b.m()",
     "AA1AA1", {.steps = 53, .objects = 18, .cut_objects = {10, 13, 18}}},
    {"function f(o) { return o.x.y } var r = []; for (const v of [null, {}, undefined]) try { f(v) } catch (e) { r.push(e.message) } r.join(' | ')",
     "Cannot read properties of null (reading 'x') | Cannot read properties of undefined (reading 'y') | Cannot read properties of undefined (reading 'x')",
     {.steps = 79, .objects = 11, .cut_objects = {7, 9, 11}}},
    // Calls: plain, method (this), computed method, many arguments,
    // spread, a callee that is a call, and callees that are no function.
    {"function sum() { let t = 0; for (let i = 0; i < arguments.length; i++) t += arguments[i]; return t }"
     " var o = { k: 2, m(a) { return this.k * a }, ['x' + 1](a) { return a } };"
     " function f() { return [sum(), sum(1, 2), sum(1, 2, 3, 4, 5, 6, 7, 8), sum(...[1, 2], 3), o.m(4), o['m'](5), o.x1(6),"
     " (() => () => 9)()()].join() } f() + '|' + f()",
     "0,3,36,6,8,10,6,9|0,3,36,6,8,10,6,9", {.steps = 978, .objects = 33, .cut_objects = {21, 21, 33}}},
    {"var o = { n: 1 }; function f(g) { var r = []; for (const call of [() => g(), () => o.n(), () => o['m'](), () => o.n.p(), () => (0, o).q()])"
     " try { call() } catch (e) { r.push(e.message) } return r.join(' | ') } f(3) + ' || ' + f('s')",
     "g is not a function (got number) | n is not a function (got number) | expression is not a function (got "
     "undefined) | p is not a function (got undefined) | q is not a function (got undefined) || g is not a function "
     "(got string) | n is not a function (got number) | expression is not a function (got undefined) | p is not a "
     "function (got undefined) | q is not a function (got undefined)",
     {.steps = 252, .objects = 29, .cut_objects = {14, 16, 29}}},
    {"function f(n) { return n < 2 ? n : f(n - 1) + f(n - 2) } f(15)", "610",
     {.steps = 21703, .objects = 1975, .cut_objects = {660, 989, 1975}}},
    // Assignments: names, named and computed members, compound and
    // logical operators, destructuring, names given to anonymous
    // functions, setters and read-only properties.
    {"'use strict'; function f() { var a = 1, b; b = a += 2; let o = { x: 1, set s(v) { console.log('set', v) } };"
     " o.x *= 5; o.y ??= 'y'; o.x ||= 'no'; o['z'] = 3; [a, b] = [b, a]; ({ x: a } = o); o.s = a;"
     " var fn; fn = function () {}; o.h = () => 0; return [a, b, o.x, o.y, o.z, fn.name, o.h.name].join() } f() + f()",
     "5,3,5,y,3,fn,5,3,5,y,3,fn,", {.steps = 365, .objects = 28, .cut_objects = {15, 15, 28}}},
    {"function f(o) { 'use strict'; o.ro = 2; return 'wrote' } var r = []; var frozen = Object.freeze({ ro: 1 });"
     " for (var i = 0; i < 2; i++) try { r.push(f(frozen)) } catch (e) { r.push(e.name) } r.push(f({})); r.join()",
     "TypeError,TypeError,wrote", {.steps = 100, .objects = 10, .cut_objects = {6, 6, 10}}},
    {"function f() { const c = 1; try { c = 2 } catch (e) { return e.message } } f() + '|' + f()",
     "Assignment to constant variable 'c'|Assignment to constant variable 'c'",
     {.steps = 29, .objects = 6, .cut_objects = {3, 4, 6}}},
    // Statements: if, loops with break and continue (own and labelled),
    // blocks with and without records, declarations, throw, using.
    {"function f(n) { var out = ''; for (var i = 0; i < n; i++) { if (i % 2) continue; else if (i > 6) break; out += i }"
     " let j = 0; while (true) { if (++j > 3) break } do { j-- } while (j > 0); for (;;) { break }"
     " outer: for (let a = 0; a < 3; a++) { for (let b = 0; b < 3; b++) { if (b === 1) continue outer; if (a === 2) break outer;"
     " out += a + '' + b } } return out + j } f(10) + '|' + f(3)",
     "024600100|0200100", {.steps = 487, .objects = 4, .cut_objects = {3, 3, 4}}},
    {"function f() { var r = []; for (var i = 0; i < 3; i++) { let x = i * 10; const y = x + 1; r.push(() => x + y) }"
     " { let z = 'z'; r.push(() => z) } return r.map(g => g()).join() } f() + '|' + f()",
     "1,21,41,z|1,21,41,z", {.steps = 395, .objects = 18, .cut_objects = {10, 10, 18}}},
    {"function f(k) { var a; let b; const c = k; var d = function () {}, e = class {}; return [a, b, c, d.name, e.name].join() }"
     " f(1) + f(2)",
     ",,1,d,e,,2,d,e", {.steps = 101, .objects = 14, .cut_objects = {8, 8, 14}}},
    {"function f(n) { if (n > 1) throw new RangeError('big ' + n); return n } var r = [];"
     " for (var i = 0; i < 4; i++) try { r.push(f(i)) } catch (e) { r.push(e.message) } r.join()",
     "0,1,big 2,big 3", {.steps = 201, .objects = 9, .cut_objects = {6, 7, 9}}},
    {"function f() { { using r = { [Symbol.dispose]() { console.log('dispose') } }; console.log('body') } return 1 } f() + f()",
     "2", {.steps = 45, .objects = 12, .cut_objects = {6, 7, 12}}},
    {"function f(n) { for (var i = 0; ; i++) if (i >= n) return i } f(5) + f(6)", "11",
     {.steps = 80, .objects = 4, .cut_objects = {3, 3, 4}}},
    // Unary operators and construction.
    {"function f(x) { return [-x, +x, !x, ~x, void x, typeof x, typeof nowhere, delete x.p].join() }"
     " [f(5), f('7'), f(true), f({ valueOf() { return 3 } })].join(' ') + (() => { try { -f(2n) } catch (e) { return e.message } })()",
     "-5,5,false,-6,,number,undefined,true -7,7,false,-8,,string,undefined,true -1,1,false,-2,,boolean,undefined,true "
     "-3,3,false,-4,,object,undefined,trueCannot convert a BigInt value to a number",
     {.steps = 566, .objects = 20, .cut_objects = {6, 7, 20}}},
    {"class P { constructor(...a) { this.n = a.length } } function f() { var r = [new P().n, new P(1, 2).n,"
     " new P(1, 2, 3, 4, 5, 6, 7).n, new P(...[1, 2, 3]).n]; for (const c of [1, () => 1, Math.max, undefined])"
     " try { new c() } catch (e) { r.push(e.message) } return r.join() } f() + '|' + f()",
     "0,2,7,3,c is not a constructor,c is not a constructor,max is not a constructor,c is not a constructor|0,2,7,3,c is "
     "not a constructor,c is not a constructor,max is not a constructor,c is not a constructor",
     {.steps = 451, .objects = 46, .cut_objects = {25, 25, 46}}},
    // for-in and for-of in bodies: every kind of head, labels, early exits
    // (closing the iterator), `using` heads.
    {"function* g() { try { yield 1; yield 2; yield 3 } finally { console.log('closed') } }"
     " function f() { var out = []; for (const v of [1, 2, 3]) { if (v === 2) continue; out.push(v) }"
     " for (let [a, b] of [[1, 2], [3, 4]]) out.push(a + b); var k; for (k in { x: 1, y: 2 }) out.push(k);"
     " for (const c of 'hé') out.push(c); for (const v of g()) { if (v === 2) break; out.push('g' + v) }"
     " outer: for (const a of [1, 2]) { inner: for (const b in [0, 1]) { if (b === '1') continue outer; if (a === 2) break outer;"
     " out.push(a + ':' + b) } } return out.join() } f() + '|' + f()",
     "1,3,3,7,x,y,h,é,g1,1:0|1,3,3,7,x,y,h,é,g1,1:0", {.steps = 902, .objects = 46, .cut_objects = {25, 25, 46}}},
    {"function f() { var out = []; for (using r of [{ [Symbol.dispose]() { out.push('d') } }]) out.push('b'); return out.join() }"
     " f() + f()",
     "b,db,d", {.steps = 75, .objects = 16, .cut_objects = {9, 9, 16}}},
    {"function f(n) { var i = 0; lab: while (true) { do { if (++i > n) break lab; continue lab } while (false) } return i }"
     " f(3) + f(4)",
     "9", {.steps = 100, .objects = 4, .cut_objects = {3, 4, 4}}},
    // try statements: catch with and without a parameter, patterns,
    // records of their own, finally overriding or not, `using` inside.
    {"function f(n) { var out = []; try { if (n) throw { code: n }; let a = 'none'; out.push(a) }"
     " catch ({ code }) { let b = code * 2; out.push(b) } finally { out.push('fin') }"
     " try { try { throw new Error('in') } finally { out.push('inner') } } catch { out.push('outer') }"
     " for (var i = 0; i < 3; i++) try { if (i === 1) continue; if (i === 2) break; out.push(i) } finally { out.push('f' + i) }"
     " try { return out.join() } finally { out.push('late') } } f(0) + '|' + f(4)",
     "none,fin,inner,outer,0,f0,f1,f2|8,fin,inner,outer,0,f0,f1,f2",
     {.steps = 415, .objects = 9, .cut_objects = {5, 8, 9}}},
    {"function f() { try { return 'try' } finally { return 'finally' } } function g() { try { throw 1 } catch (e) { return e + 1 } }"
     " function h() { try { { using r = { [Symbol.dispose]() { console.log('d') } } } throw 0 } catch (e) { return 'c' + e } }"
     " f() + g() + h() + f() + g() + h()",
     "finally2c0finally2c0", {.steps = 83, .objects = 20, .cut_objects = {9, 13, 20}}},
    // Generator and async bodies: the stepper runs the statements free of
    // suspensions, and the tests, updates and operands it evaluates itself,
    // through the flat form; statements holding a suspension are taken
    // apart as before.
    {"function* g(n, o) { let t = 0; for (let i = 0; i < n; i++) { t += o.w[i % 2] * 2; if (t > 3) yield 'big' + t; else yield t }"
     " let j = 0; while (j < 2) { j++; const r = yield j * 10; console.log('got', r) } do { j-- } while (j > 0);"
     " for (const k of ['a', 'b']) yield k + t; for (const p in { x: 1, y: 2 }) { if (p === 'y') break; yield p }"
     " outer: for (let a = 0; a < 3; a++) { for (;;) { if (a === 1) continue outer; yield 'a' + a; break } }"
     " try { yield 'try'; throw new Error('boom') } catch (e) { yield e.message } finally { console.log('fin') } return t }"
     " function run(n) { const it = g(n, { w: [1, 2] }); const out = []; let r = it.next();"
     " while (!r.done) { out.push(r.value); r = it.next(out.length) } out.push('=' + r.value); return out.join() }"
     " run(3) + '|' + run(1)",
     "2,big6,big8,10,20,a8,b8,x,a0,a2,try,boom,=8|2,10,20,a2,b2,x,a0,a2,try,boom,=2",
     {.steps = 1330, .objects = 54, .cut_objects = {25, 30, 54}},
     "got 4\ngot 5\nfin\ngot 2\ngot 3\nfin"},
    {"function* s(v) { switch (v * 2) { case 2: yield 'one'; case 4: { let z = v + 1; yield 'two' + z; break } default: yield 'other' }"
     " yield 'end' } [...s(1), ...s(2), ...s(5)].join()",
     "one,two2,end,two3,end,other,end", {.steps = 115, .objects = 19, .cut_objects = {6, 10, 19}}},
    {"function* inner() { try { yield 1; yield 2 } finally { console.log('inner closed') } }"
     " function* outer(k) { const x = yield* inner(); yield 'after' + x + k }"
     " function* h() { let n = 0; while (true) { try { n += yield n } catch (e) { console.log('caught', e); n = -n } } }"
     " const it = outer(1); const i = h(); i.next(); i.next(2); i.throw('x');"
     " [it.next().value, it.return(7).value, it.next().done, [...outer(2)].join(), i.next(5).value].join()",
     "1,7,true,1,2,afterundefined2,3",
     {.steps = 335, .objects = 34, .cut_objects = {17, 28, 34}}, "caught x\ninner closed\ninner closed"},
    {"async function a(n) { let t = 0; for (let i = 0; i < n; i++) { t += await i; if (i % 2) t = await Promise.resolve(t * 2) }"
     " try { await Promise.reject(new Error('no')) } catch (e) { console.log(e.message, t) } return t }"
     " async function b() { const xs = []; for await (const v of [1, Promise.resolve(2)]) xs.push(v * 10); return xs.join() }"
     " a(4).then(v => console.log('a', v)); a(1).then(v => console.log('a1', v)); b().then(v => b()).then(v => console.log(v));"
     " 'sync'",
     "sync", {.steps = 1602, .objects = 42, .cut_objects = {8, 17, 42}}, "no 0\na1 0\nno 14\na 14\n10,20"},
    // A suspension the stepper refuses is refused alike.
    {"function* r() { lab: while (yield 1) {} } const it = r(); it.next(); it.next(true)",
     "Uncaught SyntaxError: yield in a loop test is not yet supported (a later increment)",
     {.steps = 11, .objects = 4, .cut_objects = {2, 4, 4}}},
    // Updates of names: locals, closures' and the global record's
    // bindings, names inside `with`, conversions (strings, objects that log,
    // BigInts, -0), constants, the dead zone and a function's own name.
    {"var g = 1; function f(s) { var a = s, b = '7', c = null, d, e = -0, n = 5n, o = { valueOf() { console.log('vo'); return 2 } };"
     " let k = 0; const inc = () => ++k; inc(); inc(); var r = [a++, a, ++b, b, c--, c, d++, d, Object.is(e++, -0), e,"
     " Object.is(-e, --e), n++, --n, --n, o++, o, g++, ++g, k--, --k]; return r.join() } f('x') + '|' + f(3) + '|' + g",
     "NaN,NaN,8,8,0,-1,NaN,NaN,true,1,false,5,5,4,2,3,1,3,2,0|3,4,8,8,0,-1,NaN,NaN,true,1,false,5,5,4,2,3,3,5,2,0|5",
     {.steps = 993, .objects = 16, .cut_objects = {9, 9, 16}}},
    {"function f(scope) { with (scope) { x++; ++y; return [x, y].join() } } var y = 10;"
     " f({ x: 1 }) + '|' + f({ x: 'a', get y() { console.log('get y'); return 0 }, set y(v) { console.log('set y', v) } }) + '|' + y",
     "2,11|NaN,0|11", {.steps = 174, .objects = 15, .cut_objects = {5, 11, 15}}},
    {"function f(which) { const c = 1; let r; try { switch (which) { case 0: c++; break; case 1: --t; break;"
     " case 2: r = (function named() { named++; return typeof named })(); break; case 3: r = (function named() { 'use strict'; named++ })();"
     " break; case 4: undeclared++; break } let t = 0; return 'ok ' + r } catch (e) { return e.name + ': ' + e.message } }"
     " [0, 1, 2, 3, 4, 0].map(f).join(' / ')",
     "TypeError: Assignment to constant variable 'c' / ReferenceError: Cannot access 't' before initialization / ok "
     "function / TypeError: Assignment to constant variable 'named' / ReferenceError: undeclared is not defined / "
     "TypeError: Assignment to constant variable 'c'", {.steps = 180, .objects = 21, .cut_objects = {9, 12, 21}}},
    // Updates of members: named and computed, getters and setters that
    // log, key conversions, arrays, read-only properties, nullish objects.
    {"var log = []; var o = { n: 1, get g() { log.push('get'); return '4' }, set g(v) { log.push('set ' + v) } };"
     " var key = { toString() { log.push('key'); return 'n' } };"
     " function f(a, i) { var r = [o.n++, ++o.n, o.g++, --o.g, o[key]++, --o[key], a[i]++, ++a[i + 1], a[i], a.length, o.missing++, o.missing];"
     " return r.join() } var a = [5, 6]; f(a, 0) + '|' + f(a, 1) + '|' + a.join() + '|' + log.join()",
     "1,3,4,3,3,3,5,7,6,2,NaN,NaN|3,5,4,3,5,5,7,NaN,8,3,NaN,NaN|6,8,NaN|get,set 5,get,set 3,key,key,get,set 5,get,set 3,key,key",
     {.steps = 874, .objects = 28, .cut_objects = {20, 23, 28}}},
    {"function f(o, k) { 'use strict'; return o[k]++ } function g(o) { return o.x-- } var r = [];"
     " for (const [o, k] of [[Object.freeze({ x: 1 }), 'x'], [null, 'x'], [undefined, 'y'], [{ x: 2n }, 'x'], [{ x: 2n }, 'x']])"
     " { try { r.push(f(o, k)) } catch (e) { r.push(e.message) } try { r.push(g(o)) } catch (e) { r.push(e.message) } } r.join(' | ')",
     "Cannot assign to read-only property 'x' | 1 | Cannot access property of null | Cannot read properties of null "
     "(reading 'x') | Cannot access property of undefined | Cannot read properties of undefined (reading 'x') | 2 | 3 | 2 | 3",
     {.steps = 402, .objects = 44, .cut_objects = {27, 37, 44}}},
    // `this`: in methods, plain calls (sloppy and strict), arrows, and a
    // derived constructor.
    {"var o = { m() { return [this === o, (() => this === o)()].join() } }; function sloppy() { return this === globalThis }"
     " function strict() { 'use strict'; return this } class A {} class B extends A { constructor() { super(); console.log(this instanceof B) } }"
     " function f() { new B(); return [o.m(), sloppy(), strict(), o.m.call(5)].join() } f() + '|' + f()",
     "true,true,true,,false,false|true,true,true,,false,false",
     {.steps = 364, .objects = 41, .cut_objects = {26, 27, 41}}},
    // Array literals: holes (also after spreads), spreads of every kind of
    // iterable, of a non-iterable, and elements that log in order.
    {"function* gen() { console.log('gen'); yield 'g1'; yield 'g2' } var log = [];"
     " function v(x) { log.push(x); return x } function f(s) { var a = [v(1), , ...s, , v(2), ...'hé', ...gen(), ...new Set([3, 3, 4]), , ];"
     " return a.length + ':' + a.join('-') + ':' + (1 in a) + (a.length - 1 in a) } f([9, 8]) + '|' + f([]) + '|' + log.join()",
     "13:1--9-8--2-h-é-g1-g2-3-4-:falsefalse|11:1---2-h-é-g1-g2-3-4-:falsefalse|1,2,1,2",
     {.steps = 536, .objects = 39, .cut_objects = {23, 26, 39}}},
    {"function f(x) { return [...x] } var r = []; for (const x of [1, null, { length: 1 }, [[]]]) try { r.push(f(x).length) } catch (e) { r.push(e.message) } r.join(' | ')",
     "number is not iterable | object is not iterable | object is not iterable | 1",
     {.steps = 123, .objects = 15, .cut_objects = {10, 11, 15}}},
    // Object literals: duplicate keys, `__proto__` in each of its forms,
    // shorthand, methods and anonymous functions named after their keys,
    // number and computed keys, accessors, spreads of every kind of
    // source.
    {"var p = { inherited: 1 }; var log = [];"
     " function v(x) { log.push(x); return x } function f(a) { var o = { a, b: v('b'), a: 'again', __proto__: p, ['__proto__']: 'own', 'c d': 3,"
     " 1: 'one', [v('k') + 2]: 'computed', fn: function () {}, ar: () => 0, cl: class {}, m() {}, get acc() { return 'got' },"
     " set s(x) {}, get s() { return 's' } }; return [Object.keys(o).join(), o.a, o.inherited, Object.getPrototypeOf(o) === p,"
     " Object.getOwnPropertyNames(o).includes('__proto__'), o.fn.name, o.ar.name, o.cl.name, o.m.name, o.acc, o.s].join(' ') }"
     " f(1) + '|' + f(2) + '|' + log.join()",
     "1,a,b,__proto__,c d,k2,fn,ar,cl,m,acc,s again 1 true true fn ar cl m got s|1,a,b,__proto__,c d,k2,fn,ar,cl,m,acc,s"
     " again 1 true true fn ar cl m got s|b,k,b,k", {.steps = 458, .objects = 50, .cut_objects = {26, 28, 50}}},
    {"var s = Symbol('s'); function f(x) { var __proto__ = 'short'; var o = { first: 0, ...x, __proto__, last: 1 }; return JSON.stringify(o) + (Object.getPrototypeOf(o) === Object.prototype) }"
     " var src = { get g() { console.log('getter'); return 'G' }, n: 1, [s]: 2 }; Object.defineProperty(src, 'hidden', { value: 3 });"
     " [f(src), f('ab'), f(null), f(undefined), f([7, 8]), f(5), f(src)].join(' | ')",
     "{\"first\":0,\"g\":\"G\",\"n\":1,\"__proto__\":\"short\",\"last\":1}true | {\"0\":\"a\",\"1\":\"b\",\"first\":0,"
     "\"__proto__\":\"short\",\"last\":1}true | {\"first\":0,\"__proto__\":\"short\",\"last\":1}true | {\"first\":0,"
     "\"__proto__\":\"short\",\"last\":1}true | {\"0\":7,\"1\":8,\"first\":0,\"__proto__\":\"short\",\"last\":1}true | "
     "{\"first\":0,\"__proto__\":\"short\",\"last\":1}true | {\"first\":0,\"g\":\"G\",\"n\":1,\"__proto__\":\"short\","
     "\"last\":1}true", {.steps = 576, .objects = 31, .cut_objects = {13, 22, 31}}},
    // Templates: conversions that run script, symbols, BigInts, -0, a
    // template that starts with a substitution, nesting.
    {"function f(x) { return `${x}` + `<${x}|${`in${x}`}>` + `` + `plain` } var r = [];"
     " for (const x of [1, -0, 2n, null, undefined, 'str', [1, [2, 3]], { toString() { console.log('ts'); return 'T' }, valueOf() { return 'V' } }, Symbol('q')])"
     " try { r.push(f(x)) } catch (e) { r.push(e.message) } r.join(' / ')",
     "1<1|in1>plain / 0<0|in0>plain / 2<2|in2>plain / null<null|innull>plain / undefined<undefined|inundefined>plain /"
     " str<str|instr>plain / 1,2,3<1,2,3|in1,2,3>plain / T<T|inT>plain / Cannot convert a Symbol value to a string",
     {.steps = 550, .objects = 24, .cut_objects = {18, 18, 24}}},
    {"function f(n) { var s = ''; for (var i = 0; i < n; i++) s = `${s}${i},`; return s } f(5) + '|' + f(3)", "0,1,2,3,4,|0,1,2,",
     {.steps = 101, .objects = 4, .cut_objects = {3, 3, 4}}},
    // switch: fallthrough, a default case in the middle, no match, tests
    // that log until one matches, strict equality, break, continue and
    // return from a case, labelled breaks, lexical declarations across
    // cases and their dead zone, functions declared in cases, `using`.
    {"var log = []; function t(x) { log.push('t' + x); return x }"
     " function f(x) { var out = []; switch (x) { case t(1): out.push('one'); case t('2'): out.push('two'); break; default: out.push('def');"
     " case t(3): out.push('three'); break; case t(NaN): out.push('nan') } return out.join('+') }"
     " [f(1), f('2'), f(2), f(3), f(NaN), f(9)].join() + '|' + log.join()",
     "one+two,two,def+three,three,def+three,def+three|t1,t1,t2,t1,t2,t3,tNaN,t1,t2,t3,t1,t2,t3,tNaN,t1,t2,t3,tNaN",
     {.steps = 512, .objects = 36, .cut_objects = {17, 23, 36}}},
    {"function f(n) { var out = []; for (var i = 0; i < n; i++) { lab: switch (i % 4) { case 0: continue; case 1: out.push('a'); break lab;"
     " case 2: switch (i) { case 2: break lab } out.push('never'); default: if (i > 6) return out.join() + '!'; out.push('d') } out.push(i) }"
     " return out.join() } f(5) + '|' + f(9) + '|' + f(0)",
     "a,1,2,d,3|a,1,2,d,3,a,5,never,d,6!|", {.steps = 540, .objects = 8, .cut_objects = {4, 6, 8}}},
    {"function f(x) { switch (x) { case 0: let a = 'a'; const b = () => a + c; case 1: var c = 'c'; return typeof g + b();"
     " case typeof g: return 'test sees g'; case 2: function g() {} return a } }"
     " var r = []; for (const x of [0, 1, 2, 3, 'function']) try { r.push(String(f(x))) } catch (e) { r.push(e.name + ': ' + e.message) } r.join(' | ')",
     "functionac | ReferenceError: Cannot access 'b' before initialization | ReferenceError: Cannot access 'a' before"
     " initialization | undefined | test sees g", {.steps = 174, .objects = 22, .cut_objects = {11, 12, 22}}},
    {"function f(x) { switch (x) { case 1: using r = { [Symbol.dispose]() { console.log('disposed') } }; console.log('body'); default: return 'd' } }"
     " f(1) + f(2)",
     "dd", {.steps = 35, .objects = 8, .cut_objects = {4, 6, 8}}},
    // Loops of the program's top level.
    {"var t = 0; for (var i = 0; i < 50; i++) { if (i % 7 === 0) continue; t += i } var w = 0; while (w < 10) w += 3;"
     " top: for (const v of [1, 2, 3]) { for (;;) { if (v === 2) continue top; break } t += v } t + w",
     "1045", {.steps = 760, .objects = 1, .cut_objects = {0, 0, 1}}},
    // `let` heads: a binding per iteration once a closure captured the
    // pass, one record throughout without.
    {"function f(n) { var fs = [], t = 0; for (let i = 0; i < n; i++) { if (i == 1) continue; fs.push(() => i) }"
     " for (let j = 0, g = () => j; j < 2; j++) fs.push(g); for (let k = 0; k < n; k++) t += k;"
     " return fs.map(h => h()).join() + ':' + t } f(3) + '|' + f(4)",
     "0,2,0,0:3|0,2,3,0,0:6", {.steps = 540, .objects = 17, .cut_objects = {9, 12, 17}}},
    // Statements with nodes of their own: empty statements, declarations
    // of functions and classes, labelled statements that are no loop,
    // break and continue, `with`.
    {"function f(n) { ;; var out = []; class K { static m() { return 'k' + n } } out.push(K.m());"
     " blk: { out.push('in'); if (n) break blk; out.push('not') } a: b: { if (n > 1) break a; out.push('ab') }"
     " lab: if (n) { out.push('if'); break lab } else ; function inner() { return 'inner' } out.push(inner());"
     " { class L {} out.push(typeof L); function hoisted() {} } out.push(typeof hoisted);"
     " for (var i = 0; i < 4; i++) { if (i === 1) continue; if (i === 3) break; out.push(i) }"
     " try { new (class { constructor() { throw new Error('ctor') } })() } catch (e) { out.push(e.message) }"
     " return out.join() } f(0) + '|' + f(1) + '|' + f(2)",
     "k0,in,not,ab,inner,function,undefined,0,2,ctor|k1,in,ab,if,inner,function,undefined,0,2,ctor|"
     "k2,in,if,inner,function,undefined,0,2,ctor", {.steps = 786, .objects = 56, .cut_objects = {20, 33, 56}}},
    {"function f(o) { var x = 'local', r = []; with (o) { r.push(x, typeof y); x = 'set'; var z = 'z' } with ('ab') r.push(length);"
     " try { with (null) r.push('never') } catch (e) { r.push(e.name) } return r.join() + ':' + x + ':' + o.x + ':' + z }"
     " f({ x: 'own', y: 1 }) + '|' + f({})",
     "own,number,2,TypeError:local:set:z|local,undefined,2,TypeError:set:undefined:z",
     {.steps = 216, .objects = 12, .cut_objects = {7, 7, 12}}},
    // Declarations with patterns: defaults, nesting, rest, holes, names
    // given to anonymous defaults, and the errors of unfit values.
    {"function f(o) { var { a, b: [c, d = 5] = [], ...rest } = o, e = 1; let [x, , ...y] = 'hey!'; const { z = () => 0 } = {};"
     " return [a, c, d, e, x, y.join(''), z.name, JSON.stringify(rest)].join() }"
     " var r = [f({ a: 1, b: [2], k: 3 }), f({ b: [, 6] })]; for (const v of [null, { b: 1 }])"
     " try { f(v) } catch (e) { r.push(e.name) } r.join(' | ')",
     "1,2,5,1,h,y!,z,{\"k\":3} | ,,6,1,h,y!,z,{} | TypeError | TypeError",
     {.steps = 458, .objects = 45, .cut_objects = {18, 20, 45}}},
    {"function f() { const [a = b, b] = [undefined, 1]; return a } var r = []; for (var i = 0; i < 2; i++)"
     " try { f() } catch (e) { r.push(e.message) } r.join()",
     "Cannot access 'b' before initialization,Cannot access 'b' before initialization",
     {.steps = 71, .objects = 13, .cut_objects = {8, 8, 13}}},
    // `using`: in a function's own statements, a loop head, a labelled
    // block, a try statement's lists; errors of disposal chained.
    {"function res(out, n) { return { [Symbol.dispose]() { out.push('d' + n) } } }"
     " function f() { var out = []; using a = res(out, 1); for (using h = res(out, 2), i = null; out.length < 2; ) out.push('loop');"
     " lab: { using b = res(out, 3); if (out) break lab; out.push('never') } try { using t = res(out, 4); throw 0 }"
     " catch (e) { using c = res(out, 5); out.push('c' + e) } finally { using g = res(out, 6) } return out } f().join() + '|' + f().length",
     "loop,loop,d2,d3,d4,c0,d5,d6,d1|9", {.steps = 400, .objects = 68, .cut_objects = {26, 36, 68}}},
    {"function f(bad) { using a = { [Symbol.dispose]() { throw new Error('a') } }; if (bad) throw new Error('body'); return 'ok' }"
     " var r = []; for (const bad of [0, 1]) try { r.push(f(bad)) } catch (e) { r.push(e.name + ' ' + e.message + ' ' + (e.error && e.error.message)) }"
     " r.join(' | ')",
     "Error a undefined | SuppressedError  a", {.steps = 180, .objects = 18, .cut_objects = {10, 14, 18}}},
    // A program's own statements: its completion value, hoisting and
    // the statements of every kind at its top level.
    {"1; ;", "undefined", {.steps = 3, .objects = 0, .cut_objects = {0, 0, 0}}},
    {"'a'; if (true) 'b'; else 'c';", "b", {.steps = 6, .objects = 0, .cut_objects = {0, 0, 0}}},
    {"var x = 1; x; var y = 2;", "undefined", {.steps = 6, .objects = 0, .cut_objects = {0, 0, 0}}},
    {"var x = 1; x;", "1", {.steps = 4, .objects = 0, .cut_objects = {0, 0, 0}}},
    {"l: { 3; break l; 4 }", "undefined", {.steps = 5, .objects = 0, .cut_objects = {0, 0, 0}}},
    {"try { 6 } finally { 7 }", "6", {.steps = 5, .objects = 0, .cut_objects = {0, 0, 0}}},
    {"5; do { 6 } while (false)", "undefined", {.steps = 7, .objects = 0, .cut_objects = {0, 0, 0}}},
    {"switch (1) { case 1: 8 }", "undefined", {.steps = 5, .objects = 0, .cut_objects = {0, 0, 0}}},
    {"{ 9 }", "9", {.steps = 3, .objects = 0, .cut_objects = {0, 0, 0}}},
    {"with ({ w: 10 }) w", "10", {.steps = 7, .objects = 1, .cut_objects = {1, 1, 1}}},
    {"f(); function f() { return g } var g = 1; class C { static v = f() } let t = [typeof f, C.v, t2(), g];"
     " function t2() { try { return t } catch (e) { return e.name } } t.join()",
     "function,1,ReferenceError,1", {.steps = 81, .objects = 11, .cut_objects = {10, 11, 11}}},
    {"var out = []; a: { b: for (const v of [1, 2, 3]) { if (v === 2) continue b; out.push(v) } break a } const { p, q = 2 } = { p: 1 };"
     " { using r = { [Symbol.dispose]() { out.push('d') } } } out.push(p + q); class K {} with ({ k: 'w' }) out.push(k);"
     " switch (p) { case 1: { let s = 's'; out.push(s) } } try { throw 'e' } catch (e) { out.push(e) } out.join()",
     "1,3,d,3,w,s,e", {.steps = 192, .objects = 10, .cut_objects = {7, 10, 10}}},
    {"let before = 1; try { missing } catch (e) { e.message } throw new TypeError('top')", "Uncaught TypeError: top",
     {.steps = 30, .objects = 2, .cut_objects = {1, 1, 1}}},
    // Recursion deep enough to meet the call depth limit.
    {"function down(n) { return down(n + 1) } try { down(0) } catch (e) { e.message }", "Maximum call stack size exceeded",
     {.steps = 3082, .objects = 515, .cut_objects = {173, 258, 515}}},
    // Literals made at each evaluation, function and class expressions,
    // `new.target`, sequences.
    {"function F() { this.t = new.target === F } function f(n) { var r = /a(b)?/g; r.lastIndex = n;"
     " const g = function named() { return typeof named + (new.target === undefined) }; var s = (n++, n * 2);"
     " return [10n ** 3n, typeof 12345678901234567890n, r.lastIndex, r.exec('xabab')[1], /a/ === /a/, g(), new.target, s, new F().t,"
     " (() => 1).name, (class {}).name].join() } f(1) + '|' + f(2) + '|' + (f(1) === f(1))",
     "1000,bigint,1,b,false,functiontrue,,4,true,,|1000,bigint,2,b,false,functiontrue,,6,true,,|true",
     {.steps = 1946, .objects = 60, .cut_objects = {0, 8, 60}}},
    // `typeof` of every kind of operand (a name that resolves nowhere, a
    // binding in its dead zone) and `delete` of names, members, computed
    // keys that convert, nullish objects and read-only properties.
    {"var g = 1, log = []; var key = { toString() { log.push('key'); return 'x' } };"
     " function f(o) { var r = [typeof o, typeof missing, typeof g, typeof o.x, typeof (() => 0), typeof 1n, typeof undefined,"
     " delete o.x, delete o[key], delete r, delete 5, delete (0, o).y, typeof o.y]; return r.join() }"
     " function strict(o, k) { 'use strict'; return delete o[k] } function dead() { try { return typeof t } finally {} let t }"
     " var r = [f({ x: 1, y: 2 }), f({ y: 3 })]; for (const call of [() => strict(Object.freeze({ p: 1 }), 'p'), () => delete undefined.p,"
     " () => f(null), dead]) try { r.push(call()) } catch (e) { r.push(e.name + ': ' + e.message) } r.join(' | ') + ' | ' + log.join()",
     "object,undefined,number,number,function,bigint,undefined,true,true,true,true,true,undefined | object"
     ",undefined,number,undefined,function,bigint,undefined,true,true,true,true,true,undefined | TypeError"
     ": Cannot delete property in strict mode | TypeError: Cannot delete property of undefined | TypeError"
     ": Cannot read properties of null (reading 'x') | ReferenceError: Cannot access 't' before initializa"
     "tion | key,key", {.steps = 507, .objects = 33, .cut_objects = {15, 20, 33}}},
    // Chains with optional links: cut short at any link (keys and
    // arguments left unevaluated), optional calls, `this` of an optional
    // method call, getters called once.
    {"var log = []; function k(x) { log.push('k' + x); return x }"
     " var o = { a: { b: { c: 'c' } }, get g() { log.push('get'); return { n: 1 } }, m(x) { return this.tag + x }, tag: 'T' };"
     " function f(p) { return [p?.a, p?.a.b.c, p?.[k('a')]?.b, p?.m?.(k(1)), p?.n?.(k(2)), p?.g?.n, p?.a?.[k('b')].c, p?.['m'](k(3))].join() }"
     " f(null) + '|' + f(o) + '|' + f(undefined) + '|' + f(o) + '|' + log.join()",
     ",,,,,,,|[object Object],c,[object Object],T1,,1,c,T3|,,,,,,,|[object Object],c,[object Object],T1,,1"
     ",c,T3|ka,k1,get,kb,k3,ka,k1,get,kb,k3", {.steps = 497, .objects = 36, .cut_objects = {22, 24, 36}}},
    {"var o = { m: 1, a: null }; function f(p) { return p.m?.() } function g(p) { return p?.a.b } function h(p) { return p.a?.b.c.d }"
     " var r = []; for (const call of [() => f(o), () => f({}), () => g(o), () => g(null), () => h(o), () => h({ a: {} })])"
     " try { r.push(String(call())) } catch (e) { r.push(e.message) } r.join(' | ')",
     "m is not a function (got number) | undefined | Cannot read properties of null (reading 'b') | undefi"
     "ned | undefined | Cannot read properties of undefined (reading 'c')",
     {.steps = 180, .objects = 27, .cut_objects = {19, 21, 27}}},
    // `super` members and calls, private names in chains, `in`,
    // assignments and updates, and the errors of each.
    {"var log = []; class A { #p = 1; #m() { return 'pm' + this.#p } static #s = 's'; m(x) { return 'A' + x } get g() { return 'G' + this.k }"
     " constructor(k) { log.push('A' + new.target.name) }"
     " static read(o) { return [o?.#p, o?.#m(), #p in o, A.#s, o.#p++, ++o.#p, o.#p += 10, o.#p].join() } }"
     " class B extends A { constructor(k, ...rest) { super(k, ...rest); this.k = k }"
     " m(x) { return super.m(x) + super['m'](x + 1) + super.g + super.nope } }"
     " function f(k) { var b = new B(k, 1, 2); return [b.m(k), A.read(new A()), A.read(b)].join(' ') }"
     " var r = [f(1), f(2)]; for (const o of [{}, null, 5]) try { r.push(A.read(o)) } catch (e) { r.push(e.name + ': ' + e.message) } r.join(' | ') + ' | ' + log.join()",
     "A1A2G1undefined 1,pm1,true,s,1,3,13,13 1,pm1,true,s,1,3,13,13 | A2A3G2undefined 1,pm1,true,s,1,3,13,"
     "13 1,pm1,true,s,1,3,13,13 | TypeError: object has no private member #p | TypeError: the right-hand s"
     "ide of a private 'in' check must be an object | TypeError: object has no private member #p | AB,AA,A"
     "B,AA", {.steps = 963, .objects = 58, .cut_objects = {30, 38, 58}}},
    {"class A { m() { return 1 } } class B extends A { m() { return super.q() } n() { super.x = 1; return 'set' } w() { return super[Symbol()] }"
     " constructor(twice) { super(); if (twice) super() } }"
     " var r = []; for (const call of [() => new B().m(), () => new B().n(), () => new B().w(), () => new B(true)])"
     " try { r.push(call()) } catch (e) { r.push(e.name + ': ' + e.message) } for (const call of [() => new B().m(), () => new B(true)])"
     " try { r.push(call()) } catch (e) { r.push(e.name) } r.join(' | ')",
     "TypeError: super.q is not a function | set | TypeError: Can"
     "not convert a Symbol value to a string | ReferenceError: Super constructor may only be called once p"
     "er derived class | TypeError | ReferenceError", {.steps = 221, .objects = 44, .cut_objects = {23, 28, 44}}},
    // Calls and constructions with spreads and long argument lists,
    // arguments in order, a spread of something not iterable.
    {"var log = []; function v(x) { log.push(x); return x } function sum() { return [...arguments].join('+') }"
     " class P { constructor(...a) { this.n = a.length } } var o = { m(...a) { return this.t + a.length }, t: 'T' };"
     " function f(xs) { return [sum(...xs, v(1), ...'ab'), o.m(...xs), o['m'](1, 2, 3, 4, 5, 6, 7), new P(...xs, ...xs).n, o?.m(...xs),"
     " sum(v(1), v(2), v(3), v(4), v(5), v(6), v(7), v(8))].join() }"
     " var r = [f([1, 2]), f([])]; try { f(5) } catch (e) { r.push(e.message) } r.join(' | ') + ' | ' + log.join()",
     "1+2+1+a+b,T2,T7,4,T2,1+2+3+4+5+6+7+8 | 1+a+b,T0,T7,0,T0,1+2+3+4+5+6+7+8 | number is not iterable | 1"
     ",1,2,3,4,5,6,7,8,1,1,2,3,4,5,6,7,8", {.steps = 1559, .objects = 101, .cut_objects = {55, 78, 101}}},
    // Assignments through a Reference: computed keys that convert (once),
    // setters, compound and logical operators, their order of evaluation.
    {"var log = []; var key = { toString() { log.push('key'); return 'k' } };"
     " var o = { get k() { log.push('get'); return this._k }, set k(v) { log.push('set ' + v); this._k = v } };"
     " function f(p, i) { p[key] = 1; p[key] += 2; p[key] ||= 'no'; p[key] &&= p[key] * 2; p['z'] ??= i; p[i] = i; p[i] **= 2; return [p.k, p.z, p[i]].join() }"
     " var r = [f(o, 3), f(o, 4)]; try { f(null, 1) } catch (e) { r.push(e.message) } r.join(' | ') + ' | ' + log.join()",
     "6,3,9 | 6,3,16 | Cannot access property of null | key,set 1,key,get,set 3,key,get,key,get,key,get,se"
     "t 6,get,key,set 1,key,get,set 3,key,get,key,get,key,get,set 6,get",
     {.steps = 684, .objects = 44, .cut_objects = {24, 29, 44}}},
    // Destructuring assignment: member and computed targets (referenced
    // before the value is read), defaults run only for undefined, nested
    // patterns, rests, iterator closing, errors mid-pattern.
    {"var log = []; function k(x) { log.push('k' + x); return x } function d(x) { log.push('d' + x); return x }"
     " function* it() { try { yield 1; yield undefined; yield 3 } finally { log.push('closed') } }"
     " function f(src) { var a, b, c, rest, o = {}; [a, o.x, o[k('y')] = d(2), ...rest] = src;"
     " ({ [k('p')]: b = d('b'), q: { r: c } = { r: d('c') }, ...o.more } = { p: undefined, s: 1 });"
     " [a, [b] = [d('n')], ] = it(); return [a, b, c, o.x, o.y, rest, JSON.stringify(o.more)].join() }"
     " var r = [f([1, 2]), f([5, 6, undefined, 8, 9])]; for (const x of [null, 5]) try { f(x) } catch (e) { r.push(e.message) }"
     " r.join(' | ') + ' | ' + log.join()",
     "1,n,c,2,2,,{\"s\":1} | 1,n,c,6,2,8,9,{\"s\":1} | object is not iterable | number is not iterable | k"
     "y,d2,kp,db,dc,dn,closed,ky,d2,kp,db,dc,dn,closed", {.steps = 837, .objects = 74, .cut_objects = {36, 46, 74}}},
    {"function f(v) { var a, o = { set s(x) { throw new Error('setter ' + x) } }; try { ({ a, s: o.s, b: a } = v) } catch (e) { return a + ' ' + e.message }"
     " return 'none' } function g(v) { var a; [a, a.b] = v; return a } var r = [f({ a: 1, s: 2 }), f({ a: 3, s: 4 })];"
     " for (const v of [[1, 2], [{}, 3]]) try { r.push(JSON.stringify(g(v))) } catch (e) { r.push(e.message) } r.join(' | ')",
     "1 setter 2 | 3 setter 4 | 1 | {\"b\":3}", {.steps = 181, .objects = 33, .cut_objects = {16, 18, 33}}},
    // Tagged templates: the tag's `this`, computed tags, substitutions in
    // order, each site's one strings array at each of its evaluations, a
    // tag that is no function.
    {"var log = []; function v(x) { log.push(x); return x } function tag(s, ...subs) { return s.raw.join('_') + s.join('~') + subs.join(',') + (this === o) }"
     " var o = { tag, n: 1 }; function f(x) { return [tag`a${v(x)}b\\n${v(2)}`, o.tag`m${x}`, o[v('tag')]`c${x}`, tag``].join(' ') }"
     " var r = [f(1), f(2)]; function g(t) { return t`x${v('sub')}` } try { g(o.n) } catch (e) { r.push(e.message) } r.join(' | ') + ' | ' + log.join()",
     "a_b\\n_a~b\n~1,2false m_m~1true c_c~1true false | a_b\\n_a~b\n~2,2false m_m~2true c_c~2true false | "
     "tagged template tag is not a function (got number) | 1,2,tag,2,2,tag,sub",
     {.steps = 669, .objects = 50, .cut_objects = {26, 36, 50}}},
    // Class expressions: heritage, computed keys in order, accessors,
    // static fields, and errors in the heritage and keys.
    {"var log = []; function k(x) { log.push(x); return x } function mk(base, n) {"
     " return class extends base { [k('m' + n)]() { return n } get [k('g')]() { return 'got' } static [k('s')] = n; ['x']; static { log.push('block') } } }"
     " var r = []; for (const n of [1, 2]) { const C = mk(Object, n); r.push(new C()['m' + n](), new C().g, C.s) }"
     " for (const base of [5, undefined]) try { mk(base, 3) } catch (e) { r.push(e.name + ': ' + e.message) } r.join() + ' | ' + log.join()",
     "1,got,1,2,got,2,TypeError: class extends value is not a constructor,TypeError: class extends value i"
     "s not a constructor | m1,g,s,block,m2,g,s,block", {.steps = 382, .objects = 50, .cut_objects = {27, 36, 50}}},
    // Recursion through optional calls and tagged templates meets the call
    // depth limit.
    {"var o = { down(n) { return this?.down?.(n + 1) } }; function t(s, n) { return t`${n + 1}` } var r = [];"
     " for (const call of [() => o.down(0), () => t([], 0)]) try { call() } catch (e) { r.push(e.message) } r.join(' | ')",
     "Maximum call stack size exceeded | Maximum call stack size exceeded",
     {.steps = 6701, .objects = 1036, .cut_objects = {326, 485, 1036}}},
    // `var` initialisers of many-named activations, recursive so that
    // activations alive together share their names: written to a catch
    // parameter, through `with`, past a block's and a loop's records.
    {"function f(o, n) { var a = 1, b = 2, c = 3, d = 4, e = 5, g = 6, h = 7, i = 8, j = 9, r = [];"
     " try { throw 'c' } catch (a) { var a = 'caught'; r.push(a) } with (o) { var b = 'with' }"
     " { let k = 0; var c = 'block' + k } for (let q = 0; q < 2; q++) { var d = q }"
     " var get = function () { return [a, b, c, d, e].join() }; if (n > 0) r.push(f(o, n - 1)); var e = 'after';"
     " r.push(get()); return r.join(' ') } f({}, 2) + ' | ' + f({ b: 0 }, 1)",
     "caught caught caught 1,with,block0,1,after 1,with,block0,1,after 1,with,block0,1,after | caught caught "
     "1,2,block0,1,after 1,2,block0,1,after", {.steps = 791, .objects = 34, .cut_objects = {17, 21, 34}}},
    // Elements and lengths set through the general path: a setter on the
    // prototype, a frozen array, a read-only length, objects that are
    // array-like or not extensible.
    {"function f() { var r = [], a = [1]; a.push(2, 3); r.push(a.join()); var o = { length: 1, 0: 'x' };"
     " Array.prototype.push.call(o, 'y'); r.push(o.length + o[1]);"
     " Object.defineProperty(Array.prototype, 5, { set(v) { r.push('set' + v) }, configurable: true });"
     " var b = [0, 1, 2, 3, 4]; b.push('five'); r.push(b.length, 5 in b); delete Array.prototype[5];"
     " var c = Object.freeze([1]); try { c.push(2) } catch (e) { r.push(e.message) }"
     " var d = [1]; Object.defineProperty(d, 'length', { writable: false }); try { d.push(2) } catch (e) { r.push(e.message) }"
     " var p = Object.preventExtensions({ length: 0 }); try { Array.prototype.push.call(p, 1) } catch (e) { r.push(e.message) }"
     " return r.join(' / ') } f() + ' | ' + f()",
     "1,2,3 / 2y / setfive / 6 / true / Cannot add property 1, object is not extensible / Cannot add property 1, object"
     " is not extensible / Cannot add property 0, object is not extensible | 1,2,3 / 2y / setfive / 6 / true / Cannot "
     "add property 1, object is not extensible / Cannot add property 1, object is not extensible / Cannot add property "
     "0, object is not extensible", {.steps = 657, .objects = 34, .cut_objects = {14, 18, 34}}},
    // Compound assignments of numbers, and of operands that are not.
    {"function f(x) { var a = 10; a -= 3; a *= 2; a /= 4; a += 0.5; var s = 'n'; s += 1; var o = { v: 1 }; o.v += 2;"
     " o.v -= 0.5; var b = 5n; b -= 2n; var q = { valueOf() { return 3 } }; var t = 1; t *= q; var z = 0; z *= -1;"
     " return [a, s, o.v, b, t, 1 / z, x].join() } f(1) + '|' + f('s')",
     "4,n1,2.5,3,3,-Infinity,1|4,n1,2.5,3,3,-Infinity,s", {.steps = 389, .objects = 16, .cut_objects = {9, 9, 16}}},
};

INSTANTIATE_TEST_SUITE_P(Rows, FlatBodies, ::testing::ValuesIn(k_cases), testing::case_name);

// A step limit inside a flat body stops the run at that step, whatever kind
// of node it lands on, having made the objects recorded for the steps before
// it: names, operators, members, calls and loops; then the kinds that build
// values and pick cases (updates, `this`, array and object literals,
// templates and switch).
TEST(FlatBodies, StepLimitStopsAtEveryStep) {
    struct EveryStepCase {
        const char* source;
        const char* expected;
        std::uint64_t steps;
        std::uint64_t objects;
        // The least step limit under which the run has made each object it
        // counts, in order: the k-th entry is the first limit whose cut run
        // counts k objects (`steps` for one made on the last step).
        std::vector<std::uint64_t> made_by;
    };
    const EveryStepCase rows[] = {
        {"function f(o, n) { var t = 0; for (let i = 0; i < n; i++) { t += o.v[i % 2] * (i > 1 ? 2 : 1); o.m(t) } return t }"
         " var o = { v: [1, 2], m(x) { this.last = x } }; f(o, 3) + f(o, 4)",
         "14", 245, 15,
         {1, 1, 3, 6, 7, 7, 13, 41, 71, 101, 116, 144, 174, 204, 234}},
        {"function f(o, n) { var r = []; for (let i = 0; i < n; i++) { o.c++; o[i % 2]--; switch (i) { case 0: r.push([i, , ...'ab']);"
         " break; case this.k: r.push({ i, k: `${i}-${o.c}`, ...o }); default: r.push(this.k) } } return r.length + o.c }"
         " var o = { c: 0, 0: 0, 1: 0 }; f.call({ k: 1 }, o, 3) + f.call({ k: 2 }, o, 2)",
         "14", 345, 12,
         {1, 1, 3, 12, 15, 17, 48, 82, 257, 260, 262, 293}},
        // Chains with optional links, `super` and private names, patterns,
        // `typeof` and `delete`, spreads, tagged templates, literals.
        {"class A { #p = 1; m(k) { return k } static r(o) { return o?.#p } } class B extends A { m(k) { return super.m(k) + (k, 1) } }"
         " function f(o, xs) { var a, b; [a, b = 2] = xs; ({ [a]: o.y } = { 1: 3 }); return [o?.x?.y, typeof o, delete o.z,"
         " new B().m(a), A.r(new A()), String.raw`${a}`, o.f?.(...xs), 5n, /r/.source, o.y].join() }"
         " var o = { f(...a) { return a.length } }; f(o, [1]) + f(o, [1, 4])",
         ",object,true,2,1,1,1,5,r,3,object,true,2,1,1,2,5,r,3", 571, 48,
         {128, 128, 129, 129, 131, 132, 133, 133, 135, 138, 139, 139, 146, 146, 150, 151, 154, 159, 177, 179, 181, 185,
          195, 197, 197, 203, 203, 212, 212, 219, 223, 361, 361, 365, 366, 369, 375, 393, 395, 397, 401, 411, 413, 413,
          428, 428, 435, 439}},
        {"var o = { w: 1 }; function f(n) { var r = 0; lab: { const [a, { b = 2 }] = [n, {}]; if (a) break lab; r += b }"
         " with (o) r += w; { using d = null; class K {} ; r += 1 } for (let i = 0; i < 2; i++) { if (i) continue; r++ } return r }"
         " f(0) + f(1)",
         "8", 136, 19,
         {1, 1, 2, 9, 17, 17, 17, 18, 21, 44, 44, 75, 83, 83, 83, 84, 87, 108, 108}},
    };
    for (const EveryStepCase& row : rows) {
        SCOPED_TRACE(row.source);
        const FlatRun full = run_script(row.source);
        ASSERT_EQ(full.outcome.text, row.expected);
        ASSERT_EQ(full.steps, row.steps);
        ASSERT_EQ(full.objects, row.objects);
        ASSERT_EQ(row.made_by.size(), row.objects);
        ASSERT_TRUE(std::is_sorted(row.made_by.begin(), row.made_by.end()));
        std::uint64_t made_before = 0;
        for (std::uint64_t limit = 1; limit < full.steps; ++limit) {
            SCOPED_TRACE(limit);
            const FlatRun cut = run_script(row.source, limit);
            ASSERT_EQ(cut.outcome.text, testing::k_step_limit_text);
            expect_console_prefix(cut.outcome.console, full.outcome.console);
            ASSERT_GE(cut.objects, made_before);
            ASSERT_LE(cut.objects, full.objects);
            const auto made = std::upper_bound(row.made_by.begin(), row.made_by.end(), limit) - row.made_by.begin();
            ASSERT_EQ(cut.objects, static_cast<std::uint64_t>(made));
            made_before = cut.objects;
        }
    }
}

// Every expression kind has a node of its own: the flat form of these
// functions, and of the methods of these classes, is made whole at once, no
// node left waiting to make its subtree.
TEST(FlatBodies, EveryExpressionKindHasANode) {
    const char* const sources[] = {
        "function f(a, o, ...r) { return [1, 'two', true, null, 3n, /x/g, a, this, new.target, a + 1, a && o, a ? 1 : 2,"
        " (a, o), -a, !a, typeof a, typeof o.x, typeof missing, delete o.x, delete o[a], delete a, delete 1, a++, --o.x, o[a]++,"
        " [a, , ...r], { a, b: 1, [a]: 2, __proto__: null, get g() { return 1 }, ...o }, `t${a}`, function () {}, () => a,"
        " class extends Object { [a]() {} static x = 1; get [o]() { return 1 } }, new Object(a, ...r)] }",
        "function f(a, o, ...r) { o.m(a, ...r); o?.m(1)?.n; o?.[a]?.(a); o.p?.q; f(1, 2, 3, 4, 5, 6, 7); (0, o.m)(); "
        " a = 1; o.x = 2; o[a] = 3; o.x += 1; o[a] ??= 4; [a, o.x, o[a] = 5, ...o.r] = r; ({ a, [a]: o.y = 1, ...o.z } = o);"
        " return o.tag`x${a}` + String.raw`y` }",
        "class A { #p = 1; #m() { return 1 } static has(o) { return #p in o } m(o) { return [this.#p, o?.#p, this.#m(), this.#p++,"
        " this.#p = 2, this.#p += 3, o.#p ??= 4] } }"
        " class B extends A { constructor(...a) { super(...a); super.m(1) } m(k) { return [super.m(k), super[k], super.x, super[k](1)] } }",
    };
    for (const char* source : sources) {
        SCOPED_TRACE(source);
        JsExpected<Program> program = parse_program(source);
        ASSERT_TRUE(program.has_value());
        std::vector<std::shared_ptr<const CompiledCode>> codes;
        for (const Stmt& stmt : program->body) {
            if (const auto* function = stmt.as<StmtFunctionDeclaration>()) codes.push_back(shared_code(*function));
            if (const auto* klass = stmt.as<StmtClassDeclaration>()) {
                const std::unique_ptr<const ClassCode> class_code = make_class_code(*klass);
                for (std::size_t i = 0; i < klass->members.size(); ++i)
                    if (klass->members[i].is<ClassMemberMethod>()) codes.push_back(class_code->members[i].function);
            }
        }
        ASSERT_FALSE(codes.empty());
        auto ran = run_with_stack(k_engine_stack_bytes, [&] {
            for (const std::shared_ptr<const CompiledCode>& code : codes) {
                const FlatBody& body = flat_body(*code);
                EXPECT_FALSE(body.exprs.empty());
                EXPECT_EQ(syntax_expression_count(body), 0u);
            }
        });
        EXPECT_TRUE(ran.has_value());
    }
}

// A declared function is made anew at each evaluation of its declaration,
// from one code that every evaluation shares: in a block, a switch, a try
// statement's parts, a function body and a generator's lists. Each program
// answers the functions of two evaluations.
TEST(FlatBodies, DeclaredFunctionsShareTheirCodeAcrossEvaluations) {
    const char* const sources[] = {
        "var fs = []; for (var i = 0; i < 2; i++) { let k = i; function f() { return k } fs.push(f) } fs",
        "var fs = []; for (var i = 0; i < 2; i++) switch (i) { case 0: case 1: function f() {} fs.push(f) } fs",
        "var fs = []; for (var i = 0; i < 2; i++) try { function f() {} fs.push(f) } finally {} fs",
        "var fs = []; for (var i = 0; i < 2; i++) try { throw i } catch (e) { function f() {} fs.push(f) } fs",
        "var fs = []; for (var i = 0; i < 2; i++) try {} finally { function f() {} fs.push(f) } fs",
        "function g() { function f() {} return f } [g(), g()]",
        "function* g() { { let x = yield; function f() { return x } yield f } }"
        " function take() { const it = g(); it.next(); return it.next(1).value } [take(), take()]",
        "function* g(k) { switch (k) { case 1: function f() {} yield f } } [g(1).next().value, g(1).next().value]",
    };
    for (const char* source : sources) {
        SCOPED_TRACE(source);
        JsExpected<Program> program = parse_program(source);
        ASSERT_TRUE(program.has_value());
        auto ran = run_with_stack(k_engine_stack_bytes, [&] {
            Interpreter interp(RealmSetup::Full);
            JsResult result = interp.run_program(*program);
            ASSERT_TRUE(result && result->is_object()) << (result ? "" : interp.render_uncaught(result.error()));
            const JsValue first = interp.objects.get_plain_value(result->as_object(), "0");
            const JsValue second = interp.objects.get_plain_value(result->as_object(), "1");
            ASSERT_TRUE(first.is_function() && second.is_function());
            EXPECT_NE(first.as_function(), second.as_function());
            const auto* one = interp.functions[first.as_function()].as<FunctionRecord::ScriptFunction>();
            const auto* other = interp.functions[second.as_function()].as<FunctionRecord::ScriptFunction>();
            ASSERT_TRUE(one && other && one->code);
            EXPECT_EQ(one->code.get(), other->code.get());
        });
        EXPECT_TRUE(ran.has_value());
    }
}

// A program's statements of every kind each have a node of their own, made
// whole at once.
TEST(FlatBodies, EveryStatementKindHasANode) {
    const char* const programs[] = {
        ";;",
        "function f() {} class C {} var v; let l; const c = 1; var { x } = {}, [y] = [];",
        "a: { break a } b: c: if (1) { break b } else ;",
        "for (;;) { continue; } for (let i = 0; i < 1; i++) break; for (const k in {}) ; for (const v of []) ;",
        "while (0) ; do ; while (0); lab: for (;;) break lab;",
        "with ({}) { 1 } switch (1) { case 1: using r = null; default: }",
        "{ using r = null; } for (using u = null; ;) break; try { using t = null } catch { using h = null } finally { }",
        "if (0) throw 1; else { try {} catch (e) {} }",
    };
    for (const char* source : programs) {
        SCOPED_TRACE(source);
        JsExpected<Program> program = parse_program(source);
        ASSERT_TRUE(program.has_value());
        std::size_t fallbacks = 1;
        auto ran = run_with_stack(k_engine_stack_bytes,
                                  [&] { fallbacks = fallback_statement_count(*flat_program_body(program->body)); });
        ASSERT_TRUE(ran.has_value());
        EXPECT_EQ(fallbacks, 0u);
    }
}

}  // namespace
}  // namespace js
