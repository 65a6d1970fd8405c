// The tagged value: kind names and the display text that needs no
// interpreter.

#include "js/value.hpp"

#include <array>
#include <cmath>

#include "js/number_text.hpp"
#include "base/every_run_code.hpp"

namespace js {

namespace {

// The names follow the order of JS_VALUE_KINDS, and value_kind_name indexes them by the number of
// the kind. Kind must therefore number its enumerators from 0 in that same order.
constexpr std::array k_value_kind_names = {
#define JS_VALUE_KIND_NAME(name) std::string_view(#name),
    JS_VALUE_KINDS(JS_VALUE_KIND_NAME)
#undef JS_VALUE_KIND_NAME
};

}  // namespace

void detail::destroy_bigint_box(BigIntBox* box) noexcept { delete box; }

// take_payload moves every payload as one word.
static_assert(sizeof(JsString) == sizeof(std::uint64_t) && sizeof(detail::BigIntBox*) == sizeof(std::uint64_t));

// m_kind must already equal the other value's kind and be Str or BigInt: any kind but Str is taken
// for a BigInt, and its payload is used as a pointer.
VARN_EVERY_RUN void JsValue::copy_counted(const JsValue& other) noexcept {
    if (m_kind == Kind::Str) {
        // Built in place, since the storage holds no live string yet that an assignment could
        // release.
        new (&m_string) JsString(other.m_string);
    } else {
        m_bigint = other.m_bigint;
        // The box is shared, not cloned: after copying a sole holder the count is 2.
        ++m_bigint->refs;
    }
}

// Needs a Str or BigInt too. m_kind stays as it was, so the caller must store a new payload or end
// the value's life.
VARN_EVERY_RUN void JsValue::release_counted() noexcept {
    if (m_kind == Kind::Str) {
        m_string.~JsString();
    } else if (--m_bigint->refs == 0) {
        detail::destroy_bigint_box(m_bigint);
    }
}

std::string_view value_kind_name(JsValue::Kind kind) { return k_value_kind_names[static_cast<std::size_t>(kind)]; }

VARN_EVERY_RUN std::string JsValue::to_display_string() const {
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

// The limit counts bytes without the ellipsis: "abcdefgh" with a limit of 5 gives "abcde" plus
// three bytes, 8 in all.
VARN_EVERY_RUN std::string JsValue::to_display_string(std::size_t max_bytes) const {
    // A string is cut before it is copied: it may be a GiB long.
    std::string text = m_kind == Kind::Str ? std::string(utf8_prefix(m_string.view(), max_bytes)) : to_display_string();
    // The uncut length decides, since the cut text always fits and would hide that something was
    // dropped.
    const std::size_t whole = m_kind == Kind::Str ? m_string.byte_size() : text.size();
    if (whole <= max_bytes) return text;
    if (text.size() > max_bytes) text.resize(utf8_prefix(text, max_bytes).size());
    text += "\xE2\x80\xA6";
    return text;
}

// NaN differs from itself here, and +0 equals -0, as the comparison of doubles has it.
bool JsValue::strict_equals(const JsValue& a, const JsValue& b) noexcept {
    if (a.m_kind != b.m_kind) return false;
    switch (a.m_kind) {
    case Kind::Undefined:
    case Kind::Null: return true;
    case Kind::Bool: return a.m_bool == b.m_bool;
    case Kind::Number: return a.m_number == b.m_number;
    case Kind::Str: return a.m_string == b.m_string;
    case Kind::Function:
    case Kind::Object:
    case Kind::Symbol: return a.m_id == b.m_id;
    // One shared box is equal at once; two boxes are compared by their numbers.
    case Kind::BigInt: return a.m_bigint == b.m_bigint || a.m_bigint->value == b.m_bigint->value;
    }
    return false;
}

bool JsValue::same_value(const JsValue& a, const JsValue& b) noexcept {
    if (a.m_kind == Kind::Number && b.m_kind == Kind::Number) {
        if (std::isnan(a.m_number)) return std::isnan(b.m_number);
        // Zeros of different sign compare equal as doubles, so the sign bit has to tell them
        // apart.
        if (a.m_number == 0 && b.m_number == 0) return std::signbit(a.m_number) == std::signbit(b.m_number);
        return a.m_number == b.m_number;
    }
    return strict_equals(a, b);
}

}  // namespace js
