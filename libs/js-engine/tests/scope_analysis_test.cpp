// Scope analysis: the (hops, slot) written on identifiers, and that running
// with them reads exactly the bindings a lookup by name finds.

#include "parser/scope_analysis.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine_test_driver.hpp"
#include "identifier_collector.hpp"
#include "js/parser.hpp"

namespace js {
namespace {

using testing::IdentifierCollector;

// "name@hops,slot" or "name@-" per identifier use, in source order.
std::string resolutions(std::string_view source) {
    JsExpected<Program> program = parse_program(source);
    if (!program) return render_uncaught_error(program.error());
    std::string text;
    for (const ExprIdentifier* identifier : IdentifierCollector().collect(*program)) {
        if (!text.empty()) text += ' ';
        text += identifier->name.str() + "@";
        text += identifier->slot ? std::to_string(identifier->slot->hops) + "," + std::to_string(identifier->slot->index)
                                 : std::string("-");
    }
    return text;
}

struct ResolutionCase {
    const char* source;
    const char* expected;
};

TEST(ScopeAnalysis, Resolutions) {
    const ResolutionCase cases[] = {
        // "arguments", then the parameters, then the body's hoisted names.
        {"function f(a){ var b; return a+b; }", "a@0,1 b@0,2"},
        {"function f(a, a){ var a; a; }", "a@0,1"},
        {"function f(){ return arguments; }", "arguments@0,0"},
        {"function f(arguments){ arguments; }", "arguments@0,0"},
        {"function f(){ g; function g(){} let h; h; class K {} K; }", "g@0,1 h@0,2 K@0,3"},
        // Labelled declarations count as what they label.
        {"function f(){ x; l: var x; }", "x@0,1"},
        // A loop is one record; a block without lexical names is none.
        {"function h(){ for (var i=0;i<1;i++){ i; } }", "i@1,1 i@1,1 i@1,1"},
        {"function h(){ for (let i=0;i<1;i++){ i; } }", "i@0,0 i@0,0 i@0,0"},
        {"function f(){ let a; { let b; a; b; } }", "a@1,1 b@0,0"},
        {"function f(){ { var v; } v; }", "v@0,1"},
        {"function f(){ try {} catch (e) { e; } }", "e@0,0"},
        {"function f(){ try {} catch { let c; c; } }", "c@0,0"},
        {"function f(){ try {} catch (e) { let c; e; c; } }", "e@1,0 c@0,0"},
        {"function f(x){ switch (x) { case 1: let y; y; } }", "x@0,1 y@0,0"},
        // for-of/in: a let or const head's right side runs inside the head's
        // record; every other head's right side runs outside it.
        {"function f(a){ for (let x of a) x; }", "a@1,1 x@0,0"},
        {"function f(a){ for (var x of a) x; }", "a@0,1 x@1,2"},
        {"function f(a){ for (const k in a) k; }", "a@1,1 k@0,0"},
        {"function f(a, t){ for (t in a) t; }", "t@1,2 a@0,1 t@1,2"},
        // Closures count the records between them and the binding.
        {"function f(a){ return function(){ return a; }; }", "a@1,1"},
        // A named function expression's own name has a record of its own.
        {"(function fact(n){ fact; })", "fact@1,0"},
        {"function f(a){ return function g(){ return a; }; }", "a@2,1"},
        {"function f(){ return () => arguments; }", "arguments@1,0"},
        {"function f(){ class C { m(){ return C; } } }", "C@1,0"},
        // Unresolved: program level, parameter lists, with bodies, class
        // field initialisers, static blocks and computed keys.
        {"var x; x;", "x@-"},
        {"function f(a, b = a){}", "a@-"},
        {"function f(o){ with (o) { o; } }", "o@0,1 o@-"},
        {"function f(v){ class C { x = v; static { v; } [v](){} } }", "v@- v@- v@-"},
        {"function f(){ try {} catch ({a = b}) { let b; } }", "b@-"},
        // A function inside such a region resolves the names its own
        // records bind; a name bound outside it stays unresolved.
        {"function f(a, b = (c) => c + a){}", "c@0,0 a@-"},
        {"function f(o){ with (o) { (function(p){ p; o; }); } }", "o@0,1 p@0,1 o@-"},
        {"function f(v){ class C { x = (w) => w + v; static { (function(){ let s; s; })(); } } }", "w@0,0 v@- s@0,1"},
        // Generator and async bodies resolve as any other body, but for
        // the right side of a let or const for-in/for-of head, which the
        // stepper may evaluate before it makes the head's record.
        {"function* g(a){ a; function k(){ a; } }", "a@0,1 a@1,1"},
        {"async function g(a){ a; }", "a@0,1"},
        {"async (a) => a", "a@0,0"},
        {"function* g(a){ function k(b){ var c; { let d; b; c; d; } a; } }", "b@1,1 c@1,2 d@0,0 a@1,1"},
        {"async function g(a){ const h = (x) => x + a; }", "x@0,0 a@1,1"},
        {"function* g(){ function k(){ function* m(n){ n; } } }", "n@0,1"},
        {"function* g(a){ for (const x of a) x; }", "a@- x@0,0"},
        {"async function g(a){ for (let k in a) k; for (var v of a) v; }", "a@- k@0,0 a@0,1 v@1,2"},
        {"async function g(a){ for await (const x of a) { let y; x; y; } }", "a@- x@1,0 y@0,0"},
        {"function* g(a){ for (const x of a) { (function(){ for (const y of x) y; }); } }", "a@- x@2,0 y@0,0"},
    };
    for (const ResolutionCase& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(resolutions(c.source), c.expected);
    }
}

// "name:p" for a resolved use the analysis proved plain, "name:-" for one
// that keeps its dead-zone test; unresolved uses are left out.
std::string plain_marks(std::string_view source) {
    JsExpected<Program> program = parse_program(source);
    if (!program) return render_uncaught_error(program.error());
    std::string text;
    for (const ExprIdentifier* identifier : IdentifierCollector().collect(*program)) {
        if (!identifier->slot) continue;
        if (!text.empty()) text += ' ';
        text += identifier->name.str() + (identifier->slot->plain ? ":p" : ":-");
    }
    return text;
}

// A use is plain only when nothing can run it before its binding is
// initialised: after the declaration in the walk, in no function declaration
// (made when its scope begins) between it and the binding, and never for a
// switch's names or a class's own name.
TEST(ScopeAnalysis, PlainUses) {
    const ResolutionCase cases[] = {
        // Parameters, "arguments", var and function names are initialised
        // before the body runs.
        {"function f(a){ var b; g; function g(){} return a + b + arguments; }", "g:p a:p b:p arguments:p"},
        {"function f(a){ return function(){ return a; }; }", "a:p"},
        // A lexical name: plain only after its declaration has run.
        {"function f(){ x; let x = x; x; }", "x:- x:- x:p"},
        {"function f(){ let a = 1, b = a; { a; } }", "a:- a:p"},
        {"function f(){ const { a, b = a } = {}; b; }", "a:- b:p"},
        {"function f(){ K; class K extends K { m(){ return K; } } K; }", "K:- K:- K:- K:p"},
        {"function f(){ arguments; let arguments = 1; arguments; }", "arguments:- arguments:p"},
        // A closure made before the declaration, or a hoisted one, keeps the
        // test; one made after it does not.
        {"function f(){ const h = () => x; let x = 1; const k = () => x; }", "x:- x:p"},
        {"function f(){ let x = 1; function g(){ return x; } return () => x; }", "x:- x:p"},
        {"function f(){ let x = 1; function g(){ return () => x; } }", "x:-"},
        {"function f(){ let x = 1; { function g(){ return x; } } }", "x:-"},
        {"function f(){ const o = { get v(){ return x; } }; let x = 1; }", "x:-"},
        // Switch cases may be entered past a declaration.
        {"function f(k){ switch (k) { case 0: let a = 1; a; case 1: a; function g(){} g; } }", "k:p a:- a:- g:-"},
        // Loop heads: the body runs after the head's names are bound.
        {"function f(){ for (let i = 0, j = i; i < j; i++) { i; } }", "i:- i:p j:p i:p i:p"},
        {"function f(){ for (let x of x) x; for (const k in {}) k; }", "x:- x:p k:p"},
        {"function f(){ for (const y of []) { let z = y; z; } }", "y:p z:p"},
        // Catch parameters, block functions and a function expression's own
        // name are initialised as their scope begins.
        {"function f(){ try {} catch (e) { e; { g; function g(){} } } }", "e:p g:p"},
        {"(function fact(n){ return fact; })", "fact:p"},
        // A static block's declarations are not the enclosing function's.
        {"function f(){ const C = class { static { let x = 1; } }; x; let x = 2; x; }", "x:- x:p"},
        {"function f(){ class C { static { let y = 1; } } y; let y; }", "y:-"},
        // Generator and async bodies follow the same rules.
        {"function* g(){ yield a; let a = 1; yield a; }", "a:- a:p"},
        {"async function f(p){ await q; const q = p; return q; }", "q:- p:p q:p"},
    };
    for (const ResolutionCase& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(plain_marks(c.source), c.expected);
    }
}

// Dead zones still answer where a read can come before the initialisation;
// the uses after it read their values.
TEST(ScopeAnalysis, DeadZonesStayWherePlainUsesCannotReach) {
    const testing::ScriptCase cases[] = {
        // A closure called before the declaration, then after it.
        {"function f(){ const out = []; const g = () => x; try { g(); } catch (e) { out.push(e.message); } "
         "let x = 1; out.push(g()); return out.join('|'); } f()",
         "Cannot access 'x' before initialization|1"},
        {"function f(){ try { return g(); } catch (e) { return e.message; } let x = 1; function g(){ return x; } } "
         "f() + '|' + (function(){ let x = 2; return g(); function g(){ return x; } })()",
         "Cannot access 'x' before initialization|2"},
        {"function f(){ try { return o.v; } catch (e) { return e.message; } finally { } const o = { get v(){ "
         "return x; } }; let x; } f()",
         "Cannot access 'o' before initialization"},
        // In a loop: the first passes read before the declaration.
        {"function f(){ const out = []; let g = null; for (let i = 0; i < 3; i++) { try { out.push(g ? g() : "
         "'none'); } catch (e) { out.push(e.name); } g = () => z; } let z = 'z'; out.push(g()); return out.join(); } "
         "f()",
         "none,ReferenceError,ReferenceError,z"},
        {"function f(){ const out = []; let n = 0; do { try { out.push(w); } catch (e) { out.push('tdz'); } n++; } "
         "while (n < 2); let w = 1; out.push(w); return out.join(); } f()",
         "tdz,tdz,1"},
        {"function f(){ const out = []; for (let i = 0; i < 2; i++) { try { out.push(v); } catch (e) { "
         "out.push(e.name); } let v = i; out.push(v); } return out.join(); } f()",
         "ReferenceError,0,ReferenceError,1"},
        {"function f(){ try { for (let x of [x]) {} } catch (e) { return e.message; } } f()",
         "Cannot access 'x' before initialization"},
        {"function f(){ try { let x = x; } catch (e) { return e.message; } } f()",
         "Cannot access 'x' before initialization"},
        // Switch cases entered past a declaration.
        {"function f(k){ switch (k) { case 0: let a = 'a'; case 1: try { return a; } catch (e) { return e.message; } "
         "} } [f(0), f(1)].join('|')",
         "a|Cannot access 'a' before initialization"},
        {"function f(k){ switch (k) { case 1: return g(); case 0: function g(){ return 'g'; } } } f(1)", "g"},
        {"function f(k){ switch (k) { case 1: a = 2; case 0: let a = 1; } } try { f(1); } catch (e) { e.message }",
         "Cannot access 'a' before initialization"},
        // A class named in its own heritage, and after.
        {"function f(){ try { class C extends C {} } catch (e) { return e.message; } } f()",
         "Cannot access 'C' before initialization"},
        {"function f(){ class C { static m(){ return C.name; } static n = C.m(); } return C.n + new C().constructor.name; } "
         "f()",
         "CC"},
        // Default parameters see the parameters to their left only.
        {"function f(a = b, b = 1){ return a; } try { f(); } catch (e) { e.name }", "ReferenceError"},
        {"function f(a, b = a){ return () => a + b; } f(1)()", "2"},
        {"function f(a = 1, b = a + 1){ let c = b; return c * 10 + arguments.length; } f() + f(5)", "81"},
        // Writes: a dead zone, a constant and a function's own name.
        {"function f(){ try { x = 1; } catch (e) { return e.message; } let x; } f()",
         "Cannot access 'x' before initialization"},
        {"function f(){ const c = 1; try { c = 2; } catch (e) { return e.message + c; } } f()",
         "Assignment to constant variable 'c'1"},
        {"(function g(){ g = 1; return typeof g; })()", "function"},
        {"(function g(){ 'use strict'; try { g = 1; } catch (e) { return e.message; } })()",
         "Assignment to constant variable 'g'"},
        {"function f(){ let n = 0; for (let i = 0; i < 3; i++) { n += i; n++; } return n; } f()", "6"},
        // A static block's own declaration leaves the function's dead zone.
        {"function f(){ const C = class { static { let x = 1; } }; try { x; } catch (e) { return e.message; } "
         "let x = 2; } f()",
         "Cannot access 'x' before initialization"},
        {"function* g(){ try { yield x; } catch (e) { yield e.message; } let x = 1; yield x; } [...g()].join('|')",
         "Cannot access 'x' before initialization|1"},
    };
    testing::check_script_cases(cases);
}

// Each program runs twice in the full realm: as analysed, and with every
// identifier's slot taken away, so that every name is looked up by name.
// A resolution pointing at the wrong record or slot shows as a difference.
class ResolutionAgreement : public ::testing::TestWithParam<const char*> {};

TEST_P(ResolutionAgreement, SlotReadsMatchLookupByName) {
    const std::string source = std::string("const log = (...values) => console.log(...values);\n") + GetParam();
    testing::ScriptOutcome resolved = testing::run_in_realm(source);
    testing::ScriptOutcome by_name = testing::run_in_realm(source, std::nullopt, nullptr, testing::forget_resolutions);
    EXPECT_EQ(resolved.console, by_name.console);
    EXPECT_EQ(resolved.text, by_name.text);
    EXPECT_FALSE(resolved.console.empty()) << resolved.text;
}

// The analysis resolves names somewhere in each program (a program it
// left wholly unresolved would agree with itself trivially).
TEST_P(ResolutionAgreement, ProgramsResolveNames) {
    JsExpected<Program> program = parse_program(GetParam());
    ASSERT_TRUE(program.has_value());
    const std::vector<const ExprIdentifier*> identifiers = IdentifierCollector().collect(*program);
    EXPECT_TRUE(std::any_of(identifiers.begin(), identifiers.end(),
                            [](const ExprIdentifier* identifier) { return identifier->slot.has_value(); }));
}

const char* const k_agreement_programs[] = {
    "function f(a, b){ var c = 'c'; let d = 'd'; log(a, b, c, d, arguments.length); } f(1, 2, 3);",
    "function f(a){ var x = 'fx'; function g(b){ var x = 'gx'; return function(){ log(a, b, x); }; } g(2)(); "
    "log(x); } f(1);",
    "function f(){ let a = 1; { let b = 2; { const c = 3; log(a, b, c); } } } f();",
    "function f(){ var v = 'outer'; try { boom; } catch (e) { let w = 'w'; log(v, w); } } f();",
    "function f(k){ switch (k) { case 1: let s = 's'; log(k, s); } } f(1);",
    "function f(){ return (x) => { var y = 'y'; return () => log(x, y, arguments.length); }; } f(7, 8)(9)();",
    "function f(a){ log(a); function a(){ return 1; } log(a()); } f(1);",
    "function f(p){ { function inner(){ return p; } log(inner()); } } f('p');",
    "var g = 'global'; function f(){ log(g); var h = 'h'; return function(){ log(h, g); }; } f()();",
    "function f(a){ for (let i = 0; i < 2; i++) { let j = i * 10; log(i, j, a); } } f('a');",
    "function f(o){ for (const k in o) { let c = k; log(k, c); } for (var v of [1, 2]) { log(v); } log(v); } "
    "f([5, 6]);",
    "function f(o){ for (let {0: x, 1: y = x} of o) { const z = y; log(x, y, z); } } f([[1], [2, 3]]);",
    "function f({0: a, 1: b = a}, {length}, ...rest){ var e = a + length; log(a, b, length, rest, e); } "
    "f([1], [2, 3, 4], 5);",
    "function f(n){ var t = 0; while (n > 0) { let k = n; t = t + k; n = n - 1; } do { t++; } while (false); "
    "log(t, n); } f(3);",
    "function f(){ var x = 1; { let x = 2; { let y = x + 1; log(x, y); } } log(x); } f();",
    "function f(){ var log2 = (s) => log('x', s); label: for (var i = 0; i < 3; i++) { if (i === 1) continue "
    "label; log2(i); } } f();",
    "var f = function me(n, m){ var k = 'k'; return n ? me(n - 1, m) : log(typeof me, m, k, arguments.length); }; "
    "f(2, 'm');",
    "function f(a = arguments.length, b){ var c = 'c'; log(a, b, c, arguments[1]); } f(void 0, 'b');",
    "async function g(a){ function k(b){ var c = b * 2; { let d = c + 1; log(a, b, c, d, arguments.length); } "
    "return (x) => { let y = x + c; return y; }; } log(k(1)(5)); await 0; log(k(3)(1)); } g(7);",
    "async function m(p){ const f = function(x, q){ var y = x * 10; { const z = y + 1; return [p, q, y, z]; } }; "
    "log(f(1, 'q')); await 0; log(f(2)); } m('p');",
    "function f(o, a = (v) => { let w = v + 1; return w; }){ with (o) { log(a(1), (function(u){ var t = u; return t; })(4), k); } } "
    "f({ k: 'k' });",
    // Generator and async bodies, run by the stepper: every construct that
    // makes a record, with suspensions inside it.
    "function* g(a, b){ var c = a + 1; let d = b; yield c; { let e = d * 2; yield e + a; } "
    "const k = () => a + c + d; yield k(); yield arguments.length; } log([...g(1, 2, 3)]);",
    "function* g(n){ for (let i = 0; i < n; i++) { let sq = i * i; yield sq + n; } "
    "for (var j = 0; j < 2; j++) yield j; log(j, n); } log([...g(3)]);",
    "function* g(o){ for (const k in o) { let v = o[k]; yield k + v; } for (const [x, y = x] of [[1], [2, 3]]) "
    "{ const z = (yield x) + y; log(x, y, z); } for (var w of [7]) yield w; log(w); } "
    "const it = g({a: 1, b: 2}); let r = it.next(); while (!r.done) { log(r.value); r = it.next(10); }",
    "function* g(n){ let t = 0; while ((yield t) < n) { let step = 2; t = t + step; } "
    "do { t++; yield t; } while (t < 0); return t; } const it = g(3); log(it.next().value, it.next(1).value, "
    "it.next(5).value, it.next(false).value);",
    "function* g(k){ switch (k) { case 1: let s = 's' + k; yield s; case 2: { const u = 'u'; yield u + k; } "
    "default: yield 'd' + k; } } log([...g(1)], [...g(2)], [...g(3)]);",
    "function* g(a){ try { yield a; throw new Error('e' + a); } catch (err) { let m = err.message; yield m; "
    "try { yield m + a; } finally { let f = 'f'; yield f + a; } } finally { yield 'end' + a; } } "
    "log([...g(1)]);",
    "function* g(){ let acc = ''; outer: for (const x of ['a', 'b']) { inner: for (let i = 0; i < 3; i++) { "
    "if (i === 1) continue outer; acc += x + i; yield acc; } } return acc; } log([...g()]);",
    "function* inner(p){ const q = p * 2; yield q; return q + 1; } "
    "function* outer(p){ let r = yield* inner(p); yield r; const s = yield* [r + 1, r + 2]; log(s, p); } "
    "log([...outer(5)]);",
    "function* g(a){ const h = function*(b){ let c = a + b; yield c; yield* [a, b]; }; yield* h(10); "
    "class K { *m(x){ yield x + a; } } yield* new K().m(1); const o = { *n(y){ yield y * a; } }; "
    "yield* o.n(3); } log([...g(2)]);",
    "function* g(){ let x = 1; let y = (yield x) + (yield x + 1); const z = [yield y, ...(yield y + 1)]; "
    "log(x, y, z); } const it = g(); it.next(); it.next(10); it.next(20); it.next('a'); it.next(['b', 'c']);",
    "async function f(a){ var b = await a + 1; let c = await Promise.resolve(b * 2); { let d = c + (await b); "
    "log(a, b, c, d); } const g = async (x) => { let y = await x; return y + c; }; log(await g(4)); } f(1);",
    "async function f(list){ let total = 0; for (const p of list) { const v = await p; total += v; } "
    "for (let i = 0; i < 2; i++) { total = total + (await i); } log(total); return total; } "
    "f([1, Promise.resolve(2)]).then((t) => log('then', t));",
    "async function* src(n){ for (let i = 0; i < n; i++) { const v = i * 10; yield v; } } "
    "async function f(tag){ let sum = 0; for await (const v of src(3)) { let w = v + 1; sum += w; } "
    "for await (const u of [1, Promise.resolve(2)]) { const x = u * 2; sum += x; } log(tag, sum); } f('t'); "
    "(async (first, second) => { for await (const v of src(2)) log(first, second, v); })('p', 'q');",
    "async function f(o){ for (const k of await o) { let z = k + '!'; log(z); } "
    "for (const k in await o) { log(k); } let q = o; log(typeof q); } f(['a', 'b']);",
    "async function f(n){ let s = 0; while (await (n > 0)) { let k = n; s = s + k; n = n - 1; } "
    "if (await s) { let t = s * 2; log(t); } switch (await s) { case 6: { let m = 'six'; log(m, s); } } } f(3);",
    "async function f(a){ try { await Promise.reject(new Error('x' + a)); } catch (e) { let m = e.message; "
    "await 0; log(m, a); } finally { let z = 'z'; await 0; log(z, a); } } f('a');",
    "const o = { async m(p){ let q = await p; return () => q + p; }, async *n(x){ let y = x; yield y; } }; "
    "o.m(1).then((h) => log(h())); (async () => { for await (const v of o.n(5)) { let w = v; log(w); } })();",
    "async function f(a){ const g = function(b){ var c = b + a; return async function(d){ let e = await d; "
    "return [a, b, c, e]; }; }; log(await g(1)(2)); } f(9);",
    "function* g(a){ var v = a; { function inner(){ return v + a; } yield inner(); } let w = 'w'; "
    "yield (function(){ return w + v; })(); } log([...g(3)]);",
    // Declarations write where a read of the name finds the binding: a
    // catch parameter a `var` names again, a parameter, a function
    // expression's own name, a record above a block's, an object record.
    "function f(){ try { throw 1; } catch (e) { var e = 'caught'; log(e); } log(e); } f();",
    "function f(a, b){ var a = 'new'; log(a, arguments[0], b); var b; log(b); } f('old', 'kept');",
    "var f = function g(){ var g = 'local'; return g; }; log(f(), typeof g);",
    "function f(){ { let b = 1, c = 2, d = 3; var x = b + 1; { const e = x, g = d; var y = e * 2; log(c, g); } } "
    "log(x, y); } f();",
    "function f(){ var fns = []; for (var i = 0; i < 2; i++) { var j = i * 2; let k = j + 1; "
    "fns.push(() => j + k); } log(fns[0](), fns[1](), i); } f();",
    "function f(o){ with (o) { var p = 'set'; var q = 'q'; } log(o.p, p, q); } f({p: 0});",
    "function f(k){ switch (k) { case 0: let a = 'a' + k; const b = a + '!'; log(a, b); } var a2 = k; log(a2); } "
    "f(0);",
    "function* g(){ var a = 1; yield a; let b = a + 1; yield b; { const c = b + 1; var d = c; yield c; } yield d; } "
    "log([...g()]);",
};
INSTANTIATE_TEST_SUITE_P(Programs, ResolutionAgreement, ::testing::ValuesIn(k_agreement_programs));

}  // namespace
}  // namespace js
