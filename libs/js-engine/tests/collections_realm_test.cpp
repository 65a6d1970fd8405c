// The intrinsics of the keyed collections: property order, lengths and
// names, attributes, the shared function objects, the bare constructors,
// their construction through `new`, Reflect.construct and subclasses, and
// how the console shows collections.

#include <gtest/gtest.h>

#include "engine_test_driver.hpp"

namespace js {
namespace {

using testing::check_script_cases;
using testing::ScriptCase;

// keys(o): own string and symbol keys in order, symbols by description.
#define VARN_KEYS "function keys(o){ return Reflect.ownKeys(o).map(k => typeof k === 'symbol' ? k.description : k).join(); }"

// attrs(o, k): "w-c" and the like for data properties, "get" or "get+set"
// for accessors.
#define VARN_ATTRS                                                                                       \
    "function attrs(o, k){ var d = Object.getOwnPropertyDescriptor(o, k);"                               \
    "  if (!d) return 'absent';"                                                                         \
    "  if (d.get || d.set) return (d.set ? 'get+set' : 'get') + (d.enumerable ? 'e' : '-') + (d.configurable ? 'c' : '-');" \
    "  return (d.writable ? 'w' : '-') + (d.enumerable ? 'e' : '-') + (d.configurable ? 'c' : '-'); }"

// The whole joined list is compared, so a property added, dropped or defined in another place
// changes the string. Reflect.ownKeys gives string keys in the order they were created and symbols
// after all of them, which is why constructor stands before Symbol.iterator whatever the order of
// definition. Set lists values before keys, while Map lists keys before values.
TEST(CollectionIntrinsics, PropertiesInTheirOrder) {
    // The last case puts five lists into one string, a space between them. Map alone of the four
    // constructors has a fourth key, groupBy, and Map.groupBy itself shows only length and name:
    // it is no constructor and so has no prototype property.
    const ScriptCase cases[] = {
        {VARN_KEYS "keys(Set.prototype)",
         "add,has,delete,clear,forEach,values,keys,entries,union,intersection,difference,symmetricDifference,"
         "isSubsetOf,isSupersetOf,isDisjointFrom,size,constructor,Symbol.iterator,Symbol.toStringTag"},
        {VARN_KEYS "keys(Map.prototype)",
         "set,get,has,delete,clear,forEach,keys,values,entries,getOrInsert,getOrInsertComputed,size,constructor,"
         "Symbol.iterator,Symbol.toStringTag"},
        {VARN_KEYS "keys(WeakMap.prototype)",
         "get,set,has,delete,getOrInsert,getOrInsertComputed,constructor,Symbol.toStringTag"},
        {VARN_KEYS "keys(WeakSet.prototype)", "add,has,delete,constructor,Symbol.toStringTag"},
        {VARN_KEYS "[keys(Set), keys(Map), keys(WeakMap), keys(WeakSet), keys(Map.groupBy)].join(' ')",
         "length,name,prototype length,name,prototype,groupBy length,name,prototype length,name,prototype length,name"},
    };
    check_script_cases(cases);
}

// Comparing with === shows that one function object stands under several keys, not merely
// functions that act alike. Set.prototype has a single function for keys, values and
// Symbol.iterator, so its name is "values" under each of them. On Map.prototype, entries is the
// one shared with Symbol.iterator, and keys and values are separate functions.
TEST(CollectionIntrinsics, SharedFunctionsLengthsAndNames) {
    // In the Set and Map length cases the method's name is put before its length, as in "set2", so
    // a mismatch tells which method is off. The weak collections give bare numbers in the order of
    // the names in the script. The size getters are read from their descriptors, since plain
    // access on the prototype would run the getter; each prototype has its own, though both are
    // named "get size".
    const ScriptCase cases[] = {
        {"[Set.prototype.keys === Set.prototype.values, Set.prototype[Symbol.iterator] === Set.prototype.values,"
         "Set.prototype.values.name].join()",
         "true,true,values"},
        {"[Map.prototype.entries === Map.prototype[Symbol.iterator], Map.prototype.keys === Map.prototype.values,"
         "Map.prototype.entries.name].join()",
         "true,false,entries"},
        {"['add', 'has', 'delete', 'clear', 'forEach', 'values', 'entries', 'union', 'isDisjointFrom']"
         ".map(k => k + Set.prototype[k].length).join()",
         "add1,has1,delete1,clear0,forEach1,values0,entries0,union1,isDisjointFrom1"},
        {"['set', 'get', 'has', 'delete', 'clear', 'forEach', 'keys', 'values', 'entries', 'getOrInsert', 'getOrInsertComputed']"
         ".map(k => k + Map.prototype[k].length).join()",
         "set2,get1,has1,delete1,clear0,forEach1,keys0,values0,entries0,getOrInsert2,getOrInsertComputed2"},
        {"['get', 'set', 'has', 'delete', 'getOrInsert', 'getOrInsertComputed'].map(k => WeakMap.prototype[k].length).join()"
         "+ ' ' + ['add', 'has', 'delete'].map(k => WeakSet.prototype[k].length).join()",
         "1,2,1,1,2,2 1,1,1"},
        {"var g = Object.getOwnPropertyDescriptor(Map.prototype, 'size').get; var h = Object.getOwnPropertyDescriptor(Set.prototype, 'size').get;"
         "[g.name, g.length, h.name, h.length, g === h].join()",
         "get size,0,get size,0,false"},
        {"[Map, Set, WeakMap, WeakSet, Map.groupBy].map(f => f.name + '/' + f.length).join()",
         "Map/0,Set/0,WeakMap/0,WeakSet/0,groupBy/2"},
        {"[Object.prototype.toString.call(new Map), Object.prototype.toString.call(new Set),"
         "Object.prototype.toString.call(new WeakMap), Object.prototype.toString.call(new WeakSet)].join()",
         "[object Map],[object Set],[object WeakMap],[object WeakSet]"},
    };
    check_script_cases(cases);
}

// Methods must come out as "w-c": writable and configurable but not enumerable, so that for-in
// over a collection does not list them. The size accessor reads "get-c", having a getter and no
// setter, and Symbol.toStringTag reads "--c", which plain assignment cannot change but
// defineProperty can.
TEST(CollectionIntrinsics, Attributes) {
    const ScriptCase cases[] = {
        {VARN_ATTRS "[Map, Set, WeakMap, WeakSet].map(c => attrs(c, 'prototype')).join()", "--c,--c,--c,--c"},
        {VARN_ATTRS "[attrs(Map.prototype, 'get'), attrs(Map.prototype, 'size'), attrs(Map.prototype, 'constructor'),"
         "attrs(Map.prototype, Symbol.iterator), attrs(Map.prototype, Symbol.toStringTag), attrs(Map, 'groupBy'),"
         "attrs(Set.prototype, 'size'), attrs(WeakSet.prototype, Symbol.toStringTag)].join()",
         "w-c,get-c,w-c,w-c,--c,w-c,get-c,--c"},
        {"[Map.prototype.constructor === Map, WeakSet.prototype.constructor === WeakSet, Map.prototype[Symbol.toStringTag]].join()",
         "true,true,Map"},
        // The prototypes hold no collection data.
        {"Map.prototype.has(1)", "Uncaught TypeError: Map.prototype.has called on incompatible receiver"},
        {"WeakSet.prototype.has({})", "Uncaught TypeError: WeakSet.prototype.has called on incompatible receiver"},
    };
    check_script_cases(cases);
}

TEST(CollectionConstructors, WorkWithNewReflectAndSubclasses) {
    // In the last two cases new applies to the whole member expression: new Map.groupBy(...) tries
    // to construct groupBy, not to call a method on a new Map. That is why the error names the
    // method.
    const ScriptCase cases[] = {
        {"[new Map() instanceof Map, new Set() instanceof Set, new WeakMap() instanceof WeakMap,"
         "new WeakSet() instanceof WeakSet].join()",
         "true,true,true,true"},
        {"function F(){} F.prototype = Object.create(Set.prototype); var s = Reflect.construct(Set, [[1]], F);"
         "[Object.getPrototypeOf(s) === F.prototype, s.has(1)].join()",
         "true,true"},
        {"class M extends Map { constructor(x){ super(x); this.extra = 1; } } var m = new M([[1, 2]]);"
         "[m.get(1), m.extra, m instanceof Map, Object.getPrototypeOf(m) === M.prototype].join()",
         "2,1,true,true"},
        {"class S extends Set { add(v){ return super.add(v * 2); } } var s = new S([1]); s.add(5); [...s].join()", "1,10"},
        {"var B = Set.bind(null, [3]); var s = new B(); s.has(3)", "true"},
        {"new Map.groupBy([], x => x)", "Uncaught TypeError: groupBy is not a constructor"},
        {"new Map.prototype.get()", "Uncaught TypeError: get is not a constructor"},
    };
    check_script_cases(cases);
}

// `s` holds 3000 numbers; a hundred passes of a Set method that copies it
// cost more than the budget leaves after filling it.
#define VARN_FILLED "const s = new Set(); for (let i = 0; i < 3000; i++) s.add(i); const none = new Set();"
// Takes a string literal and joins it to its neighbours, so x runs inside the loop and may use s,
// none and i. Ten passes of a method that copies the 3000 values of s come to 30000 copied values.
// The script ends in 'done', so the text tells a finished run from one that hit the limit,
// whatever the method returned.
#define VARN_TEN(x) VARN_FILLED "for (let i = 0; i < 10; i++) " x "; 'done'"
// An iterable whose iterator never ends, each value a fresh pair.
#define VARN_ENDLESS "const e = { [Symbol.iterator]() { return this; }, next() { return { value: [], done: false }; } };"

// Collection work that grows with its input is priced: long keys per byte,
// constructors per entry, the set algebra per value copied; endless
// iterables end at the step limit; answers are unchanged.
TEST(CollectionWork, EndsAtTheStepLimit) {
    // Enough for the short cases that must still answer, such as the 1000-character key looked up
    // in a Map, and far below the size of the large inputs: 1 << 21 is 2097152 characters and 1 <<
    // 20 is 1048576 entries.
    const auto small = testing::step_limit(10000);
    // Has to cover filling s and ten cheap calls, which the s.has(i) case proves, but not ten
    // copies on top of that. A change in the price of a step or of a copied value may call for a
    // new number here.
    const auto budget = testing::step_limit(40000);
    // The third field is the expected console output, empty here, so that a step limit can follow
    // as the fourth. The argument none is empty on purpose: whatever the set methods cost then
    // comes from the receiver s. With new Map(e) every [] reads as a pair with an undefined key,
    // so the Map overwrites one entry and never grows; only the step limit can end it. In the
    // union case the declared size of 1 does not stop the endless keys() iterator.
    const ScriptCase cases[] = {
        {"new Map().has('x'.repeat(1 << 21))", testing::k_step_limit_text, {}, small},
        {"new Set().add('x'.repeat(1 << 21))", testing::k_step_limit_text, {}, small},
        {"new Map([['x'.repeat(1 << 21), 1]])", testing::k_step_limit_text, {}, small},
        {"Map.groupBy([1], () => 'x'.repeat(1 << 21))", testing::k_step_limit_text, {}, small},
        {"new Set(new Array(1 << 20)).size", testing::k_step_limit_text, {}, small},
        // Each item is priced as it is taken: the first refusal comes before
        // the price of the rest.
        {"new WeakSet(new Array(6000).fill(1))", "Uncaught TypeError: Invalid value used in WeakSet", {}, small},
        {"new Map([['k'.repeat(1000), 1]]).get('k'.repeat(1000)) + new Set([1, 1, 2]).size", "3", {}, small},
        {VARN_TEN("s.has(i)"), "done", {}, budget},
        {VARN_TEN("s.union(none)"), testing::k_step_limit_text, {}, budget},
        {VARN_TEN("s.intersection(none)"), testing::k_step_limit_text, {}, budget},
        {VARN_TEN("s.difference(none)"), testing::k_step_limit_text, {}, budget},
        {VARN_TEN("s.symmetricDifference(none)"), testing::k_step_limit_text, {}, budget},
        {VARN_TEN("s.isSupersetOf(none)"), testing::k_step_limit_text, {}, budget},
        {VARN_FILLED "[s.union(new Set([-1])).size, s.difference(new Set([1, 2])).size, s.isSupersetOf(none)].join()",
         "3001,2998,true"},
        {VARN_ENDLESS "new Map(e)", testing::k_step_limit_text, {}, small},
        {VARN_ENDLESS "new Set(e)", testing::k_step_limit_text, {}, small},
        {VARN_ENDLESS "new WeakMap(e)", testing::k_step_limit_text, {}, small},
        {VARN_ENDLESS "new WeakSet(e)", testing::k_step_limit_text, {}, small},
        {VARN_ENDLESS "Map.groupBy(e, x => 1)", testing::k_step_limit_text, {}, small},
        {VARN_ENDLESS "new Set([1]).union({ size: 1, has: () => true, keys: () => e })", testing::k_step_limit_text, {},
         small},
        {VARN_ENDLESS "Array.from(e)", testing::k_step_limit_text, {}, small},
        {VARN_ENDLESS "Promise.all(e); Promise.race(e); 0", testing::k_step_limit_text, {}, small},
        {VARN_ENDLESS "Iterator.zip([e, e]).toArray()", testing::k_step_limit_text, {}, small},
        {VARN_ENDLESS "Iterator.concat(e).toArray()", testing::k_step_limit_text, {}, small},
        {"const m = new Map(); let i = 0; for (;;) m.set(i++, i)", testing::k_step_limit_text, {}, small},
    };
    check_script_cases(cases);
}

#undef VARN_ENDLESS
#undef VARN_TEN
#undef VARN_FILLED

// A collection that is filled and cleared again and again keeps working:
// each clear empties what was added since the last one, and positions stay.
TEST(CollectionWork, ClearAfterClear) {
    // Each of the 300 rounds adds two keys not used before, i and -i - 1, such as 0 and -1, then 1
    // and -2. In the first case get(0) is undefined, which join writes as nothing, hence the
    // trailing semicolon. In the second the iterator is made while only 'k' is live and is first
    // stepped after the clear, so it has to pass the emptied slots and still reach 'm', added
    // later.
    const ScriptCase cases[] = {
        {"const m = new Map(); for (let i = 0; i < 300; i++) { m.set(i, i); m.set(-i - 1, i); m.clear(); }"
         "m.set('k', 1); [m.size, [...m].join(), m.get(0)].join(';')",
         "1;k,1;"},
        {"const s = new Set(); for (let i = 0; i < 300; i++) { s.add(i); s.add(-i - 1); s.clear(); }"
         "s.add('k'); const it = s.values(); s.add('l'); s.clear(); s.add('m'); [s.size, it.next().value].join()",
         "1,m"},
    };
    check_script_cases(cases);
}

// Maps and Sets show their entries, then their own enumerable string
// properties; the weak collections show no entries, iterators their tag.
TEST(CollectionDisplay, ShowsEntriesThenOwnProperties) {
    // Each script ends in 0 so that its result is plain and the check rests on the third field,
    // the console lines. One console.log call with several arguments makes one line, the values
    // set apart by spaces. The label property follows the entries inside the same braces and is
    // not counted in Map(1).
    const ScriptCase cases[] = {
        {"console.log(new Map([[1, 2]]), new Set([1]), new WeakMap(), [new Set()]); 0", "0",
         {"Map(1) { 1 => 2 } Set(1) { 1 } WeakMap { <items unknown> } [ Set(0) {} ]"}},
        {"var m = new Map([[1, 2]]); m.label = 'x'; console.log(m); 0", "0", {"Map(1) { 1 => 2, label: 'x' }"}},
        {"console.log(new Map().keys()); 0", "0", {"Object [Map Iterator] {}"}},
    };
    check_script_cases(cases);
}

}  // namespace
}  // namespace js
