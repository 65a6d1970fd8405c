#pragma once
// The methods of %TypedArray% and %TypedArray.prototype%, one native each,
// serving every element kind; and the element accesses they share.
//
// Each method takes its receiver's view once, at its start; its byte
// offset, kind and length stay fixed for the call. Script code that runs
// later (a callback, a valueOf, a species constructor) may resize or detach
// the buffer, so an element is then read with typed_array_element_read,
// which asks again whether its index is valid, or, where no script can have
// run since the view was taken, with typed_array_raw_read. Writes go
// through write_buffer_element, which writes only bytes that still exist.
// Work that grows with the length (searching, filling, copying, joining)
// is paid in steps before it is done or, where it may stop early, as it
// goes; script callbacks pay for themselves.
//
//   typed_array_copy_methods.cpp  of, from, set, slice, subarray
//   typed_array_access.cpp        at, search, callback walks, iterators, join
//   typed_array_transform.cpp     map, filter, fill, copyWithin, reverse,
//                                 toReversed, with
//   typed_array_sort.cpp          sort, toSorted

#include <cstdint>
#include <span>
#include <string_view>

#include "builtins/typed_array.hpp"

namespace js {

// TypedArrayGetElement: undefined unless index `k` is valid for the
// receiver now; else the element, little-endian.
JsValue typed_array_element_read(const Interpreter& interp, const TypedArrayReceiver& receiver, double k);
// The element at `k` without the validity test: bytes past the buffer's end
// read as zero, and a detached buffer gives the Number 0.
NumericValue typed_array_raw_read(const Interpreter& interp, const TypedArrayReceiver& receiver, std::uint64_t k);
// The callback of a walk: argument 0 when it is a function, else TypeError
// "TypedArray.prototype.{name} callback is not a function".
JsExpected<std::uint32_t> typed_array_callback(std::span<const JsValue> args, std::string_view name);

// --- %TypedArray% ----------------------------------------------------------
JsResult typed_array_of(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult typed_array_from(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// --- Copies between typed arrays --------------------------------------------
JsResult typed_array_set(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult typed_array_slice(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult typed_array_subarray(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// --- Access, search and iteration ---------------------------------------------
JsResult typed_array_at(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult typed_array_includes(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult typed_array_index_of(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult typed_array_last_index_of(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult typed_array_find(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult typed_array_find_index(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult typed_array_find_last(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult typed_array_find_last_index(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult typed_array_every(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult typed_array_some(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult typed_array_for_each(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult typed_array_reduce(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult typed_array_reduce_right(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult typed_array_keys(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult typed_array_values(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult typed_array_entries(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult typed_array_join(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult typed_array_to_string(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult typed_array_to_locale_string(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// --- Copying and transforming ----------------------------------------------------
JsResult typed_array_map(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult typed_array_filter(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult typed_array_fill(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult typed_array_copy_within(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult typed_array_reverse(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult typed_array_to_reversed(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult typed_array_with(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// --- Sorting ------------------------------------------------------------------------
JsResult typed_array_sort(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult typed_array_to_sorted(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

}  // namespace js
