#pragma once
// The Iterator family: the abstract Iterator constructor, Iterator.from
// with its wrapper objects, the accessors of Iterator.prototype, and the
// realm steps that build %Iterator.prototype%, %Iterator% and the iterator
// prototypes the engine's own iterators inherit from.
//
// Construction of %Iterator% is the interpreter's: it refuses `new
// Iterator()` and makes subclass instances without running the native
// below, which only answers a plain call.

#include <span>

#include "interpreter/interpreter.hpp"

namespace js {

JsResult iterator_constructor(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult iterator_from(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

JsResult wrap_for_valid_iterator_next(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult wrap_for_valid_iterator_return(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

JsResult iterator_prototype_get_constructor(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult iterator_prototype_set_constructor(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult iterator_prototype_get_to_string_tag(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult iterator_prototype_set_to_string_tag(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// The setters of "constructor" and @@toStringTag: an own data property
// `key` = `value` (writable, enumerable, configurable) on the receiver, so
// that assigning through an inheriting object shadows the accessor. The
// definition goes through the receiver's own [[DefineOwnProperty]]: a
// proxy's trap runs, and a non-extensible object or a non-configurable
// property refuses with a TypeError.
JsResult iterator_prototype_setter(Interpreter& interp, const JsValue& receiver, const PropertyKey& key,
                                   JsValue value);

// Realm step init_iterator_proto: the first members of %Iterator.prototype%
// (next, @@iterator, @@dispose) and the @@iterator methods of
// %Array.prototype% and %String.prototype%. The set-up has made and
// recorded %Iterator.prototype%.
void init_iterator_proto(Interpreter& interp);

// Realm step: %Iterator% with "prototype", the accessors of
// %Iterator.prototype%, the members of %IteratorHelperPrototype% and
// %WrapForValidIteratorPrototype% (both made and recorded by the set-up),
// the Iterator methods, the statics and the global binding "Iterator".
void init_iterator(Interpreter& interp);

// Realm step: the members of %AsyncIteratorPrototype% (@@asyncIterator,
// @@asyncDispose), which the set-up has made and recorded.
void init_async_iterator_prototype(Interpreter& interp);

}  // namespace js
