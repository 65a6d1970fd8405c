// The set algebra in the full realm: the set record and its errors, which
// branch each method takes by size, the snapshot and live reads of `this`,
// closing the keys iterator, and the plain Set every result is.

#include <gtest/gtest.h>

#include "engine_test_driver.hpp"

namespace js {
namespace {

using testing::check_script_cases;
using testing::ScriptCase;
using testing::step_limit;

// like(values, size, log): a set-like over `values` whose size defaults to
// their count; with `log` set, its has, keys, next and return calls are
// logged.
#define VARN_LIKE                                                                                         \
    "function like(values, size, log) {"                                                                  \
    "  return { size: size === undefined ? values.length : size,"                                         \
    "    has(v) { if (log) console.log('has', String(v)); return values.includes(v); },"                  \
    "    keys() { if (log) console.log('keys'); var i = 0; return {"                                       \
    "      next() { if (log) console.log('next'); return i < values.length ? { value: values[i++], done: false }"  \
    "                                                                       : { value: undefined, done: true }; }," \
    "      return() { if (log) console.log('return'); return {}; } }; } }; }"

TEST(SetRecord, ReadsSizeHasAndKeysInOrder) {
    const ScriptCase cases[] = {
        {"new Set().union([])", "Uncaught TypeError: Set method argument 'size' is NaN"},
        {"new Set().union({ size: -1, has(){}, keys(){} })",
         "Uncaught RangeError: Set method argument 'size' is negative"},
        {"new Set([1]).union({ size: -0.5, has(){}, keys(){ return [].values(); } }).size", "1"},
        {"new Set().union(1)", "Uncaught TypeError: Set method argument is not an object"},
        {"new Set().union()", "Uncaught TypeError: Set method argument is not an object"},
        {"new Set().union({ size: 1, has: 1, keys(){} })", "Uncaught TypeError: Set method argument 'has' is not callable"},
        {"new Set().union({ size: 1, has(){}, keys: {} })", "Uncaught TypeError: Set method argument 'keys' is not callable"},
        {"new Set().union({ size: 1n, has(){}, keys(){} })", "Uncaught TypeError: Cannot convert a BigInt value to a number"},
        {"new Set([1]).union({ size: '2', has(){}, keys(){ return [5].values(); } }).size", "2"},
        // A failing size read stops before has and keys are read.
        {"new Set().union({ get size(){ throw 'size'; }, get has(){ console.log('has'); }, get keys(){ console.log('keys'); } })",
         "Uncaught size"},
        {"var log = []; var o = { get size(){ log.push('size'); return 0; }, get has(){ log.push('has'); return () => 0; },"
         "get keys(){ log.push('keys'); return () => [].values(); } }; new Set().union(o); log.join()",
         "size,has,keys"},
        // A function serves as the set-like.
        {"function f(){} f.size = 1; f.has = () => true; f.keys = () => ['x'].values(); [...new Set().union(f)].join()", "x"},
        {"[...new Set([1, 2]).union(new Map([[3, 'a'], [1, 'b']]))].join()", "1,2,3"},
        {"Set.prototype.union.call(new Map(), new Set())",
         "Uncaught TypeError: Set.prototype.union called on incompatible receiver"},
        {"Set.prototype.isDisjointFrom.call({}, 1)",
         "Uncaught TypeError: Set.prototype.isDisjointFrom called on incompatible receiver"},
        {"new Set().union({ size: 0, has(){}, keys(){ return 5; } })",
         "Uncaught TypeError: Iterator method called on a non-object"},
        {"new Set().union({ size: 0, has(){}, keys(){ return { next: 5 }; } })",
         "Uncaught TypeError: iterator next method is not callable"},
        {"new Set().union({ size: 0, has(){}, keys(){ return { next(){ return 1; } }; } })",
         "Uncaught TypeError: iterator result is not an object"},
    };
    check_script_cases(cases);
}

TEST(SetAlgebra, BuildsNewSets) {
    const ScriptCase cases[] = {
        {VARN_LIKE "var u = new Set([1, 2]).union(like([3, 2, 3, -0])); [[...u].join(), 1 / [...u][3]].join(' ')",
         "1,2,3,0 Infinity"},
        {VARN_LIKE "[...new Set([1, 2, 3]).intersection(like([3, 1], 5))].join()", "1,3"},
        // The larger `this` iterates the argument: the argument's order.
        {VARN_LIKE "[...new Set([1, 2, 3]).intersection(like([3, 1], 2))].join()", "3,1"},
        {VARN_LIKE "[...new Set([1, 2, 3]).difference(like([2]))].join()", "1,3"},
        {VARN_LIKE "[...new Set([1, 2, 3]).difference(like([2, -0, 9], 1))].join()", "1,3"},
        {VARN_LIKE "[...new Set([0, 1, 2]).difference(like([-0], 1))].join()", "1,2"},
        {VARN_LIKE "[...new Set([1, 2, 3]).symmetricDifference(like([4, 2, 5, 4]))].join()", "1,3,4,5"},
        {VARN_LIKE "[new Set([1, 2]).isSubsetOf(like([2, 1, 3])), new Set([1, 4]).isSubsetOf(like([1, 2, 3])),"
         "new Set([1, 2]).isSupersetOf(like([2])), new Set([1]).isSupersetOf(like([1, 2])),"
         "new Set([1, 2]).isDisjointFrom(like([3])), new Set([1, 2]).isDisjointFrom(like([2], 1))].join()",
         "true,false,true,false,true,false"},
        // Results are plain Sets, whatever the class of `this`.
        {VARN_LIKE "class S extends Set {} var s = new S([1]);"
         "['union', 'intersection', 'difference', 'symmetricDifference'].map(m => Object.getPrototypeOf(s[m](like([1]))) === Set.prototype).join()",
         "true,true,true,true"},
        {"var s = new Set([1]); var u = s.union(new Set()); [u !== s, u.has(1), u.size].join()", "true,true,1"},
        // has answers by ToBoolean.
        {"var like = a => ({ size: 9, has: () => a, keys(){ throw 'keys'; } });"
         "[new Set([1]).intersection(like('x')).size, new Set([1]).intersection(like(0)).size,"
         "new Set([1]).intersection(like('')).size, new Set([1]).intersection(like({})).size].join()",
         "1,0,0,1"},
    };
    check_script_cases(cases);
}

TEST(SetAlgebra, ChoosesHasOrKeysBySize) {
    const ScriptCase cases[] = {
        // An infinite size: intersection and difference ask has, never keys.
        {VARN_LIKE "[...new Set([1, 2]).intersection(like([2], Infinity, true))].join()", "2", {"has 1", "has 2"}},
        {VARN_LIKE "[...new Set([1, 2]).difference(like([2], Infinity, true))].join()", "1", {"has 1", "has 2"}},
        {VARN_LIKE "new Set([1, 2]).isSupersetOf(like([], Infinity, true))", "false"},
        {VARN_LIKE "new Set([1, 2]).isSubsetOf(like([1, 2], Infinity, true))", "true", {"has 1", "has 2"}},
        // isSubsetOf stops at the first miss; a larger `this` asks nothing.
        {VARN_LIKE "new Set([1, 5, 2]).isSubsetOf(like([1, 2, 3], 3, true))", "false", {"has 1", "has 5"}},
        {VARN_LIKE "new Set([1, 2, 3]).isSubsetOf(like([1, 2], 2, true))", "false"},
        // isSupersetOf closes the iterator at the first value `this` lacks.
        {VARN_LIKE "new Set([1, 2]).isSupersetOf(like([1, 7, 2], 1, true))", "false",
         {"keys", "next", "next", "return"}},
        {"new Set([1]).isSupersetOf({ size: 1, has(){}, keys(){ return { next(){ return { value: 2, done: false }; } }; } })",
         "false"},
        {"new Set([1]).isSupersetOf({ size: 1, has(){}, keys(){ return { next(){ return { value: 2, done: false }; },"
         "return(){ throw 'closing'; } }; } })",
         "Uncaught closing"},
        {VARN_LIKE "new Set([1, 2, 3]).isDisjointFrom(like([5, 2, 9], 2, true))", "false",
         {"keys", "next", "next", "return"}},
        {VARN_LIKE "new Set([1, 2]).isDisjointFrom(like([5, 6], 2, true))", "true", {"has 1", "has 2"}},
        // An empty `this`.
        {VARN_LIKE "[...new Set().union(like([1, 1, 2]))].join()", "1,2"},
        {VARN_LIKE "[new Set().intersection(like([1], 1, true)).size, new Set().difference(like([1], 1, true)).size,"
         "new Set().isSubsetOf(like([1], 1, true)), new Set().isDisjointFrom(like([1], 1, true))].join()",
         "0,0,true,true"},
        {VARN_LIKE "[new Set().isSupersetOf(like([1])), new Set().isSupersetOf(like([], 0, true))].join()", "false,true",
         {"keys", "next"}},
        {"new Set().union({ size: 0, has(){}, keys(){ return { next(){ return { value: 1, done: false }; } }; } })",
         testing::k_step_limit_text, {}, step_limit(10000)},
        // A failing step does not close the iterator.
        {"new Set([1]).isSupersetOf({ size: 1, has(){}, keys(){ return { next(){ throw 'next'; }, return(){ console.log('return'); } }; } })",
         "Uncaught next"},
    };
    check_script_cases(cases);
}

TEST(SetAlgebra, ReadsThisAsSnapshotOrLive) {
    const ScriptCase cases[] = {
        // union copies `this` before keys runs.
        {"var s = new Set([1]); [...s.union({ size: 0, has(){}, keys(){ s.add(9); return [2].values(); } })].join()",
         "1,2"},
        // symmetricDifference copies after keys runs, and asks `this` live.
        {"var s = new Set([1]); [...s.symmetricDifference({ size: 0, has(){}, keys(){ s.add(9); return [2].values(); } })].join()",
         "1,9,2"},
        {"var s = new Set([1, 2]); var it = [2].values();"
         "[...s.symmetricDifference({ size: 0, has(){}, keys(){ return { next(){ s.delete(2); return it.next(); } }; } })].join()",
         "1,2"},
        // intersection asking has: a value deleted meanwhile is still asked
        // about and kept; one added is not asked about.
        {"var s = new Set([1, 2, 3]); var asked = [];"
         "var r = s.intersection({ size: 5, has(v){ asked.push(v); if (v === 1) { s.delete(3); s.add(4); } return true; }, keys(){} });"
         "[[...r].join(''), asked.join('')].join(' ')",
         "123 123"},
        // isSubsetOf walks `this` live: a value `has` adds is asked about.
        {"var s = new Set([1]); var asked = [];"
         "s.isSubsetOf({ size: 5, has(v){ asked.push(v); if (v === 1) s.add(2); return true; }, keys(){} }); asked.join()",
         "1,2"},
        // isSupersetOf tests against the snapshot taken before keys.
        {"var s = new Set([1]); s.isSupersetOf({ size: 1, has(){}, keys(){ s.add(2); return [2].values(); } })", "false"},
        // isDisjointFrom asks the live set in its keys branch.
        {"var s = new Set([1, 2]); s.isDisjointFrom({ size: 1, has(){}, keys(){ s.add(7); return [7].values(); } })", "false"},
        // The data of `this` replaced by has: the live walk ends.
        {"var s = new Set([1, 2]); s.isSubsetOf({ size: 5, has(){ Map.call(s); return true; }, keys(){} })", "true"},
    };
    check_script_cases(cases);
}

}  // namespace
}  // namespace js
