// DataView: construction and its bounds, the 22 accessors in both byte
// orders, views over resized and detached buffers, the getters and the
// intrinsic table.

#include <gtest/gtest.h>

#include "engine_test_driver.hpp"

namespace js {
namespace {

using testing::check_script_cases;
using testing::ScriptCase;

// A view may start exactly at the end of its buffer: offset 8 over 8 bytes gives an empty view,
// while 9 is a RangeError. An explicit length must fit behind the offset, so 4 + 5 = 9 fails
// against 8, and an omitted one takes the rest, 8 - 2 = 6. A negative offset is refused by the
// index conversion, with its own message, before any comparison with the buffer.
TEST(DataView, Construction) {
    // In the resize row, length 8 is read first, then valueOf shrinks the buffer to 2 and answers
    // 6. Since 6 + 2 still fits the 8 read earlier, construction succeeds and the error appears
    // only at getInt8. Reading the length after the conversion would turn this into a RangeError
    // from the constructor.
    const ScriptCase cases[] = {
        {"new DataView(new ArrayBuffer(8), 8).byteLength", "0"},
        {"new DataView(new ArrayBuffer(8), 9)", "Uncaught RangeError: DataView byteOffset is out of bounds"},
        {"new DataView(new ArrayBuffer(8), 4, 5)", "Uncaught RangeError: DataView byteLength is out of bounds"},
        {"var v = new DataView(new ArrayBuffer(8), 2, 3); [v.byteOffset, v.byteLength].join()", "2,3"},
        {"new DataView(new ArrayBuffer(8), 2).byteLength", "6"},
        {"new DataView({})", "Uncaught TypeError: DataView constructor requires an ArrayBuffer"},
        {"new DataView(new Uint8Array(2))", "Uncaught TypeError: DataView constructor requires an ArrayBuffer"},
        {"new DataView(new ArrayBuffer(8), -1)", "Uncaught RangeError: Invalid index"},
        {"DataView(new ArrayBuffer(1))", "Uncaught TypeError: Constructor DataView requires 'new'"},
        // new.target is not consulted: a subclass instance gets
        // %DataView.prototype%.
        {"class V extends DataView {} var v = new V(new ArrayBuffer(1));"
         "[v instanceof V, Object.getPrototypeOf(v) === DataView.prototype].join()",
         "false,true"},
        // The buffer's length is read before the offset's conversion.
        {"var b = new ArrayBuffer(8, { maxByteLength: 8 });"
         "var v = new DataView(b, { valueOf() { b.resize(2); return 6; } }, 2); v.getInt8(0)",
         "Uncaught TypeError: DataView access on an out-of-bounds or detached buffer"},
    };
    check_script_cases(cases);
}

// Bytes 1, 2 read big-endian as 1 * 256 + 2 = 258 and little-endian as 2 * 256 + 1 = 513. The
// order argument goes by truthiness, so a plain 1 selects little-endian. The round-trip row writes
// and reads in the same order and would pass with both swapped; the rows that look at single bytes
// are what pin the order.
TEST(DataView, Accessors) {
    // An access must end inside the view: getInt32(5) needs 5 + 4 = 9 bytes of 8, and behind
    // offset 4 only 4 bytes remain, so index 1 needs 5 and fails. Wrapping is modulo the width,
    // 300 - 256 = 44 and 200 - 256 = -56. 16777217 is 2^24 + 1, which a 32-bit float cannot hold,
    // and 65520 lies halfway past the largest half float, 65504, so it rounds to infinity, 0x7c00.
    const ScriptCase cases[] = {
        // Big-endian unless asked otherwise.
        {"var v = new DataView(new Uint8Array([1, 2]).buffer); [v.getUint16(0), v.getUint16(0, true)].join()",
         "258,513"},
        {"var b = new ArrayBuffer(2); new DataView(b).setInt16(0, -2); Array.from(new Uint8Array(b)).join()",
         "255,254"},
        {"var b = new ArrayBuffer(2); new DataView(b).setUint16(0, 0x0102, 1); Array.from(new Uint8Array(b)).join()",
         "2,1"},
        {"new DataView(new ArrayBuffer(8)).getInt32(5)", "Uncaught RangeError: DataView access is out of bounds"},
        {"new DataView(new ArrayBuffer(8)).getInt32(-1)", "Uncaught RangeError: Invalid index"},
        {"new DataView(new ArrayBuffer(8)).getFloat64(0, 1, 2)", "0"},
        {"new DataView(new ArrayBuffer(8), 4).getInt32(1)", "Uncaught RangeError: DataView access is out of bounds"},
        // One row per kind: written, then read back through the same view.
        {"var v = new DataView(new ArrayBuffer(8)); var rows = ["
         " ['Int8', -3], ['Uint8', 253], ['Int16', -300], ['Uint16', 65000], ['Int32', -70000],"
         " ['Uint32', 4e9], ['Float16', 1.5], ['Float32', 0.5], ['Float64', 0.1],"
         " ['BigInt64', -5n], ['BigUint64', 2n**64n - 1n]];"
         "rows.map(([k, x]) => { v['set' + k](0, x); return String(v['get' + k](0)); }).join()",
         "-3,253,-300,65000,-70000,4000000000,1.5,0.5,0.1,-5,18446744073709551615"},
        // Wrapping and rounding are the codec's.
        {"var v = new DataView(new ArrayBuffer(8)); v.setUint8(0, 300); v.setInt8(1, 200);"
         "v.setFloat32(4, 16777217); [v.getUint8(0), v.getInt8(1), v.getFloat32(4)].join()",
         "44,-56,16777216"},
        {"var v = new DataView(new ArrayBuffer(8)); v.setFloat16(0, 65520); v.getUint16(0).toString(16)", "7c00"},
        {"new DataView(new ArrayBuffer(8)).setBigInt64(0, 1)",
         "Uncaught TypeError: Cannot convert a Number to a BigInt"},
        {"var v = new DataView(new ArrayBuffer(8)); for (var i = 0; i < 8; i++) v.setUint8(i, 255); v.getBigUint64(0)",
         "18446744073709551615n"},
        // The value is converted before the index is bounded.
        {"new DataView(new ArrayBuffer(8)).setFloat64(100, { valueOf() { throw 'converted'; } })",
         "Uncaught converted"},
        {"new DataView(new ArrayBuffer(1)).setUint8(0)", "undefined"},
    };
    // Top-level BigInt results are displayed with their n suffix, whereas the round-trip row
    // passes through String() and has none. A missing value is converted like undefined, so
    // setUint8(0) completes and returns undefined instead of throwing.
    check_script_cases(cases);
}

// For the accessors the message depends on the receiver: an object that is not a DataView gets the
// text with plain get or set, a primitive or undefined gets the one with get<Type> or set<Type>. A
// typed array is refused too, although it also views a buffer.
TEST(DataView, Receivers) {
    // The getters are fetched through their property descriptors because a plain read such as
    // DataView.prototype.buffer would run the getter at once, with the prototype as receiver, and
    // leave no function to call on another value.
    const ScriptCase cases[] = {
        {"DataView.prototype.getInt8.call({}, 0)", "Uncaught TypeError: DataView.prototype.get called on a non-DataView"},
        {"DataView.prototype.getInt8.call(1, 0)",
         "Uncaught TypeError: DataView.prototype.get<Type> called on a non-DataView"},
        {"DataView.prototype.setFloat64.call(new Uint8Array(8), 0, 1)",
         "Uncaught TypeError: DataView.prototype.set called on a non-DataView"},
        {"DataView.prototype.setInt8.call(undefined, 0, 1)",
         "Uncaught TypeError: DataView.prototype.set<Type> called on a non-DataView"},
        {"Object.getOwnPropertyDescriptor(DataView.prototype, 'buffer').get.call({})",
         "Uncaught TypeError: DataView.prototype.buffer called on a non-DataView"},
        {"Object.getOwnPropertyDescriptor(DataView.prototype, 'byteLength').get.call(1)",
         "Uncaught TypeError: DataView.prototype.byteLength called on a non-DataView"},
        {"Object.getOwnPropertyDescriptor(DataView.prototype, 'byteOffset').get.call({})",
         "Uncaught TypeError: DataView.prototype.byteOffset called on a non-DataView"},
    };
    check_script_cases(cases);
}

// The tracking view reports 8 - 4 = 4 bytes, then 16 - 4 = 12 after growth; at length 2 its offset
// lies past the end, and even byteOffset throws. The fixed view needs 2 + 4 = 6 bytes, so length 5
// puts all of it out of bounds, including index 0, which would still fit. At 6 it works again, and
// index 3 reads the buffer's last byte.
TEST(DataView, ResizedAndDetachedBuffers) {
    // The last row expects a RangeError, not the TypeError of the rows before it. Shrinking to 6
    // leaves a tracking view at offset 0 valid with 6 bytes, so only the access itself fails, 4 +
    // 4 = 8 against 6. Checked before the conversion, it would have fitted.
    const ScriptCase cases[] = {
        // A length-tracking view follows its buffer and is out of bounds
        // while the buffer is shorter than its offset.
        {"var b = new ArrayBuffer(8, { maxByteLength: 16 }); var v = new DataView(b, 4); var seen = [v.byteLength];"
         "b.resize(2);"
         "try { v.byteLength } catch (e) { seen.push(e.message) }"
         "try { v.getInt8(0) } catch (e) { seen.push(e.message) }"
         "try { v.byteOffset } catch (e) { seen.push(e.message) }"
         "b.resize(16); seen.push(v.byteLength); seen.join(' | ')",
         "4 | get DataView.prototype.byteLength called on an out-of-bounds view | DataView access on an out-of-bounds "
         "or detached buffer | get DataView.prototype.byteOffset called on an out-of-bounds view | 12"},
        // A fixed view over a shrunk buffer is out of bounds until it grows.
        {"var b = new ArrayBuffer(8, { maxByteLength: 8 }); var v = new DataView(b, 2, 4); b.resize(5);"
         "var out; try { v.getInt8(0) } catch (e) { out = e.message } b.resize(6); [out, v.getInt8(3)].join()",
         "DataView access on an out-of-bounds or detached buffer,0"},
        // Over a detached buffer: made without complaint, refused at every
        // access, and still answering the buffer.
        {"var b = new ArrayBuffer(8); b.transfer(); var v = new DataView(b);"
         "var out = []; try { v.getInt8(0) } catch (e) { out.push(e.message) }"
         "try { v.setInt8(0, 1) } catch (e) { out.push(e.message) } out.push(v.buffer === b); out.join()",
         "DataView access on an out-of-bounds or detached buffer,DataView access on an out-of-bounds or detached "
         "buffer,true"},
        // A conversion that detaches the buffer: the bounds are taken after it.
        {"var b = new ArrayBuffer(8); var v = new DataView(b); v.getInt8({ valueOf() { b.transfer(); return 0; } })",
         "Uncaught TypeError: DataView access on an out-of-bounds or detached buffer"},
        {"var b = new ArrayBuffer(8); var v = new DataView(b); v.setInt8(0, { valueOf() { b.transfer(); return 1; } })",
         "Uncaught TypeError: DataView access on an out-of-bounds or detached buffer"},
        {"var b = new ArrayBuffer(8, { maxByteLength: 8 }); var v = new DataView(b);"
         "v.setInt32(4, { valueOf() { b.resize(6); return 1; } })",
         "Uncaught RangeError: DataView access is out of bounds"},
    };
    check_script_cases(cases);
}

// The 26 string-named properties are 3 getters, 11 kinds with a get and a set each, and
// constructor. Symbol.toStringTag is not among them, since getOwnPropertyNames leaves symbols out.
// A new kind therefore moves this count by two.
TEST(DataView, Intrinsics) {
    // Property names come back in creation order, so these rows also pin the order of
    // registration. The length of a get is 1 and of a set 2, because the optional byte order
    // argument is not counted.
    const ScriptCase cases[] = {
        {"Object.getOwnPropertyNames(DataView).join()", "prototype,name,length"},
        {"[DataView.name, DataView.length].join()", "DataView,1"},
        {"var d = Object.getOwnPropertyDescriptor(DataView, 'prototype'); [d.writable, d.configurable].join()",
         "false,false"},
        {"var names = Object.getOwnPropertyNames(DataView.prototype);"
         "[names.length, names.slice(0, 5).join(), names[names.length - 1]].join(' ')",
         "26 byteLength,byteOffset,buffer,getInt8,getUint8 constructor"},
        {"[DataView.prototype.getInt8.length, DataView.prototype.setBigUint64.length,"
         " DataView.prototype.setBigUint64.name].join()",
         "1,2,setBigUint64"},
        {"Object.getOwnPropertyDescriptor(DataView.prototype, 'byteLength').get.name", "get byteLength"},
        {"var d = Object.getOwnPropertyDescriptor(DataView.prototype, Symbol.toStringTag);"
         "[d.value, d.writable, d.configurable].join()",
         "DataView,false,true"},
        {"'getUint8Clamped' in DataView.prototype", "false"},
    };
    check_script_cases(cases);
}

}  // namespace
}  // namespace js
