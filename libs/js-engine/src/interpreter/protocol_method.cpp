// GetMethod by well-known symbol.

#include "interpreter/protocol_method.hpp"

namespace js {

// Reads the property once through get_symbol, whose error passes on unchanged, and returns the
// function's index; an empty optional is a successful answer, distinct from the error.
JsExpected<std::optional<std::uint32_t>> get_protocol_method(Interpreter& interp, const JsValue& value,
                                                             WellKnownSymbol symbol) {
    JsValue method = JS_TRY(interp.get_symbol(value, interp.symbol(symbol)));
    if (method.is_nullish()) return std::nullopt;
    if (!method.is_function()) return type_error("RegExp protocol property is not callable");
    return method.as_function();
}

}  // namespace js
