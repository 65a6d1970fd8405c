// The typed-array methods that read: at, the searches, the callback walks,
// join, toString and toLocaleString; with receivers that are no typed
// arrays and callbacks that detach or shrink the buffer midway.

#include <gtest/gtest.h>

#include "engine_test_driver.hpp"

namespace js {
namespace {

using testing::check_script_cases;
using testing::ScriptCase;

// Runs short scripts in the engine and compares the text of each script's final value, or of its
// uncaught error, with an expected string. Each test builds a local table of source and expected
// text and passes it to the shared checker in one call. A script often joins several results into
// one string, where an undefined result shows as an empty field between commas. Many scripts
// change the buffer from inside an argument conversion or a callback, so their expected text
// depends on what a method reads before that script code runs and what it reads again afterwards.
// The message tail below is completed with a method name by the tests that need it.
constexpr const char k_out_of_bounds[] =
    "called on a TypedArray that is out of bounds (detached or resized buffer)";

// A receiver can fail in two ways, each with its own message: it is not a typed array, or it is
// one whose buffer no longer covers it. An ordinary array fails the first test even when the index
// it is asked for exists.
TEST(TypedArrayAccess, Receivers) {
    // The tail is a named array, not a literal, so the compiler cannot paste it onto the head. The
    // text has to be built at run time in a std::string.
    const std::string detached = std::string("Uncaught TypeError: TypedArray.prototype.at ") + k_out_of_bounds;
    // The view has a fixed length of 4 bytes. After the resize to 3 bytes its end lies past the
    // buffer, so the whole view is out of bounds and join throws; it does not become a view of 3
    // elements.
    const std::string shrunk = std::string("Uncaught TypeError: TypedArray.prototype.join ") + k_out_of_bounds;
    // The map case is wrong in both receiver and callback, and its message shows which test runs
    // first. An object with a method named call is still not a function. The class case needs an
    // empty array: calling a class without new throws, so with one element the script would fail
    // instead of giving false.
    const ScriptCase cases[] = {
        {"Int8Array.prototype.at.call([1], 0)", "Uncaught TypeError: TypedArray.prototype.at called on a non-TypedArray"},
        {"Int8Array.prototype.includes.call(1)",
         "Uncaught TypeError: TypedArray.prototype.includes called on a non-TypedArray"},
        {"var t = new Int8Array(1); t.buffer.transfer(); t.at(0)", detached.c_str()},
        {"var b = new ArrayBuffer(4, { maxByteLength: 4 }); var t = new Int8Array(b, 0, 4); b.resize(3); t.join()",
         shrunk.c_str()},
        // The callback test follows the receiver test.
        {"new Int8Array(1).forEach()", "Uncaught TypeError: TypedArray.prototype.forEach callback is not a function"},
        {"new Int8Array(1).every({ call() {} })",
         "Uncaught TypeError: TypedArray.prototype.every callback is not a function"},
        {"Int8Array.prototype.map.call({}, 5)", "Uncaught TypeError: TypedArray.prototype.map called on a non-TypedArray"},
        // Any function value passes the check, a class too.
        {"new Int8Array(0).some(class {})", "false"},
    };
    // Entries made with c_str() point into the local strings above, so those strings must stay
    // alive and unmodified until this call returns.
    check_script_cases(cases);
}

// The length used to resolve a negative index is taken before the argument is converted, while the
// element itself is read after it. A conversion that detaches the buffer therefore gives
// undefined, not an error.
TEST(TypedArrayAccess, At) {
    // With length 3, -1 becomes 2 and reads 3, while -4 becomes -1 and gives undefined, as 3 does.
    // 1.7 is cut to 1, and a missing index counts as 0. In the growing case the view was made
    // without a length, so it follows its buffer and index 3 exists by the time it is read.
    const ScriptCase cases[] = {
        {"var t = new Int8Array([1, 2, 3]); [t.at(-1), t.at(0), t.at(3), t.at(-4), t.at(1.7), t.at()].join()",
         "3,1,,,2,1"},
        // Only the validity test bounds the index: a buffer that grows
        // during the conversion shows its new element.
        {"var b = new ArrayBuffer(2, { maxByteLength: 4 }); var t = new Uint8Array(b);"
         "t.at({ valueOf() { b.resize(4); new Uint8Array(b)[3] = 7; return 3; } })",
         "7"},
        {"var t = new Uint8Array(2); t.at({ valueOf() { t.buffer.transfer(); return 0; } })", "undefined"},
    };
    check_script_cases(cases);
}

// includes treats NaN as equal to itself, while indexOf and lastIndexOf use strict equality and
// never find it. None of them tells -0 from 0, and none converts the search value, so '1' does not
// match 1.
TEST(TypedArrayAccess, Searches) {
    // A negative fromIndex counts from the end: with length 4, lastIndexOf(2, -3) starts at 1 and
    // finds the 2 there. Starts beyond either end are clamped, or leave nothing to search. The
    // length is fixed before fromIndex is converted, so after a shrink from 8 to 4 includes still
    // visits 4 to 7 and sees undefined there. That is why the last search, for 0 from 5, is false
    // although the remaining bytes are zeros.
    const ScriptCase cases[] = {
        {"var t = new Float64Array([NaN]); [t.includes(NaN), t.indexOf(NaN), t.lastIndexOf(NaN)].join()",
         "true,-1,-1"},
        {"var t = new Float64Array([0]); [t.includes(-0), t.indexOf(-0), t.lastIndexOf(-0)].join()", "true,0,0"},
        {"var t = new BigInt64Array([5n]); [t.includes(5), t.includes(5n), t.indexOf(5n), t.indexOf(5)].join()",
         "false,true,0,-1"},
        {"var t = new Int8Array([1, 2, 1, 2]);"
         "[t.indexOf(2), t.indexOf(2, 2), t.indexOf(1, -2), t.indexOf(1, -9), t.indexOf(1, Infinity)].join()",
         "1,3,2,0,-1"},
        {"var t = new Int8Array([1, 2, 1, 2]);"
         "[t.lastIndexOf(1), t.lastIndexOf(1, 1), t.lastIndexOf(2, -3), t.lastIndexOf(1, -Infinity),"
         " t.lastIndexOf(1, 99)].join()",
         "2,0,1,-1,2"},
        // With only the search value the whole array is searched; an
        // explicit undefined fromIndex is 0.
        {"var t = new Int8Array([1, 2]); [t.lastIndexOf(2), t.lastIndexOf(2, undefined), t.lastIndexOf(1, undefined)]"
         ".join()",
         "1,-1,0"},
        {"var t = new Int8Array([1]); [t.includes(1, 1), t.includes(1, -1), t.includes('1'), t.indexOf('1')].join()",
         "false,true,false,-1"},
        // An empty array converts no fromIndex.
        {"var t = new Int8Array(0); var from = { valueOf() { console.log('converted'); return 0; } };"
         "[t.includes(0, from), t.indexOf(0, from), t.lastIndexOf(0, from)].join()",
         "false,-1,-1"},
        // A fromIndex whose conversion detaches the buffer: includes reads
        // undefined at every index, indexOf skips them.
        {"var t = new Uint8Array(2); var from = { valueOf() { t.buffer.transfer(); return 0; } };"
         "t.includes(undefined, from)",
         "true"},
        {"var t = new Uint8Array(2); t.indexOf(0, { valueOf() { t.buffer.transfer(); return 0; } })", "-1"},
        {"var t = new Uint8Array(2); t.lastIndexOf(0, { valueOf() { t.buffer.transfer(); return 1; } })", "-1"},
        // A shrinking buffer: only the indices still valid are searched,
        // and includes finds undefined past them.
        {"var b = new ArrayBuffer(8, { maxByteLength: 8 }); var t = new Uint8Array(b); t[6] = 1;"
         "t.indexOf(1, { valueOf() { b.resize(4); return 0; } })",
         "-1"},
        {"var b = new ArrayBuffer(8, { maxByteLength: 8 }); var t = new Uint8Array(b); t[1] = 1; t[6] = 1;"
         "t.lastIndexOf(1, { valueOf() { b.resize(4); return 7; } })",
         "1"},
        {"var b = new ArrayBuffer(8, { maxByteLength: 8 }); var t = new Uint8Array(b);"
         "[t.includes(undefined), t.includes(undefined, { valueOf() { b.resize(4); return 0; } }),"
         " (b.resize(8), t.includes(0, { valueOf() { b.resize(4); return 5; } }))].join()",
         "false,true,false"},
    };
    check_script_cases(cases);
}

// The searches compare elements in their stored form: a value matches only
// where some element's value equals it.
TEST(TypedArrayAccess, SearchesPerKind) {
    // Several values here would match if they were first wrapped or rounded to the element type,
    // and must not. 255 has the same byte as -1 in Int8, 2n ** 64n would wrap to the 0n that is
    // present, and 65520 would round to Infinity in Float16. Storing 16777217 in Float32 gives
    // 16777216, so only the latter is found. In the last case the view starts at byte 4, so the -1
    // at byte 8 is index 1, not 2.
    const ScriptCase cases[] = {
        {"var t = new Int8Array([-1, 127, -128, 0]);"
         "[t.indexOf(-1), t.indexOf(255), t.indexOf(127), t.indexOf(-128), t.indexOf(128), t.indexOf(-129),"
         " t.indexOf(1.5), t.indexOf(-0), t.includes(-0), t.indexOf('0'), t.indexOf(0n)].join()",
         "0,-1,1,2,-1,-1,-1,3,true,-1,-1"},
        {"var t = new Uint32Array([4294967295, 0]); [t.indexOf(4294967295), t.indexOf(-1), t.indexOf(2 ** 32)].join()",
         "0,-1,-1"},
        {"var t = new Uint8ClampedArray([300, -5]); [t.indexOf(255), t.indexOf(0), t.indexOf(300)].join()", "0,1,-1"},
        {"var t = new Int16Array([-32768, 32767]); [t.lastIndexOf(-32768), t.includes(32767), t.includes(32768)].join()",
         "0,true,false"},
        // Float32 elements equal only the doubles a float holds exactly.
        {"var t = new Float32Array([0.1, 16777217, NaN, -0]);"
         "[t.indexOf(0.1), t.indexOf(Math.fround(0.1)), t.indexOf(16777216), t.indexOf(16777217), t.includes(NaN),"
         " t.indexOf(NaN), t.indexOf(0), t.lastIndexOf(1e300), t.includes(-Infinity)].join()",
         "-1,0,1,-1,true,-1,3,-1,false"},
        {"var t = new Float16Array([0.1, -0, NaN, 65504, Infinity]);"
         "[t.indexOf(0.1), t.indexOf(t[0]), t.indexOf(0), t.includes(NaN), t.indexOf(NaN), t.indexOf(65504),"
         " t.indexOf(65520), t.indexOf(Infinity)].join()",
         "-1,0,1,true,-1,3,-1,4"},
        {"var t = new Float64Array([1e300, -Infinity]); [t.indexOf(1e300), t.indexOf(-Infinity), t.includes(1e299)].join()",
         "0,1,false"},
        {"var t = new BigUint64Array([2n ** 64n - 1n, 0n]);"
         "[t.indexOf(2n ** 64n - 1n), t.indexOf(-1n), t.indexOf(2n ** 64n), t.includes(0n), t.indexOf(0)].join()",
         "0,-1,-1,true,-1"},
        {"var t = new BigInt64Array([-(2n ** 63n), 5n]);"
         "[t.indexOf(-(2n ** 63n)), t.indexOf(2n ** 63n), t.lastIndexOf(5n), t.includes(-(2n ** 64n))].join()",
         "0,-1,1,false"},
        // Matches on both sides of the scan's chunks, in both directions.
        {"var t = new Uint16Array(10000); t[4096] = 1; t[9999] = 1; t[5] = 2;"
         "[t.indexOf(1), t.lastIndexOf(1), t.indexOf(2, 6), t.lastIndexOf(2), t.lastIndexOf(1, 9998),"
         " t.includes(1, 9999), t.includes(1, -1), t.indexOf(0, 9999), t.indexOf(1, 4097)].join()",
         "4096,9999,-1,5,4096,true,true,-1,9999"},
        // A view into the middle of its buffer searches its own elements.
        {"var b = new ArrayBuffer(16); new Uint8Array(b).fill(7); new Int32Array(b, 8, 1)[0] = -1;"
         "var t = new Int32Array(b, 4, 2); [t.indexOf(-1), t.indexOf(0x07070707), t.length].join()",
         "1,0,2"},
    };
    check_script_cases(cases);
}

// The number of calls is fixed when the walk starts, but each element is read just before its own
// call. Losing the buffer midway therefore changes the values passed, not how many calls are made.
TEST(TypedArrayAccess, CallbackWalks) {
    // Without an initial value the first element visited becomes the accumulator, so reduce builds
    // 123 and reduceRight 321; with 10 and the indices it is 10 + 0 + 1 + 2 = 13. Whether an
    // initial value was given depends on the argument being present, which is why undefined leads
    // to two calls, not one. findLast returns the value it read before the callback, so it answers
    // 3 although the buffer is gone by then.
    const ScriptCase cases[] = {
        {"var t = new Int8Array(0); [t.every(x => false), t.some(x => true), t.find(x => true), t.findIndex(x => true),"
         " t.findLast(x => true), t.findLastIndex(x => true), t.reduce((a, x) => a, 'init'), t.join(),"
         " t.toString()].join('|')",
         "true|false||-1||-1|init||"},
        {"var t = new Int8Array([1, 2, 3, 4]);"
         "[t.find(x => x > 1), t.findIndex(x => x > 1), t.findLast(x => x < 4), t.findLastIndex(x => x < 4),"
         " t.find(x => x > 9), t.findIndex(x => x > 9)].join()",
         "2,1,3,2,,-1"},
        {"var seen = []; new Int8Array([5, 6]).forEach(function (x, i, a) { seen.push(x, i, a.length, this.k); },"
         " { k: 'k' }); seen.join()",
         "5,0,2,k,6,1,2,k"},
        {"[new Int8Array([1, 2]).every(x => x > 0), new Int8Array([1, 2]).every(x => x > 1),"
         " new Int8Array([1, 2]).some(x => x > 1), new Int8Array([1, 2]).some(x => x > 2)].join()",
         "true,false,true,false"},
        {"new Int8Array(0).reduce((a, x) => a)", "Uncaught TypeError: Reduce of empty TypedArray with no initial value"},
        {"new Int8Array(0).reduceRight((a, x) => a)",
         "Uncaught TypeError: Reduce of empty TypedArray with no initial value"},
        {"var t = new Int8Array([1, 2, 3]); [t.reduce((a, x) => a + '' + x), t.reduceRight((a, x) => a + '' + x),"
         " t.reduce((a, x, i) => a + i, 10)].join()",
         "123,321,13"},
        // An initial value of undefined still counts.
        {"var n = 0; new Int8Array([1, 2]).reduce((a, x) => { n++; return a; }, undefined); n", "2"},
        {"new Int8Array([1]).reduce(function () { 'use strict'; return this; }, 0)", "undefined"},
        // A callback that detaches the buffer at index 0: the later calls
        // see undefined elements and go on.
        {"var t = new Int8Array([1, 2, 3]); var seen = []; t.forEach((x, i) => { if (i === 0) t.buffer.transfer();"
         " seen.push(String(x)); }); seen.join()",
         "1,undefined,undefined"},
        {"var t = new Int8Array([1, 2, 3]); t.find((x, i) => { if (i === 0) t.buffer.transfer(); return i === 2; })",
         "undefined"},
        {"var t = new Int8Array([1, 2, 3]); t.findIndex((x, i) => { if (i === 0) t.buffer.transfer(); return x === undefined; })",
         "1"},
        {"var t = new Int8Array([1, 2, 3]); t.reduce((a, x, i) => { if (i === 1) t.buffer.transfer(); return a + ',' + x; })",
         "1,2,undefined"},
        {"var t = new Int8Array([1, 2, 3]); t.findLast((x, i) => { t.buffer.transfer(); return true; })", "3"},
        // A shrinking buffer hides only the lost elements.
        {"var b = new ArrayBuffer(4, { maxByteLength: 4 }); var t = new Uint8Array(b); t.set([1, 2, 3, 4]);"
         "var seen = []; t.every((x, i) => { if (i === 0) b.resize(2); seen.push(String(x)); return true; });"
         "seen.join()",
         "1,2,undefined,undefined"},
    };
    check_script_cases(cases);
}

// join takes the length before it converts the separator and reads the elements after. The number
// of separators thus stays at the original length minus one, whatever the conversion does to the
// buffer.
TEST(TypedArrayAccess, StringConversions) {
    // toString gives the same text as join, but its errors must carry its own name.
    const std::string detached = std::string("Uncaught TypeError: TypedArray.prototype.toString ") + k_out_of_bounds;
    // Float elements print as the double they hold, so 0.1 shows more digits after being stored in
    // 16 or 32 bits, and -0 prints as 0. An undefined separator means a comma, while null becomes
    // the text null. In the shrinking case four elements keep three separators and the last two
    // are empty, giving 1-2--. toLocaleString looks up the method on each element, so a replaced
    // prototype method takes effect, and one that is not callable throws.
    const ScriptCase cases[] = {
        {"new BigInt64Array([-1n, 2n]).join()", "-1,2"},
        {"new BigInt64Array([-1n, 2n]).toString()", "-1,2"},
        {"new Float64Array([NaN, -0, Infinity, 1e21, 0.1]).join(' ')", "NaN 0 Infinity 1e+21 0.1"},
        // Each kind's element texts, extremes included.
        {"[new Int8Array([-128, 127]), new Uint8Array([255]), new Uint8ClampedArray([300]), new Int16Array([-32768]),"
         " new Uint16Array([65535]), new Int32Array([-2147483648]), new Uint32Array([4294967295]),"
         " new Float16Array([0.1, -0]), new Float32Array([0.1, 1e-45]), new BigUint64Array([2n ** 64n - 1n]),"
         " new BigInt64Array([-(2n ** 63n)])].map(t => t.join(';')).join(' ')",
         "-128;127 255 255 -32768 65535 -2147483648 4294967295 0.0999755859375;0 0.10000000149011612;1.401298464324817e-45"
         " 18446744073709551615 -9223372036854775808"},
        // A separator whose conversion shrinks the buffer: the lost
        // elements contribute nothing.
        {"var b = new ArrayBuffer(4, { maxByteLength: 4 }); var t = new Uint8Array(b); t.set([1, 2, 3, 4]);"
         "t.join({ toString() { b.resize(2); return '-'; } })",
         "1-2--"},
        {"[new Int8Array([1, 2]).join(undefined), new Int8Array([1, 2]).join(null), new Int8Array([1]).join('-')]"
         ".join('|')",
         "1,2|1null2|1"},
        {"String(new Uint8Array([1, 2]))", "1,2"},
        // A separator whose conversion detaches the buffer: len - 1
        // separators and nothing else.
        {"var t = new Int8Array([1, 2, 3]); t.join({ toString() { t.buffer.transfer(); return '-'; } })", "--"},
        {"Int8Array.prototype.toString.call([1, 2])",
         "Uncaught TypeError: TypedArray.prototype.toString called on a non-TypedArray"},
        {"var t = new Int8Array(2); t.buffer.transfer(); t.toString()",
         detached.c_str()},
        {"new Float64Array([1.5, 2]).toLocaleString()", "1.5,2"},
        {"Number.prototype.toLocaleString = function () { return '#' + this; }; new Int8Array([1, 2]).toLocaleString()",
         "#1,#2"},
        {"BigInt.prototype.toLocaleString = 5; new BigInt64Array(1).toLocaleString()",
         "Uncaught TypeError: element's toLocaleString is not a function"},
        {"new Int8Array(0).toLocaleString()", ""},
    };
    check_script_cases(cases);
}

}  // namespace
}  // namespace js
