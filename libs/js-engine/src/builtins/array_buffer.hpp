#pragma once
// ArrayBuffer: the byte store under every typed array and DataView.
//
// Two limits bound buffer memory: the store's cap of k_max_array_buffer_bytes
// per buffer (RangeError "Invalid ArrayBuffer length") and the run's byte
// budget (Interpreter::buffer_bytes against buffer_limit), which every
// allocation and every growth is charged to and which is never given back.
// Both are tested before any byte is allocated, so a refused request costs
// nothing; exceeding the budget is a Fatal error that ends the run.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "interpreter/interpreter.hpp"

namespace js {

inline constexpr std::string_view k_buffer_limit_message =
    "ArrayBuffer allocation limit exceeded \xE2\x80\x94 execution aborted (excessive buffer memory)";

// A zero-filled fixed-length buffer with prototype %ArrayBuffer.prototype%.
JsExpected<ObjId> allocate_array_buffer(Interpreter& interp, std::uint64_t byte_length);
// A zero-filled resizable buffer; only `byte_length` is allocated and
// charged, never the maximum.
JsExpected<ObjId> allocate_resizable_array_buffer(Interpreter& interp, std::uint64_t byte_length,
                                                  std::uint64_t max_byte_length);
// Resizes an attached resizable buffer to `new_length` (at most its
// maximum): growth is charged to the budget first, shrinking is free.
JsExpected<void> array_buffer_resize_accounting(Interpreter& interp, ObjId buffer, std::uint64_t new_length);

// Whether transfer keeps the source's resizability.
enum class PreserveResizability : std::uint8_t { No, Yes };
// ArrayBufferCopyAndDetach behind transfer and transferToFixedLength;
// `method` names the method in the error texts.
JsResult array_buffer_transfer(Interpreter& interp, const JsValue& this_value, const std::optional<JsValue>& new_length,
                               PreserveResizability preserve, std::string_view method);
// The "maxByteLength" of an options object: none when there is no object or
// the property is undefined; else to_index of it.
JsExpected<std::optional<std::uint64_t>> get_max_byte_length_option(Interpreter& interp,
                                                                    const std::optional<JsValue>& options);

// `new ArrayBuffer(length, options)` with `new_target` (registered with
// construct).
JsResult construct_array_buffer(Interpreter& interp, std::uint32_t function, std::span<const JsValue> args,
                                std::uint32_t new_target);

// Plain call: TypeError "Constructor ArrayBuffer requires 'new'".
JsResult array_buffer_constructor(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult array_buffer_is_view(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult array_buffer_slice(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult array_buffer_resize(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult array_buffer_transfer_method(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult array_buffer_transfer_to_fixed_length(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult array_buffer_byte_length_getter(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult array_buffer_max_byte_length_getter(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult array_buffer_resizable_getter(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult array_buffer_detached_getter(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// The realm step: the members of %ArrayBuffer.prototype%, the constructor
// with isView, and the global binding "ArrayBuffer".
void init_array_buffer(Interpreter& interp);

}  // namespace js
