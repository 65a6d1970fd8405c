#pragma once
// The ground every Array native stands on: arguments, the length and index
// conversions, index keys, the result arrays and the element writes and
// deletes that throw.
//
// Lengths and indices are unsigned 64-bit integers, never above 2^53 - 1
// once a length has been read; they become Numbers only when written into a
// "length" property or passed to a callback. Every element access goes
// through the interpreter's generic property operations (and their step
// charges), or reads and changes the elements in place where that is what
// those operations would come to, with their charges in their order.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/integer_conversions.hpp"
#include "interpreter/interpreter.hpp"

namespace js {

// 2^53 - 1: the largest length of an array-like.
inline constexpr std::uint64_t k_max_safe_length = (std::uint64_t{1} << 53) - 1;

// The key of element `index`: its decimal text.
inline std::string index_key(std::uint64_t index) { return std::to_string(index); }
// The length of index_key(index).
inline std::uint64_t decimal_digits(std::uint64_t index) {
    std::uint64_t digits = 1;
    for (; index >= 10; index /= 10) ++digits;
    return digits;
}

// A length or index as a Number.
inline JsValue length_value(std::uint64_t length) { return JsValue::number(static_cast<double>(length)); }

// LengthOfArrayLike: one Get of "length", ToNumber, then 0 for anything not
// above zero and the floor capped at 2^53 - 1 otherwise. With `in_place`
// (elements_in_place's answer for `object`), an array's slot count, read
// with the Get's step.
JsExpected<std::uint64_t> length_of_array_like(Interpreter& interp, const JsValue& object, bool in_place);
JsExpected<std::uint64_t> length_of_array_like(Interpreter& interp, const JsValue& object);

// A position argument against `length`: ToIntegerOrInfinity, then counted
// from the end when negative, clamped to 0 ... length (infinities
// saturate).
JsExpected<std::uint64_t> relative_index(Interpreter& interp, const JsValue& argument, std::uint64_t length);

// The clamp of an already converted position: what relative_index does
// after the conversion.
std::uint64_t clamp_relative(double relative, std::uint64_t length);

// ArrayCreate: a new array with %Array.prototype% and `length` holes;
// RangeError "Invalid array length" unless `length` is a whole number from 0
// to the element limit. Charges no step.
JsResult array_create(Interpreter& interp, double length);

// A new array with %Array.prototype% holding `values` in order, no holes.
// Refuses more than the element limit with RangeError "Invalid array
// length", before anything is allocated.
JsResult array_from_values(Interpreter& interp, std::vector<JsValue> values);

// ArraySpeciesCreate: array_create(length) unless `source` is an array
// whose constructor's [Symbol.species] (null counting as undefined) is
// something else, which is then constructed with `length`; TypeError
// "Array species is not a constructor" for anything but a constructor.
JsResult array_species_create(Interpreter& interp, const JsValue& source, std::uint64_t length);

// CreateDataPropertyOrThrow on a result object: a refusal becomes TypeError
// "Cannot create property '{key}'"; store failures (an index past the
// element limit) pass through. Charges no step.
JsExpected<void> create_element_or_throw(Interpreter& interp, const JsValue& target, std::string_view key,
                                         JsValue value);

// create_element_or_throw of element `index`. With `in_place`
// (elements_in_place's answer for `target`), an element added to an
// extensible cuttable_array is stored as CreateDataProperty stores it there,
// the holes stored in front of it priced, without its key's text.
JsExpected<void> create_element_or_throw(Interpreter& interp, const JsValue& target, std::uint64_t index,
                                         JsValue value, bool in_place);

// DeletePropertyOrThrow by string key, charging one step first: a proxy
// through its deleteProperty trap, any other object through the store; a
// refusal is TypeError "Cannot delete property '{key}'".
JsExpected<void> array_delete_property_or_throw(Interpreter& interp, const JsValue& object, std::string_view key);

// Whether the natives below may read, remove and move the elements of
// `object` in place: an ordinary, extensible array (elements, no kind,
// nothing pending, no locked element, no element of its own attributes, a
// writable "length") on whose chain nothing could answer an index, as for
// push (ObjectStore::unseen_element_adds). Asked once per call; each access
// in place still checks what it stands on (the element present on the
// array itself, the array's record as above), so script that runs in
// between cannot make one wrong.
bool elements_in_place(const Interpreter& interp, const JsValue& object);

// The element at `index` when present: HasProperty, then Get. With
// `in_place`, a present element of the array itself is what both find at
// once, and is read with their charges (a step each; an index's text is too
// short to price its hashing) without its key's text; anything else goes
// the general way.
JsExpected<std::optional<JsValue>> present_element(Interpreter& interp, const JsValue& object, std::uint64_t index,
                                                   bool in_place);

// Get of element `index`, in place as present_element reads.
JsResult element_at(Interpreter& interp, const JsValue& object, std::uint64_t index, bool in_place);

// array_delete_property_or_throw of element `index`.
JsExpected<void> delete_element_or_throw(Interpreter& interp, const JsValue& object, std::uint64_t index,
                                         bool in_place);

// Set(object, "length", new_length, true); in place where `new_length` does
// not exceed the current length.
JsExpected<void> cut_length_or_throw(Interpreter& interp, const JsValue& object, std::uint64_t new_length,
                                     bool in_place);

// The record of `object` if, in place, its elements may be overwritten and
// removed and its "length" cut: elements_in_place's record conditions.
const ObjectRecord* cuttable_array(const Interpreter& interp, const JsValue& object);

// The callable test of the callback methods: the function index of
// argument 0, else TypeError "{method} requires a callback function".
JsExpected<std::uint32_t> require_callback(std::span<const JsValue> args, std::string_view method);

}  // namespace js
