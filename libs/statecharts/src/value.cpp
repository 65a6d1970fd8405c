// Value's JSON forms. The compact text is written here rather than by the
// JSON library because its number form (always a fraction or an exponent,
// exponent without padding) and its minimal escaping are fixed by what log
// lines and send payloads have always shown.

#include "statecharts/value.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace statecharts {
namespace {

// Declared ahead because arrays and objects call back into it for their members; the recursion is
// as deep as the value is nested.
void append_json_text(std::string& out, const Value& value);

void append_array(std::string& out, const Value::Array& array) {
    out += '[';
    bool first = true;
    for (const auto& element : array) {
        if (!first) out += ',';
        first = false;
        append_json_text(out, element);
    }
    out += ']';
}

void append_object(std::string& out, const Value::Object& object) {
    out += '{';
    bool first = true;
    for (const auto& [key, member] : object) {
        if (!first) out += ',';
        first = false;
        out += json_quote(key);
        out += ':';
        append_json_text(out, member);
    }
    out += '}';
}

// Xml is written as a quoted string, so the text alone no longer tells it from a String. Numbers
// that are not finite come out as null through json_number_text.
void append_json_text(std::string& out, const Value& value) {
    switch (value.kind()) {
    case ValueKind::Null: out += "null"; break;
    case ValueKind::Bool: out += *value.as_bool() ? "true" : "false"; break;
    case ValueKind::Number: out += json_number_text(*value.as_number()); break;
    case ValueKind::String: out += json_quote(*value.as_string()); break;
    case ValueKind::Array: append_array(out, *value.as_array()); break;
    case ValueKind::Object: append_object(out, *value.as_object()); break;
    case ValueKind::Xml: out += json_quote(*value.as_xml()); break;
    }
}

}  // namespace

// Escapes the quote, the backslash and control characters below 0x20. Everything else is copied
// byte for byte, so UTF-8 sequences pass through unchanged and are not checked.
std::string json_quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
                out += buf;
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

std::string json_number_text(double value) {
    if (!std::isfinite(value)) return "null";
    // Zero is settled here because the sign test further down, value < 0, is false for negative
    // zero and would lose its minus.
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";

    // Shortest round-trip digits, read back out of the scientific form
    // "d.ddde±XX" that to_chars produces.
    char buf[64];
    // The magnitude alone is formatted, so the digits collected below never include a minus; the
    // sign is put back when the output starts.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    if (ec != std::errc()) return "null";  // cannot happen with this buffer
    std::string_view sci(buf, static_cast<std::size_t>(end - buf));
    auto e_pos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e_pos))
        if (c != '.') digits += c;
    int exponent = 0;
    std::string_view exp_text = sci.substr(e_pos + 1);
    // std::from_chars does not accept a leading plus, and would leave the exponent at 0 for a text
    // such as "+20".
    if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);

    std::string out = value < 0 ? "-" : "";
    const int n = static_cast<int>(digits.size());
    // Decimal exponents from -5 to 15 are written out in full: 0.00001 stays "0.00001" and 1e15
    // becomes "1000000000000000.0", while 1e16 becomes "1e+16".
    if (exponent >= -5 && exponent <= 15) {
        // All digits lie before the point. For 1500 the digits are "15" and the exponent is 3, so
        // 3 - 2 + 1 = 2 zeros are added, giving "1500.0".
        if (exponent >= n - 1) {
            out += digits;
            out.append(static_cast<std::size_t>(exponent - n + 1), '0');
            out += ".0";
        } else if (exponent >= 0) {
            // The point falls inside the digits: 12.5 has digits "125" and exponent 1, so two
            // digits go before the point and one after.
            out += digits.substr(0, static_cast<std::size_t>(exponent + 1));
            out += '.';
            out += digits.substr(static_cast<std::size_t>(exponent + 1));
        } else {
            out += "0.";
            // For 0.0025 the digits are "25" and the exponent is -3, so two zeros follow the
            // point.
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += digits;
        }
    } else {
        // A single digit gets no point, as in "1e+20"; more digits do, as in "2.5e-7".
        out += digits[0];
        if (n > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += exponent < 0 ? '-' : '+';
        out += std::to_string(exponent < 0 ? -exponent : exponent);
    }
    return out;
}

