#pragma once
// Value: the data-model value of a statechart session (data declarations,
// assignments, event payloads, send content). It is not the JSON document
// type, but converts to and from it. Equality is structural, with IEEE
// semantics for numbers (NaN never equals NaN, 0 equals -0), and a String
// never equals an Xml value of the same text.

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "json/json.hpp"

namespace statecharts {

// Variant order is part of the interface: tools and messages name kinds by it.
enum class ValueKind : std::uint8_t { Null, Bool, Number, String, Array, Object, Xml };

class Value {
public:
    using Array = std::vector<Value>;
    // Keys in ascending byte order.
    using Object = std::map<std::string, Value>;
    // An XML fragment carried as text (the body of a `content` or `data`
    // element that held child elements).
    struct Xml {
        std::string text;
        bool operator==(const Xml&) const = default;
    };

    Value() = default;  // Null

    static Value null() { return Value(); }
    static Value boolean(bool b) { return Value(Data(std::in_place_type<bool>, b)); }
    static Value number(double n) { return Value(Data(std::in_place_type<double>, n)); }
    static Value string(std::string s) { return Value(Data(std::in_place_type<std::string>, std::move(s))); }
    static Value array(Array a) { return Value(Data(std::in_place_type<Array>, std::move(a))); }
    static Value object(Object o) { return Value(Data(std::in_place_type<Object>, std::move(o))); }
    static Value xml(std::string text) { return Value(Data(std::in_place_type<Xml>, Xml{std::move(text)})); }

    ValueKind kind() const { return static_cast<ValueKind>(m_data.index()); }
    bool is_null() const { return kind() == ValueKind::Null; }

    // Each accessor returns null when the value is of another kind.
    const bool* as_bool() const { return std::get_if<bool>(&m_data); }
    const double* as_number() const { return std::get_if<double>(&m_data); }
    const std::string* as_string() const { return std::get_if<std::string>(&m_data); }
    const Array* as_array() const { return std::get_if<Array>(&m_data); }
    const Object* as_object() const { return std::get_if<Object>(&m_data); }
    const std::string* as_xml() const {
        auto* x = std::get_if<Xml>(&m_data);
        return x ? &x->text : nullptr;
    }

    bool operator==(const Value&) const = default;

    // Compact JSON text with no white space: numbers in their shortest
    // round-trip digits ("1.0", "2.5", "1e+16"), not-finite numbers as null,
    // String and Xml as JSON strings with only the mandatory escapes.
    std::string to_json_text() const;

    // The text for messages and send parameters: "" for Null, "true" or
    // "false", an integral number below 1e15 in magnitude without a
    // fraction, another number in its shortest digits without an exponent
    // ("NaN", "inf", "-inf" when not finite), a String as itself, anything
    // else as its compact JSON text.
    std::string to_text() const;

    // The same mapping into the JSON document type.
    json::JsonValue to_json() const;

    // null, booleans, numbers (as doubles), strings, arrays and objects map
    // to the matching kind; JSON never yields Xml. Anything else (binary,
    // discarded) fails with the untagged-enum text.
    static std::expected<Value, std::string> from_json(const json::JsonValue& value);

    // Reads one JSON document (nesting limit 128, only white space after it).
    // The error is the JSON reader's message.
    static std::expected<Value, std::string> parse_json(std::string_view text);

private:
    using Data = std::variant<std::monostate, bool, double, std::string, Array, Object, Xml>;
    explicit Value(Data data) : m_data(std::move(data)) {}

    Data m_data;
};

// The JSON string form used by Value::to_json_text: double quotes, `"` and
// `\` escaped, \b \t \n \f \r, other controls as \u00xx, every other byte
// unchanged.
std::string json_quote(std::string_view text);

// The number form used by Value::to_json_text; "null" for NaN and infinities.
std::string json_number_text(double value);

}  // namespace statecharts
