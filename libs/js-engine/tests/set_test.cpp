// Set in the full realm: SameValueZero values, the slot order, the
// constructor's direct inserts, receivers and the live forEach.

#include <gtest/gtest.h>

#include "engine_test_driver.hpp"

namespace js {
namespace {

using testing::check_script_cases;
using testing::ScriptCase;
using testing::step_limit;

// Worked example: 1, 1, '1', NaN, NaN, 0, -0 leaves four values, 1, '1', NaN and 0. JSON prints
// NaN as null, so the next row checks slot 2 with Object.is, and divides 1 by slot 3: a stored -0
// would give -Infinity. Adding -0 first, with no 0 before it, shows that the sign is dropped on
// insertion too. Objects count by identity, BigInts by value and apart from numbers.
TEST(SetValues, CompareWithSameValueZero) {
    const ScriptCase cases[] = {
        {"JSON.stringify([...new Set([1, 1, '1', NaN, NaN, 0, -0])])", "[1,\"1\",null,0]"},
        {"var s = new Set([1, 1, '1', NaN, NaN, 0, -0]); [s.size, Object.is([...s][2], NaN), 1 / [...s][3]].join()",
         "4,true,Infinity"},
        {"var s = new Set().add(-0); [1 / [...s][0], s.has(0), s.has(-0), s.delete(-0), s.size].join()",
         "Infinity,true,true,true,0"},
        {"var s = new Set([{}, {}]); var o = {}; s.add(o).add(o); s.size", "3"},
        {"var s = new Set([1n, 2n ** 64n]); [s.has(1n), s.has(BigInt('18446744073709551616')), s.has(1), s.has(-1n)].join()",
         "true,true,false,false"},
        {"new Set([undefined, null, false, '']).size", "4"},
    };
    check_script_cases(cases);
}

// Re-adding a deleted value puts it last: 1, 2, 3 without 2, then with 2 again, reads 1, 3, 2, and
// join flattens the spread array into the list. In the last row the iterator has already passed
// 'a' when the set is cleared. If it kept a bare index of 1 while the slots restarted at 0, it
// would miss 'd'.
TEST(SetSlots, KeepInsertionOrderAndHoles) {
    const ScriptCase cases[] = {
        {"var s = new Set([1, 2, 3]); [s.delete(4), s.delete(2), s.size, s.add(2) === s, [...s]].join()",
         "false,true,2,true,1,3,2"},
        {"var s = new Set(['a', 'b', 'c']); s.delete('b'); var n = s.size; s.clear(); var c = s.size;"
         "s.add('d'); [n, c, s.size, [...s]].join()",
         "2,0,1,d"},
        // An iterator made before the clear sees the value appended after it.
        {"var s = new Set(['a', 'b', 'c']); var it = s.values(); it.next(); s.clear(); s.add('d'); [...it].join()", "d"},
    };
    check_script_cases(cases);
}

// A plain call throws, but a call with an object receiver makes that object a set and returns
// undefined, which join prints as nothing, hence ",true". A string is split by code point, so the
// emoji is one value. In the last row `has` answers false instead of refusing the receiver, which
// shows that the set is attached before the iterable is read.
TEST(SetConstructor, InsertsWithoutCallingAdd) {
    const ScriptCase cases[] = {
        {"Set()", "Uncaught TypeError: Constructor Set requires 'new'"},
        {"[new Set().size, new Set(undefined).size, new Set(null).size].join()", "0,0,0"},
        {"new Set(5)", "Uncaught TypeError: number is not iterable"},
        {"[...new Set('a😀a')].join('|')", "a|😀"},
        {"[...new Set(new Set([2, 1, 2])), ...new Set(new Map([[3, 0]]).keys())].join()", "2,1,3"},
        {"Set.prototype.add = function(){ throw 'no'; }; [...new Set([1, 2])].join()", "1,2"},
        {"delete Set.prototype.add; new Set([1, 2]).size", "2"},
        {"var o = {}; var r = Set.call(o, [1]); [r, Set.prototype.has.call(o, 1)].join()", ",true"},
        {"var o = {}; Reflect.apply(Set, o, [[7]]); Set.prototype.has.call(o, 7)", "true"},
        {"class S extends Set {} var s = new S([1, 1, 2]); [s.size, s instanceof S, s instanceof Set].join()",
         "2,true,true"},
        // A failing iterable leaves the empty set on the object.
        {"var o = {}; try { Set.call(o, { [Symbol.iterator]() { throw 'it'; } }); } catch (e) { console.log(e); }"
         "Set.prototype.has.call(o, 1)",
         "false", {"it"}},
    };
    check_script_cases(cases);
}

// Map and WeakSet have methods of the same names and are still refused, so the kind of the
// receiver decides, not its shape. `forEach.call({}, 1)` has a bad receiver and a bad callback;
// the expected message fixes the receiver check as the first. An empty set still rejects a missing
// callback, so that check cannot wait for the first element.
TEST(SetPrototype, RefusesOtherReceivers) {
    const ScriptCase cases[] = {
        {"Set.prototype.size", "Uncaught TypeError: Set.prototype.size called on incompatible receiver"},
        {"Set.prototype.add.call(new Map(), 1)", "Uncaught TypeError: Set.prototype.add called on incompatible receiver"},
        {"Set.prototype.has.call(new WeakSet(), {})",
         "Uncaught TypeError: Set.prototype.has called on incompatible receiver"},
        {"Set.prototype.forEach.call({}, 1)", "Uncaught TypeError: Set.prototype.forEach called on incompatible receiver"},
        {"new Set().forEach()", "Uncaught TypeError: Set.prototype.forEach callback is not a function"},
        // keys and [Symbol.iterator] are the function named "values".
        {"Set.prototype.keys.call(1)", "Uncaught TypeError: Set.prototype.values called on incompatible receiver"},
        {"Set.prototype[Symbol.iterator].call([])",
         "Uncaught TypeError: Set.prototype.values called on incompatible receiver"},
        {"Set.prototype.entries.call(null)", "Uncaught TypeError: Set.prototype.entries called on incompatible receiver"},
        {"Set.prototype.clear.call(function(){})",
         "Uncaught TypeError: Set.prototype.clear called on incompatible receiver"},
        {"Set.prototype.delete.call(new Map([[1, 1]]), 1)",
         "Uncaught TypeError: Set.prototype.delete called on incompatible receiver"},
    };
    check_script_cases(cases);
}

// Removed values are skipped and appended ones visited: during the call for 1, deleting 2 and
// adding 4 gives 1, 3, 4. A value deleted and added again is visited twice, giving 1, 2, 1; the
// `seen.length === 1` guard keeps that row finite. The row that adds a new number in each call has
// no end of its own, so it needs the step limit.
TEST(SetForEach, WalksTheLiveList) {
    const ScriptCase cases[] = {
        {"var s = new Set(['a']); var self = {}; var out = [];"
         "s.forEach(function(v, k, set){ out.push(v, k, set === s, this === self); }, self); out.join()",
         "a,a,true,true"},
        {"var s = new Set([1, 2, 3]); var seen = [];"
         "s.forEach(v => { seen.push(v); if (v === 1) { s.delete(2); s.add(4); } }); seen.join()",
         "1,3,4"},
        {"var s = new Set([1, 2, 3]); var seen = []; s.forEach(v => { seen.push(v); if (v === 1) { s.clear(); s.add(5); } });"
         "seen.join()",
         "1,5"},
        {"var s = new Set([1, 2]); var seen = []; s.forEach(v => { seen.push(v); if (seen.length === 1) { s.delete(1); s.add(1); } });"
         "seen.join()",
         "1,2,1"},
        {"var s = new Set([0]); var i = 1; s.forEach(() => s.add(i++))", testing::k_step_limit_text, {},
         step_limit(10000)},
        {"new Set([1]).forEach(() => { throw new RangeError('cb'); })", "Uncaught RangeError: cb"},
    };
    check_script_cases(cases);
}

// Filling and probing large sets works in time linear in their size; a
// scan per lookup would not finish here.
TEST(SetScale, LargeSetsFillAndAnswer) {
    // The set holds the multiples of 1.5 and is probed with multiples of 0.75, so just the even i
    // hit: 50000 of 100000. These products are exact in a double, so no hit is lost to rounding.
    // In the map the odd numbers below 40000 remain: 20000 of them, with the sum 20000 * 20000 =
    // 400000000.
    const ScriptCase cases[] = {
        {"var a = []; for (var i = 0; i < 50000; i++) a.push(i * 1.5); var s = new Set(a); var hits = 0;"
         "for (var i = 0; i < 100000; i++) if (s.has(i * 0.75)) hits++; [s.size, hits].join()",
         "50000,50000"},
        {"var m = new Map(); for (var i = 0; i < 40000; i++) m.set('k' + i, i);"
         "for (var i = 0; i < 40000; i += 2) m.delete('k' + i); var sum = 0; for (var [k, v] of m) sum += v;"
         "[m.size, sum, m.get('k39999'), m.has('k0')].join()",
         "20000,400000000,39999,false"},
    };
    check_script_cases(cases);
}

}  // namespace
}  // namespace js