// The plain text form differs from the JSON text: strings are unquoted, null is empty, and whole
// numbers lose their fraction. Only arrays, objects and Xml fall back to the JSON form.
std::string Value::to_text() const {
    switch (kind()) {
    case ValueKind::Null: return {};
    case ValueKind::Bool: return *as_bool() ? "true" : "false";
    case ValueKind::Number: {
        double n = *as_number();
        if (std::isnan(n)) return "NaN";
        if (std::isinf(n)) return n > 0 ? "inf" : "-inf";
        // The bound keeps the cast within the range of int64. 3.0 gives "3", and negative zero
        // gives "0" because the integer has no sign to keep.
        if (n == std::trunc(n) && std::fabs(n) < 1e15) return std::to_string(static_cast<std::int64_t>(n));
        // Shortest round-trip digits in fixed notation: the widest double
        // (about 1.8e308) needs some 310 characters.
        char buf[400];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n, std::chars_format::fixed);
        if (ec != std::errc()) return json_number_text(n);  // cannot happen with this buffer
        return std::string(buf, end);
    }
    case ValueKind::String: return *as_string();
    case ValueKind::Array:
    case ValueKind::Object:
    case ValueKind::Xml: return to_json_text();
    }
    return {};
}

std::string Value::to_json_text() const {
    std::string out;
    append_json_text(out, *this);
    return out;
}

// Converts recursively into a separate JSON tree. An Xml value becomes a plain JSON string, so
// reading the result back with from_json gives a String.
json::JsonValue Value::to_json() const {
    switch (kind()) {
    case ValueKind::Null: return nullptr;
    case ValueKind::Bool: return *as_bool();
    case ValueKind::Number: {
        double n = *as_number();
        // JSON has no NaN or infinity; null here agrees with what json_number_text writes.
        if (!std::isfinite(n)) return nullptr;
        return n;
    }
    case ValueKind::String: return *as_string();
    case ValueKind::Array: {
        auto out = json::JsonValue::array();
        for (const auto& element : *as_array()) out.push_back(element.to_json());
        return out;
    }
    case ValueKind::Object: {
        auto out = json::JsonValue::object();
        for (const auto& [key, member] : *as_object()) out[key] = member.to_json();
        return out;
    }
    case ValueKind::Xml: return *as_xml();
    }
    return nullptr;
}

// Builds the value bottom up. The first member that cannot be converted ends the whole conversion,
// and its error is passed up unchanged through each level.
std::expected<Value, std::string> Value::from_json(const json::JsonValue& value) {
    using Type = json::JsonValue::value_t;
    switch (value.type()) {
    case Type::null: return Value::null();
    case Type::boolean: return Value::boolean(value.get<bool>());
    case Type::number_integer:
    case Type::number_unsigned:
    // Integers become doubles too, so those beyond 2^53 may be rounded.
    case Type::number_float: return Value::number(value.get<double>());
    case Type::string: return Value::string(value.get<std::string>());
    case Type::array: {
        Array out;
        out.reserve(value.size());
        for (const auto& element : value) {
            auto converted = from_json(element);
            if (!converted) return converted;
            out.push_back(std::move(*converted));
        }
        return Value::array(std::move(out));
    }
    case Type::object: {
        Object out;
        for (const auto& [key, member] : value.items()) {
            auto converted = from_json(member);
            if (!converted) return converted;
            out.emplace(key, std::move(*converted));
        }
        return Value::object(std::move(out));
    }
    // Neither kind has a counterpart in Value; both leave the switch and reach the error below.
    case Type::binary:
    case Type::discarded: break;
    }
    return std::unexpected(std::string("data did not match any variant of untagged enum Value"));
}

// The error text comes either from the JSON parser, for bad syntax, or from from_json, for a kind
// that Value cannot hold.
std::expected<Value, std::string> Value::parse_json(std::string_view text) {
    auto parsed = json::parse(text);
    if (!parsed) return std::unexpected(parsed.error().text());
    return from_json(*parsed);
}

}  // namespace statecharts
