// ArrayBuffer: construction under the per-buffer cap and the run's byte
// budget, resizing, transfer, slice, the getters and isView.

#include "builtins/array_buffer.hpp"

#include <gtest/gtest.h>

#include "engine_test_driver.hpp"
#include "runtime/buffers.hpp"

namespace js {
namespace {

using testing::check_script_cases;
using testing::ScriptCase;

constexpr const char k_budget_text[] =
    "Fatal: ArrayBuffer allocation limit exceeded \xE2\x80\x94 execution aborted (excessive buffer memory)";

RunLimits buffer_limit(std::uint64_t bytes) {
    RunLimits limits;
    limits.buffer_limit = bytes;
    return limits;
}

TEST(ArrayBuffer, Construction) {
    const ScriptCase cases[] = {
        {"new ArrayBuffer(8).byteLength", "8"},
        {"new ArrayBuffer().byteLength", "0"},
        {"new ArrayBuffer('3').byteLength", "3"},
        {"new ArrayBuffer(2.9).byteLength", "2"},
        {"new ArrayBuffer(-1)", "Uncaught RangeError: Invalid index"},
        {"new ArrayBuffer(2**53)", "Uncaught RangeError: Invalid index"},
        {"new ArrayBuffer(2**30 + 1)", "Uncaught RangeError: Invalid ArrayBuffer length"},
        {"ArrayBuffer(8)", "Uncaught TypeError: Constructor ArrayBuffer requires 'new'"},
        // Bytes start zeroed.
        {"Array.from(new Uint8Array(new ArrayBuffer(3))).join()", "0,0,0"},
        // A subclass keeps its prototype.
        {"class B extends ArrayBuffer {} var b = new B(4); [b instanceof B, b.byteLength].join()", "true,4"},
        {"class B extends ArrayBuffer { constructor() { super(2); this.x = 1; } } var b = new B();"
         "[b instanceof B, b.byteLength, b.x].join()",
         "true,2,1"},
        {"Object.prototype.toString.call(new ArrayBuffer(1))", "[object ArrayBuffer]"},
    };
    check_script_cases(cases);
}

TEST(ArrayBuffer, Resizable) {
    const ScriptCase cases[] = {
        {"var b = new ArrayBuffer(2, { maxByteLength: 8 }); [b.resizable, b.byteLength, b.maxByteLength].join()",
         "true,2,8"},
        {"var b = new ArrayBuffer(2); [b.resizable, b.maxByteLength].join()", "false,2"},
        {"new ArrayBuffer(8, { maxByteLength: 4 })", "Uncaught RangeError: Invalid ArrayBuffer length"},
        {"new ArrayBuffer(0, { maxByteLength: 2**30 + 1 })", "Uncaught RangeError: Invalid ArrayBuffer length"},
        {"new ArrayBuffer(0, { maxByteLength: -1 })", "Uncaught RangeError: Invalid index"},
        // Options that are no object, or an undefined maximum, are ignored.
        {"[new ArrayBuffer(1, 5).resizable, new ArrayBuffer(1, 'x').resizable,"
         " new ArrayBuffer(1, { maxByteLength: undefined }).resizable].join()",
         "false,false,false"},
        // The maximum is read through a getter.
        {"new ArrayBuffer(1, { get maxByteLength() { console.log('read'); return 3; } }).maxByteLength", "3",
         {"read"}},
        // Growth keeps the bytes and zero-fills; shrinking truncates.
        {"var b = new ArrayBuffer(2, { maxByteLength: 8 }); var u = new Uint8Array(b); u[0] = 7; u[1] = 9;"
         "b.resize(4); var grown = Array.from(new Uint8Array(b)).join(); b.resize(1);"
         "[grown, b.byteLength, new Uint8Array(b)[0]].join(' ')",
         "7,9,0,0 1 7"},
        {"var b = new ArrayBuffer(2, { maxByteLength: 8 }); b.resize(); b.byteLength", "0"},
        {"new ArrayBuffer(2, { maxByteLength: 8 }).resize(9)",
         "Uncaught RangeError: resize newLength exceeds the ArrayBuffer's maxByteLength"},
        {"new ArrayBuffer(2).resize(1)",
         "Uncaught TypeError: ArrayBuffer.prototype.resize called on a non-resizable ArrayBuffer"},
        {"ArrayBuffer.prototype.resize.call(1, 1)",
         "Uncaught TypeError: ArrayBuffer.prototype.resize called on a non-object"},
        {"ArrayBuffer.prototype.resize.call({}, 1)",
         "Uncaught TypeError: ArrayBuffer.prototype.resize called on a non-resizable ArrayBuffer"},
        // A conversion that detaches the buffer is seen before resizing.
        {"var b = new ArrayBuffer(2, { maxByteLength: 8 });"
         "b.resize({ valueOf() { b.transfer(); return 4; } })",
         "Uncaught TypeError: ArrayBuffer.prototype.resize called on a detached ArrayBuffer"},
    };
    check_script_cases(cases);
}

// The run's byte budget: charged for allocations and growth, never given
// back, equal to the limit passes, above it ends the run uncatchably.
TEST(ArrayBuffer, ByteBudget) {
    const ScriptCase cases[] = {
        {"new ArrayBuffer(8); new ArrayBuffer(8); 'fits'", "fits", {}, buffer_limit(16)},
        {"new ArrayBuffer(8); new ArrayBuffer(8); new ArrayBuffer(1)", k_budget_text, {}, buffer_limit(16)},
        // Zero-length buffers never fail.
        {"new ArrayBuffer(16); for (var i = 0; i < 3; i++) new ArrayBuffer(0); 'ok'", "ok", {}, buffer_limit(16)},
        // Neither catch nor finally sees it.
        {"try { new ArrayBuffer(17) } catch (e) { 'caught' } finally { 'finally' }", k_budget_text, {},
         buffer_limit(16)},
        // The per-buffer cap is a catchable RangeError, tested before the budget.
        {"try { new ArrayBuffer(2**30 + 1) } catch (e) { e.message }", "Invalid ArrayBuffer length", {},
         buffer_limit(16)},
        // The largest buffer passes the cap and meets the budget.
        {"new ArrayBuffer(2**30)", k_budget_text, {}, buffer_limit(16)},
        // Only the length is charged, never the maximum; growth is charged,
        // shrinking gives nothing back.
        {"var b = new ArrayBuffer(0, { maxByteLength: 2**30 }); b.resize(10); b.resize(2); b.resize(10); 'ok'", "ok",
         {}, buffer_limit(18)},
        {"var b = new ArrayBuffer(0, { maxByteLength: 2**30 }); b.resize(10); b.resize(2); b.resize(11)",
         k_budget_text, {}, buffer_limit(18)},
        // Every allocation path is charged: slice, transfer, typed arrays.
        {"new ArrayBuffer(8).slice(0, 8); new ArrayBuffer(1)", k_budget_text, {}, buffer_limit(16)},
        {"new ArrayBuffer(8).transfer(9)", k_budget_text, {}, buffer_limit(16)},
        {"new Float64Array(3)", k_budget_text, {}, buffer_limit(16)},
        {"new Float64Array(2).map(x => x)", k_budget_text, {}, buffer_limit(16)},
    };
    check_script_cases(cases);
}

// The budget and the cap are tested before any byte is allocated: a
// refused request leaves nothing behind and costs no memory.
TEST(ArrayBuffer, RefusalsAllocateNothing) {
    Interpreter interp(RealmSetup::Full);
    interp.buffer_limit = 16;
    const std::size_t objects = interp.objects.size();
    JsExpected<ObjId> over_budget = allocate_array_buffer(interp, std::uint64_t{1} << 30);
    ASSERT_FALSE(over_budget.has_value());
    ASSERT_NE(over_budget.error().fatal_if(), nullptr);
    EXPECT_EQ(over_budget.error().fatal_if()->message, k_buffer_limit_message);
    JsExpected<ObjId> over_cap = allocate_resizable_array_buffer(interp, 0, (std::uint64_t{1} << 30) + 1);
    ASSERT_FALSE(over_cap.has_value());
    EXPECT_NE(over_cap.error().thrown_if(), nullptr);
    EXPECT_EQ(interp.objects.size(), objects);
    EXPECT_EQ(interp.buffer_bytes, 0u);

    JsExpected<ObjId> fits = allocate_resizable_array_buffer(interp, 16, 1 << 20);
    ASSERT_TRUE(fits.has_value());
    EXPECT_EQ(interp.buffer_bytes, 16u);
    // Growth over the budget leaves the buffer as it was.
    JsExpected<void> grown = array_buffer_resize_accounting(interp, *fits, 17);
    ASSERT_FALSE(grown.has_value());
    EXPECT_NE(grown.error().fatal_if(), nullptr);
    EXPECT_EQ(array_buffer_byte_length(interp.objects, *fits), 16u);
}

TEST(ArrayBuffer, Transfer) {
    const ScriptCase cases[] = {
        // Copies the first bytes; the source ends detached.
        {"var b = new ArrayBuffer(8); var u = new Uint8Array(b); for (var i = 0; i < 8; i++) u[i] = i + 1;"
         "var t = b.transfer(4);"
         "[Array.from(new Uint8Array(t)).join(), b.detached, b.byteLength, b.maxByteLength, b.resizable].join(' ')",
         "1,2,3,4 true 0 0 false"},
        {"var b = new ArrayBuffer(8); new Uint8Array(b).fill(5); Array.from(new Uint8Array(b.transfer(16))).join('')",
         "5555555500000000"},
        {"var b = new ArrayBuffer(3); b.transfer().byteLength", "3"},
        // A resizable source keeps its maximum in transfer, loses it in
        // transferToFixedLength; it stays resizable once detached.
        {"var b = new ArrayBuffer(2, { maxByteLength: 8 }); var t = b.transfer();"
         "[t.resizable, t.maxByteLength, b.resizable, b.detached].join()",
         "true,8,true,true"},
        {"var b = new ArrayBuffer(2, { maxByteLength: 8 }); var t = b.transferToFixedLength();"
         "[t.resizable, t.maxByteLength].join()",
         "false,2"},
        {"new ArrayBuffer(2, { maxByteLength: 8 }).transfer(9)", "Uncaught RangeError: Invalid ArrayBuffer length"},
        // A detached buffer refuses everything.
        {"var b = new ArrayBuffer(8); b.transfer(); b.slice(0)",
         "Uncaught TypeError: ArrayBuffer.prototype.slice called on a detached ArrayBuffer"},
        {"var b = new ArrayBuffer(8); b.transfer(); b.transfer()",
         "Uncaught TypeError: ArrayBuffer.prototype.transfer called on a detached ArrayBuffer"},
        {"var b = new ArrayBuffer(8, { maxByteLength: 9 }); b.transfer(); b.resize(1)",
         "Uncaught TypeError: ArrayBuffer.prototype.resize called on a detached ArrayBuffer"},
        {"ArrayBuffer.prototype.transferToFixedLength.call(1)",
         "Uncaught TypeError: ArrayBuffer.prototype.transferToFixedLength called on a non-object"},
        {"ArrayBuffer.prototype.transfer.call({})",
         "Uncaught TypeError: ArrayBuffer.prototype.transfer called on a non-ArrayBuffer"},
        // The new length is converted before the detached test, and the copy
        // takes what the source holds after the conversion.
        {"var b = new ArrayBuffer(8); b.transfer({ valueOf() { b.transfer(); return 2; } })",
         "Uncaught TypeError: ArrayBuffer.prototype.transfer called on a detached ArrayBuffer"},
        {"var b = new ArrayBuffer(8, { maxByteLength: 8 }); new Uint8Array(b).fill(1);"
         "var t = b.transfer({ valueOf() { b.resize(2); return 6; } }); Array.from(new Uint8Array(t)).join('')",
         "110000"},
    };
    check_script_cases(cases);
}

TEST(ArrayBuffer, Slice) {
    const ScriptCase cases[] = {
        {"var b = new ArrayBuffer(8); var u = new Uint8Array(b); for (var i = 0; i < 8; i++) u[i] = i;"
         "[b.slice(-2), b.slice(1.9, 3), b.slice(5, 2), b.slice(6, -1), b.slice()]"
         ".map(s => Array.from(new Uint8Array(s)).join('')).join(' ')",
         "67 12  6 01234567"},
        // The positions are converted without running script: an object
        // counts as 0 and its valueOf is never called.
        {"var b = new ArrayBuffer(4); b.slice({ valueOf() { console.log('called'); return 2; } }).byteLength", "4"},
        {"var b = new ArrayBuffer(4); [b.slice('2').byteLength, b.slice(null, true).byteLength,"
         " b.slice(0, undefined).byteLength, b.slice(NaN, Infinity).byteLength].join()",
         "2,1,4,4"},
        // No species: a subclass instance slices to a plain ArrayBuffer.
        {"class B extends ArrayBuffer {} var s = new B(4).slice(1);"
         "[s instanceof B, Object.getPrototypeOf(s) === ArrayBuffer.prototype, s.byteLength].join()",
         "false,true,3"},
        {"ArrayBuffer.prototype.slice.call(1)",
         "Uncaught TypeError: ArrayBuffer.prototype.slice called on a non-ArrayBuffer"},
        // A slice is a copy.
        {"var b = new ArrayBuffer(2); var s = b.slice(); new Uint8Array(b)[0] = 9; new Uint8Array(s)[0]", "0"},
    };
    check_script_cases(cases);
}

TEST(ArrayBuffer, GettersAndIsView) {
    const ScriptCase cases[] = {
        {"ArrayBuffer.isView(new DataView(new ArrayBuffer(1)))", "true"},
        {"ArrayBuffer.isView(new Int8Array(1))", "true"},
        {"[ArrayBuffer.isView(new ArrayBuffer(1)), ArrayBuffer.isView({}), ArrayBuffer.isView()].join()",
         "false,false,false"},
        {"var d = Object.getOwnPropertyDescriptor(ArrayBuffer.prototype, 'maxByteLength');"
         "[d.get.name, d.set, d.enumerable, d.configurable].join()",
         "get maxByteLength,,false,true"},
        {"Object.getOwnPropertyDescriptor(ArrayBuffer.prototype, 'byteLength').get.call(1)",
         "Uncaught TypeError: get ArrayBuffer.prototype.byteLength called on a non-object"},
        {"Object.getOwnPropertyDescriptor(ArrayBuffer.prototype, 'detached').get.call({})",
         "Uncaught TypeError: get ArrayBuffer.prototype.detached called on a non-ArrayBuffer"},
        {"Object.getOwnPropertyDescriptor(ArrayBuffer.prototype, 'resizable').get.call(new Int8Array(1))",
         "Uncaught TypeError: get ArrayBuffer.prototype.resizable called on a non-ArrayBuffer"},
        {"Object.getOwnPropertyDescriptor(ArrayBuffer.prototype, 'maxByteLength').get.call(1)",
         "Uncaught TypeError: get ArrayBuffer.prototype.maxByteLength called on a non-object"},
    };
    check_script_cases(cases);
}

TEST(ArrayBuffer, Intrinsics) {
    const ScriptCase cases[] = {
        {"Object.getOwnPropertyNames(ArrayBuffer.prototype).join()",
         "byteLength,maxByteLength,resizable,detached,slice,resize,transfer,transferToFixedLength,constructor"},
        {"Object.getOwnPropertyNames(ArrayBuffer).join()", "length,name,prototype,isView"},
        {"[ArrayBuffer.length, ArrayBuffer.name, ArrayBuffer.isView.length, ArrayBuffer.prototype.slice.length,"
         " ArrayBuffer.prototype.resize.length, ArrayBuffer.prototype.transfer.length].join()",
         "1,ArrayBuffer,1,2,1,0"},
        // Its "prototype" is configurable; it has no species.
        {"var d = Object.getOwnPropertyDescriptor(ArrayBuffer, 'prototype'); [d.writable, d.configurable].join()",
         "false,true"},
        {"Symbol.species in ArrayBuffer", "false"},
        {"ArrayBuffer.prototype[Symbol.toStringTag]", "ArrayBuffer"},
    };
    check_script_cases(cases);
}

}  // namespace
}  // namespace js
