#pragma once
// The RegExp side of the string methods that hand work to a RegExp-like
// argument: IsRegExp and the split limit (the protocol method itself is
// found by get_protocol_method, protocol_method.hpp). They look only at
// properties and the RegExp object kind, so the string methods work with
// any object that offers the well-known-symbol methods, and RegExp objects
// plug in by carrying their methods on RegExp.prototype.

#include <cstdint>

#include "interpreter/interpreter.hpp"

namespace js {

// Whether `value` is an object whose kind is RegExp (a function never is).
bool is_regexp_object(const Interpreter& interp, const JsValue& value);

// IsRegExp: false for anything that is neither object nor function;
// otherwise Symbol.match is read (a getter may run and throw) and, when it
// is not undefined, decides by ToBoolean, else the RegExp kind decides.
JsExpected<bool> is_regexp(Interpreter& interp, const JsValue& value);

// The split limit: undefined gives 2^32 − 1, any other value ToUint32 of
// its ToNumber (errors propagate).
JsExpected<std::uint32_t> to_split_limit(Interpreter& interp, const JsValue& limit);

}  // namespace js
