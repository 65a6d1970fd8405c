#pragma once
// Typed-array objects: the twelve constructors and the abstract
// %TypedArray%, construction from a length, a buffer, another typed array,
// an iterable or an array-like, species creation and the validation of
// what a constructor returns, the receiver check of the prototype methods,
// the getters, the iterators, and the realm step that makes them all.
//
// A typed array's record never changes, but its buffer may be resized or
// detached by any script code that runs. So the prototype methods take the
// receiver's view once (validate_typed_array) and then only ever read and
// write elements through operations that test the buffer's current bytes;
// nothing keeps a pointer into a buffer across a call that can run script.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "interpreter/interpreter.hpp"

namespace js {

// The constructor name of each element kind, in kind order.
inline constexpr std::array<std::string_view, k_element_kind_count> k_typed_array_names = {
    "Int8Array",    "Uint8Array",   "Uint8ClampedArray", "Int16Array",   "Uint16Array",   "Int32Array",
    "Uint32Array",  "Float16Array", "Float32Array",      "Float64Array", "BigInt64Array", "BigUint64Array",
};

// Whether two kinds hold the same content type (both BigInt or neither).
constexpr bool same_content_type(ElementKind a, ElementKind b) { return is_bigint_kind(a) == is_bigint_kind(b); }

// Script values stored as elements of `kind` per step: each is converted
// first, and a BigInt is copied on the way, which costs about an
// interpreted step by itself.
constexpr std::uint64_t stored_values_per_step(ElementKind kind) { return is_bigint_kind(kind) ? 1 : 4; }

// Copies `count` elements of `source`, from element `source_first` on (or,
// Reversed, backwards from its last), to elements 0 ... count - 1 of
// `target` through their values, over the buffers' current bytes: a
// detached source reads as zeros, a detached target takes nothing. Runs no
// script and charges nothing; the caller pays for the count first.
void copy_typed_elements(ObjectStore& store, const TypedArrayView& source, std::uint64_t source_first,
                         const TypedArrayView& target, std::uint64_t count, ElementOrder order);

// The conversion before every store of a script value: ToBigInt for the
// BigInt kinds, ToNumber for the others; either may run script.
JsExpected<NumericValue> to_typed_element_value(Interpreter& interp, ElementKind kind, JsValue value);

// A receiver's view as validate_typed_array took it: byte offset, length
// at that moment, the typed array, its buffer and its kind.
struct TypedArrayReceiver {
    std::uint64_t byte_offset = 0;
    std::uint64_t length = 0;
    ObjId object = 0;
    ObjId buffer = 0;
    ElementKind kind = ElementKind::Int8;
};

// The receiver as a view of its buffer, with the length it was taken with.
inline TypedArrayView view_of(const TypedArrayReceiver& receiver) {
    return TypedArrayView{receiver.byte_offset, receiver.length, receiver.buffer, receiver.kind};
}

// ValidateTypedArray: TypeError "TypedArray.prototype.{name} called on a
// non-TypedArray", or "... called on a TypedArray that is out of bounds
// (detached or resized buffer)".
JsExpected<TypedArrayReceiver> validate_typed_array(const Interpreter& interp, const JsValue& value,
                                                    std::string_view name);

// The realm's constructor entry of a typed-array constructor function;
// none for any other function.
const TypedArrayConstructorEntry* typed_array_constructor_entry(const Interpreter& interp, std::uint32_t function);
// The entry of `kind`; an internal failure when the realm has none.
JsExpected<const TypedArrayConstructorEntry*> typed_array_kind_entry(const Interpreter& interp, ElementKind kind);

// RangeError "Invalid typed array length".
std::unexpected<EngineError> typed_array_length_error();
// AllocateTypedArray with a length: a new buffer of length × element size
// bytes (its limits and budget) and a fixed-length view over it.
JsResult allocate_typed_array(Interpreter& interp, ElementKind kind, std::optional<ObjId> prototype,
                              std::uint64_t length);
// TypedArrayCreateSameType: allocate_typed_array with the default
// prototype of `kind`.
JsResult typed_array_create_same_type(Interpreter& interp, ElementKind kind, std::uint64_t length);

// Construction by a typed-array constructor of `kind`.
JsResult typed_array_create_from_args(Interpreter& interp, ElementKind kind, std::uint32_t new_target,
                                      ObjId default_prototype, std::span<const JsValue> args);
// `new` and super(...) of typed-array constructor `function` (registered
// with construct): typed_array_create_from_args with its entry's kind and
// prototype.
JsResult construct_typed_array(Interpreter& interp, std::uint32_t function, std::span<const JsValue> args,
                               std::uint32_t new_target);
// TypedArrayCreateFromConstructor: constructs `constructor` and checks
// that it made an attached typed array at least as long as a lone Number
// argument asks.
JsResult typed_array_create_validated(Interpreter& interp, std::uint32_t constructor, std::vector<JsValue> args);
// TypedArraySpeciesCreate from an exemplar of `kind`; the result must hold
// the exemplar's content type.
JsResult typed_array_species_create(Interpreter& interp, ObjId exemplar, ElementKind kind, std::vector<JsValue> args);

// A new iterator over typed array `array` (prototype
// %ArrayIteratorPrototype%); it reads nothing until its first `next`.
JsValue create_typed_array_iterator(Interpreter& interp, ObjId array, ObjectKind::IterationKind kind);

// Plain calls: TypeError "a TypedArray constructor requires 'new'" and
// "Abstract class TypedArray not directly constructable".
JsResult typed_array_constructor(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult abstract_typed_array_constructor(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult typed_array_buffer_getter(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult typed_array_length_getter(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult typed_array_byte_length_getter(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult typed_array_byte_offset_getter(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult typed_array_to_string_tag_getter(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// The realm step: %TypedArray.prototype% with its members, %TypedArray%,
// then the twelve constructors with their prototypes and global bindings,
// filling the interpreter's constructor table in kind order.
void init_typed_arrays(Interpreter& interp);

}  // namespace js
