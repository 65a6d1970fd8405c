/*
 * Checks parsed JSON values against the shape a caller expects and words the failures. read_record
 * matches an object's members or an array's positions to the caller's FieldSpec list and hands the
 * values to the field readers, which can be built on the smaller read functions below. A failure
 * travels up as the error text of a std::expected, and the first one ends the read. The message
 * builders share found_text, or plain counts and names, to say what was met instead.
 */
#include "json/record.hpp"

#include <vector>

#include "json/text.hpp"

namespace json {

std::string found_text(const JsonValue& value) {
    switch (value.type()) {
    // Signed and unsigned integers read the same in a message, while a float keeps its fraction,
    // so 2.0 is told apart from the integer 2.
    case JsonValue::value_t::null: return "null";
    case JsonValue::value_t::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case JsonValue::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case JsonValue::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case JsonValue::value_t::number_float: return "floating point `" + float_text(value.get<double>()) + "`";
    case JsonValue::value_t::string: return "string " + debug_quote(value.get_ref<const std::string&>());
    case JsonValue::value_t::array: return "sequence";
    case JsonValue::value_t::object: return "map";
    default: return "unknown";
    }
}

std::string missing_field(std::string_view key) { return "missing field `" + std::string(key) + "`"; }

std::string invalid_type(const JsonValue& found, std::string_view expected) {
    return "invalid type: " + found_text(found) + ", expected " + std::string(expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
    return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

std::string unknown_variant(std::string_view tag, std::initializer_list<std::string_view> variants) {
    std::string out = "unknown variant `" + std::string(tag) + "`, expected ";
    if (variants.size() == 0) return out + "no variants";
    if (variants.size() == 1) return out + "`" + std::string(*variants.begin()) + "`";
    if (variants.size() == 2) {
        auto it = variants.begin();
        return out + "`" + std::string(it[0]) + "` or `" + std::string(it[1]) + "`";
    }
    out += "one of ";
    bool first = true;
    for (auto v : variants) {
        if (!first) out += ", ";
        first = false;
        out += "`" + std::string(v) + "`";
    }
    return out;
}

// Values are read before absences are checked, so an object with both problems reports the bad
// value: for the specs name (required) and flag (optional), {"flag":1} fails on the type of flag,
// not on the missing name. Readers that ran before a failure have already had their effect.
std::expected<void, std::string> read_record(const JsonValue& value, std::string_view record, std::span<const FieldSpec> fields) {
    std::vector<bool> met(fields.size(), false);
    if (value.is_object()) {
        // nlohmann keeps object members sorted, so this walk is in key order.
        for (auto it = value.begin(); it != value.end(); ++it) {
            for (std::size_t f = 0; f < fields.size(); ++f) {
                // Keys in `fields` must be distinct: the search stops at the first match, so a
                // second required spec with the same key would be reported missing. A member that
                // matches no spec is ignored.
                if (fields[f].key != it.key()) continue;
                // The reader is skipped for a null, so the caller's target keeps its initial
                // value. A null in a required field does go to its reader.
                if (it->is_null() && fields[f].presence == Presence::Optional) {
                    met[f] = true;  // absent
                    break;
                }
                if (auto r = fields[f].read(*it); !r) return r;
                met[f] = true;
                break;
            }
        }
        for (std::size_t f = 0; f < fields.size(); ++f)
            if (!met[f] && fields[f].presence == Presence::Required) return std::unexpected(missing_field(fields[f].key));
        return {};
    }
    // In the positional form element f belongs to fields[f], so reordering the specs changes which
    // arrays are accepted.
    if (value.is_array()) {
        std::size_t count = value.size();
        for (std::size_t f = 0; f < fields.size(); ++f) {
            if (f >= count) {
                // A short array passes if the fields left over are all optional: with name
                // required and flag optional, ["x"] is accepted and [] fails with length 0.
                for (std::size_t g = f; g < fields.size(); ++g) {
                    if (fields[g].presence == Presence::Required) {
                        return std::unexpected(invalid_length(
                            count, "struct " + std::string(record) + " with " + std::to_string(fields.size()) + " elements"));
                    }
                }
                return {};
            }
            const JsonValue& element = value[f];
            if (element.is_null() && fields[f].presence == Presence::Optional) continue;
            if (auto r = fields[f].read(element); !r) return r;
        }
        // Surplus elements are noticed last, after the elements that have a field were read.
        if (count > fields.size()) return std::unexpected(invalid_length(count, "fewer elements in array"));
        return {};
    }
    return std::unexpected(invalid_type(value, "struct " + std::string(record)));
}

std::expected<std::string, std::string> read_string(const JsonValue& value) {
    if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
    return value.get<std::string>();
}

std::expected<bool, std::string> read_bool(const JsonValue& value) {
    if (!value.is_boolean()) return std::unexpected(invalid_type(value, "a boolean"));
    return value.get<bool>();
}

std::expected<std::uint64_t, std::string> read_u64(const JsonValue& value) {
    // is_number_integer is also true for unsigned values, so the unsigned case goes first; a value
    // above INT64_MAX must not pass through get<std::int64_t>.
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(value.get<std::int64_t>());
    return std::unexpected(invalid_type(value, "u64"));
}

std::expected<std::int64_t, std::string> read_i64(const JsonValue& value) {
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    // The bound is tested before the cast: 9223372036854775808 is refused here instead of turning
    // negative.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
        return static_cast<std::int64_t>(value.get<std::uint64_t>());
    return std::unexpected(invalid_type(value, "i64"));
}

std::expected<JsonValue, std::string> read_map(const JsonValue& value) {
    if (!value.is_object()) return std::unexpected(invalid_type(value, "a map"));
    return value;
}

std::expected<void, std::string> read_sequence(const JsonValue& value, const std::function<std::expected<void, std::string>(const JsonValue&)>& element) {
    if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
    // An empty array succeeds without a call, and an element's message is passed on unchanged,
    // without its index.
    for (const auto& e : value)
        if (auto r = element(e); !r) return r;
    return {};
}

}  // namespace json
