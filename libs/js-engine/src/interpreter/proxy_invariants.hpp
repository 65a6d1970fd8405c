#pragma once
// The proxy internal methods beside the access traps of proxy.cpp:
// [[GetOwnProperty]], [[DefineOwnProperty]], [[OwnPropertyKeys]],
// [[GetPrototypeOf]], [[SetPrototypeOf]], [[IsExtensible]] and
// [[PreventExtensions]], with the dispatchers through which objects,
// functions and proxies reach them alike.
//
// Each runs the frame of every proxy operation: the revocation error naming
// its trap, the trap lookup on the handler, forwarding to the target when
// there is no trap, otherwise the trap call (this = the handler) and the
// checks of its answer against the target. The target is read for those
// checks straight from its record, so a target that is itself a proxy reads
// as empty and extensible. Fewer invariants are checked than the standard
// asks: no IsCompatiblePropertyDescriptor comparison is made.
//
// Call depth: the functions marked "guarded" enter one call level
// themselves; callers of get_own_property and proxy_own_keys enter it
// before they call. Every level is left again on every way out.

#include <optional>
#include <vector>

#include "interpreter/interpreter.hpp"

namespace js {

// [[GetOwnProperty]] of any Object or Function: a proxy through its trap
// (guarded), anything else as stored; other values have none.
JsExpected<std::optional<Property>> value_get_own_property(Interpreter& interp, const JsValue& value,
                                                           const PropertyKey& key);

// [[GetOwnProperty]] of a proxy, trap "getOwnPropertyDescriptor".
JsExpected<std::optional<Property>> get_own_property(Interpreter& interp, ObjId proxy, const PropertyKey& key);

// [[DefineOwnProperty]] of a proxy from a descriptor object, trap
// "defineProperty" (guarded). The trap receives a copy of the descriptor.
JsExpected<bool> define_own_property(Interpreter& interp, ObjId proxy, const PropertyKey& key, ObjId descriptor);

// A new object holding the fields present on `descriptor`, in the order
// value, writable, get, set, enumerable, configurable; nothing validated.
JsExpected<ObjId> partial_descriptor_to_object(Interpreter& interp, ObjId descriptor);

// Whether `descriptor` asks for configurable false (reads it once more).
JsExpected<bool> read_descriptor_configurable(Interpreter& interp, ObjId descriptor);

// [[OwnPropertyKeys]] of a proxy, trap "ownKeys", in the trap's order.
JsExpected<std::vector<PropertyKey>> proxy_own_keys(Interpreter& interp, ObjId proxy);

// [[GetPrototypeOf]] of any value: a proxy through its trap (guarded), an
// object or function its stored link; null for every other value. The
// answer is an Object or null: a link to a function's own object is
// reported as that object.
JsResult get_prototype_of(Interpreter& interp, const JsValue& value);

// [[GetPrototypeOf]] of a proxy, trap "getPrototypeOf".
JsResult proxy_get_prototype_of(Interpreter& interp, ObjId proxy);

// Whether the record `wanted` is on the prototype chain of `value` (not
// `value` itself), as instanceof and isPrototypeOf ask. The whole chain is
// walked, priced as any prototype walk (hop_steps): a proxy on it answers
// through its trap, and a chain a trap makes endless ends at the step limit.
JsExpected<bool> prototype_chain_holds(Interpreter& interp, const JsValue& value, ObjId wanted);

// [[SetPrototypeOf]] of a proxy, trap "setPrototypeOf" (guarded).
JsExpected<bool> set_prototype_of(Interpreter& interp, ObjId proxy, JsValue prototype);

// OrdinarySetPrototypeOf on a record: true when `prototype` is the current
// link; false for a non-extensible record or when the record is on the new
// prototype's chain (walked whole, a proxy record ending it, the walk
// priced in steps).
JsExpected<bool> ordinary_set_prototype_of(Interpreter& interp, ObjId object, std::optional<ObjId> prototype);

// [[IsExtensible]] of any value: a proxy through its trap, an object or
// function from its record; false for every other value.
JsExpected<bool> value_is_extensible(Interpreter& interp, const JsValue& value);

// [[IsExtensible]] of a proxy, trap "isExtensible" (guarded).
JsExpected<bool> proxy_is_extensible(Interpreter& interp, ObjId proxy);

// [[PreventExtensions]] of a proxy, trap "preventExtensions" (guarded).
JsExpected<bool> prevent_extensions(Interpreter& interp, ObjId proxy);

// The value a trap receives for a key: a string or a symbol.
JsValue property_key_value(const PropertyKey& key);

}  // namespace js
