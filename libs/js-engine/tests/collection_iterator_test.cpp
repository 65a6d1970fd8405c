// Map and Set iterators in the full realm: the live walk over the slot
// list, the finished state, the step charged per hole, and the shared
// `next` that steps any supported iterator.

#include <gtest/gtest.h>

#include "engine_test_driver.hpp"

namespace js {
namespace {

using testing::check_script_cases;
using testing::ScriptCase;
using testing::step_limit;

// "v/d" of one step's result.
#define VARN_STEP "function step(it){ var r = it.next(); return JSON.stringify(r.value) + '/' + r.done; }"

TEST(CollectionIterators, WalkTheLiveList) {
    const ScriptCase cases[] = {
        {VARN_STEP "var it = new Map([[1, 'a']]).entries(); [step(it), step(it), step(it)].join(' ')",
         "[1,\"a\"]/false undefined/true undefined/true"},
        {VARN_STEP "var m = new Map([[1, 'a'], [2, 'b']]); var it = m.entries(); m.clear(); m.set('x', 1); step(it)",
         "[\"x\",1]/false"},
        // Made on an empty Map, it sees what is set before its first step.
        {VARN_STEP "var m = new Map(); var it = m.keys(); m.set(1, 2); [step(it), step(it)].join(' ')",
         "1/false undefined/true"},
        // Once done it stays done; a new iterator sees the new entries.
        {VARN_STEP "var m = new Map(); var it = m.values(); step(it); m.set(1, 2); [step(it), step(m.values())].join(' ')",
         "undefined/true 2/false"},
        {"var m = new Map([[1, 1], [2, 2], [3, 3]]); var it = m.keys(); it.next(); m.delete(2); m.delete(1); m.set(1, 1);"
         "[...it].join()",
         "3,1"},
        {"[...new Set([1, 2]).entries()].map(e => e.join(':')).join()", "1:1,2:2"},
        {"[...new Set([1, 2]).keys()].join()", "1,2"},
        {"[...new Map([['a', 1]]).keys(), ...new Map([['a', 1]]).values()].join()", "a,1"},
        {"var m = new Map([[1, 1]]); var a = m.entries().next().value; var b = m.entries().next().value; a !== b && Array.isArray(a)",
         "true"},
        // A collection that stops being a Map or Set finishes the iterator.
        {VARN_STEP "var m = new Map([[1, 1], [2, 2]]); var it = m.keys(); step(it); Set.call(m, [5, 6]); [step(it), step(it)].join(' ')",
         "6/false undefined/true"},
        {VARN_STEP "var m = new Map([[1, 1]]); var it = m.keys(); WeakMap.call(m); step(it)", "undefined/true"},
        {"var s = new Set(); for (var i = 0; i < 5; i++) s.add(i); var out = []; for (var v of s) { out.push(v); if (v < 3) s.add(v + 10); }"
         "out.join()",
         "0,1,2,3,4,10,11,12"},
    };
    check_script_cases(cases);
}

TEST(CollectionIterators, ShareOneNext) {
    const ScriptCase cases[] = {
        {"Object.prototype.toString.call(new Map().keys()) + Object.prototype.toString.call(new Set().values())",
         "[object Map Iterator][object Set Iterator]"},
        {"new Map().keys().next.call({})", "Uncaught TypeError: Iterator.prototype.next called on incompatible receiver"},
        {"JSON.stringify(new Map([[1, 'a']]).entries().next.call([5].values()))", "{\"value\":5,\"done\":false}"},
        {"JSON.stringify([].values().next.call(new Set([7]).values()))", "{\"value\":7,\"done\":false}"},
        {"var p = Object.getPrototypeOf(new Map().keys()); [p === Object.getPrototypeOf(new Set().keys()),"
         "Object.getPrototypeOf(p) === Iterator.prototype, Object.getOwnPropertyNames(p).join()].join()",
         "false,true,next"},
        // Iterator helpers run over them.
        {"new Map([[1, 2], [3, 4]]).keys().map(k => k * 10).toArray().join()", "10,30"},
    };
    check_script_cases(cases);
}

TEST(CollectionIterators, ChargeOneStepPerHole) {
    // The same loops, once deleting the first 5000 entries and once only
    // asking for them: the iterator that skips the 5000 holes pays 5000
    // steps more, which the budget between the two cannot cover.
    const ScriptCase cases[] = {
        {"var m = new Map(); for (var i = 0; i <= 5000; i++) m.set(i, i);"
         "for (var i = 0; i < 5000; i++) m.delete(i); m.keys().next().value",
         testing::k_step_limit_text, {}, step_limit(97500)},
        {"var m = new Map(); for (var i = 0; i <= 5000; i++) m.set(i, i);"
         "for (var i = 0; i < 5000; i++) m.has(i); m.keys().next().value",
         "0", {}, step_limit(97500)},
        {"var m = new Map(); for (var i = 0; i <= 5000; i++) m.set(i, i);"
         "for (var i = 0; i < 5000; i++) m.delete(i); m.keys().next().value",
         "5000"},
    };
    check_script_cases(cases);
}

}  // namespace
}  // namespace js
