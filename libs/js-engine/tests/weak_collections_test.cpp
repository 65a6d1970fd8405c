// WeakMap and WeakSet in the full realm: which keys are admitted (objects,
// functions, unregistered symbols), identity lookups, the constructors and
// WeakMap's insert-if-absent methods.

#include <gtest/gtest.h>

#include "engine_test_driver.hpp"

namespace js {
namespace {

using testing::check_script_cases;
using testing::ScriptCase;

// Storing and looking up treat a bad key differently: set, add and getOrInsert throw a TypeError,
// while get, has and delete answer as if the key were absent.
TEST(WeakKeys, AdmitObjectsFunctionsAndUnregisteredSymbols) {
    // Undefined joins as an empty string, so "1,2,," means 1, 2, undefined, undefined.
    // Symbol.iterator is admitted because it is not in the Symbol.for registry, and a second
    // Symbol('x') is a different key despite the equal description.
    const ScriptCase cases[] = {
        {"var w = new WeakMap(); w.set({}, 1) === w", "true"},
        {"new WeakMap().set(1, 1)", "Uncaught TypeError: Invalid value used as WeakMap key"},
        {"new WeakMap().set('k', 1)", "Uncaught TypeError: Invalid value used as WeakMap key"},
        {"new WeakMap().set(null, 1)", "Uncaught TypeError: Invalid value used as WeakMap key"},
        {"new WeakMap().set(Symbol.for('x'), 1)", "Uncaught TypeError: Invalid value used as WeakMap key"},
        {"var w = new WeakMap(); var s = Symbol('x'); w.set(s, 1).set(Symbol.iterator, 2);"
         "[w.get(s), w.get(Symbol.iterator), w.get(Symbol('x')), w.get(Symbol.for('x'))].join()",
         "1,2,,"},
        // Functions are objects to every script: admitted by every method.
        {"var f = function(){}; var w = new WeakMap(); w.set(f, 'fn'); var ws = new WeakSet([f]);"
         "[w.get(f), w.has(f), ws.has(f), w.has(() => 0), w.delete(f), w.has(f), ws.delete(f), ws.has(f)].join()",
         "fn,true,true,false,true,false,true,false"},
        {"class C {} var w = new WeakMap([[C, 1]]); [w.get(C), new WeakMap().getOrInsert(Math.max, 3)].join()", "1,3"},
        {"new WeakSet().add(1)", "Uncaught TypeError: Invalid value used in WeakSet"},
        {"new WeakSet().add(Symbol.for('y'))", "Uncaught TypeError: Invalid value used in WeakSet"},
        // Lookups with keys that could never be stored answer without error.
        {"var w = new WeakMap(); var ws = new WeakSet();"
         "[w.get(1), w.has('a'), w.delete(null), ws.has(2), ws.delete(Symbol.for('z'))].join()",
         ",false,false,false,false"},
        // A proxy is an object of its own identity.
        {"var t = {}; var p = new Proxy(t, {}); var w = new WeakMap([[p, 'p']]); [w.get(p), w.has(t)].join()", "p,false"},
    };
    check_script_cases(cases);
}

// Two empty objects look alike but are separate keys, and storing under an existing key replaces
// its value: a goes from 1 to 3 while b keeps 2.
TEST(WeakKeys, CompareByIdentity) {
    // A second delete of the same key returns false. In the large case the keys array keeps the
    // objects reachable, so their entries cannot be collected before the lookups. The check takes
    // every seventh index, 0 to 19999, which is 2858 lookups, and one miss leaves ok false.
    const ScriptCase cases[] = {
        {"var a = {}, b = {}; var w = new WeakMap(); w.set(a, 1).set(b, 2).set(a, 3); [w.get(a), w.get(b)].join()", "3,2"},
        {"var o = {}; var w = new WeakMap([[o, 1]]); [w.delete(o), w.delete(o), w.has(o), w.get(o)].join()",
         "true,false,false,"},
        {"var o = {}; var s = new WeakSet(); [s.add(o) === s, s.add(o) === s, s.has(o), s.has({}), s.delete(o), s.has(o)].join()",
         "true,true,true,false,true,false"},
        // Many keys: each lookup finds its own.
        {"var keys = []; var w = new WeakMap(); for (var i = 0; i < 20000; i++) { var k = {}; keys.push(k); w.set(k, i); }"
         "var ok = true; for (var i = 0; i < 20000; i += 7) ok = ok && w.get(keys[i]) === i; ok",
         "true"},
    };
    check_script_cases(cases);
}

// Entries go straight into the collection, so construction still succeeds in the rows where the
// prototype's set or add has been replaced by a function that throws.
TEST(WeakConstructors, InsertWithoutCallingSetOrAdd) {
    // A plain call throws, but calling the constructor on an existing object initialises that
    // object: the ordinary object o then works with WeakMap.prototype.get. Doing so on a filled
    // map or set starts it afresh, so has(k) turns false. A null argument means no entries,
    // whereas an undefined item fails as soon as its element '0' is read.
    const ScriptCase cases[] = {
        {"WeakMap()", "Uncaught TypeError: Constructor WeakMap requires 'new'"},
        {"WeakSet()", "Uncaught TypeError: Constructor WeakSet requires 'new'"},
        {"var ws = new WeakSet(null); WeakSet.prototype.has.call(ws, {})", "false"},
        {"new WeakMap([undefined])", "Uncaught TypeError: Cannot read properties of undefined (reading '0')"},
        // Both elements of the item are read before the key is tested.
        {"new WeakMap([[{}, 1], { 0: 2, get 1(){ console.log('read 1'); return 3; } }])",
         "Uncaught TypeError: Invalid value used as WeakMap key", {"read 1"}},
        {"var o = {}; new WeakSet([o, 1])", "Uncaught TypeError: Invalid value used in WeakSet"},
        {"WeakMap.prototype.set = () => { throw 'no'; }; var k = {}; new WeakMap([[k, 1]]).get(k)", "1"},
        {"WeakSet.prototype.add = () => { throw 'no'; }; var k = {}; new WeakSet([k]).has(k)", "true"},
        {"var o = {}; var k = {}; WeakMap.call(o, [[k, 5]]); WeakMap.prototype.get.call(o, k)", "5"},
        {"var k = {}; var w = new WeakMap([[k, 1]]); WeakMap.call(w); w.has(k)", "false"},
        {"var k = {}; var s = new WeakSet([k]); WeakSet.call(s); s.has(k)", "false"},
        {"class W extends WeakMap {} var k = {}; var w = new W([[k, 1]]); [w.get(k), w instanceof W].join()", "1,true"},
    };
    check_script_cases(cases);
}

// Acceptance depends on the receiver having been initialised as the matching collection. Map, Set
// and the other weak type are refused, and so is WeakMap.prototype itself, although it carries the
// methods.
TEST(WeakPrototypes, RefuseOtherReceivers) {
    // The getOrInsertComputed row passes a bad key and a bad callback too, yet the receiver error
    // is the one reported, which fixes the order of the tests.
    const ScriptCase cases[] = {
        {"WeakMap.prototype.get.call(new Map(), {})",
         "Uncaught TypeError: WeakMap.prototype.get called on incompatible receiver"},
        {"WeakMap.prototype.set.call(new WeakSet(), {}, 1)",
         "Uncaught TypeError: WeakMap.prototype.set called on incompatible receiver"},
        // The receiver is tested before the key.
        {"WeakMap.prototype.has.call({}, 1)", "Uncaught TypeError: WeakMap.prototype.has called on incompatible receiver"},
        {"WeakMap.prototype.getOrInsertComputed.call(WeakMap.prototype, 1, 1)",
         "Uncaught TypeError: WeakMap.prototype.getOrInsertComputed called on incompatible receiver"},
        {"WeakSet.prototype.add.call(new WeakMap(), {})",
         "Uncaught TypeError: WeakSet.prototype.add called on incompatible receiver"},
        {"WeakSet.prototype.delete.call(new Set(), {})",
         "Uncaught TypeError: WeakSet.prototype.delete called on incompatible receiver"},
    };
    check_script_cases(cases);
}

// Both methods return the value that ends up stored: the existing one if the key is present,
// otherwise the new one. In the first row the second call offers 2 but still gets 1.
TEST(WeakMapGetOrInsert, StoresOnlyWhenAbsent) {
    // Array elements are evaluated left to right, so calls is read after both computed inserts;
    // its value 1 shows that the second callback did not run. A callback may itself store under
    // the key: 'inner' is written first, then the returned 'outer' replaces it, so the insert
    // cannot assume that the key is still absent. If the callback throws, nothing is stored and
    // has(k) is false.
    const ScriptCase cases[] = {
        {"var w = new WeakMap(); var k = {}; [w.getOrInsert(k, 1), w.getOrInsert(k, 2), w.get(k)].join()", "1,1,1"},
        {"new WeakMap().getOrInsert(1, 1)", "Uncaught TypeError: Invalid value used as WeakMap key"},
        {"var w = new WeakMap(); var k = {}; var calls = 0;"
         "[w.getOrInsertComputed(k, key => { calls++; return key === k; }), w.getOrInsertComputed(k, () => 0), calls].join()",
         "true,true,1"},
        // The key is tested before the callback.
        {"new WeakMap().getOrInsertComputed(1, () => 0)", "Uncaught TypeError: Invalid value used as WeakMap key"},
        {"new WeakMap().getOrInsertComputed({}, 5)",
         "Uncaught TypeError: WeakMap.prototype.getOrInsertComputed callbackfn is not a function"},
        {"var w = new WeakMap(); var k = {}; [w.getOrInsertComputed(k, () => { w.set(k, 'inner'); return 'outer'; }), w.get(k)].join()",
         "outer,outer"},
        {"var w = new WeakMap(); var k = {}; try { w.getOrInsertComputed(k, () => { throw 'cb'; }); } catch (e) { console.log(e); }"
         "w.has(k)",
         "false", {"cb"}},
    };
    // Where a case has a third field, it lists the expected console output, as with "cb" logged by
    // the catch block above.
    check_script_cases(cases);
}

}  // namespace
}  // namespace js
