// Map in the full realm: SameValueZero keys, the slot order, the
// constructor's direct inserts, the live forEach, Map.groupBy and the
// insert-if-absent methods.

#include <gtest/gtest.h>

#include "engine_test_driver.hpp"

namespace js {
namespace {

using testing::check_script_cases;
using testing::ScriptCase;
using testing::step_limit;

// "k:v" for every entry, in iteration order.
#define VARN_DUMP "function dump(m){ return [...m].map(([k, v]) => String(k) + ':' + String(v)).join(); }"

// Each row gives a script, the text of its final value and, where needed, the console lines and a
// step limit. Dividing 1 by a key tells the zeros apart, since 1 / -0 would give -Infinity. The
// rows therefore show that a key of -0 is stored as +0, not merely found by it.
TEST(MapKeys, CompareWithSameValueZero) {
    // Setting NaN twice leaves one entry, though NaN !== NaN. The string '1', the number 1 and the
    // BigInt 1n stay three keys, so no conversion takes place. Objects match by identity, which is
    // why `m.get({})` finds nothing. `join` prints undefined as empty text, hence the trailing
    // comma in "1,2,".
    const ScriptCase cases[] = {
        {"var m = new Map(); m.set(-0, 'a'); [1 / [...m.keys()][0], m.get(0), m.get(-0), m.has(-0)].join()",
         "Infinity,a,a,true"},
        {"var m = new Map(); m.set(0, 'a'); m.set(-0, 'b'); [m.size, 1 / [...m.keys()][0], m.get(0)].join()",
         "1,Infinity,b"},
        {"var m = new Map(); m.set(NaN, 1); var first = m.get(NaN); m.set(NaN, 2); [first, m.size, m.get(0/0)].join()",
         "1,1,2"},
        {"var m = new Map([['1', 's'], [1, 'n'], [1n, 'b']]); [m.size, m.get('1'), m.get(1), m.get(1n)].join()",
         "3,s,n,b"},
        // Two BigInts computed apart, two strings built apart: one key each.
        {"var m = new Map(); m.set(2n ** 70n, 'x'); m.set(BigInt('1180591620717411303424'), 'y');"
         "m.set('a' + 'b', 1); m.set(['a', 'b'].join(''), 2); [m.size, m.get(2n ** 70n), m.get('ab')].join()",
         "2,y,2"},
        {"var o = {}, p = {}; var m = new Map([[o, 1], [p, 2]]); [m.get(o), m.get(p), m.get({})].join()", "1,2,"},
        {"var f = function(){}; var s = Symbol(); var m = new Map([[f, 'f'], [s, 's'], [null, 'n'], [undefined, 'u'],"
         "[true, 't']]); [m.get(f), m.get(s), m.get(null), m.get(), m.get(true), m.get(false)].join()",
         "f,s,n,u,t,"},
        {"new Map().get('missing')", "undefined"},
    };
    check_script_cases(cases);
}

// A key keeps its place for as long as it stays in the Map. Overwriting changes only the value,
// while deleting and setting again moves the key to the end.
TEST(MapSlots, KeepInsertionOrderAndHoles) {
    // The deleted middle entry must not be counted or listed: three entries less 'b' give size 2,
    // `clear` gives 0, and the Map then accepts 'd' as its only key. `delete` reports whether it
    // removed something, so the second call on the same key answers false. In the last row the Map
    // is its own key and value.
    const ScriptCase cases[] = {
        {VARN_DUMP "var m = new Map([[1, 'a'], [2, 'b'], [3, 'c']]); m.set(1, 'z'); dump(m)", "1:z,2:b,3:c"},
        {VARN_DUMP "var m = new Map([[1, 'a'], [2, 'b'], [3, 'c']]); m.delete(1); m.set(1, 'y'); dump(m)",
         "2:b,3:c,1:y"},
        {"var m = new Map(); m.set('a', 1).set('b', 2).set('c', 3); m.delete('b');"
         "var s = m.size; m.clear(); var c = m.size; m.set('d', 4); [s, c, m.size, [...m.keys()]].join()",
         "2,0,1,d"},
        {"var m = new Map([[1, 1]]); [m.delete(1), m.delete(1), m.has(1), m.size].join()", "true,false,false,0"},
        {"var m = new Map(); m.set(m, m) === m && m.get(m) === m", "true"},
    };
    check_script_cases(cases);
}

// The constructor stores entries itself, so a `set` that is replaced on the prototype or
// overridden in a subclass has no part in filling the Map.
TEST(MapConstructor, InsertsWithoutCallingSet) {
    // An entry is read through its properties 0 and 1 and need not be an array. 'ab' gives the key
    // 'a' and the value 'b', and the number 1 has neither property, so it is stored as
    // undefined:undefined. Only undefined and null entries throw, as their properties cannot be
    // read. When `Map.call` returns nothing, `join` prints that as empty text, hence ",2". Turning
    // a Set into a Map this way makes the Set getter refuse it.
    const ScriptCase cases[] = {
        {"Map()", "Uncaught TypeError: Constructor Map requires 'new'"},
        {"[new Map().size, new Map(undefined).size, new Map(null).size].join()", "0,0,0"},
        {VARN_DUMP "dump(new Map([['a', 1], ['a', 2]]))", "a:2"},
        {VARN_DUMP "dump(new Map(['ab', 1]))", "a:b,undefined:undefined"},
        {VARN_DUMP "dump(new Map(new Map([[1, 'a'], [2, 'b']])))", "1:a,2:b"},
        {"new Map([undefined])", "Uncaught TypeError: Cannot read properties of undefined (reading '0')"},
        {"new Map([null])", "Uncaught TypeError: Cannot read properties of null (reading '0')"},
        {"new Map(5)", "Uncaught TypeError: number is not iterable"},
        // Neither a replaced nor a throwing `set` is consulted.
        {"Map.prototype.set = function(){ throw 'no'; }; new Map([[1, 2]]).size", "1"},
        {"class M extends Map { set(k, v){ console.log('set'); return super.set(k, v); } }"
         "var m = new M([[1, 2]]); [m.get(1), m instanceof M, m.size].join()",
         "2,true,1"},
        // The whole iterable is taken before the first entry is read.
        {"function* g(){ console.log('first'); yield [1, 'a']; console.log('second'); yield { get 0(){ console.log('read'); return 2; }, 1: 'b' }; }"
         "new Map(g()).size",
         "2", {"first", "second", "read"}},
        // An entry that throws leaves the earlier ones stored.
        {"var m; try { m = Reflect.construct(Map, [[[1, 'a'], { get 0(){ throw 'bad'; } }]]); } catch (e) { console.log(e); }"
         "var o = {}; try { Map.call(o, [[1, 'a'], null]); } catch (e) { console.log(e.message); }"
         "Map.prototype.get.call(o, 1)",
         "a", {"bad", "Cannot read properties of null (reading '0')"}},
        // A plain call with an object `this` replaces that object's data.
        {"var o = {}; var r = Map.call(o, [[1, 2]]); [r, Map.prototype.get.call(o, 1)].join()", ",2"},
        {"var m = new Map([[1, 2]]); Map.call(m); m.size", "0"},
        {"var s = new Set([1]); Map.call(s, [[1, 2]]); try { s.size } catch (e) { e.message }",
         "Set.prototype.size called on incompatible receiver"},
    };
    check_script_cases(cases);
}

// The methods look at what data the receiver holds, not at its prototype or class, so
// Map.prototype itself is refused: it is an ordinary object without entries.
TEST(MapPrototype, RefusesOtherReceivers) {
    // Sets and WeakMaps are refused along with plain objects, arrays, functions and numbers. The
    // rows for `forEach.call(1)` and `getOrInsertComputed.call({}, 1)` also lack a usable
    // callback, so the message they expect fixes the order of the two checks. Each message names
    // the method called, so a copied check with the wrong name would fail its row.
    const ScriptCase cases[] = {
        {"Map.prototype.get.call({}, 1)", "Uncaught TypeError: Map.prototype.get called on incompatible receiver"},
        {"Map.prototype.size", "Uncaught TypeError: Map.prototype.size called on incompatible receiver"},
        {"Object.getOwnPropertyDescriptor(Map.prototype, 'size').get.call(new Set())",
         "Uncaught TypeError: Map.prototype.size called on incompatible receiver"},
        {"Map.prototype.set.call(new WeakMap(), {}, 1)",
         "Uncaught TypeError: Map.prototype.set called on incompatible receiver"},
        {"Map.prototype.keys.call(function(){})", "Uncaught TypeError: Map.prototype.keys called on incompatible receiver"},
        // The receiver is tested before the callback.
        {"Map.prototype.forEach.call(1)", "Uncaught TypeError: Map.prototype.forEach called on incompatible receiver"},
        {"Map.prototype.forEach.call(new Map())", "Uncaught TypeError: Map.prototype.forEach callback is not a function"},
        {"new Map().forEach({})", "Uncaught TypeError: Map.prototype.forEach callback is not a function"},
        {"Map.prototype.getOrInsert.call([], 1, 2)",
         "Uncaught TypeError: Map.prototype.getOrInsert called on incompatible receiver"},
        {"Map.prototype.getOrInsertComputed.call({}, 1)",
         "Uncaught TypeError: Map.prototype.getOrInsertComputed called on incompatible receiver"},
    };
    check_script_cases(cases);
}

// The walk follows the list as it stands at each step, not a copy taken at the start, so a
// callback may add, delete or clear while it runs.
TEST(MapForEach, WalksTheLiveList) {
    // The callback gets value, key and Map in that order. In the row expecting "1,2,1", the first
    // call moves key 1 behind key 2, and the test on `seen.length` keeps the second visit from
    // moving it again, which would never end. The row with `i++` does run on forever, as each call
    // appends an entry, so it is stopped by a limit of 10000 steps. A throwing callback leaves
    // both entries in place.
    const ScriptCase cases[] = {
        {"var m = new Map([['a', 1], ['b', 2]]); var self = {}; var seen = [];"
         "m.forEach(function(v, k, map){ seen.push(k + v + (map === m) + (this === self)); }, self); seen.join()",
         "a1truetrue,b2truetrue"},
        // Appended entries are visited; entries deleted first are not.
        {"var m = new Map([[1, 1], [2, 2], [3, 3]]); var seen = [];"
         "m.forEach((v, k) => { seen.push(k); if (k === 1) { m.delete(2); m.set(4, 4); } }); seen.join()",
         "1,3,4"},
        // Deleted and set again: visited a second time at its new place.
        {"var m = new Map([[1, 1], [2, 2]]); var seen = [];"
         "m.forEach((v, k) => { seen.push(k); if (seen.length === 1) { m.delete(1); m.set(1, 1); } }); seen.join()",
         "1,2,1"},
        // After a clear, only what is added later.
        {"var m = new Map([[1, 1], [2, 2]]); var seen = [];"
         "m.forEach((v, k) => { seen.push(k); if (k === 1) { m.clear(); m.set(9, 9); } }); seen.join()",
         "1,9"},
        {"var m = new Map([[0, 0]]); var i = 1; m.forEach(() => m.set(i++, 0))", testing::k_step_limit_text, {},
         step_limit(10000)},
        {"var m = new Map([[1, 1], [2, 2]]); try { m.forEach(() => { throw 'stop'; }); } catch (e) { console.log(e); } m.size",
         "2", {"stop"}},
        // A callback that turns the Map into a Set ends the walk.
        {"var m = new Map([[1, 1], [2, 2]]); var n = 0; m.forEach(() => { n++; Set.call(m); }); n", "1"},
    };
    check_script_cases(cases);
}

// Groups are listed by when their key first appears, not sorted, and the result is an ordinary Map
// whose values are arrays.
TEST(MapGroupBy, GroupsInOrderOfFirstKey) {
    // For 1, 2, 3, 4 with `x % 2`, the item 1 opens group 1 and the item 2 opens group 0, so the
    // dump reads "1:1,3,0:2,4". Returned keys follow the Map's own rules: -0 and 0 share one group
    // stored as +0, and NaN matches NaN. A string is split by code points, so the emoji is a
    // single item although it takes two UTF-16 units. An empty input never calls the callback.
    const ScriptCase cases[] = {
        {VARN_DUMP "dump(Map.groupBy([1, 2, 3, 4], x => x % 2))", "1:1,3,0:2,4"},
        {"var m = Map.groupBy([1, 2, 3, 4], x => x % 2); [Array.isArray(m.get(1)), m instanceof Map,"
         "Object.getPrototypeOf(m) === Map.prototype].join()",
         "true,true,true"},
        {"Map.groupBy(['a', 'b'], (v, k) => { console.log(v, k, typeof k); return 0; }).get(0).join()", "a,b",
         {"a 0 number", "b 1 number"}},
        {"var m = Map.groupBy([1, 2, 3, 4], x => x < 3 ? -0 : 0); [m.size, 1 / [...m.keys()][0], m.get(0).join()].join()",
         "1,Infinity,1,2,3,4"},
        {"Map.groupBy([1, 2], () => NaN).get(NaN).length", "2"},
        {"Map.groupBy('a😀a', c => c).get('😀').length", "1"},
        {"var calls = 0; var m = Map.groupBy([], () => calls++); [m.size, calls].join()", "0,0"},
        {"Map.groupBy([1])", "Uncaught TypeError: Map.groupBy callbackfn is not a function"},
        // The callback is tested before the items are touched.
        {"Map.groupBy({ get [Symbol.iterator](){ console.log('read'); return null; } }, 1)",
         "Uncaught TypeError: Map.groupBy callbackfn is not a function"},
        {"Map.groupBy(5, x => x)", "Uncaught TypeError: number is not iterable"},
        // A throwing callback: no iterator to close, nothing created.
        {"function* g(){ try { yield 1; yield 2; } finally { console.log('closed'); } }"
         "try { Map.groupBy(g(), () => { throw 'cb'; }); } catch (e) { console.log(e); } 0",
         "0", {"closed", "cb"}},
    };
    check_script_cases(cases);
}

// Both methods return the stored value when the key is present and store only when it is absent.
// The computed form runs script in between, so the Map may have changed by the time the value is
// ready.
TEST(MapGetOrInsert, StoresOnlyWhenAbsent) {
    // The callback runs once for two calls, as the second finds 'k!'. A missing callback is an
    // error even though 'k' is present, so it is checked before the lookup. The key is turned from
    // -0 to +0 before the callback sees it, which makes `Object.is(k, 0)` true. In the "outer" row
    // the callback itself stores 'k' ahead of 'z'. The later store reuses that slot, so 'k' keeps
    // its place and is not entered twice. A callback that throws leaves the Map empty.
    const ScriptCase cases[] = {
        {"var m = new Map(); [m.getOrInsert('k', 1), m.getOrInsert('k', 2), m.get('k'), m.size].join()", "1,1,1,1"},
        {"var m = new Map(); var calls = 0; var f = k => { calls++; return k + '!'; };"
         "[m.getOrInsertComputed('k', f), m.getOrInsertComputed('k', f), calls].join()",
         "k!,k!,1"},
        {"var m = new Map([['k', 1]]); m.getOrInsertComputed('k')",
         "Uncaught TypeError: Map.prototype.getOrInsertComputed callbackfn is not a function"},
        // The callback's own store is overwritten in place.
        {VARN_DUMP "var m = new Map([['a', 1]]); var r = m.getOrInsertComputed('k', k => { m.set(k, 'inner'); m.set('z', 2);"
         "return 'outer'; }); [r, dump(m)].join(' ')",
         "outer a:1,k:outer,z:2"},
        {"var m = new Map(); m.getOrInsertComputed(-0, k => Object.is(k, 0)); [m.get(0), 1 / [...m.keys()][0]].join()",
         "true,Infinity"},
        {"var m = new Map(); m.getOrInsert(-0, 'z'); [m.get(0), 1 / [...m.keys()][0]].join()", "z,Infinity"},
        {"var m = new Map(); try { m.getOrInsertComputed('k', () => { throw 'cb'; }); } catch (e) { console.log(e); } m.size",
         "0", {"cb"}},
        // A callback that replaces the Map's data: nothing is stored.
        {"var m = new Map(); var r = m.getOrInsertComputed('k', () => { Set.call(m); return 1; });"
         "[r, Set.prototype.has.call(m, 'k')].join()",
         "1,false"},
    };
    check_script_cases(cases);
}

}  // namespace
}  // namespace js
