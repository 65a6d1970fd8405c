// The order in which promise jobs run, row by row as Node runs the same
// programs: reactions and their chains, thenables, async functions that do
// and do not await, the combinators, rejections, finally, and the four
// function kinds. Most rows race a chain of plain reactions (x1, x2, ...)
// against the work under test, so that every extra job a step takes shows
// as a line out of place.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_test_driver.hpp"

namespace js {
namespace {

// A row needs no field for the result text, because the loop below appends the same final 0 to
// each program and so expects the same text from them all. What sets rows apart is the console
// alone.
struct OrderCase {
    // The program without its helper: it calls l() but must not declare a top-level l of its own,
    // since the k_log line put before it already declares that name with const.
    const char* source;
    // The full list of expected lines, in order. Lines printed by the script itself, such as
    // 'sync', come first, and those printed by jobs follow.
    std::vector<std::string> console;
};

// Every row logs through l().
constexpr const char* k_log = "const l = (s) => console.log(s);\n";

// Jobs leave one queue in the order they entered it, so two chains of equal length interleave: a1,
// b1, a2, b2. Reading a row means counting turns. An async function returning 'ap' through await
// reaches its handler on turn two, beside x2. One that returns a promise needs a turn to call
// then, one for that promise's reaction and one for the handler, so 'rp' appears on turn three,
// just before x3. Within a turn, whichever was queued first prints first, which is why the
// position of the x chain in the source matters.
TEST(PromiseJobOrder, JobsRunInTheReferenceOrder) {
    // The finally row shows the count at its longest. The callback runs on turn one; the promise
    // it leads to is then adopted, and 'after f1 1' comes on turn four, ahead of x4. When the
    // callback throws there is nothing to adopt, so 'after f4 f4' comes on turn two, ahead of x2.
    // The getter row shows when then is read: 'get then' prints before x1, as soon as the handler
    // returns p, although calling it waits for a later job. Adjacent raw strings join with nothing
    // between them, so their trailing spaces belong to the program.
    const OrderCase cases[] = {
        {R"JS(Promise.resolve().then(() => l('a1')).then(() => l('a2')).then(() => l('a3')); )JS"
         R"JS(Promise.resolve().then(() => l('b1')).then(() => l('b2')).then(() => l('b3')); l('sync');)JS",
         {"sync", "a1", "b1", "a2", "b2", "a3", "b3"}},
        {R"JS(const t = { then(r) { l('then'); r('t'); } }; Promise.resolve(t).then((v) => l('t:' + v)); )JS"
         R"JS(Promise.resolve().then(() => l('x1')).then(() => l('x2')).then(() => l('x3')); l('sync');)JS",
         {"sync", "then", "x1", "t:t", "x2", "x3"}},
        {R"JS(const t = { then(r) { l('then'); r({ then(r2) { l('inner'); r2('deep'); } }); } }; )JS"
         R"JS(new Promise((r) => r(t)).then((v) => l(v)); )JS"
         R"JS(Promise.resolve().then(() => l('x1')).then(() => l('x2')).then(() => l('x3')).then(() => l('x4'));)JS",
         {"then", "x1", "inner", "x2", "deep", "x3", "x4"}},
        {R"JS(const t = { then(r, j) { r('first'); throw new Error('late'); } }; )JS"
         R"JS(Promise.resolve(t).then((v) => l('ok ' + v), (e) => l('no ' + e.message)); )JS"
         R"JS(const u = { then() { throw 'boom'; } }; Promise.resolve(u).catch((e) => l('caught ' + e)); )JS"
         R"JS(Promise.resolve().then(() => l('x1')).then(() => l('x2'));)JS",
         {"x1", "ok first", "caught boom", "x2"}},
        {R"JS(const p = Promise.resolve(1); Object.defineProperty(p, 'then', { get() { l('get then'); )JS"
         R"JS(return Promise.prototype.then; } }); Promise.resolve().then(() => p).then((v) => l('adopted ' + v)); )JS"
         R"JS(Promise.resolve().then(() => l('x1')).then(() => l('x2')).then(() => l('x3')).then(() => l('x4'));)JS",
         {"get then", "x1", "x2", "x3", "adopted 1", "x4"}},
        {R"JS(async function noAwait() { l('in noAwait'); return 'n'; )JS"
         R"JS(} async function oneAwait() { l('in oneAwait'); await null; l('after await'); return 'o'; )JS"
         R"JS(} noAwait().then((v) => l('noAwait ' + v)); oneAwait().then((v) => l('oneAwait ' + v)); )JS"
         R"JS(Promise.resolve().then(() => l('x1')).then(() => l('x2')).then(() => l('x3')).then(() => l('x4')); )JS"
         R"JS(l('sync');)JS",
         {"in noAwait", "in oneAwait", "sync", "noAwait n", "after await", "x1", "oneAwait o", "x2", "x3",
          "x4"}},
        {R"JS(async function retPromise() { return Promise.resolve('rp'); )JS"
         R"JS(} async function awaitPromise() { return await Promise.resolve('ap'); )JS"
         R"JS(} async function retThenable() { return { then(r) { l('thenable then'); r('rt'); } }; )JS"
         R"JS(} retPromise().then((v) => l(v)); awaitPromise().then((v) => l(v)); retThenable().then((v) => l(v)); )JS"
         R"JS(Promise.resolve().then(() => l('x1')).then(() => l('x2')).then(() => l('x3')).then(() => l('x4')).then(() => l('x5'));)JS",
         {"thenable then", "x1", "ap", "rt", "x2", "rp", "x3", "x4", "x5"}},
        {R"JS(async function a() { l('a start'); await b(); l('a end'); } async function b() { l('b start'); )JS"
         R"JS(await c(); l('b end'); } async function c() { l('c'); } a(); (async () => { for (let i = 0; i < 4; )JS"
         R"JS(i++) { await undefined; l('loop ' + i); } })(); l('sync');)JS",
         {"a start", "b start", "c", "sync", "b end", "loop 0", "a end", "loop 1", "loop 2", "loop 3"}},
        {R"JS(async function f() { try { await Promise.reject(new Error('r')); )JS"
         R"JS(} catch (e) { l('caught ' + e.message); } finally { l('finally'); } throw 'after'; )JS"
         R"JS(} f().catch((e) => l('f rejected ' + e)); )JS"
         R"JS(Promise.reject('x').then(() => l('never'), (e) => l('onRejected ' + e)); )JS"
         R"JS(Promise.resolve().then(() => l('y1')).then(() => l('y2')).then(() => l('y3'));)JS",
         {"caught r", "finally", "onRejected x", "y1", "f rejected after", "y2", "y3"}},
        {R"JS(Promise.resolve(1).finally(() => l('f1')).then((v) => l('after f1 ' + v)); )JS"
         R"JS(Promise.reject(2).finally(() => l('f2')).catch((e) => l('after f2 ' + e)); )JS"
         R"JS(Promise.resolve(3).finally(() => Promise.resolve('ignored')).then((v) => l('after f3 ' + v)); )JS"
         R"JS(Promise.resolve(4).finally(() => { throw 'f4'; }).catch((e) => l('after f4 ' + e)); )JS"
         R"JS(Promise.resolve().then(() => l('x1')).then(() => l('x2')).then(() => l('x3')).then(() => l('x4')).then(() => l('x5'));)JS",
         {"f1", "f2", "x1", "after f4 f4", "x2", "x3", "after f1 1", "after f2 2", "after f3 3", "x4", "x5"}},
        {R"JS(Promise.all([1, Promise.resolve(2), { then(r) { r(3); } }]).then((v) => l('all ' + v)); )JS"
         R"JS(Promise.allSettled([Promise.reject('e'), 5]).then((v) => l('allSettled ' + JSON.stringify(v))); )JS"
         R"JS(Promise.any([Promise.reject('a'), Promise.resolve('b')]).then((v) => l('any ' + v)); )JS"
         R"JS(Promise.race([new Promise(() => {}), Promise.resolve('r')]).then((v) => l('race ' + v)); )JS"
         R"JS(Promise.resolve().then(() => l('x1')).then(() => l('x2')).then(() => l('x3')).then(() => l('x4'));)JS",
         {"x1",
          "allSettled [{\"status\":\"rejected\",\"reason\":\"e\"},{\"status\":\"fulfilled\",\"value\":5}]",
          "any b", "race r", "x2", "all 1,2,3", "x3", "x4"}},
        {R"JS(Promise.all([Promise.reject('no'), Promise.resolve(1)]).catch((e) => l('all rejected ' + e)); )JS"
         R"JS(Promise.any([Promise.reject(1), Promise.reject(2)]).catch((e) => l('any ' + e.constructor.name + ' ' + e.errors)); )JS"
         R"JS(Promise.allSettled([]).then((v) => l('empty settled ' + v.length)); )JS"
         R"JS(Promise.all([]).then((v) => l('empty all ' + v.length)); )JS"
         R"JS(Promise.resolve().then(() => l('x1')).then(() => l('x2')).then(() => l('x3'));)JS",
         {"empty settled 0", "empty all 0", "x1", "all rejected no", "any AggregateError 1,2", "x2", "x3"}},
        {R"JS(const ps = [3, 1, 2].map((n) => { let p = Promise.resolve(n); for (let i = 0; i < n; )JS"
         R"JS(i++) p = p.then((v) => v); return p.then((v) => { l('done ' + v); return v; }); }); )JS"
         R"JS(Promise.all(ps).then((v) => l('all ' + v)); Promise.race(ps).then((v) => l('race ' + v));)JS",
         {"done 1", "done 2", "done 3", "race 1", "all 3,1,2"}},
        {R"JS(function* g() { const x = yield 1; l('g got ' + x); return x * 2; )JS"
         R"JS(} async function* ag() { l('ag start'); const x = yield 1; l('ag got ' + x); await null; )JS"
         R"JS(l('ag after await'); yield Promise.resolve(2); return 3; } const it = g(); )JS"
         R"JS(l('g ' + it.next().value); l('g done ' + it.next(5).value); const a = ag(); )JS"
         R"JS(a.next().then((r) => l('ag1 ' + r.value)); a.next('in').then((r) => l('ag2 ' + r.value)); )JS"
         R"JS(a.next().then((r) => l('ag3 ' + r.value + ' ' + r.done)); a.next().then((r) => l('ag4 ' + r.done)); )JS"
         R"JS(Promise.resolve().then(() => l('x1')).then(() => l('x2')).then(() => l('x3')).then(() => l('x4')).then(() => l('x5')).then(() => l('x6'));)JS",
         {"g 1", "g got 5", "g done 10", "ag start", "ag got in", "x1", "ag1 1", "ag after await", "x2", "x3",
          "ag2 2", "x4", "ag3 3 true", "ag4 true", "x5", "x6"}},
        {R"JS(const o = { async m() { await null; l('method'); }, async *am() { l('am'); yield 1; )JS"
         R"JS(}, *gm() { yield 'gm'; } }; o.m(); o.am().next().then((r) => l('am ' + r.value)); )JS"
         R"JS(l(o.gm().next().value); class C { async m() { l('class m'); await 0; l('class m after'); )JS"
         R"JS(} static async s() { return 'static'; } } new C().m(); C.s().then((v) => l(v)); )JS"
         R"JS(Promise.resolve().then(() => l('x1')).then(() => l('x2')).then(() => l('x3'));)JS",
         {"am", "gm", "class m", "method", "class m after", "static", "x1", "am 1", "x2", "x3"}},
        {R"JS(queueMicrotask(() => l('micro1')); Promise.resolve().then(() => { l('p1'); )JS"
         R"JS(queueMicrotask(() => l('micro2')); }).then(() => l('p2')); (async () => { l('async body'); await 0; )JS"
         R"JS(l('async resumed'); queueMicrotask(() => l('micro3')); await 0; l('async again'); })(); l('sync');)JS",
         {"async body", "sync", "micro1", "p1", "async resumed", "micro2", "p2", "micro3", "async again"}},
        {R"JS(let resolve; const p = new Promise((r) => { resolve = r; }); p.then((v) => l('1 ' + v)); )JS"
         R"JS(p.then((v) => l('2 ' + v)); (async () => l('await ' + (await p)))(); p.then((v) => l('3 ' + v)); )JS"
         R"JS(Promise.resolve().then(() => { l('resolving'); resolve('v'); }); p.then((v) => l('4 ' + v));)JS",
         {"resolving", "1 v", "2 v", "await v", "3 v", "4 v"}},
        {R"JS(class P extends Promise {} const p = P.resolve(1); const q = p.then((v) => { l('sub then ' + v); )JS"
         R"JS(return v + 1; }); l(q instanceof P); q.then((v) => l('sub then2 ' + v)); )JS"
         R"JS(P.all([p, 2]).then((v) => l('P.all ' + v)); )JS"
         R"JS(Promise.resolve().then(() => l('x1')).then(() => l('x2')).then(() => l('x3')).then(() => l('x4'));)JS",
         {"true", "sub then 1", "x1", "sub then2 2", "P.all 1,2", "x2", "x3", "x4"}},
        {R"JS(async function* ag() { yield 'a'; yield 'b'; )JS"
         R"JS(} (async () => { for await (const v of ag()) l('for await ' + v); l('loop end'); })(); )JS"
         R"JS(Promise.resolve().then(() => l('x1')).then(() => l('x2')).then(() => l('x3')).then(() => l('x4')).then(() => l('x5')).then(() => l('x6'));)JS",
         {"x1", "for await a", "x2", "x3", "for await b", "x4", "loop end", "x5", "x6"}},
        {R"JS(const items = [0, 1, 2].map((i) => ({ id: i })); )JS"
         R"JS(Promise.all(items.map((x) => Promise.resolve(x).then((r) => { l('a' + r.id); )JS"
         R"JS(return { ...r, w: r.id * 2 }; }).then((r) => { l('b' + r.id); return r.w + 1; )JS"
         R"JS(}).then((n) => { l('c' + n); return n % 7; }))).then((a) => l('all ' + a)); )JS"
         R"JS(async function step(i) { l('s' + i); const r = await items[i]; l('t' + i); return r.id; )JS"
         R"JS(} Promise.all(items.map((_, i) => step(i).then((n) => { l('u' + n); return n; )JS"
         R"JS(}))).then((a) => l('mapped ' + a));)JS",
         {"s0", "s1", "s2", "a0", "a1", "a2", "t0", "t1", "t2", "b0", "b1", "b2", "u0", "u1", "u2", "c1", "c3",
          "c5", "mapped 0,1,2", "all 1,3,5"}},
        {R"JS(async function thrower() { await null; throw new Error('bad'); )JS"
         R"JS(} thrower().then(() => l('never'), (e) => l('rejected ' + e.message)); )JS"
         R"JS((async () => { try { await thrower(); } catch (e) { l('caught ' + e.message); } })(); )JS"
         R"JS((async () => { const v = await { then(r) { l('thenable'); r('tv'); } }; l('awaited ' + v); })(); )JS"
         R"JS(Promise.resolve().then(() => l('x1')).then(() => l('x2')).then(() => l('x3')).then(() => l('x4')).then(() => l('x5'));)JS",
         {"thenable", "x1", "rejected bad", "caught bad", "awaited tv", "x2", "x3", "x4", "x5"}},
        {R"JS(async function* ag() { try { yield 1; yield 2; } finally { l('ag finally'); await null; )JS"
         R"JS(l('ag finally after await'); } } const it = ag(); it.next().then((r) => l('n ' + r.value)); )JS"
         R"JS(it.return('r').then((r) => l('ret ' + r.value + ' ' + r.done)); )JS"
         R"JS(it.next().then((r) => l('after ' + r.done)); )JS"
         R"JS(Promise.resolve().then(() => l('x1')).then(() => l('x2')).then(() => l('x3')).then(() => l('x4')).then(() => l('x5'));)JS",
         {"x1", "n 1", "ag finally", "x2", "ag finally after await", "x3", "ret r true", "after true", "x4",
          "x5"}},
    };
    // Rows are independent programs, and several reuse top-level names: const t and const p are
    // each declared in more than one. They therefore need separate runs with fresh globals, and
    // cannot be joined into one script. The reference avoids copying each row's vector of lines.
    for (const OrderCase& row : cases) {
        // All rows share the two expectations below, so a failure's line number cannot tell which
        // one broke. The trace adds the row's source to the failure message, without the k_log
        // line or the final 0, and lasts until the end of this pass through the loop.
        SCOPED_TRACE(row.source);
        // The program is put together as the l() helper, the row and a last line holding 0. That 0
        // becomes the script's value, so it does not matter that most rows end in an expression
        // whose value is a promise or undefined. k_log is turned into a std::string first because
        // two C string pointers cannot be added. The console is compared after this call, so the
        // outcome has to include what the jobs printed, not just the script's own lines.
        const testing::ScriptOutcome outcome = testing::run_in_realm(std::string(k_log) + row.source + "\n0");
        // This is the value of the appended 0, so a program that fails to parse or throws at top
        // level shows up here and not only as missing console lines. EXPECT, unlike ASSERT, lets
        // the console comparison and the remaining rows go on after a mismatch.
        EXPECT_EQ(outcome.text, "0");
        // Vector equality checks the number of lines, their text and their order together. One job
        // too many in a step moves its line past the next x line: if a plain thenable took an
        // extra turn, 't:t' would land after x2 instead of before it. A handler that should stay
        // silent, such as the one logging 'never', would add a line and fail the row as well.
        EXPECT_EQ(outcome.console, row.console);
    }
}

}  // namespace
}  // namespace js
