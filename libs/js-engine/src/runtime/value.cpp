// The tagged value: kind names and the display text that needs no
// interpreter.

#include "js/value.hpp"

#include <array>

#include "js/number_text.hpp"

namespace js {

namespace {

constexpr std::array k_value_kind_names = {
#define JS_VALUE_KIND_NAME(name) std::string_view(#name),
    JS_VALUE_KINDS(JS_VALUE_KIND_NAME)
#undef JS_VALUE_KIND_NAME
};

}  // namespace

void detail::destroy_bigint_box(BigIntBox* box) noexcept { delete box; }

std::string_view value_kind_name(JsValue::Kind kind) { return k_value_kind_names[static_cast<std::size_t>(kind)]; }

std::string JsValue::to_display_string() const {
    switch (m_kind) {
    case Kind::Undefined: return "undefined";
    case Kind::Null: return "null";
    case Kind::Bool: return m_bool ? "true" : "false";
    case Kind::Number: return number_to_string(m_number);
    case Kind::Str: return m_string.str();
    case Kind::Function: return "function () { [native code] }";
    case Kind::Object: return "[object Object]";
    case Kind::Symbol: return "Symbol()";
    case Kind::BigInt: return m_bigint->value.to_string_radix(10);
    }
    return {};
}

}  // namespace js
