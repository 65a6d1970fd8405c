// %TypedArray%.of and from, and set, slice and subarray: their receiver
// and argument errors, conversions, overlapping copies, species results
// and buffers that scripts detach or resize midway.

#include <gtest/gtest.h>

#include "engine_test_driver.hpp"

namespace js {
namespace {

using testing::check_script_cases;
using testing::ScriptCase;

TEST(TypedArrayCopyMethods, Of) {
    const ScriptCase cases[] = {
        {"Array.from(Int8Array.of(1, 2, 300)).join()", "1,2,44"},
        {"Int8Array.of().length", "0"},
        {"Int8Array.of.call(() => {}, 1)", "Uncaught TypeError: TypedArray.of requires a constructor as the receiver"},
        {"Int8Array.of.call({}, 1)", "Uncaught TypeError: TypedArray.of requires a constructor as the receiver"},
        {"BigInt64Array.of(1n, 2)", "Uncaught TypeError: Cannot convert a Number to a BigInt"},
        // A constructor that makes a shorter array.
        {"Int8Array.of.call(function () { return new Int8Array(1); }, 1, 2)",
         "Uncaught TypeError: derived TypedArray is smaller than requested"},
        {"class U extends Uint8Array {} U.of(1) instanceof U", "true"},
    };
    check_script_cases(cases);
}

TEST(TypedArrayCopyMethods, From) {
    const ScriptCase cases[] = {
        {"function* g() { yield 1; yield 2; } Array.from(Uint8Array.from(g(), (x, i) => x * 10 + i)).join()", "10,21"},
        {"Uint8Array.from([1], 5)", "Uncaught TypeError: TypedArray.from mapfn is not a function"},
        {"Array.from(Uint8Array.from([1, 2], undefined)).join()", "1,2"},
        {"Uint8Array.from([1], function () { return this.k; }, { k: 9 })[0]", "9"},
        {"Array.from(Uint8Array.from({ length: 2, 0: 3, 1: 4 }, x => x + 1)).join()", "4,5"},
        {"Uint8Array.from({ [Symbol.iterator]: 1 })", "Uncaught TypeError: RegExp protocol property is not callable"},
        {"Uint8Array.from()", "Uncaught TypeError: Cannot read properties of undefined (reading a Symbol key)"},
        {"Uint8Array.from.call(Math.max, [])",
         "Uncaught TypeError: TypedArray.from requires a constructor as the receiver"},
        {"Array.from(Float64Array.from(new Int8Array([-1, 5]))).join()", "-1,5"},
        // Every value is read before the first map call.
        {"function* g() { console.log('a'); yield 1; console.log('b'); yield 2; }"
         "Uint8Array.from(g(), x => { console.log('map' + x); return x; }).length",
         "2", {"a", "b", "map1", "map2"}},
    };
    check_script_cases(cases);
}

TEST(TypedArrayCopyMethods, Set) {
    const ScriptCase cases[] = {
        {"var t = new Uint8Array(4); t.set([1, 2], 1); Array.from(t).join()", "0,1,2,0"},
        {"new Uint8Array(4).set([1, 2, 3], 2)",
         "Uncaught RangeError: TypedArray.prototype.set source is too long for the target"},
        {"new Uint8Array(4).set([1], -1)", "Uncaught RangeError: TypedArray.prototype.set offset is out of bounds"},
        {"new Uint8Array(4).set([1], Infinity)", "Uncaught RangeError: TypedArray.prototype.set offset is out of bounds"},
        {"new Uint8Array(4).set(new Uint8Array(1), Infinity)",
         "Uncaught RangeError: TypedArray.prototype.set offset is out of bounds"},
        {"new Uint8Array(2).set(new Uint8Array(3))",
         "Uncaught RangeError: TypedArray.prototype.set source is too long for the target"},
        {"new Float64Array(1).set(new BigInt64Array(1))",
         "Uncaught TypeError: cannot set a BigInt typed array from a non-BigInt one (or vice versa)"},
        {"new BigInt64Array(1).set([1])", "Uncaught TypeError: Cannot convert a Number to a BigInt"},
        {"Uint8Array.prototype.set.call([], [1])", "Uncaught TypeError: TypedArray.prototype.set called on a non-TypedArray"},
        {"var t = new Uint8Array(2); t.buffer.transfer(); t.set([1])",
         "Uncaught TypeError: TypedArray.prototype.set called on a TypedArray with a detached buffer"},
        {"var s = new Uint8Array(2); s.buffer.transfer(); new Uint8Array(2).set(s)",
         "Uncaught TypeError: TypedArray.prototype.set source TypedArray has a detached buffer"},
        // Converting between kinds.
        {"var t = new Int8Array(3); t.set(new Float32Array([1.5, 200, -1])); Array.from(t).join()", "1,-56,-1"},
        // Overlapping views copy as if from a separate copy, either direction.
        {"var u = new Uint8Array([1, 2, 3, 4, 5]); u.set(u.subarray(0, 4), 1); Array.from(u).join()", "1,1,2,3,4"},
        {"var u = new Uint8Array([1, 2, 3, 4, 5]); u.set(u.subarray(1), 0); Array.from(u).join()", "2,3,4,5,5"},
        {"var b = new ArrayBuffer(8); var wide = new Uint16Array(b); var bytes = new Uint8Array(b);"
         "bytes.set([1, 2, 3, 4]); wide.set(bytes.subarray(0, 4)); Array.from(wide).join()",
         "1,2,3,4"},
        // An array-like source: a conversion that detaches the target's
        // buffer drops the remaining values without error.
        {"var t = new Uint8Array(3); t.set([1, { valueOf() { t.buffer.transfer(); return 2; } }, 3]); t.length", "0"},
        {"var t = new Uint8Array(3); t.set({ length: 2, 0: 7, 1: 8 }, 1); Array.from(t).join()", "0,7,8"},
        // The offset is converted before the source is looked at.
        {"var t = new Uint8Array(2); t.set([1], { valueOf() { t.buffer.transfer(); return 0; } })",
         "Uncaught TypeError: TypedArray.prototype.set called on a TypedArray with a detached buffer"},
        // A shrunk target: values past its end are dropped.
        {"var b = new ArrayBuffer(4, { maxByteLength: 4 }); var t = new Uint8Array(b);"
         "t.set([1, 2, 3, 4], { valueOf() { b.resize(2); return 0; } }); Array.from(new Uint8Array(b)).join()",
         "1,2"},
        // Strings are array-likes of their code points.
        {"var t = new Uint8Array(2); t.set('34'); Array.from(t).join()", "3,4"},
    };
    check_script_cases(cases);
}

TEST(TypedArrayCopyMethods, Slice) {
    const ScriptCase cases[] = {
        {"Array.from(new Uint8Array([1, 2, 3, 4]).slice(-3, -1)).join()", "2,3"},
        {"new Uint8Array([1, 2, 3, 4]).slice(3, 1).length", "0"},
        {"Array.from(new Uint8Array([1, 2, 3]).slice(1)).join()", "2,3"},
        // Element by element into a species of another kind.
        {"class F extends Float32Array { static get [Symbol.species]() { return Float64Array; } }"
         "var s = new F([0.1, 2]).slice(); [s instanceof Float64Array, s[0] === Math.fround(0.1), s[1]].join()",
         "true,true,2"},
        {"class I extends Int16Array { static get [Symbol.species]() { return Uint8Array; } }"
         "Array.from(new I([-1, 300]).slice()).join()",
         "255,44"},
        // The copy is independent of the source.
        {"var t = new Int8Array([1, 2]); var s = t.slice(); t[0] = 9; s[0]", "1"},
        // A species constructor that detaches the source.
        {"var t = new Uint8Array(4); t.constructor = { [Symbol.species]: function (n) { t.buffer.transfer();"
         " return new Uint8Array(n); } }; t.slice(1)",
         "Uncaught TypeError: TypedArray.prototype.slice called on a TypedArray with a detached buffer"},
        // ... with a count of 0 there is no detached test.
        {"var t = new Uint8Array(4); t.constructor = { [Symbol.species]: function (n) { t.buffer.transfer();"
         " return new Uint8Array(n); } }; t.slice(2, 2).length",
         "0"},
        // A species constructor that shrinks the source: nothing is copied.
        {"var b = new ArrayBuffer(4, { maxByteLength: 4 }); var t = new Uint8Array(b); t.set([1, 2, 3, 4]);"
         "t.constructor = { [Symbol.species]: function (n) { b.resize(2); return new Uint8Array(n); } };"
         "Array.from(t.slice(0, 3)).join()",
         "0,0,0"},
        // A species result over the source's own buffer: the bytes move
        // as one overlapping copy.
        {"var t = new Uint8Array([1, 2, 3, 4, 5]);"
         "t.constructor = { [Symbol.species]: function (n) { return new Uint8Array(t.buffer, 1, n); } };"
         "t.slice(0, 3); Array.from(t).join()",
         "1,1,2,3,5"},
        // ... and of another kind: element by element, each read just
        // before it is written, so earlier writes show in later reads.
        {"var b = new ArrayBuffer(8); var u = new Uint8Array(b); u.set([1, 2, 3, 4, 5, 6, 7, 8]);"
         "u.constructor = { [Symbol.species]: function (n) { return new Uint16Array(b, 0, n); } };"
         "Array.from(u.slice(0, 4)).join() + '|' + u.join()",
         "1,0,0,0|1,0,0,0,0,0,0,0"},
        {"Uint8Array.prototype.slice.call([1])",
         "Uncaught TypeError: TypedArray.prototype.slice called on a non-TypedArray"},
    };
    check_script_cases(cases);
}

TEST(TypedArrayCopyMethods, Subarray) {
    const ScriptCase cases[] = {
        {"var t = new Int16Array([1, 2, 3, 4]); var s = t.subarray(2); [s.byteOffset, s.length, s[0]].join()",
         "4,2,3"},
        {"var t = new Int8Array([1, 2, 3, 4]); Array.from(t.subarray(-3, -1)).join()", "2,3"},
        {"var t = new Int8Array([1, 2]); t.subarray(0)[1] = 9; t[1]", "9"},
        // Length tracking stays without an end, and stops with one.
        {"var b = new ArrayBuffer(4, { maxByteLength: 8 }); var t = new Uint8Array(b);"
         "var open = t.subarray(1); var closed = t.subarray(1, 3); b.resize(8); [open.length, closed.length].join()",
         "7,2"},
        // An out-of-bounds receiver counts as empty; the constructor checks
        // the offset against the buffer.
        {"var b = new ArrayBuffer(4, { maxByteLength: 8 }); var t = new Uint8Array(b, 2, 2); b.resize(3);"
         "var s = t.subarray(0); [s.byteOffset, s.length].join()",
         "2,0"},
        {"var b = new ArrayBuffer(4, { maxByteLength: 8 }); var t = new Uint8Array(b, 2); b.resize(1); t.subarray(0)",
         "Uncaught RangeError: start offset is outside the buffer"},
        // Over a detached buffer the new view is refused by species creation.
        {"var t = new Uint8Array(2); t.buffer.transfer(); t.subarray(0)",
         "Uncaught TypeError: TypedArray constructor returned a detached TypedArray"},
        {"Uint8Array.prototype.subarray.call({})",
         "Uncaught TypeError: TypedArray.prototype.subarray called on a non-TypedArray"},
    };
    check_script_cases(cases);
}

}  // namespace
}  // namespace js
