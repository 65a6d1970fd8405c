#pragma once
// Glue between json::read_record and the library's records: a field reader
// that runs a typed reader and stores its value in a slot of the record.

#include <expected>
#include <string>
#include <utility>

#include "json/record.hpp"

namespace mcp::detail {

// `slot` must outlive the read. Works for plain and optional slots.
template <class Slot, class Reader>
json::FieldReader store(Slot& slot, Reader reader) {
    return [&slot, reader](const json::JsonValue& value) -> std::expected<void, std::string> {
        auto read = reader(value);
        if (!read) return std::unexpected(std::move(read).error());
        slot = std::move(*read);
        return {};
    };
}

// Any JSON value, held unchanged.
inline std::expected<json::JsonValue, std::string> read_any(const json::JsonValue& value) { return value; }

}  // namespace mcp::detail
