// Texts of engine errors: the uncaught-error text of a finished run and the
// debug renderings used in internal-invariant failures.

#include "js/engine_error.hpp"

#include <cstdio>

#include "js/number_text.hpp"

namespace js {

namespace {

// A quoted text with quotes, backslashes and control characters escaped.
std::string quoted(std::string_view text) {
    // Builds the quoted form byte by byte. Apart from the characters with a short escape and the
    // other control characters, each byte is copied as it is, so UTF-8 text keeps its sequences.
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would otherwise be
            // negative, compare below 0x20 and be escaped.
            if (static_cast<unsigned char>(c) < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
                out += buf;
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
    return out;
}

}  // namespace

std::string_view uncaught_prefix(const EngineError::Thrown& thrown) {
    // Both prefixes end in a space because the caller appends the error text directly.
    return thrown.in_promise ? "Uncaught (in promise) " : "Uncaught ";
}

std::string render_uncaught_error(const EngineError& error) {
    // Tries syntax, then thrown, and takes what remains as fatal. The last line dereferences
    // fatal_if() without a test, so a new alternative needs its own branch before it.
    if (const auto* syntax = error.syntax_if()) {
        // A message "Unexpected token" with a span from 4 to 5 gives "SyntaxError: Unexpected
        // token (at 4..5)".
        return "SyntaxError: " + syntax->message + " (at " + std::to_string(syntax->span.start) + ".." +
               std::to_string(syntax->span.end) + ")";
    }
    if (const auto* thrown = error.thrown_if()) {
        std::string text(uncaught_prefix(*thrown));
        if (const auto* value = thrown->exception.value_if())
            return text + value->value.to_display_string(k_error_text_limit);
        const auto& native = *thrown->exception.native_if();
        text += std::string(error_kind_name(native.kind)) + ": ";
        text += utf8_prefix(native.message, k_error_text_limit);
        // The ellipsis, here as its three UTF-8 bytes, is added only when the message is longer
        // than the limit; a message of exactly the limit stays unmarked.
        if (native.message.size() > k_error_text_limit) text += "\xE2\x80\xA6";
        return text;
    }
    return "Fatal: " + error.fatal_if()->message;
}

std::string debug_string(Span span) {
    return "Span { start: " + std::to_string(span.start) + ", end: " + std::to_string(span.end) + " }";
}

std::string debug_string(const JsValue& value) {
    std::string name(value_kind_name(value.kind()));
    // Each case returns, so the return after the switch is reached only by a kind that has no case
    // here.
    switch (value.kind()) {
    case JsValue::Kind::Undefined:
    case JsValue::Kind::Null: return name;
    case JsValue::Kind::Bool: return name + "(" + (value.as_bool() ? "true" : "false") + ")";
    case JsValue::Kind::Number: return name + "(" + number_to_string(value.as_number()) + ")";
    case JsValue::Kind::Str: return name + "(" + quoted(value.as_string().view()) + ")";
    // Functions, objects and symbols print the number that identifies them, not their contents, so
    // the rendering needs no store and cannot loop on cyclic objects.
    case JsValue::Kind::Function: return name + "(" + std::to_string(value.as_function()) + ")";
    case JsValue::Kind::Object: return name + "(" + std::to_string(value.as_object()) + ")";
    case JsValue::Kind::Symbol: return name + "(" + std::to_string(value.as_symbol()) + ")";
    case JsValue::Kind::BigInt: return name + "(" + value.as_bigint().to_string_radix(10) + ")";
    }
    return name;
}

std::string debug_string(const Exception& exception) {
    // The wrappers nest: a thrown value is rendered as "Thrown(Value(...))" when this is called
    // for an EngineError.
    if (const auto* value = exception.value_if()) return "Value(" + debug_string(value->value) + ")";
    const auto& native = *exception.native_if();
    return "Native { kind: " + std::string(error_kind_name(native.kind)) + ", message: " + quoted(native.message) +
           " }";
}

std::string debug_string(const EngineError& error) {
    if (const auto* syntax = error.syntax_if()) {
        return "Syntax { message: " + quoted(syntax->message) + ", span: " + debug_string(syntax->span) + " }";
    }
    if (const auto* thrown = error.thrown_if()) return "Thrown(" + debug_string(thrown->exception) + ")";
    return "Fatal { message: " + quoted(error.fatal_if()->message) + " }";
}

}  // namespace js
