// The RegExp protocol as the string methods see it.

#include "builtins/regexp_protocol.hpp"

#include <cmath>

namespace js {

JsExpected<std::optional<std::uint32_t>> get_protocol_method(Interpreter& interp, const JsValue& value,
                                                             WellKnownSymbol symbol) {
    JsValue method = JS_TRY(interp.get_symbol(value, interp.symbol(symbol)));
    if (method.is_nullish()) return std::optional<std::uint32_t>();
    if (!method.is_function()) return type_error("RegExp protocol property is not callable");
    return std::optional<std::uint32_t>(method.as_function());
}

bool is_regexp_object(const Interpreter& interp, const JsValue& value) {
    return value.is_object() && interp.objects.kind_if<ObjectKind::RegExp>(value.as_object()) != nullptr;
}

JsExpected<bool> is_regexp(Interpreter& interp, const JsValue& value) {
    if (!value.is_object() && !value.is_function()) return false;
    JsValue matcher = JS_TRY(interp.get_symbol(value, interp.symbol(WellKnownSymbol::Match)));
    if (!matcher.is_undefined()) return to_boolean(matcher);
    return is_regexp_object(interp, value);
}

JsExpected<std::uint32_t> to_split_limit(Interpreter& interp, const JsValue& limit) {
    if (limit.is_undefined()) return UINT32_MAX;
    const double number = JS_TRY(interp.to_number(limit));
    if (!std::isfinite(number)) return 0u;
    // ToUint32: the integer part modulo 2^32; fmod keeps the value exact and
    // in range before the cast.
    double wrapped = std::fmod(std::trunc(number), 4294967296.0);
    if (wrapped < 0) wrapped += 4294967296.0;
    return static_cast<std::uint32_t>(wrapped);
}

}  // namespace js
