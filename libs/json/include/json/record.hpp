#pragma once
// Record mapping: reads a JsonValue into a plain record with the precise
// failure texts that peers see ("missing field `name`", "invalid type: null,
// expected struct X", ...). A record is described by its fields in order;
// each field has a key, a presence rule and a reader for its value.
//
// Object form: members are visited in ascending key order, unknown keys are
// ignored, null makes an optional field absent. Array form: elements are the
// fields' values in field order.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "json/json.hpp"

namespace json {

enum class Presence : std::uint8_t { Required, Optional, Defaulted };

// A reader stores the field's value somewhere of its caller's choosing and
// returns the failure text, if any.
using FieldReader = std::function<std::expected<void, std::string>(const JsonValue&)>;

struct FieldSpec {
    std::string_view key;
    Presence presence;
    FieldReader read;
};

// How a value is named inside "invalid type: {found}, expected ...".
std::string found_text(const JsonValue& value);

std::string missing_field(std::string_view key);
std::string invalid_type(const JsonValue& found, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
// "unknown variant `x`, expected one of `a`, `b`"
std::string unknown_variant(std::string_view tag, std::initializer_list<std::string_view> variants);

// Reads a record in object or array form. `record` is the record's name as in
// "struct ClientCapabilities".
std::expected<void, std::string> read_record(const JsonValue& value, std::string_view record, std::span<const FieldSpec> fields);

// Field readers for the common forms.
std::expected<std::string, std::string> read_string(const JsonValue& value);
std::expected<bool, std::string> read_bool(const JsonValue& value);
std::expected<std::uint64_t, std::string> read_u64(const JsonValue& value);
std::expected<std::int64_t, std::string> read_i64(const JsonValue& value);
// An object of free members ("a map").
std::expected<JsonValue, std::string> read_map(const JsonValue& value);
// Each element through `element`; the first failure wins.
std::expected<void, std::string> read_sequence(const JsonValue& value, const std::function<std::expected<void, std::string>(const JsonValue&)>& element);

}  // namespace json
