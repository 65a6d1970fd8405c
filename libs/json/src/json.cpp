// Parsing and printing of JsonValue. nlohmann's SAX parser is iterative, so a
// deep document cannot overflow the native stack; the depth limit is applied
// in our SAX handler before a container is opened.

#include "json/json.hpp"

#include <string>
#include <utility>

namespace json {
namespace {

using DomParser = nlohmann::detail::json_sax_dom_parser<JsonValue>;

// Forwards every event to nlohmann's DOM builder, refusing containers beyond
// the depth limit and keeping the first error's text and position.
class LimitedSax {
public:
    LimitedSax(JsonValue& result, std::size_t max_depth, HoldBudget* budget = nullptr)
        : m_dom(result, false), m_max_depth(max_depth), m_budget(budget) {}

    bool null() { return hold(k_node) && m_dom.null(); }
    bool boolean(bool v) { return hold(k_node) && m_dom.boolean(v); }
    bool number_integer(JsonValue::number_integer_t v) { return hold(k_node) && m_dom.number_integer(v); }
    bool number_unsigned(JsonValue::number_unsigned_t v) { return hold(k_node) && m_dom.number_unsigned(v); }
    bool number_float(JsonValue::number_float_t v, const std::string& s) {
        return hold(k_node) && m_dom.number_float(v, s);
    }
    bool string(std::string& v) { return hold(k_node + k_allocation + v.size()) && m_dom.string(v); }
    bool binary(JsonValue::binary_t& v) { return hold(k_node + k_allocation + v.size()) && m_dom.binary(v); }
    bool start_object(std::size_t n) {
        if (!enter() || !hold(k_node + k_allocation)) return false;
        return m_dom.start_object(n);
    }
    bool key(std::string& k) { return hold(k_member + k.size()) && m_dom.key(k); }
    bool end_object() {
        --m_depth;
        return m_dom.end_object();
    }
    bool start_array(std::size_t n) {
        if (!enter() || !hold(k_node + k_allocation)) return false;
        return m_dom.start_array(n);
    }
    bool end_array() {
        --m_depth;
        return m_dom.end_array();
    }
    template <class Exception>
    bool parse_error(std::size_t position, const std::string&, const Exception& ex) {
        if (!m_error) {
            m_error = describe(ex.what());
            m_error_offset = position == 0 ? 0 : position - 1;
        }
        return false;
    }
    std::size_t error_offset() const { return m_error_offset; }

    bool depth_exceeded() const { return m_depth_exceeded; }
    bool over_budget() const { return m_over_budget; }
    const std::optional<std::string>& error() const { return m_error; }

private:
    // A value's node (16 bytes), and twice that again: an array's storage
    // doubles as it grows, and while it moves holds the old and the new. A
    // string's, key's or container's own allocation; an object member's
    // entry.
    static constexpr std::size_t k_node = 48, k_allocation = 32, k_member = 64;

    bool hold(std::size_t bytes) {
        if (!m_budget) return true;
        m_held += bytes;
        if (m_held <= m_budget->allowed) return true;
        std::optional<std::size_t> bound = m_budget->more ? m_budget->more(m_held) : std::nullopt;
        if (!bound || *bound < m_held) {
            m_over_budget = true;
            return false;
        }
        m_budget->allowed = *bound;
        return true;
    }

    bool enter() {
        if (++m_depth > m_max_depth) {
            m_depth_exceeded = true;
            return false;
        }
        return true;
    }

    // nlohmann's text is "[json.exception.parse_error.101] parse error at
    // line 1, column 4: syntax error ..."; keep the part after the position.
    static std::string describe(std::string_view what) {
        auto colon = what.find(": ");
        if (colon != std::string_view::npos && what.substr(0, colon).find("column") != std::string_view::npos) {
            what.remove_prefix(colon + 2);
        } else if (auto bracket = what.find("] "); bracket != std::string_view::npos) {
            what.remove_prefix(bracket + 2);
        }
        return std::string(what);
    }

    DomParser m_dom;
    std::size_t m_max_depth;
    HoldBudget* m_budget;
    std::size_t m_held = 0;
    bool m_over_budget = false;
    std::size_t m_depth = 0;
    bool m_depth_exceeded = false;
    std::optional<std::string> m_error;
    std::size_t m_error_offset = 0;
};

// 1-based line and column of the byte at `offset` (the column counts bytes).
std::pair<std::size_t, std::size_t> position_of(std::string_view text, std::size_t offset) {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return {line, column};
}

// Offset of the container opener that first goes past `max_depth`. Only
// called after the parser stopped there, so everything before is valid JSON.
std::size_t find_too_deep(std::string_view text, std::size_t max_depth) {
    std::size_t depth = 0;
    bool in_string = false, escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
            continue;
        }
        if (c == '"') in_string = true;
        else if (c == '[' || c == '{') {
            if (++depth > max_depth) return i;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return text.size();
}

std::expected<JsonValue, ParseError> parse_within(std::string_view text, std::size_t max_depth, HoldBudget* budget) {
    JsonValue result;
    LimitedSax sax(result, max_depth, budget);
    std::string what;
    bool ok = false;
    try {
        ok = JsonValue::sax_parse(text.begin(), text.end(), &sax, nlohmann::detail::input_format_t::json, true, false);
    } catch (const JsonValue::exception& e) {
        what = e.what();
    }
    if (ok) return result;
    if (sax.over_budget())
        return std::unexpected(ParseError{"the value would hold more than its budget allows", 0, 0, true});
    if (sax.depth_exceeded()) {
        auto [line, column] = position_of(text, find_too_deep(text, max_depth));
        return std::unexpected(ParseError{"recursion limit exceeded", line, column});
    }
    std::string message = sax.error().value_or(what.empty() ? std::string("invalid JSON") : what);
    auto [line, column] = position_of(text, sax.error_offset());
    return std::unexpected(ParseError{std::move(message), line, column});
}

}  // namespace

std::string ParseError::text() const {
    return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::expected<JsonValue, ParseError> parse(std::string_view text, std::size_t max_depth) {
    return parse_within(text, max_depth, nullptr);
}

std::expected<JsonValue, ParseError> parse(std::string_view text, HoldBudget budget, std::size_t max_depth) {
    return parse_within(text, max_depth, &budget);
}

std::string to_compact(const JsonValue& value) {
    return value.dump(-1, ' ', false, JsonValue::error_handler_t::replace);
}

std::string to_pretty(const JsonValue& value) {
    return value.dump(2, ' ', false, JsonValue::error_handler_t::replace);
}

const std::string* get_string(const JsonValue& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return nullptr;
    return it->get_ptr<const std::string*>();
}

}  // namespace json
