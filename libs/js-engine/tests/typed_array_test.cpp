// Typed-array objects: the element codec seen through aliasing views, the
// five construction paths and their errors, length tracking, species
// creation, the getters, the iterators, integer-indexed definition and
// deletion, and the intrinsic tables.

#include "builtins/typed_array.hpp"

#include <gtest/gtest.h>

#include "engine_test_driver.hpp"

namespace js {
namespace {

using testing::check_script_cases;
using testing::ScriptCase;

constexpr const char k_budget_text[] =
    "Fatal: ArrayBuffer allocation limit exceeded \xE2\x80\x94 execution aborted (excessive buffer memory)";

RunLimits small_budget() {
    RunLimits limits;
    limits.buffer_limit = 1 << 20;
    return limits;
}

// What one kind stores for each value, read back through an aliasing view.
TEST(TypedArray, ElementCodecThroughViews) {
    const ScriptCase cases[] = {
        {"Array.from(new Uint8ClampedArray([1.5, 2.5, 254.5, 0.5, -0.5, 300, NaN])).join()", "2,2,254,0,0,255,0"},
        {"Array.from(new Uint8Array(new Int8Array([200, -1, 256, 1.9, -1.9]).buffer)).join()", "200,255,0,1,255"},
        {"Array.from(new Int8Array([200, NaN, Infinity, -Infinity])).join()", "-56,0,0,0"},
        {"var bits = new Uint16Array(new Float16Array([1, 65504, 65519, 65520, 2**-24, 2**-25, 1.5 * 2**-25, -0, NaN])"
         ".buffer); Array.from(bits, b => b.toString(16).toUpperCase()).join()",
         "3C00,7BFF,7BFF,7C00,1,0,1,8000,7E00"},
        {"new Float32Array([16777217])[0]", "16777216"},
        {"new BigInt64Array([2n**63n])[0] === -(2n**63n)", "true"},
        {"new BigUint64Array([-1n])[0]", "18446744073709551615n"},
        {"Array.from(new BigInt64Array([2n**64n + 3n]), String).join()", "3"},
        {"Array.from(new Uint32Array([2**32 + 5, -1])).join()", "5,4294967295"},
        {"new Int32Array(new Uint32Array([4294967295]).buffer)[0]", "-1"},
        {"var f = new Float16Array(new Uint16Array([0x7C01, 0xFC00]).buffer); [f[0], f[1]].join()", "NaN,-Infinity"},
    };
    check_script_cases(cases);
}

TEST(TypedArray, ConstructionFromLengths) {
    const ScriptCase cases[] = {
        {"new Int8Array().length", "0"},
        {"new Int16Array(3).byteLength", "6"},
        {"new Int8Array(-1)", "Uncaught RangeError: Invalid index"},
        {"new Int8Array(2**53)", "Uncaught RangeError: Invalid index"},
        {"new Float64Array(2**27 + 1)", "Uncaught RangeError: Invalid ArrayBuffer length"},
        // 2^27 elements are exactly the largest buffer: the cap passes and
        // the run's budget decides.
        {"new Float64Array(2**27)", k_budget_text, {}, small_budget()},
        {"Uint8Array()", "Uncaught TypeError: a TypedArray constructor requires 'new'"},
        {"Uint8Array.call({}, 1)", "Uncaught TypeError: a TypedArray constructor requires 'new'"},
        {"var T = Object.getPrototypeOf(Int8Array); new T()",
         "Uncaught TypeError: Abstract class TypedArray not directly constructable"},
        {"Object.getPrototypeOf(Int8Array)()",
         "Uncaught TypeError: Abstract class TypedArray not directly constructable"},
        {"new Uint8Array(null).length", "0"},
        {"new Uint8Array('2').length", "2"},
    };
    check_script_cases(cases);
}

TEST(TypedArray, ConstructionOverBuffers) {
    const ScriptCase cases[] = {
        {"new Int16Array(new ArrayBuffer(8), 1)",
         "Uncaught RangeError: start offset must be a multiple of the element size"},
        {"new Int8Array(new ArrayBuffer(8), 9)", "Uncaught RangeError: start offset is outside the buffer"},
        {"new Int8Array(new ArrayBuffer(8), 4, 5)", "Uncaught RangeError: Invalid typed array length"},
        {"new Int32Array(new ArrayBuffer(6))",
         "Uncaught RangeError: byte length must be a multiple of the element size"},
        {"new Int8Array(new ArrayBuffer(8), 8).length", "0"},
        {"var t = new Int16Array(new ArrayBuffer(8), 2, 2); [t.byteOffset, t.length, t.byteLength].join()", "2,2,4"},
        // Views share their buffer.
        {"var b = new ArrayBuffer(4); new Uint8Array(b)[1] = 7; new Uint8Array(b, 1)[0]", "7"},
        // A length-tracking view over a resizable buffer.
        {"var b = new ArrayBuffer(8, { maxByteLength: 16 }); var t = new Uint8Array(b, 2); var seen = [t.length];"
         "b.resize(16); seen.push(t.length); b.resize(1); seen.push(t.length, t.byteLength, t.byteOffset);"
         "seen.join()",
         "6,14,0,0,0"},
        {"new Uint8Array(new ArrayBuffer(2, { maxByteLength: 8 }), 3)",
         "Uncaught RangeError: start offset is outside the buffer"},
        // A fixed view over a resizable buffer goes out of bounds and comes back.
        {"var b = new ArrayBuffer(8, { maxByteLength: 8 }); var t = new Uint8Array(b, 2, 4); t[3] = 9; b.resize(5);"
         "var gone = [t.length, t[0], 3 in t]; b.resize(8); gone.concat([t.length, t[3]]).join()",
         "0,,false,4,0"},
        // A detached buffer is accepted; the view is then empty.
        {"var b = new ArrayBuffer(8); b.transfer(); var t = new Uint8Array(b);"
         "[t.length, t.byteLength, t.byteOffset, t.buffer === b].join()",
         "0,0,0,true"},
    };
    check_script_cases(cases);
}

TEST(TypedArray, ConstructionFromOtherValues) {
    const ScriptCase cases[] = {
        {"new BigInt64Array(new Int8Array(1))",
         "Uncaught TypeError: cannot construct a BigInt typed array from a non-BigInt one (or vice versa)"},
        {"new Int8Array(new BigInt64Array(1))",
         "Uncaught TypeError: cannot construct a BigInt typed array from a non-BigInt one (or vice versa)"},
        {"Array.from(new Uint8Array(new Float64Array([1.5, -1, 300]))).join()", "1,255,44"},
        {"Array.from(new BigUint64Array(new BigInt64Array([-1n])), String).join()", "18446744073709551615"},
        // Every Number conversion of the element codec, through a copy.
        {"Array.from(new Uint8ClampedArray(new Float64Array([1.5, 2.5, -1, 300, NaN]))).join()", "2,2,0,255,0"},
        {"Array.from(new Int8Array(new Float32Array([200, -129.9, Infinity, 1e10]))).join()", "-56,127,0,0"},
        {"Array.from(new Uint32Array(new Float64Array([-1, 2 ** 32 + 5, -(2 ** 64) - 4096]))).join()",
         "4294967295,5,4294963200"},
        {"Array.from(new Float16Array(new Float64Array([0.1, 65520, -1e-8]))).join()", "0.0999755859375,Infinity,0"},
        {"Array.from(new Float64Array(new Float32Array([0.1, 3e38]))).join()",
         "0.10000000149011612,3.0000000054977558e+38"},
        {"Array.from(new Float32Array(new Float64Array([1e39, -1e39]))).join()", "Infinity,-Infinity"},
        // A detached fixed source keeps its length and reads as zeros.
        {"var s = new Int16Array(3); s[0] = 5; s.buffer.transfer(); Array.from(new Uint8Array(s)).join()", "0,0,0"},
        // The copy is independent of the source.
        {"var s = new Int8Array([1]); var c = new Int8Array(s); s[0] = 2; c[0]", "1"},
        // Array-likes and iterables.
        {"Array.from(new Uint8Array({ length: 2, 0: 7, 1: '9' })).join()", "7,9"},
        {"Array.from(new Uint8Array({ *[Symbol.iterator]() { yield 3; yield 4; } })).join()", "3,4"},
        {"new Uint8Array({ [Symbol.iterator]: 5 })", "Uncaught TypeError: RegExp protocol property is not callable"},
        {"new Uint8Array([1, 2, Symbol()])", "Uncaught TypeError: Cannot convert a Symbol value to a number"},
        {"new Uint8Array({ length: 2**53 })", "Uncaught RangeError: Invalid ArrayBuffer length"},
        {"new BigInt64Array([1])", "Uncaught TypeError: Cannot convert a Number to a BigInt"},
        {"Array.from(new Uint8Array(function (a, b) {})).join()", "0,0"},
        // Holes of a plain array read as undefined: NaN in a float kind.
        {"Array.from(new Float32Array([1, , 3])).join()", "1,NaN,3"},
        // The array-like's elements are read in order, each through Get.
        {"Array.from(new Int8Array({ length: 2, get 0() { console.log('0'); return 1; },"
         " get 1() { console.log('1'); return 2; } })).join()",
         "1,2", {"0", "1"}},
    };
    check_script_cases(cases);
}

TEST(TypedArray, SubclassesAndSpecies) {
    const ScriptCase cases[] = {
        {"class U extends Uint8Array {} var u = new U(2); [u instanceof U, u.length, u.constructor === U].join()",
         "true,2,true"},
        {"class U extends Uint8Array { constructor(n) { super(n); this.tag = 'u'; } } new U(3).tag", "u"},
        // Species creation uses the class when constructor and species say so.
        {"class U extends Uint8Array {} var m = new U([1, 2]).map(x => x * 2); [m instanceof U, m.join()].join(' ')",
         "true 2,4"},
        {"class U extends Uint8Array { static get [Symbol.species]() { return Int16Array; } }"
         "new U([1]).slice() instanceof Int16Array",
         "true"},
        {"class U extends Uint8Array { static get [Symbol.species]() { return function () { return new Uint8Array(1); }; } }"
         "new U(2).map(x => x)",
         "Uncaught TypeError: derived TypedArray is smaller than requested"},
        {"class U extends Uint8Array { static get [Symbol.species]() { return function () { return {}; }; } }"
         "new U(2).slice()",
         "Uncaught TypeError: TypedArray constructor did not return a TypedArray"},
        {"class U extends Uint8Array { static get [Symbol.species]() {"
         "  return function (n) { var t = new Uint8Array(n); t.buffer.transfer(); return t; }; } }"
         "new U(2).slice()",
         "Uncaught TypeError: TypedArray constructor returned a detached TypedArray"},
        {"class U extends Uint8Array { static get [Symbol.species]() { return BigInt64Array; } } new U(2).slice()",
         "Uncaught TypeError: TypedArray species constructor has a different content type"},
        {"var t = new Int8Array(1); t.constructor = 5; t.slice()",
         "Uncaught TypeError: constructor property is not an object"},
    };
    check_script_cases(cases);
}

TEST(TypedArray, Getters) {
    const ScriptCase cases[] = {
        {"var t = new Float64Array(2); t.buffer.transfer(); [t.length, t.byteLength, t.byteOffset].join()", "0,0,0"},
        {"new Float16Array(1)[Symbol.toStringTag]", "Float16Array"},
        {"var get = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(Int8Array.prototype), Symbol.toStringTag).get;"
         "[get.call({}), get.call(1), get.name].join()",
         ",,get [Symbol.toStringTag]"},
        {"Object.prototype.toString.call(new BigUint64Array(0))", "[object BigUint64Array]"},
        {"var TA = Object.getPrototypeOf(Int8Array.prototype);"
         "Object.getOwnPropertyDescriptor(TA, 'length').get.call([])",
         "Uncaught TypeError: get TypedArray.prototype.length called on a non-TypedArray"},
        {"var TA = Object.getPrototypeOf(Int8Array.prototype);"
         "Object.getOwnPropertyDescriptor(TA, 'buffer').get.call(1)",
         "Uncaught TypeError: get TypedArray.prototype.buffer called on a non-TypedArray"},
        {"var TA = Object.getPrototypeOf(Int8Array.prototype);"
         "Object.getOwnPropertyDescriptor(TA, 'byteOffset').get.call(new DataView(new ArrayBuffer(1)))",
         "Uncaught TypeError: get TypedArray.prototype.byteOffset called on a non-TypedArray"},
        {"var TA = Object.getPrototypeOf(Int8Array.prototype);"
         "Object.getOwnPropertyDescriptor(TA, 'byteLength').get.call({})",
         "Uncaught TypeError: get TypedArray.prototype.byteLength called on a non-TypedArray"},
    };
    check_script_cases(cases);
}

TEST(TypedArray, Iterators) {
    const ScriptCase cases[] = {
        {"[...new Int8Array([1, -2]).entries()].join(' ')", "0,1 1,-2"},
        {"[...new Int8Array(3).keys()].join()", "0,1,2"},
        {"var s = 0; for (var x of new Uint16Array([1, 2, 3])) s += x; s", "6"},
        {"Object.prototype.toString.call(new Int8Array(1).values())", "[object Array Iterator]"},
        // The iterator reads the buffer at each step.
        {"var t = new Int8Array(2); var it = t.values(); t[0] = 5; it.next().value", "5"},
        {"var t = new Int8Array(2); var it = t.values(); it.next(); t.buffer.transfer(); it.next()",
         "Uncaught TypeError: TypedArray iterator's buffer is out of bounds"},
        {"new Int8Array(1).values.call([])", "Uncaught TypeError: TypedArray.prototype.values called on a non-TypedArray"},
        {"var t = new Int8Array(1); t.buffer.transfer(); t.keys()",
         "Uncaught TypeError: TypedArray.prototype.keys called on a TypedArray that is out of bounds (detached or "
         "resized buffer)"},
    };
    check_script_cases(cases);
}

// Elements as properties: canonical numeric keys never reach the record.
TEST(TypedArray, IntegerIndexedProperties) {
    const ScriptCase cases[] = {
        {"var t = new Int8Array(1); Object.defineProperty(t, '0', { value: 300 }); t[0]", "44"},
        {"Object.defineProperty(new Int8Array(1), '0', { value: 1, configurable: false })",
         "Uncaught TypeError: cannot define a TypedArray integer-indexed property (out of bounds, or not a "
         "configurable, enumerable, writable data descriptor)"},
        {"[Reflect.deleteProperty(new Uint8Array(2), '0'), Reflect.deleteProperty(new Uint8Array(2), '5')].join()",
         "false,true"},
        {"var t = new Uint8Array(2); t[5] = 1; t['-0'] = 1; t[1.5] = 1; [t[5], t['-0'], Object.keys(t).join()].join()",
         ",,0,1"},
        {"var t = new Uint8Array(2); t.foo = 1; Object.keys(t).join()", "0,1,foo"},
        {"var d = Object.getOwnPropertyDescriptor(new Int8Array([7]), '0');"
         "[d.value, d.writable, d.enumerable, d.configurable].join()",
         "7,true,true,true"},
        {"[0 in new Int8Array(1), 1 in new Int8Array(1), '1e0' in new Int8Array(2)].join()", "true,false,false"},
        {"var t = new BigInt64Array(1); t[0] = 1", "Uncaught TypeError: Cannot convert a Number to a BigInt"},
    };
    check_script_cases(cases);
}

// A typed array on a prototype chain answers every canonical numeric key
// itself, with its element or with nothing: the walk ends there for reads,
// `in` and writes alike. A valid index is a writable element, so a write
// defines the key on the receiver; any other numeric key drops the write,
// calling no setter further up and throwing nothing in strict code.
TEST(TypedArray, NumericKeysEndAWalkAtATypedArray) {
    const ScriptCase cases[] = {
        {"Object.prototype.NaN = 3; Object.prototype[1.5] = 7; Object.prototype[10] = 9; Object.prototype['-0'] = 4;"
         " Object.prototype['01'] = 'plain'; var ta = new Float64Array(4); ta[1] = 2; var u = Object.create(ta);"
         " [u.NaN, 'NaN' in u, u[1], 1 in u, u[1.5], u[10], 10 in u, u['-0'], u.Infinity, 'Infinity' in u,"
         " u['01'], u.foo].join()",
         ",false,2,true,,,false,,,false,plain,"},
        // The same sites again, two links up.
        {"Object.prototype.NaN = 3; var u = Object.create(Object.create(new Int8Array(2))); var r = [];"
         " for (var i = 0; i < 3; i++) r.push(u.NaN, u[-1], u[1e21]); r.join()",
         ",,,,,,,,"},
        {"var ta = new Uint8Array(4); var u = Object.create(ta); u[0] = 5; u[10] = 5; u.NaN = 1; u['-0'] = 2;"
         " [Object.getOwnPropertyNames(u).join(), ta[0], Reflect.set(u, 9, 1), Reflect.set(u, 1, 6),"
         " Object.keys(u).join()].join(' ')",
         "0 0 true true 0,1"},
        {"'use strict'; var ta = new Uint8Array(4); var u = Object.preventExtensions(Object.create(ta)); u[10] = 5;"
         " u.Infinity = 1; var r = [Object.keys(u).length, Reflect.set(u, 10, 1), Reflect.set(u, 0, 1)];"
         " try { u[0] = 1 } catch (e) { r.push(e.name) } r.join()",
         "0,true,false,TypeError"},
        {"var log = []; Object.defineProperty(Object.prototype, '1e+21', { set(v) { log.push('setter') },"
         " get() { return 'getter' }, configurable: true }); var v = Object.create(new Int16Array(1));"
         " v['1e+21'] = 1; [v['1e+21'], log.length, Object.keys(v).length].join()",
         ",0,0"},
        // An array's holes read through the chain to the typed array.
        {"var ta = new Float32Array([10, 20, 30]); var a = [1, , 3]; Object.setPrototypeOf(a, ta);"
         " Array.prototype[1] = 'no'; [a[1], Array.prototype.join.call(a), Array.prototype.includes.call(a, 20)]"
         ".join(' ')",
         "20 1,20,3 true"},
        {"var ta = new Int32Array(2); class K { m() { super[9] = 1; super[0] = 7; super.NaN = 2;"
         " return [Object.keys(this).join(), ta[0], super.NaN, super[1]].join('|') } }"
         " Object.setPrototypeOf(K.prototype, ta); new K().m()",
         "0|0||0"},
        // The element is read at the time of the access: a shrunk buffer
        // leaves nothing to answer, and the walk still ends there.
        {"var rab = new ArrayBuffer(16, { maxByteLength: 32 }); var t = new Uint8Array(rab); t[12] = 1;"
         " var w = Object.create(t); Object.prototype[12] = 'p'; var before = w[12]; rab.resize(8);"
         " [before, w[12], 12 in w].join()",
         "1,,false"},
        {"var big = Object.create(new BigInt64Array(1)); typeof big[0] + ' ' + big[0]", "bigint 0"},
        // A write to the typed array itself for another receiver.
        {"var ta = new Uint8Array(2), r = {}; [Reflect.set(ta, 0, 5, r), r[0], ta[0], Reflect.set(ta, 7, 5, r),"
         " Object.keys(r).join(), Reflect.set(ta, 1, 9), ta[1]].join()",
         "true,5,0,true,0,true,9"},
    };
    check_script_cases(cases);
}

// A set whose receiver is not the typed array it starts at: a valid index
// of the typed array is a writable element found on the way, so the
// receiver takes the value as its own definition takes it. A typed array
// receiver writes its own element, converted to its kind, and refuses an
// index it does not have; any other receiver defines the key, or refuses
// it as it would. An index the typed array lacks ends the set done, with
// nothing written; a key that is not canonical is an ordinary key.
TEST(TypedArray, SetForAnotherReceiver) {
    const ScriptCase cases[] = {
        {"var a = new Uint8Array(2), b = new Uint8Array(2); [Reflect.set(a, 0, 9, b), a[0], b[0]].join()",
         "true,0,9"},
        {"var a = new Uint8Array(2), b = new Uint8Array(2); [Reflect.set(a, 0, 300), a[0], b[0]].join()", "true,44,0"},
        {"var a = new Uint8Array(2), o = {}; [Reflect.set(a, 0, 9, o), a[0], o[0], Object.keys(o).join()].join()",
         "true,0,9,0"},
        {"var a = new Uint8Array(2), f = Object.freeze({}), r = Object.defineProperty({}, 0, { value: 1 });"
         " [Reflect.set(a, 0, 9, f), Object.keys(f).length, Reflect.set(a, 0, 9, r), r[0], a[0]].join()",
         "false,0,false,1,0"},
        {"var a = new Uint8Array(2), n = 0, g = { get 0() { return 'g' }, set 0(v) { n++ } };"
         " [Reflect.set(a, 0, 9, g), n, g[0], Reflect.set(a, 0, 9, 1), Reflect.set(a, 0, 9, 'ab'), a[0]].join()",
         "false,0,g,false,false,0"},
        // Another kind: the receiver's conversion, not the target's.
        {"var a = new Uint8Array(2), f = new Float64Array(2), c = new Uint8ClampedArray(2);"
         " [Reflect.set(a, 1, 1.5, f), f[1], Reflect.set(a, 1, 300, c), c[1], a[1]].join()",
         "true,1.5,true,255,0"},
        {"var a = new Uint8Array(2), big = new BigInt64Array(2); var r = [Reflect.set(a, 0, 9n, big), big[0], a[0]];"
         " try { Reflect.set(a, 0, 9, big) } catch (e) { r.push(e.name) } r.join()",
         "true,9,0,TypeError"},
        // Out of range: of the receiver (refused), of the target (done).
        {"var a = new Uint8Array(4), b = new Uint8Array(2), c = new Uint8Array(8);"
         " [Reflect.set(a, 3, 9, b), Object.keys(b).join(), Reflect.set(a, 5, 9, c), c[5], Reflect.set(a, -1, 9, c),"
         " Reflect.set(a, 1.5, 9, c), Reflect.set(a, '-0', 9, c), Object.keys(c).length, a.join('')].join()",
         "false,0,1,true,0,true,true,true,8,0000"},
        {"var a = new Uint8Array(2), b = new Uint8Array(2); a.buffer.transfer(); [Reflect.set(a, 0, 9, b), b[0]].join()",
         "true,0"},
        {"var a = new Uint8Array(2), b = new Uint8Array(2); b.buffer.transfer();"
         " [Reflect.set(a, 0, 9, b), a[0], b[0], Object.keys(b).length].join()",
         "false,0,,0"},
        {"var a = new Uint8Array(2), b = new Uint8Array(2); [Reflect.set(a, '01', 9, b), b['01'], a['01'],"
         " Reflect.set(a, '+1', 8, b), b['+1'], Reflect.set(a, '1.0', 7, b), b['1.0'], b.join('')].join()",
         "true,9,,true,8,true,7,00"},
        // The value is converted once, by the receiver that takes it.
        {"var a = new Uint8Array(2), b = new Uint8Array(2), n = 0, v = { valueOf() { n++; return 7 } };"
         " var r = [Reflect.set(a, 0, v, b), n, b[0]]; r.push(Reflect.set(a, 1, v, new Uint8Array(0)), n); r.join()",
         "true,1,7,false,1"},
        // A typed array receiver of an ordinary target, and of a `super`
        // write, whose refusal strict code throws.
        {"var b = new Uint8Array(2); [Reflect.set({}, 1, 9, b), b[1], Reflect.set({}, 2, 9, b), Object.keys(b).join()]"
         ".join()",
         "true,9,false,0,1"},
        {"class P extends Uint8Array { m(i) { super[i] = 7; return this[i]; } }"
         " var p = new P(2), r = [p.m(1), p.join('')]; try { p.m(5) } catch (e) { r.push(e.name) } r.join()",
         "7,07,TypeError"},
    };
    check_script_cases(cases);
}

TEST(TypedArray, Intrinsics) {
    const ScriptCase cases[] = {
        {"var all = [Int8Array, Uint8Array, Uint8ClampedArray, Int16Array, Uint16Array, Int32Array, Uint32Array,"
         " Float16Array, Float32Array, Float64Array, BigInt64Array, BigUint64Array];"
         "var TA = Object.getPrototypeOf(Int8Array);"
         "all.map(C => [C.name, C.length, C.BYTES_PER_ELEMENT, C.prototype.BYTES_PER_ELEMENT,"
         " Object.getPrototypeOf(C) === TA, Object.getPrototypeOf(C.prototype) === TA.prototype,"
         " Object.getOwnPropertyDescriptor(C, 'prototype').configurable].join(':')).join(' ')",
         "Int8Array:3:1:1:true:true:false Uint8Array:3:1:1:true:true:false Uint8ClampedArray:3:1:1:true:true:false "
         "Int16Array:3:2:2:true:true:false Uint16Array:3:2:2:true:true:false Int32Array:3:4:4:true:true:false "
         "Uint32Array:3:4:4:true:true:false Float16Array:3:2:2:true:true:false Float32Array:3:4:4:true:true:false "
         "Float64Array:3:8:8:true:true:false BigInt64Array:3:8:8:true:true:false "
         "BigUint64Array:3:8:8:true:true:false"},
        {"var TA = Object.getPrototypeOf(Int8Array); [TA.name, TA.length, TA.from.length, TA.of.length].join()",
         "TypedArray,0,1,0"},
        {"Uint8Array.prototype.values === Uint8Array.prototype[Symbol.iterator]", "true"},
        {"Object.getOwnPropertyNames(Object.getPrototypeOf(Int8Array)).join()", "prototype,name,length,from,of"},
        {"Object.getOwnPropertyNames(Int8Array).join()", "prototype,BYTES_PER_ELEMENT,name,length"},
        {"Object.getOwnPropertyNames(Int8Array.prototype).join()", "BYTES_PER_ELEMENT,constructor"},
        {"var d = Object.getOwnPropertyDescriptor(Float16Array, 'BYTES_PER_ELEMENT');"
         "[d.writable, d.enumerable, d.configurable].join()",
         "false,false,true"},
        {"var TA = Object.getPrototypeOf(Int8Array); var names = Object.getOwnPropertyNames(TA.prototype);"
         "[names.length, names.slice(0, 6).join(), names[names.length - 1]].join(' ')",
         "36 length,byteLength,byteOffset,buffer,fill,copyWithin constructor"},
        {"var TA = Object.getPrototypeOf(Int8Array); var d = Object.getOwnPropertyDescriptor(TA, 'prototype');"
         "[d.writable, d.configurable, TA[Symbol.species] === TA, Uint8Array[Symbol.species] === Uint8Array].join()",
         "false,false,true,true"},
        {"var TA = Object.getPrototypeOf(Int8Array);"
         "[TA.prototype.toString === Array.prototype.toString, TA.prototype.constructor === TA].join()",
         "false,true"},
        {"var names = Object.getOwnPropertyNames(globalThis)"
         ".filter(n => n.endsWith('Array') && n !== 'Array');"
         "names.join()",
         "Int8Array,Uint8Array,Uint8ClampedArray,Int16Array,Uint16Array,Int32Array,Uint32Array,Float16Array,"
         "Float32Array,Float64Array,BigInt64Array,BigUint64Array"},
    };
    check_script_cases(cases);
}

}  // namespace
}  // namespace js
