#pragma once
// The RegExp side of the string methods that hand work to a RegExp-like
// argument: finding the protocol method, IsRegExp and the split limit. They
// look only at properties and the RegExp object kind, so the string methods
// work with any object that offers the well-known-symbol methods, and RegExp
// objects plug in by carrying their methods on RegExp.prototype.

#include <cstdint>
#include <optional>

#include "interpreter/interpreter.hpp"

namespace js {

// GetMethod(value, symbol) for the RegExp protocol: undefined and null give
// none, a function gives its index, anything else is TypeError "RegExp
// protocol property is not callable". Getters and proxy traps may run.
JsExpected<std::optional<std::uint32_t>> get_protocol_method(Interpreter& interp, const JsValue& value,
                                                             WellKnownSymbol symbol);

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
