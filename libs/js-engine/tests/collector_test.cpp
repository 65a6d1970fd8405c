// The collector: what a script keeps survives every collection, what it
// drops is freed and its memory reused, and the object limit still counts
// every object made.
//
// Every engine test in this binary runs in the checking mode (a collection
// every few safe points, freed ids never handed out again), so a record
// freed while something still holds it ends that test's run with an
// internal error at its next use; runs in it have no CPU limit, which its
// collections would let the machine's speed decide (collection_mode_scope.hpp).
// VARN_JS_COLLECTION=when-due runs them as a server does instead, and
// VARN_JS_COLLECTION=every-allocation with a collection at every safe point
// after an allocation (CTest runs the script-level suites so).
// VARN_JS_CPU_LIMIT_DIVISOR=4 makes the CPU limit of every run four times
// smaller: a pass with it over every suite shows which outcomes depend on
// the machine's speed, which only the tests of the CPU budget may.

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "collection_mode_scope.hpp"
#include "engine_test_driver.hpp"
#include "function_kinds.hpp"
#include "interpreter/collector.hpp"
#include "interpreter/cpu_limit_setting.hpp"
#include "js/engine.hpp"

namespace js {
namespace {

const bool g_collection_mode_set = [] {
    const char* mode = std::getenv("VARN_JS_COLLECTION");
    const std::string_view name = mode ? mode : "";
    testing::use_collection_mode(name == "when-due"           ? CollectionMode::WhenDue
                                 : name == "every-allocation" ? CollectionMode::EveryAllocation
                                                              : CollectionMode::Checking);
    if (const char* divisor = std::getenv("VARN_JS_CPU_LIMIT_DIVISOR"))
        set_cpu_limit_divisor(static_cast<std::uint32_t>(std::strtoul(divisor, nullptr, 10)));
    return true;
}();

using ModeScope = testing::CollectionModeScope;

// Each script holds something across a statement boundary or a job, where
// a collection runs, through one kind of holder: the last statement (or a
// job) reads it back.
const testing::ScriptCase k_kept_across_collections[] = {
    {"function mk() { let n = 0; let box = {n}; return () => ++box.n; }\nvar c = mk();\nc(); c();\nc()", "3"},
    {"function* g() { let o = {v: 1}; yield o.v; o.v += 5; yield o.v; }\nvar it = g();\nit.next();\nit.next().value",
     "6"},
    // A prototype link names a function by its own object.
    {"var o = Object.create((function () { return function named() {}; })());\nObject.getPrototypeOf(o).name",
     "named"},
    {"var o = Object.create((function () { const f = function () {}; f.v = 4; return f; })());\no.v", "4"},
    {"var m = new Map([[{k: 1}, {v: 2}]]);\nvar e = m.entries();\nvar [k, v] = e.next().value;\nk.k + v.v", "3"},
    {"var s = new Set([{v: 5}]);\n[...s][0].v", "5"},
    {"var wm = new WeakMap(); var k = {}; wm.set(k, {v: 7});\nwm.get(k).v", "7"},
    {"var ws = new WeakSet(); var k = {}; ws.add(k);\nws.has(k)", "true"},
    {"var p = new Proxy({}, {get: (t, k) => k + '!'});\np.x", "x!"},
    {"var {proxy, revoke} = Proxy.revocable({a: 1}, {});\nvar a = proxy.a; revoke();\na + typeof proxy", "1object"},
    {"var b = function () { return this.v; }.bind({v: 9});\nb()", "9"},
    {"var b = function (x, y) { return x.v + y; }.bind(null, {v: 9});\nb(1)", "10"},
    {"class A { #x = {v: 3}; #m() { return this.#x.v; } get v() { return this.#m(); } }\nvar a = new A();\na.v",
     "3"},
    {"class B { static #s = {v: 2}; static get v() { return B.#s.v; } }\nB.v", "2"},
    {"class P { constructor() { this.p = {v: 1}; } }\nclass C extends P { m() { return super.constructor.name; } }\n"
     "var c = new C();\nc.p.v + c.m()",
     "1P"},
    {"var t = new Uint8Array(new ArrayBuffer(8)); t[1] = 5;\nt.buffer.byteLength + t[1]", "13"},
    {"var d = new DataView(new ArrayBuffer(4)); d.setUint8(0, 7);\nd.getUint8(0) + d.buffer.byteLength", "11"},
    {"var it = [1, 2, 3].values().map((x) => x * 2);\nit.next();\nit.next().value", "4"},
    {"var it = Iterator.from({next() { return {value: {v: 8}, done: false}; }});\nit.next().value.v", "8"},
    {"var s = Symbol('k'); var o = {[s]: {v: 4}};\no[s].v", "4"},
    {"var o = {get x() { return inner.v; }}; var inner = {v: 6};\no.x", "6"},
    {"var a = [{v: 1}, , {v: 3}];\na[2].v + a.length", "6"},
    {"var e = new Error('m', {cause: {v: 1}});\ne.cause.v", "1"},
    {"var w = Object(Symbol('w'));\nw.description", "w"},
    {"var r = /a/g; r.exec('aa');\nr.lastIndex", "1"},
    {"var ms = 'a1a2'.matchAll(/a(\\d)/g);\n[...ms].map((m) => m[1]).join()", "1,2"},
    {"var args = (function () { return arguments; })({v: 2}, 3);\nargs[0].v + args[1]", "5"},
    {"var ds = new DisposableStack(); ds.defer(() => console.log('disposed'));\nds.dispose()", "undefined",
     {"disposed"}},
    {"var z = Iterator.zip([[{v: 1}], [{v: 2}]]);\nvar [a, b] = z.next().value;\na.v + b.v", "3"},
    {"var c = Iterator.concat([{v: 1}], [{v: 2}]);\nc.next();\nc.next().value.v", "2"},
    {"var d = Temporal.Duration.from({hours: 2});\nd.hours", "2"},
    {"var dt = new Date(0);\ndt.getTime()", "0"},
    // Jobs: collections run between them.
    {"async function f() { let o = {v: 1}; await null; o.v++; await null; return o.v; }\n"
     "f().then((v) => console.log(v));",
     "Promise { undefined }", {"2"}},
    {"async function* ag() { yield {v: 1}; yield {v: 2}; }\nvar g = ag();\n"
     "g.next().then((r) => console.log(r.value.v));\ng.next().then((r) => console.log(r.value.v));",
     "Promise { undefined }", {"1", "2"}},
    {"Promise.all([Promise.resolve({v: 1}), 2]).then((a) => console.log(a[0].v + a[1]));", "Promise { undefined }", {"3"}},
    {"Promise.allSettled([Promise.reject({v: 1})]).then((a) => console.log(a[0].reason.v));", "Promise { undefined }", {"1"}},
    {"var fin = {v: 3};\nPromise.resolve(1).finally(() => console.log(fin.v)).then((x) => console.log(x));",
     "Promise { undefined }", {"3", "1"}},
    {"var thenable = {then(r) { r({v: 4}); }};\nPromise.resolve(thenable).then((x) => console.log(x.v));",
     "Promise { undefined }", {"4"}},
    {"(async () => { await using r = {async [Symbol.asyncDispose]() { console.log('gone'); }}; await null; })();",
     "Promise { undefined }", {"gone"}},
    {"function* inner() { yield {v: 1}; yield {v: 2}; }\nfunction* outer() { yield* inner(); }\n"
     "var o = outer(); o.next();\no.next().value.v",
     "2"},
    // A tagged template's site keeps its strings array, which nothing else
    // names between its evaluations.
    {"function t(s) { return s; } function f() { return t`k${0}`; }\nf();\nvar wm = new WeakMap(); wm.set(f(), 1);\n"
     "[{}, {}];\n[wm.get(f()), f().raw[0], Object.isFrozen(f())].join()",
     "1,k,true"},
};

TEST(CollectorChecking, WhatAScriptKeepsSurvivesEveryCollection) {
    ModeScope mode(CollectionMode::Checking);
    testing::check_script_cases(k_kept_across_collections);
}

// As above with freed ids handed out again: a survivor must keep its own
// identity while new objects take the ids of the dead.
TEST(CollectorReuse, WhatAScriptKeepsSurvivesEveryCollection) {
    ModeScope mode(CollectionMode::EverySafePoint);
    testing::check_script_cases(k_kept_across_collections);
}

// Keys of a WeakMap whose objects nothing else names must not make new
// objects, which take freed ids, look like keys.
TEST(CollectorReuse, DroppedKeysDoNotAnswerForNewObjects) {
    ModeScope mode(CollectionMode::EverySafePoint);
    const testing::ScriptCase cases[] = {
        {"var wm = new WeakMap(); var ws = new WeakSet();\n"
         "(function () { for (let i = 0; i < 100; i++) { wm.set({}, i); ws.add({}); } })();\n"
         "var fresh = []; for (let i = 0; i < 300; i++) fresh.push({});\n"
         "fresh.filter((o) => wm.has(o) || ws.has(o)).length",
         "0"},
        {"var kept = {v: 1}; (function () { for (let i = 0; i < 100; i++) ({}); })();\n"
         "var made = []; for (let i = 0; i < 100; i++) made.push({v: 2});\n"
         "made.filter((o) => o === kept).length + kept.v",
         "1"},
    };
    testing::check_script_cases(cases);
}

// Scripts that hold a value only in what running code keeps (an argument
// list being evaluated, an operand, a receiver, a pending exception, a
// suspended frame) while `churn` runs enough statements for collections
// inside it.
const char k_churn[] =
    "function churn(n) { let s = 0; for (let i = 0; i < n; i++) { s += [i].length; } return s; }\n";

struct HeldCase {
    const char* source;
    const char* expected;
    std::vector<std::string> console = {};
};

const HeldCase k_held_while_collecting[] = {
    {"function pair(a, b) { return a.v + b; }\npair({v: 1}, churn(500))", "501"},
    {"[{v: 1}, churn(500)][0].v", "1"},
    // Earlier elements wait while later ones run: an array literal and a
    // rest element.
    {"const a = [{v: 1}, , churn(300), churn(300), churn(300)];\na[0].v + a.length", "6"},
    {"let n = 0; const it = {[Symbol.iterator]: () => ({next() { churn(100); return {value: {v: n}, done: n++ > 3}; }})};\n"
     "const [first, ...rest] = it;\nfirst.v + rest.map((o) => o.v).join()",
     "01,2,3"},
    {"[...[{v: 2}], churn(500)][0].v", "2"},
    {"({a: {v: 3}, b: churn(500)}).a.v", "3"},
    {"({v: 6, m(x) { return this.v; }}).m(churn(500))", "6"},
    {"new (class { constructor(a, b) { this.v = a.v; } })({v: 7}, churn(500)).v", "7"},
    {"(function () { const o = {v: 8}; churn(500); return o.v; })()", "8"},
    {"function* g() { const o = {v: 9}; yield churn(300); yield o.v; }\n[...g()][1]", "9"},
    {"function* g() { yield {v: 1}; churn(300); yield {v: 2}; }\nlet t = 0; for (const x of g()) { churn(100); t += x.v; }\nt",
     "3"},
    {"try { try { throw {v: 10}; } finally { churn(500); } } catch (e) { e.v }", "10"},
    {"const {a = churn(300), b} = {b: {v: 11}};\nb.v", "11"},
    {"const [x = churn(300), y] = [undefined, {v: 12}];\ny.v", "12"},
    {"async function f() { const o = {v: 12}; await null; churn(500); return o.v; }\nf().then((v) => console.log(v));\n0",
     "0", {"12"}},
    {"const o = {get x() { churn(500); return {v: 13}; }};\no.x.v", "13"},
    {"function deep(n) { const o = {v: n}; if (n === 0) return churn(300) - 300; return deep(n - 1) + o.v - n; }\n"
     "deep(50)",
     "0"},
    {"class K { a = {v: 14}; b = churn(500); }\nnew K().a.v", "14"},
    {"class S { static a = {v: 15}; static b = churn(500); }\nS.a.v", "15"},
    {"const m = new Map([[1, {v: 16}]]); let r;\nfor (const [k, v] of m) { churn(300); r = v.v; }\nr", "16"},
    {"const p = new Proxy({}, {get(t, k) { churn(300); return {v: 17}; }});\np.x.v", "17"},
    {"function f() { churn(300); return arguments[0].v; }\nf({v: 18})", "18"},
    {"const b = function (x) { churn(300); return x.v + this.v; }.bind({v: 1});\nb({v: 18})", "19"},
    {"let made = [];\nfor (let i = 0; i < 50; i++) { made.push({v: i}); churn(20); }\nmade[49].v + made.length", "99"},
    {"const f = (() => { const kept = {v: 20}; return () => kept.v; })();\nchurn(500);\nf()", "20"},
    {"label: { const o = {v: 21}; churn(500); o.v; }", "21"},
    {"switch (churn(10)) { case 10: { const o = {v: 22}; churn(300); console.log(o.v); } }", "undefined",
     {"22"}},
    {"let s = ''; for (const k in {a: {v: 1}, b: churn(300)}) { churn(100); s += k; }\ns", "ab"},
    {"({v: 23}).v + [churn(500)].length - 1", "23"},
    {"`${({v: 24}).v}${churn(300)}`", "24300"},
    {"String(new Error('m', {cause: {v: 25}}).cause.v + churn(300))", "325"},
};

void check_held_cases() {
    for (const HeldCase& row : k_held_while_collecting) {
        SCOPED_TRACE(row.source);
        const testing::ScriptOutcome outcome = testing::run_in_realm(std::string(k_churn) + row.source);
        EXPECT_EQ(outcome.text, row.expected);
        EXPECT_EQ(outcome.console, row.console);
    }
}

// With collections every few statements inside `churn`, in the checking
// mode: a value freed while something holds it ends the run.
TEST(CollectorChecking, WhatRunningCodeHoldsSurvivesCollectionsInside) {
    ModeScope mode(CollectionMode::Checking);
    check_held_cases();
}

TEST(CollectorReuse, WhatRunningCodeHoldsSurvivesCollectionsInside) {
    ModeScope mode(CollectionMode::EverySafePoint);
    check_held_cases();
}

// A completion on its way through a `finally` block (a thrown value, a
// returned one) is held by no script binding while the block runs: each
// body runs as every function kind, and `churn` makes garbage in the block.
// The thrown objects carry a `name`, which the driver prints.
const testing::KindsCase k_pending_across_finally[] = {
    {"$F f() { let r; try { try { $S 0; throw { p: 'Q' }; } finally { churn(); } } catch (e) { r = JSON.stringify(e); }"
     " return r; }\ndrive(() => f());",
     {"done {\"p\":\"Q\"}"}},
    {"$F f() { const g = () => { try { throw { p: 'Q' }; } finally { churn(); } }; let r;\n"
     "  try { $S g(); } catch (e) { r = JSON.stringify(e); } return r; }\ndrive(() => f());",
     {"done {\"p\":\"Q\"}"}},
    {"$F f() { $S 0; return [1].map(() => { let r; try { try { throw { p: 'Q' }; } finally { churn(); } }\n"
     "  catch (e) { r = JSON.stringify(e); } return r; })[0]; }\ndrive(() => f());",
     {"done {\"p\":\"Q\"}"}},
    {"$F f() { let r; try { try { $S 0; throw new Error('boom', { cause: { q: 1 } }); } finally { churn(); } }\n"
     "  catch (e) { r = e.message + ' ' + JSON.stringify(e.cause); } return r; }\ndrive(() => f());",
     {"done boom {\"q\":1}"}},
    {"const o = { $M m() { try { $S 0; throw { name: 'from-method', p: { q: 1 } }; } finally { churn(); } } };\n"
     "drive(() => o.m());",
     {"threw from-method"}},
    {"$F f() { const o = { get g() { try { throw { p: 'G' }; } finally { churn(); } } }; let r;\n"
     "  try { $S 0; o.g; } catch (e) { r = JSON.stringify(e); } return r; }\ndrive(() => f());",
     {"done {\"p\":\"G\"}"}},
    {"$F f(x) { switch (x) { case 1: try { $S 0; throw { name: 'from-case' }; } finally { churn(); } } }\n"
     "drive(() => f(1));",
     {"threw from-case"}},
    {"$F f() { for (const x of [1, 2]) { try { $S 0; throw { name: 'from-loop-' + x }; } finally { churn(); } } }\n"
     "drive(() => f());",
     {"threw from-loop-1"}},
    // The iterator's `return` runs while the loop's completion waits.
    {"const it = { [Symbol.iterator]() { return { next: () => ({ value: 1, done: false }),\n"
     "  return() { churn(); return {}; } }; } };\n"
     "$F f() { for (const x of it) { $S 0; throw { name: 'closed-' + x }; } }\ndrive(() => f());",
     {"threw closed-1"}},
    {"const it = { [Symbol.iterator]() { return { next: () => ({ value: 1, done: false }),\n"
     "  return() { churn(); return {}; } }; } };\n"
     "$F f() { for (const x of it) { $S 0; return { toString() { return 'left-' + x; } }; } }\ndrive(() => f());",
     {"done left-1"}},
    {"$F f() { try { $S 0; return { toString() { return 'returned'; } }; } finally { churn(); } }\ndrive(() => f());",
     {"done returned"}},
    // Many rounds, so that collections fall at every point of the block.
    {"$F f() { let ok = 0; for (let r = 0; r < 30; r++) { try { try { $S 0; throw { t: 'ft' + r, p: { q: [r] } }; }\n"
     "  finally { churn(1000); } } catch (e) { if (e.t === 'ft' + r && e.p.q[0] === r) ok++; } } return ok; }\n"
     "drive(() => f());",
     {"done 30"}},
    {"$F f() { let ok = 0; for (let r = 0; r < 30; r++) { try { try { $S 0; throw new RangeError('m' + r); }\n"
     "  finally { churn(1000); } } catch (e) { if (e instanceof RangeError && e.message === 'm' + r) ok++; } }\n"
     "  return ok; }\ndrive(() => f());",
     {"done 30"}},
};

// The same at the top level, where the exception may end the run.
const testing::ScriptCase k_pending_across_finally_at_top[] = {
    {"try { throw { p: { q: 1 } }; } finally { churn(); }", "Uncaught { p: { q: 1 } }"},
    {"let r; try { try { throw { p: 'Q' }; } finally { churn(); } } catch (e) { r = JSON.stringify(e); }\nr",
     "{\"p\":\"Q\"}"},
};

// Enough garbage for a collection to fall due in the block as a server
// collects; with a collection after every allocation, a little is enough.
constexpr char k_churn_when_due[] =
    "function churn(n = 5000) { const a = []; for (let i = 0; i < n; i++) a.push({ i, s: [i] }); return a.length; }\n";
constexpr char k_churn_every_allocation[] =
    "function churn() { const a = [{ i: 0, s: [0] }]; a.push({ i: 1 }); return a.length; }\n";

void check_pending_across_finally(const char* churn) {
    std::vector<std::string> sources;
    std::vector<testing::KindsCase> rows;
    sources.reserve(std::size(k_pending_across_finally));
    for (const testing::KindsCase& row : k_pending_across_finally) {
        sources.push_back(churn + std::string(row.source));
        rows.push_back(testing::KindsCase{sources.back().c_str(), row.console});
    }
    testing::check_in_every_kind(rows);
    for (const testing::ScriptCase& row : k_pending_across_finally_at_top) {
        SCOPED_TRACE(row.source);
        EXPECT_EQ(testing::run_in_realm(churn + std::string(row.source)).text, row.expected);
    }
}

TEST(CollectorWhenDue, CompletionsPendingAcrossFinallyKeepTheirValues) {
    ModeScope mode(CollectionMode::WhenDue);
    check_pending_across_finally(k_churn_when_due);
}

TEST(CollectorEveryAllocation, CompletionsPendingAcrossFinallyKeepTheirValues) {
    ModeScope mode(CollectionMode::EveryAllocation);
    check_pending_across_finally(k_churn_every_allocation);
}

// Natives and suspended frames that call back into script, each callback
// making garbage and holding its own values across statements: with a
// collection before every statement, every result stays what it is when
// collections are rare.
const testing::ScriptCase k_callbacks_under_collection[] = {
    {"function d(n) { const o = {v: n}; const r = n ? d(n - 1) : 0; return r + o.v; }\nd(60)", "1830"},
    {"function r(n) { const o = {v: n}; return n ? [n].map(() => r(n - 1))[0] + o.v : 0; }\nr(30)", "465"},
    {"[{v: 3}, {v: 1}, {v: 2}].sort((a, b) => { const t = {d: a.v - b.v}; return t.d; }).map((o) => o.v).join()",
     "1,2,3"},
    {"'a1b2'.replace(/\\d/g, (m) => { const o = {s: '<' + m + '>'}; return o.s; })", "a<1>b<2>"},
    {"const o = {get x() { const t = {v: 5}; return t; }};\no.x.v", "5"},
    {"const p = new Proxy({a: 1}, {get(t, k) { const box = {v: t[k]}; return box; },\n"
     "  has(t, k) { const r = {h: k === 'a'}; return r.h; }});\np.a.v + ('a' in p ? 1 : 0)",
     "2"},
    {"const it = {[Symbol.iterator]() { let i = 0; return {next() { const r = {value: {v: i}, done: i++ >= 3}; "
     "return r; }}; }};\nlet s = 0;\nfor (const x of it) { const y = {w: x.v}; s += y.w; }\ns",
     "3"},
    {"const [a, ...rest] = {[Symbol.iterator]() { let i = 0; return {next: () => ({value: {v: i}, done: i++ > 2})}; "
     "}};\na.v + rest.map((o) => o.v).join()",
     "01,2"},
    {"Promise.resolve({v: 1}).then((o) => { const p = {v: o.v + 1}; return p; }).then((p) => console.log(p.v));\n0",
     "0", {"2"}},
    {"function* g() { const o = {v: 1}; yield o; const p = {v: o.v + 1}; yield p; }\nconst it = g();\n"
     "const a = it.next().value;\nconst b = it.next().value;\na.v + b.v",
     "3"},
    {"async function f(x) { const o = {v: x}; await null; const p = {v: o.v * 2}; await null; return p.v + o.v; }\n"
     "f(2).then((v) => console.log(v));\n0",
     "0", {"6"}},
    {"async function* ag() { const o = {v: 1}; yield o; await null; yield {v: o.v + 1}; }\n"
     "(async () => { let s = 0; for await (const x of ag()) { const y = {v: x.v}; s += y.v; } console.log(s); })();\n0",
     "0", {"3"}},
    {"const d = Temporal.Duration.from({hours: 1, minutes: 30});\nconst e = d.add({minutes: 45});\n"
     "e.hours + ':' + e.minutes",
     "2:15"},
    {"const t = new Float64Array([3, 1, 2]);\nt.sort((a, b) => { const o = {d: a - b}; return o.d; });\n"
     "Array.from(t.map((x) => { const k = {v: x * 2}; return k.v; })).join()",
     "2,4,6"},
    {"JSON.parse('{\"a\":[1,2]}', function (k, v) { const o = {v}; return o.v; }).a.join()", "1,2"},
    {"const m = new Map([[{k: 1}, {v: 2}]]);\nlet s = 0;\nm.forEach((v, k) => { const t = {s: v.v + k.k}; s += t.s; });\ns",
     "3"},
    // The value thrown out of a loop waits while the iterator's `return`
    // runs.
    {"let closed = 0;\nconst it = {[Symbol.iterator]() { return {next: () => ({value: {v: 1}, done: false}),\n"
     "  return() { const g = {c: 1}; closed += g.c; return {}; }}; }};\n"
     "let r;\ntry { for (const o of it) { const t = {v: o.v + 1}; throw t; } } catch (e) { r = closed + e.v; }\nr",
     "3"},
    {"class A { #x = {v: 4}; get v() { const t = {v: this.#x.v}; return t.v; } }\nclass B extends A { "
     "constructor() { const pre = {v: 1}; super(); this.w = pre.v; } }\nconst b = new B();\nb.v + b.w",
     "5"},
};

TEST(CollectorEveryAllocation, CallbacksAndSuspendedFramesKeepTheirValues) {
    {
        ModeScope mode(CollectionMode::WhenDue);
        testing::check_script_cases(k_callbacks_under_collection);
    }
    ModeScope mode(CollectionMode::EveryAllocation);
    testing::check_script_cases(k_callbacks_under_collection);
}

// Garbage made at a statement of its own, where a collection may run.
const char k_junk[] = "function junk() { const g = [{}, [1]]; return g.length; }\n";

// The builtins that let collections run inside their callbacks: each
// callback makes garbage and the values it keeps or returns are held only
// by the builtin while it goes on (its locals, its value vectors, the
// records it builds). With a collection before every statement and freed
// ids never handed out again, any value the builtin held where the
// collector does not look ends the run at its next use.
const testing::ScriptCase k_builtin_callbacks_under_collection[] = {
    {"const kept = [];\n[1, 2, 3].forEach((x) => { const o = {v: x}; junk(); kept.push(o); });\n"
     "kept.map((o) => o.v).join()",
     "1,2,3"},
    {"[1, 2, 3].map((x) => { const o = {v: x * 2}; junk(); return o; }).map((o) => o.v).join()", "2,4,6"},
    {"[{v: 1}, {v: 2}, {v: 3}].filter((o) => { junk(); return o.v !== 2; }).map((o) => o.v).join()", "1,3"},
    {"[1, 2, 3].reduce((acc, x) => { junk(); return {s: acc.s + x}; }, {s: 0}).s", "6"},
    {"[1, 2, 3].reduceRight((acc, x) => { junk(); return {s: acc.s + x}; }, {s: ''}).s", "321"},
    {"[{v: 1}, {v: 2}].reduce((a, b) => { junk(); return {v: a.v + b.v}; }).v", "3"},
    {"[1, 2, 3].some((x) => { junk(); return x === 2; }) + ',' + [1, 2].every((x) => { junk(); return x > 0; })",
     "true,true"},
    {"const a = [{v: 1}, {v: 2}, {v: 3}];\n"
     "[a.find((o) => { junk(); return o.v > 1; }).v, a.findIndex((o) => { junk(); return o.v > 1; }),\n"
     " a.findLast((o) => { junk(); return o.v < 3; }).v, a.findLastIndex((o) => { junk(); return o.v < 3; })]"
     ".join()",
     "2,1,2,1"},
    // The arrays the callback answers are walked after it returns.
    {"[1, 2].flatMap((x) => { junk(); return [{v: x}, {v: x * 10}]; }).map((o) => o.v).join()", "1,10,2,20"},
    {"[1, 2].flatMap((x) => { const inner = [{v: x}]; junk();\n"
     "  return new Proxy(inner, {get(t, k) { junk(); return t[k]; }}); }).map((o) => o.v).join()",
     "1,2"},
    {"const a = [];\nfor (let i = 0; i < 24; i++) a.push({v: (i * 7) % 24});\n"
     "a.sort((x, y) => { const t = {d: x.v - y.v}; junk(); return t.d; });\na.map((o) => o.v).join()",
     "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23"},
    {"[{s: 'b'}, {s: 'a'}, {s: 'c'}].map((o) => ({toString() { junk(); return o.s; }})).sort().join()", "a,b,c"},
    {"Array.from(new Set([1, 2, 3]), (x) => { junk(); return {v: x}; }).map((o) => o.v).join()", "1,2,3"},
    {"function* g() { for (let i = 0; i < 3; i++) { junk(); yield {v: i}; } }\n"
     "Array.from(g(), (o) => { junk(); return {w: o.v + 1}; }).map((o) => o.w).join()",
     "1,2,3"},
    {"Array.from({length: 3}, (u, i) => { junk(); return {v: i}; }).map((o) => o.v).join()", "0,1,2"},
    {"const m = new Map({[Symbol.iterator]() { let i = 0; return {next() { junk();\n"
     "  return i < 3 ? {value: [{k: i}, {v: i++}], done: false} : {done: true}; }}; }});\n"
     "[...m].map(([k, v]) => k.k + v.v * 10).join()",
     "0,11,22"},
    {"const entry = (k, v) => ({get 0() { junk(); return {k}; }, get 1() { junk(); return {v}; }});\n"
     "const m = new Map([entry(1, 2), entry(3, 4)]);\n[...m].map(([k, v]) => k.k + ':' + v.v).join()",
     "1:2,3:4"},
    {"const s = new Set({[Symbol.iterator]() { let i = 0; return {next() { junk();\n"
     "  return i < 3 ? {value: {v: i++}, done: false} : {done: true}; }}; }});\n[...s].map((o) => o.v).join()",
     "0,1,2"},
    {"const m = new Map([[1, {v: 1}], [2, {v: 2}]]);\nconst got = [];\n"
     "m.forEach((v, k, map) => { junk(); got.push({s: v.v + k}); if (k === 1) map.set(3, {v: 3}); });\n"
     "got.map((o) => o.s).join()",
     "2,4,6"},
    {"const s = new Set([{v: 1}, {v: 2}]);\nlet t = {n: 0};\n"
     "s.forEach((o) => { junk(); t = {n: t.n + o.v}; if (o.v === 1) s.add({v: 4}); });\nt.n",
     "7"},
    {"const g = Map.groupBy([1, 2, 3], (x) => { junk(); return {k: x % 2}; });\n"
     "[...g].map(([k, v]) => k.k + ':' + v.join('')).join()",
     "1:1,0:2,1:3"},
    {"const g = Map.groupBy((function* () { for (let i = 0; i < 4; i++) yield {v: i}; })(),\n"
     "  (o) => { junk(); return o.v % 2; });\ng.get(0).map((o) => o.v).join() + ';' + g.get(1).map((o) => o.v).join()",
     "0,2;1,3"},
    {"const g = Object.groupBy((function* () { for (let i = 0; i < 4; i++) yield {v: i}; })(),\n"
     "  (o) => { junk(); return o.v % 2 ? 'odd' : 'even'; });\n"
     "g.even.map((o) => o.v).join() + ';' + g.odd.map((o) => o.v).join()",
     "0,2;1,3"},
    {"'a1b2c3'.replace('b2', (m) => { const o = {s: '<' + m + '>'}; junk(); return o.s; })", "a1<b2>c3"},
    {"'xaxa'.replaceAll('a', (m, at) => { junk(); return {toString() { junk(); return '' + at; }}; })",
     "x1x3"},
    {"JSON.stringify(JSON.parse('{\"a\":[1,{\"b\":2}],\"c\":3}', function (k, v) { junk();\n"
     "  return typeof v === 'number' ? {n: v} : v; }))",
     "{\"a\":[{\"n\":1},{\"b\":{\"n\":2}}],\"c\":{\"n\":3}}"},
    {"JSON.stringify({a: 1, b: [2, {c: 3}]}, (k, v) => { junk(); return typeof v === 'number' && k !== 'n' ? {n: v} : v; })",
     "{\"a\":{\"n\":1},\"b\":[{\"n\":2},{\"c\":{\"n\":3}}]}"},
    // Builtins inside builtins' callbacks.
    {"[[1, 2], [3]].map((row) => row.reduce((a, x) => { junk(); return {s: a.s + x}; }, {s: 0})).map((o) => o.s)"
     ".join()",
     "3,3"},
    {"[1, 2].map((x) => [x].flatMap((y) => Array.from([y, y], (z) => { junk(); return {v: z}; })))\n"
     "  .map((r) => r.map((o) => o.v).join('')).join()",
     "11,22"},
    {"const m = new Map([[1, [3, 1, 2]]]);\nlet out;\n"
     "m.forEach((v) => { out = v.map((x) => ({x})).sort((a, b) => { junk(); return a.x - b.x; }); });\n"
     "out.map((o) => o.x).join()",
     "1,2,3"},
    // An exception thrown from a callback, and the iterator it closes.
    {"let caught;\ntry { [1, 2, 3].forEach((x) => { const o = {v: x}; junk(); if (x === 2) throw o; }); }\n"
     "catch (e) { caught = e; }\njunk();\ncaught.v",
     "2"},
    {"let closed = 0;\n"
     "const it = {[Symbol.iterator]() { return {next: () => ({value: {v: 1}, done: false}),\n"
     "  return() { junk(); closed++; return {}; }}; }};\n"
     "let r;\ntry { Array.from(it, (o) => { junk(); throw {v: o.v + 1}; }); } catch (e) { r = closed + e.v; }\nr",
     "3"},
    {"let r;\ntry { new Map({[Symbol.iterator]() { return {next() { junk(); throw {m: 'bad'}; }}; }}); }\n"
     "catch (e) { junk(); r = e.m; }\nr",
     "bad"},
    {"let r;\ntry { [3, 1, 2].sort((a, b) => { junk(); if (a + b === 3) throw new Error('cmp ' + a + b); return a - b; }); }"
     "\ncatch (e) { junk(); r = e.message; }\nr",
     "cmp 12"},
};

void check_builtin_callbacks() {
    std::vector<testing::ScriptCase> rows;
    std::vector<std::string> sources;
    sources.reserve(std::size(k_builtin_callbacks_under_collection));
    for (const testing::ScriptCase& row : k_builtin_callbacks_under_collection) {
        sources.push_back(std::string(k_junk) + row.source);
        rows.push_back(testing::ScriptCase{sources.back().c_str(), row.expected, row.console, row.limits});
    }
    testing::check_script_cases(rows);
}

TEST(CollectorEveryAllocation, BuiltinsKeepWhatTheirCallbacksAnswer) {
    {
        ModeScope mode(CollectionMode::WhenDue);
        check_builtin_callbacks();
    }
    ModeScope mode(CollectionMode::EveryAllocation);
    check_builtin_callbacks();
}

// Garbage made inside one loop, one function call or one callback is
// reclaimed while it runs.
TEST(CollectorWhenDue, ReclaimsInsideLoopsAndCalls) {
    ModeScope mode(CollectionMode::WhenDue);
    RunLimits limits;
    limits.memory_limit = std::uint64_t{24} << 20;
    // A million objects take a sanitizer build longer than run_code's CPU
    // budget; memory is what is tested.
    limits.cpu_limit_ms = 600'000;
    // 500 rounds of 2,000 objects need about 100 MB unless reclaimed.
    const testing::ScriptCase cases[] = {
        {"let kept = 0;\nfor (let i = 0; i < 500; i++) { const a = []; for (let j = 0; j < 2000; j++) a.push({j}); "
         "kept += a.length; }\nkept",
         "1000000", {}, limits},
        {"function run() { let kept = 0; for (let i = 0; i < 500; i++) { const a = []; "
         "for (let j = 0; j < 2000; j++) a.push({j}); kept += a.length; } return kept; }\nrun()",
         "1000000", {}, limits},
    };
    testing::check_script_cases(cases);
}

// A source of `count` top-level statements that each make about 2.5 MB of
// objects and drop them.
std::string churning_statements(int count) {
    std::string source =
        "function churn() { let a = []; for (let i = 0; i < 10000; i++) a.push({i, s: 'x' + i}); return a.length; }\n";
    for (int i = 0; i < count; ++i) source += "churn();\n";
    return source;
}

TEST(CollectorWhenDue, ReclaimsWhatStatementsAndJobsDrop) {
    ModeScope mode(CollectionMode::WhenDue);
    RunLimits limits;
    limits.memory_limit = std::uint64_t{20} << 20;
    // 20 statements or jobs of 2.5 MB each need 50 MB unless reclaimed.
    std::uint64_t peak = 0;
    testing::ScriptOutcome by_statement = testing::run_in_realm(churning_statements(20), limits, &peak);
    EXPECT_EQ(by_statement.text, "10000");
    EXPECT_LE(peak, limits.memory_limit);
    testing::ScriptOutcome by_job = testing::run_in_realm(
        churning_statements(0) +
            "var n = 0;\nfor (let i = 0; i < 20; i++)\n"
            "  Promise.resolve().then(() => { n += churn(); if (n === 200000) console.log('all'); });\n'queued'",
        limits);
    EXPECT_EQ(by_job.text, "queued");
    EXPECT_EQ(by_job.console, std::vector<std::string>{"all"});
}

// A loop whose garbage is short-lived refills the slots the collector freed
// and stays near what it keeps, however much it makes: the slots the stores
// keep for reuse are neither taken for live memory nor left free while the
// account grows.
TEST(CollectorWhenDue, ShortLivedGarbageKeepsThePeakNearWhatIsKept) {
    ModeScope mode(CollectionMode::WhenDue);
    // About 60 MB of objects, closures and environments, a few bytes kept.
    EXPECT_LE(testing::peak_above_empty_run(
                  "function counter(start) { let n = start; return { inc() { n++; return n; }, get() { return n; } }; }\n"
                  "function adder(k) { return (x) => x + k; }\n"
                  "let total = 0;\n"
                  "for (let i = 0; i < 60000; i++) { const c = counter(i); c.inc(); total += adder(i)(c.get()); }\n"
                  "total",
                  "3600000000"),
              std::uint64_t{8} << 20);
}

// Patterns made and dropped are freed with their objects: twenty compiles
// of 16 KiB patterns, a megabyte each, peak near what a few of them hold,
// not all twenty. (The small numbers every stack holds must not keep the
// first patterns of a run.)
TEST(CollectorWhenDue, DroppedPatternsAreFreed) {
    ModeScope mode(CollectionMode::WhenDue);
    EXPECT_LE(testing::peak_above_empty_run(
                  "let p = 'a'.repeat(2 ** 14); let n = 0; for (let i = 0; i < 20; i++) { new RegExp(p + i); n++ } n",
                  "20"),
              std::uint64_t{12} << 20);
}

// A run that keeps almost nothing stays near one collection's allowance
// above an empty run, whatever kind of garbage it makes (the peak of such
// runs is what the allowance sets): objects whose properties come and go,
// class instances made by methods, closures with their environments, and
// match results. Each makes several MiB in all; the bound leaves room for
// what the statement that passes the mark makes and for the stores' chunks.
TEST(CollectorWhenDue, ShortLivedGarbageStaysWithinOneAllowance) {
    ModeScope mode(CollectionMode::WhenDue);
    struct Row {
        const char* source;
        const char* expected;
    };
    const Row rows[] = {
        {"let total = 0;\n"
         "for (let i = 0; i < 30000; i++) { const o = { a: i, b: 1 }; o['k' + (i % 10)] = i; delete o.b; total += o.a; }\n"
         "total",
         "449985000"},
        {"class V { constructor(x) { this.x = x; } add(o) { return new V(this.x + o.x); } }\n"
         "let v = new V(0); const one = new V(1);\n"
         "for (let i = 0; i < 30000; i++) v = v.add(one);\n"
         "v.x",
         "30000"},
        {"function adder(k) { let n = k; return (x) => x + n; }\n"
         "let total = 0;\n"
         "for (let i = 0; i < 30000; i++) total += adder(i)(1);\n"
         "total",
         "450015000"},
        {"let total = 0;\n"
         "for (let i = 0; i < 20000; i++) { const m = /(\\d+)-(\\d+)/.exec('a' + i + '-' + (i + 1)); total += m[2] - m[1]; }\n"
         "total",
         "20000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        EXPECT_LE(testing::peak_above_empty_run(row.source, row.expected), std::uint64_t{3} << 19);
    }
}

// A closure made at each call keeps its activation until a collection
// frees it; the next calls refill the freed records. Refilled, they are
// garbage made again, and the run collects as often as if they were new:
// the peak stays where a few thousand calls put it, however many follow.
// (Counted as nothing, the records a collection frees would only push the
// next one further out, and the store would grow by all of them each
// time.) Ten locals take a layout's shared name table, so a call allocates
// nothing but the closure.
TEST(CollectorWhenDue, ClosuresMadePerCallKeepAPeakFlatInTheCallCount) {
    ModeScope mode(CollectionMode::WhenDue);
    struct Row {
        // The calls of `step`, with `count` for their number.
        const char* calls;
    };
    const Row rows[] = {
        {"for (var i = 0; i < count; i++) step(i);"},
        {"for (var i = 0; i < count; i++) { step(i); [1].forEach(keep); }"},
        {"for (var i = 0; i < count; i++) [i].forEach(step);"},
    };
    const auto source = [](const Row& row, int count) {
        return "var s = 0; var keep; var count = " + std::to_string(count) +
               ";\n"
               "function step(k) {\n"
               "  var v0 = k, v1 = k + 1, v2 = k + 2, v3 = k + 3, v4 = k + 4, v5 = k + 5, v6 = k + 6, v7 = k + 7,"
               " v8 = k + 8, v9 = k + 9;\n"
               "  keep = function (v) { s += v; };\n"
               "  return v0 + v9;\n"
               "}\n" +
               std::string(row.calls) + "\ntypeof keep";
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.calls);
        const std::uint64_t few = testing::peak_above_empty_run(source(row, 25'000), "function");
        const std::uint64_t many = testing::peak_above_empty_run(source(row, 200'000), "function");
        EXPECT_LE(many, few + few / 4) << "25,000 calls: " << few << " bytes, 200,000 calls: " << many << " bytes";
    }
}

// A loop that keeps nothing, run below `depth` script calls.
std::string garbage_loop_at_depth(int depth, const char* loop) {
    return "function f(n) { if (n > 1) return f(n - 1); " + std::string(loop) + " }\nf(" + std::to_string(depth) + ")";
}

struct Collections {
    std::uint64_t made = 0;
    // Suspended call levels fed from what an earlier collection read.
    std::uint64_t levels_fed = 0;
};

// The collections a run of `source` made, in the mode that servers use,
// under a memory limit far above what it holds.
Collections collections_of(const std::string& source) {
    JsExpected<Program> program = parse_program(source);
    EXPECT_TRUE(program.has_value());
    if (!program) return {};
    Collections made;
    std::string answer;
    auto ran = run_with_stack(k_engine_stack_bytes, [&] {
        memory::AccountScope account(std::uint64_t{1} << 30);
        Interpreter interp(RealmSetup::Full);
        RunLimits limits;
        limits.cpu_limit_ms = 600'000;
        interp.set_limits(limits);
        JsResult result = interp.run_program(*program);
        answer = result ? interp.display_value(*result, true, 0) : interp.render_uncaught(result.error());
        made.made = interp.collections;
        made.levels_fed = interp.call_levels_fed;
    });
    EXPECT_TRUE(ran.has_value());
    EXPECT_EQ(answer, "undefined") << source;
    return made;
}

std::uint64_t collections_made(const std::string& source) { return collections_of(source).made; }

// A collection inside running code reads the native stack. Below a deep
// stack that stays, each level is read once and then fed from what was
// kept, so collections run about as often as below one call; below a deep
// stack entered anew between collections every level is read again, and
// the next collection waits for proportionally more allocation.
TEST(CollectorWhenDue, OnlyAStackReadAgainIsReadLessOften) {
    ModeScope mode(CollectionMode::WhenDue);
    const std::string again = "function f(n) { if (n > 1) return f(n - 1); "
                              "for (let i = 0; i < 1000; i++) ({a: i}); }\n"
                              "for (let j = 0; j < 100; j++) f(";
    const char* loop = "for (let i = 0; i < 100000; i++) ({a: i});";
    const std::uint64_t shallow = collections_made(garbage_loop_at_depth(1, loop));
    const std::uint64_t deep = collections_made(garbage_loop_at_depth(150, loop));
    const std::uint64_t shallow_again = collections_made(again + "1)");
    const std::uint64_t deep_again = collections_made(again + "500)");
    EXPECT_GT(shallow, 8u);
    EXPECT_GE(deep * 5, shallow * 4) << "depth 1: " << shallow << " collections, depth 150: " << deep;
    EXPECT_GT(shallow_again, 8u);
    EXPECT_LE(deep_again * 2, shallow_again)
        << "entered anew at depth 1: " << shallow_again << " collections, at depth 500: " << deep_again;
}

// Below a deep stack of calls, each collection after the first reads again
// only the frames that ran since the one before: every suspended level is
// fed from what the first read kept. (Builds with assertions also check at
// each collection that a fresh read of those levels names nothing the
// collection left unmarked.)
TEST(CollectorWhenDue, SuspendedCallLevelsAreReadOnce) {
    ModeScope mode(CollectionMode::WhenDue);
    const Collections deep =
        collections_of(garbage_loop_at_depth(300, "for (let i = 0; i < 200000; i++) ({a: i});"));
    ASSERT_GT(deep.made, 2u);
    EXPECT_GE(deep.levels_fed, (deep.made - 1) * 299) << deep.made << " collections";
}

// However deep the stack, the run's memory limit still comes first: near
// it, collections run before the limit is passed, so a loop that keeps
// nothing ends at the step limit with little room above an empty run.
TEST(CollectorWhenDue, DeepStacksStillCollectBeforeTheLimit) {
    ModeScope mode(CollectionMode::WhenDue);
    RunLimits limits;
    limits.cpu_limit_ms = 600'000;
    std::uint64_t empty = 0;
    ASSERT_EQ(testing::run_in_realm("0", limits, &empty).text, "0");
    limits.memory_limit = empty + (std::uint64_t{2} << 20);
    limits.step_limit = 1'000'000;
    struct Row {
        int depth;
        const char* loop;
    };
    const Row rows[] = {
        {1, "for (;;) ({a: 1});"},
        {250, "for (;;) ({a: 1});"},
        {500, "for (;;) ({a: 1});"},
        {500, "for (;;) [1, 2, 3].map((x) => ({x}));"},
    };
    for (const Row& row : rows) {
        const std::string source = garbage_loop_at_depth(row.depth, row.loop);
        std::uint64_t peak = 0;
        EXPECT_EQ(testing::run_in_realm(source, limits, &peak).text, testing::k_step_limit_text)
            << source << " held " << peak << " bytes";
    }
}

// Ids are kept out of this test's own frames in this form: the stack scan
// would take a plain one for a live reference.
constexpr std::uint32_t k_id_mask = 0x5a5a5a5au;
using MaskedIds = std::array<std::uint32_t, 16>;

// Objects nothing refers to, by their masked ids.
__attribute__((noinline)) MaskedIds make_garbage_objects(Interpreter& interp) {
    MaskedIds masked{};
    for (std::uint32_t& id : masked) id = interp.objects.alloc_object(std::nullopt) ^ k_id_mask;
    return masked;
}

// What deeper calls leave behind: the stack below the caller's frame full
// of the ids, as calls that worked on the objects leave it.
__attribute__((noinline)) void leave_ids_below(const MaskedIds& masked) {
    std::array<std::uint32_t, 4096> words;
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = masked[i % masked.size()] ^ k_id_mask;
    asm volatile("" : : "r"(words.data()) : "memory");
}

// A collection at a safe point reads the stack from its own frames up;
// what deeper calls left below the safe point's frame is no reference, and
// the garbage it names is freed.
TEST(CollectorEverySafePoint, WhatDeeperCallsLeftOnTheStackKeepsNothing) {
    ModeScope mode(CollectionMode::EverySafePoint);
    JsExpected<Program> program = parse_program("0");
    ASSERT_TRUE(program.has_value());
    std::uint64_t collected = 0;
    std::size_t kept = 0;
    auto ran = run_with_stack(k_engine_stack_bytes, [&] {
        memory::AccountScope account(std::uint64_t{1} << 30);
        Interpreter interp(RealmSetup::Full);
        // The run sets its safe points to collect.
        if (!interp.run_program(*program)) return;
        // The first object's id is the store's size before it, a number
        // the engine's own frames may hold.
        interp.objects.alloc_object(std::nullopt);
        const MaskedIds masked = make_garbage_objects(interp);
        // Statements collect at intervals in this mode: the first safe point
        // that collects comes within a few hundred.
        const std::uint64_t before = interp.collections;
        for (int i = 0; i < 1000 && interp.collections == before; ++i) {
            leave_ids_below(masked);
            interp.statement_safe_point();
        }
        collected = interp.collections - before;
        for (std::uint32_t id : masked) kept += interp.objects.raw_record(id ^ k_id_mask).collected ? 0 : 1;
    });
    ASSERT_TRUE(ran.has_value());
    ASSERT_EQ(collected, 1u);
    EXPECT_EQ(kept, 0u);
}

// The records behind objects (generator frames, promise states, compiled
// patterns, iterator state, ...) that a script still holds keep working
// while garbage of the same kind is made and freed around them: in the
// checking mode a record freed too early ends the run at its next use, and
// with reuse the garbage would take its slot.
const testing::ScriptCase k_side_records_kept[] = {
    {"function* g() { let n = 0; while (true) n += yield n; }\nvar it = g(); it.next(); it.next(5);\n"
     "for (let i = 0; i < 300; i++) { const t = g(); t.next(); }\nit.next(2).value",
     "7"},
    {"var settle; var p = new Promise((r) => { settle = r; });\np.then((v) => console.log('got ' + v));\n"
     "for (let i = 0; i < 300; i++) { new Promise(() => {}); Promise.resolve(i); }\nsettle(5);",
     "undefined", {"got 5"}},
    {"var wake; async function f() { const o = {v: 1}; await new Promise((r) => { wake = r; }); return o.v + 1; }\n"
     "f().then((v) => console.log(v));\n"
     "async function idle() { await new Promise(() => {}); }\n"
     "for (let i = 0; i < 300; i++) { idle(); (async () => {})(); }\nwake();",
     "undefined", {"2"}},
    {"async function* ag() { yield 1; yield 2; }\nvar a = ag();\na.next().then((r) => console.log(r.value));\n"
     "for (let i = 0; i < 300; i++) ag().next();\na.next().then((r) => console.log(r.value));\n0",
     "0", {"1", "2"}},
    {"var re = /(\\d+)/g; var s = 'a1b22c333';\nre.exec(s);\n"
     "for (let i = 0; i < 300; i++) new RegExp('x' + i).test('x' + i);\nre.exec(s)[1] + re.source + re.lastIndex",
     "22(\\d+)5"},
    {"var ms = 'a1b2c3'.matchAll(/\\d/g); ms.next();\nfor (let i = 0; i < 300; i++) 'x1'.matchAll(/\\d/g).next();\n"
     "[...ms].map((m) => m[0]).join()",
     "2,3"},
    {"var h = [1, 2, 3].values().map((x) => x * 10); h.next();\n"
     "for (let i = 0; i < 300; i++) [i].values().filter(Boolean).next();\nh.next().value + h.next().value",
     "50"},
    {"var w = Iterator.from({n: 0, next() { return {value: this.n++, done: false}; }}); w.next();\n"
     "var c = Iterator.concat([1, 2], [3]); c.next();\nvar z = Iterator.zip([[1, 2], [3, 4]]); z.next();\n"
     "for (let i = 0; i < 300; i++) { Iterator.from({next() {}}); Iterator.concat([i]).next(); "
     "Iterator.zip([[i]]).next(); }\n[w.next().value, c.next().value, z.next().value.join('+')].join()",
     "1,2,2+4"},
    {"var d = Temporal.Duration.from({hours: 2});\nfor (let i = 0; i < 300; i++) Temporal.Duration.from({days: i});\n"
     "d.hours + d.add({hours: 1}).hours",
     "5"},
    {"var ds = new DisposableStack(); ds.defer(() => console.log('kept'));\n"
     "for (let i = 0; i < 300; i++) { const t = new DisposableStack(); t.defer(() => {}); t.dispose(); }\n"
     "ds.move().dispose()",
     "undefined", {"kept"}},
    {"{ using r = {[Symbol.dispose]() { console.log('disposed'); }};\n"
     "  for (let i = 0; i < 300; i++) { using x = null; } }",
     "undefined", {"disposed"}},
    {"var done; var pending = new Promise((r) => { done = r; });\n"
     "Promise.all([pending, 1]).then((a) => console.log(a.join()));\n"
     "Promise.allSettled([pending]).then((a) => console.log(a[0].status));\n"
     "for (let i = 0; i < 300; i++) { Promise.all([i]); Promise.any([i]); }\ndone(0);",
     "undefined", {"0,1", "fulfilled"}},
    {"var ex; function C(e) { ex = e; }\ntry { Promise.resolve.call(C, 1); } catch {}\n"
     "for (let i = 0; i < 300; i++) try { Promise.resolve.call(function (e) {}, i); } catch {}\n"
     "ex(1, 2); try { ex(3, 4); } catch (e) { e.message }",
     "Promise resolve function already set"},
    // Held only by running code: a frame on its first run or resumed in
    // place by for-of, a job's promise while the thenable's then runs.
    {"function* g() { for (let i = 0; i < 300; i++) (function* () {})().next(); yield 1; yield 2; }\n"
     "let t = 0; for (const x of g()) { for (let i = 0; i < 300; i++) (function* () {})(); t += x; }\nt",
     "3"},
    {"(async () => { const o = {v: 3}; for (let i = 0; i < 300; i++) (async () => {})(); await null; "
     "for (let i = 0; i < 300; i++) (async () => {})(); console.log(o.v); })();\n0",
     "0", {"3"}},
    {"Promise.resolve({then(r) { for (let i = 0; i < 300; i++) Promise.resolve(i); r(7); }})"
     ".then((v) => console.log(v));\n0",
     "0", {"7"}},
    // Private-name scopes: held by a class's functions, by an inner
    // class's scope, by a suspended frame, and while a method runs.
    {"class K { #v = 5; static has(o) { return #v in o; } get v() { return this.#v; } }\nvar k = new K();\n"
     "for (let i = 0; i < 300; i++) { class T { #v = i; } new T(); }\nk.v + String(K.has(k))",
     "5true"},
    {"function mk() { class O { #a = 'a'; static I = class { #b = 'b'; read(o) { return (#a in o) + o.#b; } }; }"
     " return O.I; }\nvar I = mk();\nfor (let i = 0; i < 300; i++) mk();\nnew I().read(new I())",
     "falseb"},
    {"function mk(v) { return new (class { #v = v; *g() { yield 0; yield this.#v; } })().g(); }\n"
     "var it = mk(4); it.next();\nfor (let i = 0; i < 300; i++) mk(i).next();\nit.next().value",
     "4"},
    {"class R { #v = 6; m() { for (let i = 0; i < 300; i++) { class T { #v = i; } new T(); } return this.#v; } }\n"
     "new R().m()",
     "6"},
};

TEST(CollectorChecking, SideRecordsAScriptKeepsSurviveEveryCollection) {
    ModeScope mode(CollectionMode::Checking);
    testing::check_script_cases(k_side_records_kept);
}

TEST(CollectorReuse, SideRecordsAScriptKeepsSurviveEveryCollection) {
    ModeScope mode(CollectionMode::EverySafePoint);
    testing::check_script_cases(k_side_records_kept);
}

// The private-name scopes still live once a last collection has run after
// `source`, which must answer `expected`.
std::size_t private_scopes_kept(const std::string& source, const std::string& expected) {
    JsExpected<Program> program = parse_program(source);
    EXPECT_TRUE(program.has_value());
    if (!program) return 0;
    std::size_t kept = 0;
    auto ran = run_with_stack(k_engine_stack_bytes, [&] {
        memory::AccountScope account(std::uint64_t{1} << 30);
        Interpreter interp(RealmSetup::Full);
        JsResult result = interp.run_program(*program);
        const std::string answer = result ? interp.display_value(*result, true, 0) : interp.render_uncaught(result.error());
        EXPECT_EQ(answer, expected) << source;
        const JsValue completion = result ? *result : JsValue::undefined();
        interp.collect(std::span<const JsValue>(&completion, 1));
        interp.envs.private_scopes.for_each([&](std::uint32_t, const PrivateNameScope&) { ++kept; });
    });
    EXPECT_TRUE(ran.has_value());
    return kept;
}

// A class evaluation's private-name scope lives as long as something that
// can resolve through it: a dropped class's is freed, one a kept class,
// method, inner class or suspended frame holds stays. A class that declares
// no private names opens no scope.
TEST(CollectorEverySafePoint, DroppedClassesFreeTheirPrivateNameScopes) {
    ModeScope mode(CollectionMode::EverySafePoint);
    struct Row {
        const char* source;
        const char* expected;
        std::size_t kept;
    };
    const Row rows[] = {
        {"let n = 0; for (let i = 0; i < 400; i++) { class C { #x = i; get x() { return this.#x; } } n += new C().x; } n",
         "79800", 0},
        {"const M = (B) => class extends B { #n = 0; bump() { return ++this.#n; } }; class B {}\n"
         "let n = 0; for (let i = 0; i < 400; i++) n += new (M(B))().bump(); n",
         "400", 0},
        {"for (let i = 0; i < 400; i++) { class C { m() {} static s = 1; } } 0", "0", 0},
        {"var kept = []; for (let i = 0; i < 400; i++) { class C { #x = i; static x(o) { return o.#x; } }"
         " if (i % 100 === 0) kept.push([C, new C()]); } kept.map(([C, c]) => C.x(c)).join()",
         "0,100,200,300", 4},
        {"var read; for (let i = 0; i < 400; i++) { class C { #x = i; r() { return this.#x; } } if (i === 7) read = C; }"
         " new read().r()",
         "7", 1},
        {"var inner; for (let i = 0; i < 400; i++) { class O { #a = i; static I = class { #b = 1;"
         " a(o) { return o.#a; } }; static o = new O(); } if (i === 9) inner = O.I; } 0",
         "0", 2},
        {"var it; for (let i = 0; i < 400; i++) { const g = new (class { #v = i; *g() { yield this.#v; } })().g();"
         " if (i === 3) it = g; } it.next().value",
         "3", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        EXPECT_EQ(private_scopes_kept(row.source, row.expected), row.kept);
    }
}

// A loop that makes and drops classes runs in flat memory: the peak of
// twenty thousand evaluations stays where two thousand put it, whether the
// class declares private names, is made by a mixin or declares none.
TEST(CollectorWhenDue, ClassesMadeAndDroppedKeepAPeakFlatInTheirCount) {
    ModeScope mode(CollectionMode::WhenDue);
    const char* loops[] = {
        "let n = 0; for (let i = 0; i < count; i++) { class C { #g = 7; g() { return this.#g; } } n++; } n",
        "const M = (B) => class extends B { #n = 0; bump() { return ++this.#n; } }; class B {}\n"
        "let n = 0; for (let i = 0; i < count; i++) n += new (M(B))().bump(); n",
        "let n = 0; for (let i = 0; i < count; i++) { const C = class {}; if (C) n++; } n",
    };
    for (const char* loop : loops) {
        SCOPED_TRACE(loop);
        const auto source = [&](int count) { return "const count = " + std::to_string(count) + ";\n" + loop; };
        const std::uint64_t few = testing::peak_above_empty_run(source(2'000), "2000");
        const std::uint64_t many = testing::peak_above_empty_run(source(20'000), "20000");
        EXPECT_LE(many, few + few / 4) << "2,000 classes: " << few << " bytes, 20,000 classes: " << many << " bytes";
    }
}

// Freed objects still count against the object limit: it bounds the work
// of making them, not what is kept.
TEST(CollectorWhenDue, TheObjectLimitCountsFreedObjects) {
    ModeScope mode(CollectionMode::EverySafePoint);
    RunLimits limits;
    limits.object_limit = 50000;
    const testing::ScriptCase cases[] = {
        {"function churn() { for (let i = 0; i < 20000; i++) ({}); return 1; }\nchurn();\nchurn();\n'done'", "done",
         {}, limits},
        {"function churn() { for (let i = 0; i < 20000; i++) ({}); return 1; }\nchurn();\nchurn();\nchurn();\n'done'",
         testing::k_allocation_limit_text, {}, limits},
    };
    testing::check_script_cases(cases);
}

// With a collection after every allocation, a loop that makes an object
// per pass collects at every pass, one that makes nothing does not
// collect, and a stride spaces the collections out.
TEST(CollectorEveryAllocation, CollectsAtEachSafePointAfterAnAllocation) {
    const std::string making = "var i = 0;\nwhile (i < 300) { ({}); i = i + 1; }";
    const std::string idle = "var n = 0;\nwhile (n < 300) { n = n + 1; }";
    std::uint64_t every = 0;
    std::uint64_t strided = 0;
    std::uint64_t none = 0;
    {
        ModeScope mode(CollectionMode::EveryAllocation);
        every = collections_of(making).made;
        none = collections_of(idle).made;
    }
    {
        ModeScope mode(CollectionMode::EveryAllocation, 3);
        strided = collections_of(making).made;
    }
    EXPECT_GE(every, 300u);
    EXPECT_LE(none, 3u);
    EXPECT_NEAR(static_cast<double>(strided), static_cast<double>(every) / 3, 2.0);
}

// The run seeds of the whole-engine fuzz target, run as that target runs
// them (the same limits): once as a server collects, once with a
// collection after every allocation. No run may end with an internal error
// (a record freed while still in use ends it so at its next use), and both
// must end alike, unless one ran out of memory: without reuse the checking
// modes hold more.
std::vector<std::filesystem::path> run_seeds() {
    std::vector<std::filesystem::path> seeds;
    for (const auto& entry : std::filesystem::directory_iterator(JS_RUN_SEEDS_DIR))
        if (entry.is_regular_file()) seeds.push_back(entry.path());
    std::sort(seeds.begin(), seeds.end());
    return seeds;
}

RunOutcome run_seed(const std::string& source, CollectionMode mode) {
    ModeScope scope(mode);
    RunLimits limits;
    limits.step_limit = 10'000;
    limits.object_limit = 10'000;
    limits.buffer_limit = std::uint64_t{1} << 20;
    limits.memory_limit = std::uint64_t{32} << 20;
    return run_script(source, limits);
}

bool ran_out_of_memory(const RunOutcome& outcome) {
    return outcome.kind == RunOutcome::Kind::Aborted && outcome.message == k_allocation_limit_message;
}

// The seeds are split into parts, so that CTest's shards share them out.
constexpr int k_seed_parts = 8;

class RunSeeds : public ::testing::TestWithParam<int> {};

TEST_P(RunSeeds, EndAlikeWithACollectionAfterEveryAllocation) {
    const std::vector<std::filesystem::path> seeds = run_seeds();
    ASSERT_FALSE(seeds.empty());
    for (std::size_t i = static_cast<std::size_t>(GetParam()); i < seeds.size(); i += k_seed_parts) {
        SCOPED_TRACE(seeds[i].filename().string());
        std::ifstream in(seeds[i], std::ios::binary);
        const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const RunOutcome due = run_seed(source, CollectionMode::WhenDue);
        const RunOutcome checked = run_seed(source, CollectionMode::EveryAllocation);
        EXPECT_FALSE(checked.kind == RunOutcome::Kind::Aborted && checked.message.starts_with("internal error"))
            << checked.message;
        if (ran_out_of_memory(due) || ran_out_of_memory(checked)) continue;
        EXPECT_EQ(checked.kind, due.kind);
        EXPECT_EQ(checked.message, due.message);
        EXPECT_EQ(checked.completion, due.completion);
        EXPECT_EQ(checked.console_lines, due.console_lines);
    }
}

INSTANTIATE_TEST_SUITE_P(Parts, RunSeeds, ::testing::Range(0, k_seed_parts));

}  // namespace
}  // namespace js
