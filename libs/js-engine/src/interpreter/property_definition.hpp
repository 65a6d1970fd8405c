#pragma once
// Defining properties, as opposed to assigning them: descriptor objects
// read into PropertyDescriptor and made from a Property, the validated
// store on an ordinary object, the array definitions of index keys and
// "length" (ArraySetLength), the typed-array definition of numeric keys,
// and CreateDataProperty.
//
// Refusals are answers (false, DefineOutcome::Refused); the definers that
// must throw word their own errors. Errors of descriptor getters, of the
// conversions of a new length and of proxy traps pass through unchanged.

#include <cstdint>
#include <optional>
#include <string_view>

#include "interpreter/interpreter.hpp"
#include "runtime/property_descriptor.hpp"

namespace js {

// The three answers of the array and typed-array definitions; NotHandled
// sends the caller on to the ordinary definition.
enum class DefineOutcome : std::uint8_t { Refused, Defined, NotHandled };

// The object a definer works on: an Object's id or a Function's own
// object; TypeError "Object.defineProperty called on non-object" for any
// other value or none.
JsExpected<ObjId> check_define_property_target(const Interpreter& interp, const std::optional<JsValue>& target);

// The attributes argument of a definer as an object (a Function's own
// object); TypeError "Property description must be an object" otherwise.
JsExpected<ObjId> require_descriptor_object(const Interpreter& interp, const JsValue& attributes);

// ToPropertyDescriptor of the object `descriptor`. Presence is tested on
// stored properties along its prototype chain (a proxy contributes none);
// each present field is read with get_v, so getters run and steps count.
// Reading stops at the first error.
JsExpected<PropertyDescriptor> read_property_descriptor(Interpreter& interp, ObjId descriptor);

// FromPropertyDescriptor: a new object (prototype %Object.prototype%) with
// value, writable, enumerable, configurable or get, set, enumerable,
// configurable, in that order.
JsResult from_property_descriptor(Interpreter& interp, Property property);

// A new empty ordinary object with %Object.prototype% as its prototype, to
// be filled as a descriptor object.
ObjId new_descriptor_object(Interpreter& interp);

// Validates `requested` against the object's own property under `key` and
// its extensibility and stores the result; false, changing nothing, when
// refused. Reads and writes the records only: array elements and typed-array
// elements are the array definitions' business.
bool store_property(Interpreter& interp, ObjId object, const PropertyKey& key, const PropertyDescriptor& requested);

// The array [[DefineOwnProperty]] for "length" and index keys, reading the
// descriptor object itself; NotHandled for other objects and keys. An index
// at or past the length of an array whose "length" is read-only is refused
// before the descriptor object is read.
JsExpected<DefineOutcome> define_array_property(Interpreter& interp, ObjId array, std::string_view key,
                                                ObjId descriptor);

// Defines element `index` of an array: a plain element when the attributes
// are those of its elements, else a per-index descriptor. false when
// refused; RangeError "Invalid array length" at or past the element limit.
JsExpected<bool> array_define_index(Interpreter& interp, ObjId array, std::uint32_t index,
                                    const PropertyDescriptor& requested);

// ArraySetLength. A value runs ToNumber twice (valueOf is called twice);
// RangeError "Invalid array length" unless it is a uint32 integer within
// the element limit. Answers whether the length reached is the one asked
// for: shrinking stops above a non-configurable element.
JsExpected<bool> array_set_length(Interpreter& interp, ObjId array, const PropertyDescriptor& requested);

// The typed-array [[DefineOwnProperty]] for canonical numeric keys, reading
// the attributes object itself; NotHandled for other objects and keys.
JsExpected<DefineOutcome> typed_array_define_own_property(Interpreter& interp, ObjId object, std::string_view key,
                                                          ObjId descriptor);

// [[DefineOwnProperty]] of a non-proxy object from a descriptor object: the
// typed-array definition, then the array definition, then the validated
// store, the first that handles the key deciding. false when refused.
JsExpected<bool> define_property_from_object(Interpreter& interp, ObjId object, const PropertyKey& key,
                                             ObjId descriptor);

// CreateDataProperty: a writable, enumerable, configurable data property
// under a string key. Proxies through their "defineProperty" trap; false
// when the object refuses, and for every primitive base.
JsExpected<bool> create_data_property(Interpreter& interp, const JsValue& base, std::string_view key, JsValue value);

}  // namespace js
