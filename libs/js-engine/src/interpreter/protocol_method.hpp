#pragma once
// GetMethod by well-known symbol, shared by the string methods that hand
// over to a RegExp protocol method, typed-array creation from iterables and
// the registration of disposable resources. Its one TypeError text is the
// same for every caller.

#include <cstdint>
#include <optional>

#include "interpreter/interpreter.hpp"

namespace js {

// The function under `symbol` on `value` (read through the prototypes of a
// primitive too): none for undefined or null, TypeError "RegExp protocol
// property is not callable" for anything else that is not a function.
JsExpected<std::optional<std::uint32_t>> get_protocol_method(Interpreter& interp, const JsValue& value,
                                                             WellKnownSymbol symbol);

}  // namespace js
