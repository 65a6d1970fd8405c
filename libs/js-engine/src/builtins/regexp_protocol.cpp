// The RegExp protocol as the string methods see it.

#include "builtins/regexp_protocol.hpp"

#include <cmath>

namespace js {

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
