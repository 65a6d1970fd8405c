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
#include <string_view>
#include <vector>

#include "runtime/element_codec.hpp"
#include "runtime/object_store.hpp"

namespace js {

// The byte length of ArrayBuffer `id`: 0 when it is detached, none when
// `id` is no ArrayBuffer.
std::optional<std::uint64_t> array_buffer_byte_length(const ObjectStore& store, ObjId id);
// The bytes of an attached ArrayBuffer; none for a detached buffer or any
// other object. The pointer is valid until the buffer is resized or
// detached, which only script code (or the caller) can do.
std::vector<std::uint8_t>* array_buffer_data(ObjectStore& store, ObjId id);
const std::vector<std::uint8_t>* array_buffer_data(const ObjectStore& store, ObjId id);
// An ArrayBuffer with a maximum byte length (still true once detached).
bool array_buffer_is_resizable(const ObjectStore& store, ObjId id);
bool array_buffer_is_detached(const ObjectStore& store, ObjId id);

// IsTypedArrayOutOfBounds: the buffer is detached (or is no buffer), the
// byte offset lies past its end, or a fixed length no longer fits inside
// it. Any object that is no typed array is not out of bounds.
bool is_typed_array_out_of_bounds(const ObjectStore& store, ObjId id);

// The current length of typed array `id` (0 for any other object).
std::uint64_t typed_array_length(const ObjectStore& store, ObjId id);

// IsValidIntegerIndex: `index` is an integer (not -0), not negative, below
// the current length of typed array `id`, whose buffer is attached.
bool is_valid_integer_index(const ObjectStore& store, ObjId id, double index);

// CanonicalNumericIndexString: the number a key denotes when the key is
// the text Number::toString writes for it ("-0" gives -0), else none. A
// typed array answers every such key itself.
std::optional<double> canonical_numeric_index_string(std::string_view text);

// The element `index` of typed array `id` (whose view is `view`) as a
// value, a Number or a BigInt by its kind; none when IsValidIntegerIndex
// refuses the index.
std::optional<JsValue> typed_array_element_value(const ObjectStore& store, ObjId id, const TypedArrayView& view,
                                                 double index);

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
