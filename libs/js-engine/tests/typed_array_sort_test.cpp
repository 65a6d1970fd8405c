// sort and toSorted: the default order of every kind, the comparator's
// checks and call order, failures that leave the receiver unchanged, and
// comparators that detach or shrink the buffer. The default order and the
// comparator sort are checked against reference sorts on generated inputs.

#include <gtest/gtest.h>

#include <string>

#include "engine_test_driver.hpp"

namespace js {
namespace {

using testing::check_script_cases;
using testing::ScriptCase;

TEST(TypedArraySort, DefaultOrder) {
    const ScriptCase cases[] = {
        {"var s = new Float64Array([3, -0, 0, NaN, 1]).sort();"
         "[Object.is(s[0], -0), Object.is(s[1], 0), s[2], s[3], Number.isNaN(s[4])].join()",
         "true,true,1,3,true"},
        {"Array.from(new BigInt64Array([2n, -3n, 0n, -1n]).sort(), String).join()", "-3,-1,0,2"},
        {"Array.from(new BigUint64Array([2n**64n - 1n, 1n]).sort(), String).join()", "1,18446744073709551615"},
        {"Array.from(new BigInt64Array([2n**63n - 1n, -(2n**63n), 0n]).sort(), String).join()",
         "-9223372036854775808,0,9223372036854775807"},
        // Numerically, not by text.
        {"Array.from(new Int8Array([10, 9, -1, 100, -128]).sort()).join()", "-128,-1,9,10,100"},
        {"Array.from(new Uint32Array([4294967295, 0, 10, 9]).sort()).join()", "0,9,10,4294967295"},
        {"Array.from(new Float16Array([1.5, -Infinity, NaN, 0.5, Infinity]).sort()).join()",
         "-Infinity,0.5,1.5,Infinity,NaN"},
        {"Array.from(new Float32Array([0.5, -0.25, NaN, -0.5]).sort()).join()", "-0.5,-0.25,0.5,NaN"},
        {"Array.from(new Uint8ClampedArray([3, 1, 2]).sort()).join()", "1,2,3"},
        {"var t = new Int8Array([2, 1]); [t.sort() === t, Array.from(t).join()].join()", "true,1,2"},
        // An undefined comparator sorts in the default order.
        {"Array.from(new Int16Array([300, -2, 7]).sort(undefined)).join()", "-2,7,300"},
        // The NaNs keep their bits and their order (stability).
        {"var f = new Float64Array(3); var bits = new Uint32Array(f.buffer);"
         "bits[1] = 0x7ff80000; bits[0] = 1; bits[3] = 0x7ff80000; bits[2] = 2; f[2] = -1; f.sort();"
         "[f[0], bits[2], bits[4]].join()",
         "-1,1,2"},
    };
    check_script_cases(cases);
}

TEST(TypedArraySort, Comparators) {
    const ScriptCase cases[] = {
        {"Int8Array.prototype.sort.call({}, {})", "Uncaught TypeError: TypedArray.prototype.sort comparator must be a function"},
        {"Int8Array.prototype.toSorted.call(1, 5)",
         "Uncaught TypeError: TypedArray.prototype.toSorted comparator must be a function"},
        {"Int8Array.prototype.sort.call({})", "Uncaught TypeError: TypedArray.prototype.sort called on a non-TypedArray"},
        {"Array.from(new Int8Array([1, 2, 3]).sort(() => 1)).join()", "3,2,1"},
        {"Array.from(new Int8Array([2, 3, 1]).sort(() => NaN)).join()", "2,3,1"},
        {"Array.from(new Int8Array([2, 3, 1]).sort(() => -1)).join()", "2,3,1"},
        {"Array.from(new Int8Array([1, 3, 2]).sort((a, b) => b - a)).join()", "3,2,1"},
        // The earlier element first in every call; a sorted input costs
        // n - 1 calls.
        {"var calls = []; new Int8Array([3, 1, 2]).sort((a, b) => { calls.push(a + '' + b); return a - b; });"
         "calls.join()",
         "31,32,12"},
        {"var n = 0; new Int8Array([1, 2, 3, 4]).sort((a, b) => { n++; return a - b; }); n", "3"},
        {"var n = 0; new Int8Array([9]).sort(() => n++); new Int8Array(0).sort(() => n++); n", "0"},
        {"typeof new BigInt64Array([1n, 2n]).sort((a, b) => { if (typeof a !== 'bigint') throw 1; return 0; })[0]",
         "bigint"},
        {"new Int8Array([1, 2]).sort(() => 1n)", "Uncaught TypeError: Cannot convert a BigInt value to a number"},
        // A throwing comparator leaves the receiver unchanged.
        {"var t = new Int8Array([3, 2, 1]); var n = 0;"
         "try { t.sort((a, b) => { if (++n === 2) throw 'stop'; return a - b; }) } catch (e) {}"
         "Array.from(t).join()",
         "3,2,1"},
        // toSorted allocates nothing when the comparator throws at once.
        {"new Int8Array([1, 2]).toSorted(() => { throw 'first'; })", "Uncaught first"},
    };
    check_script_cases(cases);
}

TEST(TypedArraySort, ToSorted) {
    const ScriptCase cases[] = {
        {"var t = new Int8Array([3, 1, 2]); var s = t.toSorted();"
         "[Array.from(s).join(), Array.from(t).join(), s !== t, s.buffer !== t.buffer].join(' ')",
         "1,2,3 3,1,2 true true"},
        {"class U extends Uint8Array {} Object.getPrototypeOf(new U([2, 1]).toSorted()) === Uint8Array.prototype",
         "true"},
        {"var t = new Int8Array(2); t.buffer.transfer(); t.toSorted()",
         "Uncaught TypeError: TypedArray.prototype.toSorted called on a TypedArray that is out of bounds (detached or "
         "resized buffer)"},
    };
    check_script_cases(cases);
}

TEST(TypedArraySort, ComparatorsThatChangeTheBuffer) {
    const ScriptCase cases[] = {
        // sort completes over its copy and answers the detached receiver.
        {"var t = new Int8Array([3, 1, 2]);"
         "var r = t.sort((a, b) => { if (!t.buffer.detached) t.buffer.transfer(); return a - b; });"
         "[r === t, t.length].join()",
         "true,0"},
        // toSorted is not disturbed.
        {"var t = new Int8Array([3, 1, 2]);"
         "Array.from(t.toSorted((a, b) => { if (!t.buffer.detached) t.buffer.transfer(); return a - b; })).join()",
         "1,2,3"},
        // A shrunk buffer keeps the first sorted values that still fit.
        {"var b = new ArrayBuffer(4, { maxByteLength: 4 }); var t = new Uint8Array(b); t.set([4, 3, 2, 1]);"
         "t.sort((x, y) => { if (b.byteLength === 4) b.resize(2); return x - y; }); Array.from(new Uint8Array(b)).join()",
         "1,2"},
        // Elements written by the comparator are overwritten by the sorted copy.
        {"var t = new Int8Array([2, 1]); t.sort((a, b) => { t[0] = 9; t[1] = 9; return a - b; }); Array.from(t).join()",
         "1,2"},
    };
    check_script_cases(cases);
}

// The default order without a comparator is an O(n log n) stable sort; it
// must give exactly what the insertion sort with the default comparison
// gives. Generated inputs with many duplicates, both zeros and NaNs are
// sorted both ways and compared element by element (Object.is, so -0 and
// +0 are told apart).
TEST(TypedArraySort, DefaultOrderMatchesTheInsertionSort) {
    const ScriptCase cases[] = {
        {"var pool = [0, -0, NaN, 1, -1, 0.5, -Infinity, Infinity, 3, 3, -7];"
         "function greater(x, y) { if (Number.isNaN(x)) return !Number.isNaN(y);"
         "  if (x === 0 && y === 0) return Object.is(x, 0) && Object.is(y, -0); return x > y; }"
         "function insertion(list) { for (var i = 1; i < list.length; i++)"
         "  for (var j = i; j > 0 && greater(list[j - 1], list[j]); j--) { var t = list[j]; list[j] = list[j - 1]; list[j - 1] = t; }"
         "  return list; }"
         "var seed = 7; function next() { seed = (seed * 1103515245 + 12345) % 2147483648; return seed; }"
         "var bad = 0;"
         "for (var round = 0; round < 40; round++) {"
         "  var n = next() % 60; var values = [];"
         "  for (var i = 0; i < n; i++) values.push(pool[next() % pool.length]);"
         "  for (var C of [Float64Array, Float32Array, Float16Array]) {"
         "    var sorted = new C(values).sort(); var expected = insertion(Array.from(new C(values)));"
         "    for (var k = 0; k < n; k++) if (!Object.is(sorted[k], expected[k])) bad++; } }"
         "bad",
         "0"},
        // Long enough for many merges of runs past a thousand, against the
        // comparator sort of the same order.
        {"var pool = [0, -0, NaN, 1, -1, 0.5, -Infinity, Infinity, 3, 3, -7];"
         "function order(x, y) { if (Number.isNaN(x)) return Number.isNaN(y) ? 0 : 1; if (Number.isNaN(y)) return -1;"
         "  if (x === 0 && y === 0) return Object.is(x, y) ? 0 : Object.is(x, -0) ? -1 : 1; return x < y ? -1 : x > y ? 1 : 0; }"
         "var seed = 5; function next() { seed = (seed * 1103515245 + 12345) % 2147483648; return seed; }"
         "var values = []; for (var i = 0; i < 20000; i++) values.push(pool[next() % pool.length] * (next() % 1000));"
         "var sorted = new Float64Array(values).sort(); var expected = new Float64Array(values).sort(order);"
         "var bad = 0; for (var k = 0; k < values.length; k++) if (!Object.is(sorted[k], expected[k])) bad++;"
         "bad",
         "0", {}, testing::step_limit(20'000'000)},
        {"var seed = 3; function next() { seed = (seed * 1103515245 + 12345) % 2147483648; return seed; }"
         "var bad = 0;"
         "for (var round = 0; round < 20; round++) {"
         "  var n = next() % 80; var values = []; for (var i = 0; i < n; i++) values.push(BigInt(next() % 9) - 4n);"
         "  var sorted = new BigInt64Array(values).sort(); var expected = values.slice().sort((a, b) => a < b ? -1 : a > b ? 1 : 0);"
         "  for (var k = 0; k < n; k++) if (sorted[k] !== expected[k]) bad++; }"
         "bad",
         "0"},
    };
    check_script_cases(cases);
}

// With a comparator: the result of a stable insertion sort written in the
// script, over seeded random arrays whose comparator sees only the integer
// part (so the fractions show the order of ties); and about n log2 n calls.
TEST(TypedArraySort, ComparatorSortMatchesAStableReference) {
    const ScriptCase cases[] = {
        {"function insertion(list, cmp) { for (var i = 1; i < list.length; i++)"
         "  for (var j = i; j > 0 && cmp(list[j - 1], list[j]) > 0; j--) { var t = list[j]; list[j] = list[j - 1]; list[j - 1] = t; }"
         "  return list; }"
         "var comparators = [(a, b) => Math.floor(a) - Math.floor(b), (a, b) => Math.floor(b) - Math.floor(a),"
         "  (a, b) => Math.floor(a) % 2 - Math.floor(b) % 2, () => 0];"
         "var seed = 11; function next() { seed = (seed * 1103515245 + 12345) % 2147483648; return seed; }"
         "var bad = 0;"
         "for (var round = 0; round < 30; round++) {"
         "  var n = next() % 70; var values = [];"
         "  for (var i = 0; i < n; i++) values.push(next() % (n / 4 + 1) - 3 + i / 128);"
         "  for (var cmp of comparators) {"
         "    var sorted = new Float64Array(values).sort(cmp); var expected = insertion(values.slice(), cmp);"
         "    for (var k = 0; k < n; k++) if (sorted[k] !== expected[k]) bad++; } }"
         "bad",
         "0"},
        {"var calls = 0; var t = new Int32Array(5000); for (var i = 0; i < 5000; i++) t[i] = (i * 7919) % 5003;"
         "t.sort((a, b) => { calls++; return a - b; });"
         "var ordered = true; for (var k = 1; k < 5000; k++) if (t[k - 1] > t[k]) ordered = false;"
         "[ordered, calls < 100000].join()",
         "true,true", {}, testing::step_limit(3000000)},
    };
    check_script_cases(cases);
}

// A large default sort is not quadratic: 200,000 elements in reverse order
// would take twenty billion comparisons with the insertion sort.
// (No timing is asserted; an O(n^2) sort would simply not finish.)
TEST(TypedArraySort, LargeDefaultSortCompletes) {
    const ScriptCase cases[] = {
        {"var t = new Int32Array(200000); for (var i = 0; i < t.length; i++) t[i] = -i; t.sort();"
         "[t[0], t[199999]].join()",
         "-199999,0"},
    };
    check_script_cases(cases);
}

}  // namespace
}  // namespace js
