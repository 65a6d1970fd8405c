#pragma once
// Operations on an object as a whole: freezing, sealing and testing a
// proxy, the enumerable own string-keyed properties of a value with their
// values (Object.assign, spreading), the enumerable own keys of a proxy
// (Object.keys, values, entries), and SpeciesConstructor.
//
// Objects that are not proxies are frozen, sealed and tested by the object
// store itself; the proxy forms here go through the proxy internal methods,
// so the handler's traps run and their invariants hold. Each proxy
// operation runs one call level deeper.

#include <cstdint>
#include <utility>
#include <vector>

#include "interpreter/interpreter.hpp"

namespace js {

enum class IntegrityLevel : std::uint8_t { Sealed, Frozen };

// SetIntegrityLevel of a proxy: [[PreventExtensions]], then each own key is
// defined non-configurable (frozen: data properties also non-writable).
// TypeError "Object.freeze/seal: could not prevent extensions on the proxy"
// or "Object.freeze/seal: a property could not be locked on the proxy" when
// the proxy refuses; the keys locked before a refusal stay locked.
JsExpected<void> set_integrity_level(Interpreter& interp, ObjId proxy, IntegrityLevel level);

// TestIntegrityLevel of a proxy; an extensible proxy answers false before
// its keys are asked for.
JsExpected<bool> test_integrity_level(Interpreter& interp, ObjId proxy, IntegrityLevel level);

// One enumerable own property and its value.
using CollectedProperty = std::pair<PropertyKey, JsValue>;

// The enumerable own properties of `source` with their values, in property
// order (string keys, then symbol keys; a proxy's in the order its trap
// lists them): the key list is taken whole before the first value is read
// (a getter that deletes a later string key does not shorten it; a symbol
// key is passed by once it is no longer an own enumerable one). A proxy
// through its traps; an object or function from its record, a String
// wrapper's code points first; nothing for primitives.
JsExpected<std::vector<CollectedProperty>> collect_data_properties(Interpreter& interp, const JsValue& source);

// The price of copying `keys` properties into another object (Object.assign,
// a spread into an object literal), beyond the step each read and write
// pays: looking each key up along the target's chain and adding it cost
// about 30 steps while the tables are small (measured at 270 ns a key), and
// more as they outgrow the caches (1.8 us a key at 200,000): a step more
// per 1,024 keys copied.
std::uint64_t copied_properties_steps(std::uint64_t keys);

// The enumerable own string keys of a proxy, in the order of its "ownKeys"
// answer, each tested through its "getOwnPropertyDescriptor".
JsExpected<std::vector<JsString>> enumerable_own_properties(Interpreter& interp, ObjId proxy);

// SpeciesConstructor: the constructor (a function index) to make objects
// derived from `object` with; `fallback` when its "constructor", or that
// constructor's @@species, is undefined (the species also when null).
// TypeError "constructor property is not an object" or "Symbol.species is
// not a constructor".
JsExpected<std::uint32_t> species_constructor(Interpreter& interp, const JsValue& object, std::uint32_t fallback);

}  // namespace js
