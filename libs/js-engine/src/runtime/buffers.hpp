#pragma once
// Typed-array element access over the object store: the current length of a
// typed array, the IsValidIntegerIndex test, and reading and writing one
// element of a buffer. The buffer and view records themselves
// (ArrayBufferData, TypedArrayData, DataViewData) are kinds of the store;
// their allocation and resizing are ObjectStore operations.
//
// Current length of a typed array: 0 when its buffer is no ArrayBuffer or is
// detached; for a length-tracking view the whole elements between its byte
// offset and the buffer's end (0 when the offset is past the end); for a
// fixed-length view its length, or 0 when the view no longer lies inside
// the buffer (a resizable buffer shrunk below it).

#include <cstdint>
#include <optional>

#include "builtins/element_codec.hpp"
#include "runtime/object_store.hpp"

namespace js {

// The current length of typed array `id` (0 for any other object).
std::uint64_t typed_array_length(const ObjectStore& store, ObjId id);

// IsValidIntegerIndex: `index` is an integer (not -0), not negative, below
// the current length of typed array `id`, whose buffer is attached.
bool is_valid_integer_index(const ObjectStore& store, ObjId id, double index);

// The element `index` of `kind` at `byte_offset` in `buffer`, little-endian;
// none unless `buffer` is an attached ArrayBuffer. An element past the
// buffer's end reads as zero.
std::optional<NumericValue> read_buffer_element(const ObjectStore& store, ObjId buffer, std::uint64_t byte_offset,
                                                ElementKind kind, std::uint64_t index);

// Writes `value` as element `index` of `kind` at `byte_offset` in `buffer`,
// little-endian, when `buffer` is an attached ArrayBuffer and the element
// lies inside it; otherwise writes nothing. Never fails.
void write_buffer_element(ObjectStore& store, ObjId buffer, std::uint64_t byte_offset, ElementKind kind,
                          std::uint64_t index, const NumericValue& value);

}  // namespace js
