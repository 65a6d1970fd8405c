#pragma once
// The iterators arrays and strings hand out, and the one `next` native
// behind every array, string, typed-array, Map and Set iterator.
//
// An array iterator reads its array at every step, the length included,
// as ECMAScript's does: elements pushed while it runs are reached. It reads
// elements as stored, without calling an element getter (a hole reads the
// data property its prototype chain holds). Stepping costs no step but
// for a hole read and an entries pair. A string iterator keeps the string
// itself.
//
// The `next` native dispatches on the receiver's kind, not on the prototype
// it was reached through: every iterator prototype's `next`, and
// Iterator.prototype.next, step any supported iterator.

#include <optional>
#include <span>
#include <vector>

#include "interpreter/interpreter.hpp"

namespace js {

// A new ordinary object with `prototype` and the ArrayIterator kind in
// `state`; made directly in the store (no step, no limit test).
JsValue create_array_iterator(Interpreter& interp, std::optional<ObjId> prototype, ObjectKind::ArrayIterator state);

JsResult array_prototype_keys(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
// Also Array.prototype[Symbol.iterator], through a separate function object.
JsResult array_prototype_values(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult array_prototype_entries(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult string_prototype_iterator(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// `next` of %ArrayIteratorPrototype%, the other iterator prototypes and
// %Iterator.prototype%.
JsResult builtin_iterator_next(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

}  // namespace js
