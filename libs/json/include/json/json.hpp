#pragma once
// JsonValue: the document value shared by every subsystem that reads or
// writes JSON (MCP frames, configuration and policy files, hook events,
// audit renderings). Objects keep their keys sorted byte-wise, integers stay
// signed or unsigned and apart from floating numbers.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace json {

using JsonValue = nlohmann::json;

// Arrays and objects may nest this deep; one more level is refused.
inline constexpr std::size_t k_max_depth = 128;

struct ParseError {
    std::string message;  // what went wrong, without the position
    std::size_t line = 0;
    std::size_t column = 0;
    // The parse stopped because the value would hold more than its budget
    // let it (see HoldBudget): the text may be valid.
    bool over_budget = false;

    // "<message> at line L column C"
    std::string text() const;
};

// Parses exactly one JSON document. Leading and trailing space, tab, line feed
// and carriage return are allowed; anything else after the document fails.
std::expected<JsonValue, ParseError> parse(std::string_view text, std::size_t max_depth = k_max_depth);

// What the value a parse builds may hold. A short text can make a value many
// times its size (`[0,0,…]` is a node of 16 bytes, and more while its array
// grows, per two bytes), so a reader that must bound its memory says how
// much it may take: the value is estimated as it is built (a node per value,
// with room for its array's growth; each string, key and container's own
// allocation) and, once past `allowed` bytes, `more(held)` is asked for a
// new bound, at least `held`; none stops the parse.
struct HoldBudget {
    std::size_t allowed = 0;
    std::function<std::optional<std::size_t>(std::size_t held)> more;
};

// As parse, within `budget`: past it, fails with over_budget set.
std::expected<JsonValue, ParseError> parse(std::string_view text, HoldBudget budget,
                                           std::size_t max_depth = k_max_depth);

// Compact form: no blanks, no line breaks. "/" and non-ASCII are written as
// they are; invalid UTF-8 inside a string is replaced by U+FFFD.
std::string to_compact(const JsonValue& value);

// Pretty form with two-space indentation.
std::string to_pretty(const JsonValue& value);

// A string member of an object, if the value is an object and the member is a
// string.
const std::string* get_string(const JsonValue& object, std::string_view key);

}  // namespace json
