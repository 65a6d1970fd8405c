// map, filter, fill, copyWithin, reverse, toReversed and with: results,
// conversions, species results, and conversions or callbacks that detach or
// shrink the buffer midway.

#include <gtest/gtest.h>

#include "engine_test_driver.hpp"

namespace js {
namespace {

using testing::check_script_cases;
using testing::ScriptCase;

TEST(TypedArrayTransform, MapAndFilter) {
    const ScriptCase cases[] = {
        {"Array.from(new Uint8Array([1, 2]).map(x => x * 128)).join()", "128,0"},
        {"var m = new Int8Array([1, 2]).map(function (x, i, a) { return x + i + a.length + this.k; }, { k: 10 });"
         "[m instanceof Int8Array, Array.from(m).join()].join(' ')",
         "true 13,15"},
        // The first conversion error ends the call after the earlier writes.
        {"var r; var t = new BigInt64Array([1n, 2n]);"
         "t.constructor = { [Symbol.species]: function (n) { return r = new BigInt64Array(n); } };"
         "try { t.map((x, i) => i === 0 ? 5n : 1) } catch (e) { [e.message, r[0], r[1]].join() }",
         "Cannot convert a Number to a BigInt,5,0"},
        {"Array.from(new Int8Array([1, 2, 3, 4]).filter(x => x % 2 === 0)).join()", "2,4"},
        {"new Int8Array([1, 2]).filter(x => false).length", "0"},
        {"new Int8Array(1).map()", "Uncaught TypeError: TypedArray.prototype.map callback is not a function"},
        {"new Int8Array(1).filter(1)", "Uncaught TypeError: TypedArray.prototype.filter callback is not a function"},
        // A callback that detaches the receiver's buffer: later kept values
        // are undefined, stored as NaN in a float kind.
        {"var t = new Float32Array([1, 2, 3]);"
         "Array.from(t.filter((x, i) => { if (i === 0) t.buffer.transfer(); return true; })).join()",
         "1,NaN,NaN"},
        {"var t = new Float32Array([1, 2, 3]);"
         "Array.from(t.map((x, i) => { if (i === 0) t.buffer.transfer(); return x; })).join()",
         "1,NaN,NaN"},
        // ... and in a BigInt kind the kept undefined fails to convert.
        {"var t = new BigInt64Array([1n, 2n]); t.filter((x, i) => { if (i === 0) t.buffer.transfer(); return true; })",
         "Uncaught TypeError: Cannot convert the value to a BigInt"},
        // A map callback that detaches the result's buffer: writes are
        // dropped, nothing fails.
        {"var r; var t = new Uint8Array([1, 2]);"
         "t.constructor = { [Symbol.species]: function (n) { return r = new Uint8Array(n); } };"
         "t.map((x, i) => { if (i === 0) r.buffer.transfer(); return x; }).length",
         "0"},
    };
    check_script_cases(cases);
}

TEST(TypedArrayTransform, Fill) {
    const ScriptCase cases[] = {
        {"Array.from(new Uint8Array(3).fill(300)).join()", "44,44,44"},
        {"Array.from(new Uint8ClampedArray(2).fill(300)).join()", "255,255"},
        {"Array.from(new Int8Array(5).fill(7, 1, -1)).join()", "0,7,7,7,0"},
        {"Array.from(new Int8Array(3).fill(7, 2, 1)).join()", "0,0,0"},
        {"Array.from(new Int8Array(3).fill(7, -Infinity, Infinity)).join()", "7,7,7"},
        {"Array.from(new Float64Array(2).fill(-0), x => Object.is(x, -0)).join()", "true,true"},
        {"Array.from(new Float32Array([1, 2, 3, 4, 5]).fill(0.5, -2)).join()", "1,2,3,0.5,0.5"},
        {"Array.from(new Int32Array(3).fill(-7, 1)).join()", "0,-7,-7"},
        // A view inside its buffer fills only its own elements.
        {"var b = new ArrayBuffer(16); new Uint16Array(b, 2, 5).fill(0x1234, 1, 4); new Uint8Array(b).join()",
         "0,0,0,0,52,18,52,18,52,18,0,0,0,0,0,0"},
        {"Array.from(new BigUint64Array(2).fill(-1n), String).join()", "18446744073709551615,18446744073709551615"},
        {"var t = new Int8Array(1); t.fill(1) === t", "true"},
        // The value is converted before the bounds.
        {"new BigInt64Array(2).fill(1, { valueOf() { console.log('bound'); return 0; } })",
         "Uncaught TypeError: Cannot convert a Number to a BigInt"},
        {"var t = new Uint8Array(4); t.fill({ valueOf() { t.buffer.transfer(); return 1; } })",
         "Uncaught TypeError: TypedArray.prototype.fill called on a TypedArray with a detached buffer"},
        {"var t = new Uint8Array(4); t.fill(1, 2, { valueOf() { t.buffer.transfer(); return 2; } })",
         "Uncaught TypeError: TypedArray.prototype.fill called on a TypedArray with a detached buffer"},
        // A shrunk buffer: the range is written as far as its bytes exist.
        {"var b = new ArrayBuffer(4, { maxByteLength: 4 }); var t = new Uint8Array(b, 0, 4);"
         "t.fill(9, { valueOf() { b.resize(2); return 0; } }); Array.from(new Uint8Array(b)).join()",
         "9,9"},
        {"var b = new ArrayBuffer(8, { maxByteLength: 8 }); var t = new Uint32Array(b);"
         "t.fill(1, { valueOf() { b.resize(6); return 0; } }); Array.from(new Uint8Array(b)).join()",
         "1,0,0,0,0,0"},
    };
    check_script_cases(cases);
}

TEST(TypedArrayTransform, CopyWithin) {
    const ScriptCase cases[] = {
        {"Array.from(new Int8Array([1, 2, 3, 4, 5]).copyWithin(0, 3)).join()", "4,5,3,4,5"},
        {"Array.from(new Int8Array([1, 2, 3, 4, 5]).copyWithin(1, 0)).join()", "1,1,2,3,4"},
        {"Array.from(new Int8Array([1, 2, 3, 4, 5]).copyWithin(0, 1)).join()", "2,3,4,5,5"},
        {"Array.from(new Int8Array([1, 2, 3, 4, 5]).copyWithin(-2, -4, -3)).join()", "1,2,3,2,5"},
        {"Array.from(new Int16Array([1, 2, 3]).copyWithin(0, 1)).join()", "2,3,3"},
        {"var t = new Int8Array([1, 2]); [t.copyWithin(2, 0) === t, Array.from(t).join()].join()", "true,1,2"},
        // A bound whose conversion detaches: count 0 answers the receiver,
        // a count above 0 fails.
        {"var t = new Int8Array(4); t.copyWithin(0, 1, { valueOf() { t.buffer.transfer(); return 1; } }) === t",
         "true"},
        {"var t = new Int8Array(4); t.copyWithin(0, 1, { valueOf() { t.buffer.transfer(); return 3; } })",
         "Uncaught TypeError: TypedArray.prototype.copyWithin called on a TypedArray with a detached buffer"},
        // A shrunk buffer that no longer holds the ranges: nothing is copied.
        {"var b = new ArrayBuffer(4, { maxByteLength: 4 }); var t = new Uint8Array(b, 0, 4); t.set([1, 2, 3, 4]);"
         "t.copyWithin(0, 2, { valueOf() { b.resize(3); return 4; } }); Array.from(new Uint8Array(b)).join()",
         "1,2,3"},
    };
    check_script_cases(cases);
}

TEST(TypedArrayTransform, ReversingAndWith) {
    const ScriptCase cases[] = {
        {"Array.from(new Int8Array([1, 2, 3]).reverse()).join()", "3,2,1"},
        {"Array.from(new Int8Array([1, 2, 3, 4]).reverse()).join()", "4,3,2,1"},
        {"[new Int8Array(0).reverse().length, new Int8Array([5]).reverse()[0]].join()", "0,5"},
        {"Array.from(new Float64Array([0.1, -2.5, 1e300]).reverse()).join()", "1e+300,-2.5,0.1"},
        {"Array.from(new Int32Array([1, -2, 3]).reverse()).join()", "3,-2,1"},
        {"Array.from(new BigInt64Array([1n, -2n]).reverse(), String).join()", "-2,1"},
        // A view inside its buffer: only its elements move, each keeping
        // its bytes.
        {"var b = new ArrayBuffer(12); var u = new Uint8Array(b); u.set([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]);"
         "new Uint16Array(b, 2, 4).reverse(); u.join()",
         "1,2,9,10,7,8,5,6,3,4,11,12"},
        {"Array.from(new Float16Array([1, 0.1, NaN]).toReversed()).join()", "NaN,0.0999755859375,1"},
        {"Array.from(new Uint8ClampedArray([1, 2, 3]).with(1, 300)).join()", "1,255,3"},
        {"Array.from(new BigUint64Array([1n, 2n]).with(0, -1n), String).join()", "18446744073709551615,2"},
        {"var t = new Int8Array([1, 2]); var r = t.toReversed(); [Array.from(r).join(), Array.from(t).join()].join(' ')",
         "2,1 1,2"},
        {"class U extends Uint8Array {} Object.getPrototypeOf(new U(1).toReversed()) === Uint8Array.prototype", "true"},
        // A length-tracking receiver gives a fixed copy of its current length.
        {"var b = new ArrayBuffer(2, { maxByteLength: 4 }); var r = new Uint8Array(b).toReversed(); b.resize(4);"
         "[r.length, r.buffer !== b].join()",
         "2,true"},
        {"var t = new Int8Array([1, 2, 3]); var w = t.with(-1, 9); [Array.from(w).join(), Array.from(t).join()].join(' ')",
         "1,2,9 1,2,3"},
        {"new Int8Array(3).with(3, 1)", "Uncaught RangeError: TypedArray.prototype.with index is out of range"},
        {"new Int8Array(3).with(-4, 1)", "Uncaught RangeError: TypedArray.prototype.with index is out of range"},
        // The value is converted before the index is tested.
        {"new Int8Array(3).with(3, { valueOf() { console.log('value'); return 1; } })",
         "Uncaught RangeError: TypedArray.prototype.with index is out of range", {"value"}},
        {"new BigInt64Array(1).with(0, 1)", "Uncaught TypeError: Cannot convert a Number to a BigInt"},
        // A conversion that shrinks the buffer: the lost elements read as 0.
        {"var b = new ArrayBuffer(4, { maxByteLength: 4 }); var t = new Uint8Array(b); t.set([1, 2, 3, 4]);"
         "Array.from(t.with(0, { valueOf() { b.resize(2); return 9; } })).join()",
         "9,2,0,0"},
        {"var t = new Uint8Array(2); t.with(0, { valueOf() { t.buffer.transfer(); return 1; } })",
         "Uncaught RangeError: TypedArray.prototype.with index is out of range"},
    };
    check_script_cases(cases);
}

}  // namespace
}  // namespace js
