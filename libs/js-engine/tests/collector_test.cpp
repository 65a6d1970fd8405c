// The collector: what a script keeps survives every collection, what it
// drops is freed and its memory reused, and the object limit still counts
// every object made.
//
// Every engine test in this binary runs in the checking mode (a collection
// at every safe point, freed ids never handed out again), so a record freed
// while something still holds it ends that test's run with an internal
// error at its next use. VARN_JS_COLLECTION=when-due runs them as a server
// does instead.

#include <cstdlib>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "engine_test_driver.hpp"
#include "interpreter/collector.hpp"

namespace js {
namespace {

const bool g_collection_mode_set = [] {
    const char* mode = std::getenv("VARN_JS_COLLECTION");
    set_collection_mode(mode && std::string_view(mode) == "when-due" ? CollectionMode::WhenDue
                                                                     : CollectionMode::Checking);
    return true;
}();

// Sets the process's collection mode for one test and restores it after.
class ModeScope {
public:
    explicit ModeScope(CollectionMode mode) : m_before(collection_mode_now()) { set_collection_mode(mode); }
    ~ModeScope() { set_collection_mode(m_before); }
    ModeScope(const ModeScope&) = delete;
    ModeScope& operator=(const ModeScope&) = delete;

private:
    CollectionMode m_before;
};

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
     "{}", {"2"}},
    {"async function* ag() { yield {v: 1}; yield {v: 2}; }\nvar g = ag();\n"
     "g.next().then((r) => console.log(r.value.v));\ng.next().then((r) => console.log(r.value.v));",
     "{}", {"1", "2"}},
    {"Promise.all([Promise.resolve({v: 1}), 2]).then((a) => console.log(a[0].v + a[1]));", "{}", {"3"}},
    {"Promise.allSettled([Promise.reject({v: 1})]).then((a) => console.log(a[0].reason.v));", "{}", {"1"}},
    {"var fin = {v: 3};\nPromise.resolve(1).finally(() => console.log(fin.v)).then((x) => console.log(x));",
     "{}", {"3", "1"}},
    {"var thenable = {then(r) { r({v: 4}); }};\nPromise.resolve(thenable).then((x) => console.log(x.v));",
     "{}", {"4"}},
    {"(async () => { await using r = {async [Symbol.asyncDispose]() { console.log('gone'); }}; await null; })();",
     "{}", {"gone"}},
    {"function* inner() { yield {v: 1}; yield {v: 2}; }\nfunction* outer() { yield* inner(); }\n"
     "var o = outer(); o.next();\no.next().value.v",
     "2"},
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

}  // namespace
}  // namespace js
