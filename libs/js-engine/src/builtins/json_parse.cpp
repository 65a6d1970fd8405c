// JSON.parse, its reviver walk, JSON.rawJSON and JSON.isRawJSON.
//
// The parser reads the UTF-8 bytes of the text directly: every structural
// character is ASCII, and engine strings are valid UTF-8, so a byte below
// 0x80 is always a whole code point and the bytes of a multi-byte
// character are copied unchanged. It builds the values in the object
// store as it goes and, only when a reviver will need them, the source
// texts of the primitives beside them.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "builtins/json.hpp"
#include "builtins/string_prototype.hpp"
#include "interpreter/property_definition.hpp"
#include "js/js_string.hpp"
#include "js/number_text.hpp"
#include "interpreter/integer_conversions.hpp"

namespace js {

namespace {

struct JsonSourceMember;

// The exact text of each parsed primitive, in the shape of the value.
struct JsonSourceNode {
    enum class Kind : std::uint8_t { Primitive, Elements, Members };

    Kind kind = Kind::Primitive;
    std::string source;                                              // Primitive
    std::vector<JsonSourceNode> elements;                            // Elements
    std::vector<JsonSourceMember> members;                           // Members, repeated keys kept
};

// A separate type rather than a pair: a pair of a type still being defined
// is ill-formed, and clang refuses it.
struct JsonSourceMember {
    std::string key;
    JsonSourceNode node;
};

struct ParsedJson {
    JsValue value;
    JsonSourceNode node;
};

std::unexpected<EngineError> json_syntax_error(std::string_view message) {
    return syntax_error(std::string(message) + " in JSON");
}

bool is_json_whitespace(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

enum class SourceNodes : std::uint8_t { Skip, Keep };

// The parser pays as it reads: every byte of the text it has passed is
// charged (at k_json_byte_cost units of k_bytes_per_step), every string or
// key as built text (k_built_bytes_per_step), and every value it makes
// k_json_value_steps: the value is made and kept in a new array or object
// for the rest of the run, as by a script's `a.push(v)`, which takes a few
// interpreted steps. Long runs of string characters or white space are
// read a window at a time, each paid for as the parser passes it, so a
// huge text meets the step limit part way.
constexpr std::uint64_t k_json_byte_cost = 2;
constexpr std::uint64_t k_json_value_steps = 3;
constexpr std::size_t k_json_window = std::size_t{1} << 16;

// The strings of short texts made in one parse. A document repeats its
// short values (tags, states, codes) many times, and strings cannot change,
// so one string can stand for every occurrence of its text: the result then
// holds each such text once rather than once per value. Direct-mapped: a
// text that meets another's slot replaces it.
class ShortStrings {
public:
    // Longer texts are seldom repeated, and a string's own header is a
    // large part of a short one's cost only.
    static constexpr std::size_t k_max_bytes = 16;

    JsString get(std::string_view text) {
        if (text.size() > k_max_bytes) return JsString(text);
        std::uint32_t h = 2166136261U;
        for (unsigned char c : text) h = (h ^ c) * 16777619U;
        JsString& entry = m_entries[(h ^ (h >> 16)) & (k_slots - 1)];
        if (entry.view() != text) entry = JsString(text);
        return entry;
    }

private:
    static constexpr std::size_t k_slots = 256;
    std::array<JsString, k_slots> m_entries;
};

class JsonParser {
public:
    JsonParser(Interpreter& interp, std::string_view text, SourceNodes nodes)
        : m_interp(interp), m_meter(interp, k_bytes_per_step), m_text(text), m_keep_nodes(nodes == SourceNodes::Keep) {}

    JsExpected<ParsedJson> parse_text() {
        ParsedJson parsed = JS_TRY(parse_value());
        JS_TRY(skip_whitespace());
        JS_TRY(pay_to_here());
        if (m_pos < m_text.size()) return json_syntax_error("Unexpected non-whitespace character after JSON");
        return parsed;
    }

private:
    bool at_end() const { return m_pos >= m_text.size(); }
    char peek() const { return m_text[m_pos]; }

    // The value of the four hexadecimal digits at `at`; none when the text
    // ends first or a character is no hexadecimal digit.
    std::optional<char32_t> hex_unit_at(std::size_t at) const {
        if (m_text.size() - std::min(at, m_text.size()) < 4) return std::nullopt;
        char32_t unit = 0;
        for (std::size_t i = at; i < at + 4; ++i) {
            const int digit = hex_value(m_text[i]);
            if (digit < 0) return std::nullopt;
            unit = unit * 16 + static_cast<char32_t>(digit);
        }
        return unit;
    }

    // Charges the bytes read since the last payment.
    JsExpected<void> pay_to_here() {
        JS_TRY(m_meter.add(k_json_byte_cost * (m_pos - m_paid)));
        m_paid = m_pos;
        return {};
    }

    JsExpected<void> skip_whitespace() {
        while (!at_end() && is_json_whitespace(peek())) {
            const std::size_t window_end = std::min(m_text.size(), m_pos + k_json_window);
            while (m_pos < window_end && is_json_whitespace(peek())) ++m_pos;
            JS_TRY(pay_to_here());
        }
        return {};
    }

    // Moves past `literal` only when it stands at the position; what
    // follows is left to the caller.
    bool match_literal(std::string_view literal) {
        if (m_text.substr(m_pos, literal.size()) != literal) return false;
        m_pos += literal.size();
        return true;
    }

    JsonSourceNode primitive_node(std::size_t start) const {
        JsonSourceNode node;
        if (m_keep_nodes) node.source.assign(m_text.substr(start, m_pos - start));
        return node;
    }

    // Recursion: one level per nesting level, at most k_json_max_depth.
    JsExpected<ParsedJson> parse_value() {
        JS_TRY(skip_whitespace());
        JS_TRY(pay_to_here());
        JS_TRY(m_interp.charge_steps(k_json_value_steps));
        if (++m_depth > k_json_max_depth) return json_syntax_error("maximum nesting depth exceeded");
        if (at_end()) return json_syntax_error("Unexpected token");
        const std::size_t start = m_pos;
        ParsedJson parsed;
        const char c = peek();
        if (c == '"') {
            std::string text = JS_TRY(lex_string());
            JS_TRY(charge_new_text(m_interp, text.size(), k_built_bytes_per_step));
            parsed.value = JsValue::string(m_strings.get(text));
            parsed.node = primitive_node(start);
        } else if (c == '-' || is_digit(c)) {
            parsed.value = JsValue::number(JS_TRY(scan_number()));
            parsed.node = primitive_node(start);
        } else if (c == 't' || c == 'f') {
            if (match_literal("true")) parsed.value = JsValue::boolean(true);
            else if (match_literal("false")) parsed.value = JsValue::boolean(false);
            else return json_syntax_error("Invalid literal");
            parsed.node = primitive_node(start);
        } else if (c == 'n') {
            if (!match_literal("null")) return json_syntax_error("Invalid literal");
            parsed.value = JsValue::null();
            parsed.node = primitive_node(start);
        } else if (c == '[') {
            parsed = JS_TRY(parse_array());
        } else if (c == '{') {
            parsed = JS_TRY(parse_object());
        } else {
            return json_syntax_error("Unexpected token");
        }
        --m_depth;
        return parsed;
    }

    // JSON's number grammar: an optional "-", then "0" or digits not led by
    // a zero, an optional "." with at least one digit, an optional exponent
    // with at least one digit (which may start with zeros).
    JsExpected<double> scan_number() {
        const std::size_t start = m_pos;
        if (peek() == '-') ++m_pos;
        const auto digits = [&] {
            std::size_t count = 0;
            while (!at_end() && is_digit(peek())) ++m_pos, ++count;
            return count;
        };
        const bool leading_zero = !at_end() && peek() == '0';
        const std::size_t integer_digits = digits();
        if (integer_digits == 0 || (leading_zero && integer_digits > 1)) return json_syntax_error("Invalid number");
        if (!at_end() && peek() == '.') {
            ++m_pos;
            if (digits() == 0) return json_syntax_error("Invalid number");
        }
        if (!at_end() && (peek() == 'e' || peek() == 'E')) {
            ++m_pos;
            if (!at_end() && (peek() == '+' || peek() == '-')) ++m_pos;
            if (digits() == 0) return json_syntax_error("Invalid number");
        }
        // A decimal literal by now: StringToNumber reads it correctly
        // rounded, overflowing to an infinity and underflowing to a zero of
        // its sign.
        const double value = string_to_number(m_text.substr(start, m_pos - start));
        if (std::isnan(value)) return json_syntax_error("Invalid number");
        return value;
    }

    JsExpected<std::string> lex_string() {
        if (at_end() || peek() != '"') return json_syntax_error("Expected string");
        ++m_pos;
        std::string out;
        for (;;) {
            if (m_pos - m_paid >= k_json_window) JS_TRY(pay_to_here());
            // Characters that need no decoding are copied a run at a time;
            // a run longer than a window is measured whole once, so that it
            // is copied into room made once rather than grown into.
            if (const std::size_t run = json_plain_run(m_text.substr(m_pos, k_json_window)); run > 0) {
                if (run == k_json_window && out.capacity() - out.size() < run)
                    out.reserve(out.size() + json_plain_run(m_text.substr(m_pos)));
                out.append(m_text.substr(m_pos, run));
                m_pos += run;
                continue;
            }
            if (at_end()) return json_syntax_error("Unterminated string");
            const char c = m_text[m_pos++];
            if (c == '"') return out;
            if (static_cast<unsigned char>(c) < 0x20) return json_syntax_error("Bad control character in string literal");
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (at_end()) return json_syntax_error("Bad escape");
            const char escape = m_text[m_pos++];
            switch (escape) {
            case '"': out.push_back('"'); break;
            case '/': out.push_back('/'); break;
            case '\\': out.push_back('\\'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                const std::optional<char32_t> unit = hex_unit_at(m_pos);
                if (!unit) return json_syntax_error("Bad unicode escape");
                m_pos += 4;
                char32_t code_point = *unit;
                // A high surrogate escape directly followed by a low one is
                // the pair's code point. Strings hold code points, so a
                // surrogate escape without its partner becomes U+FFFD.
                if (code_point >= 0xD800 && code_point <= 0xDBFF && m_pos + 1 < m_text.size() &&
                    m_text[m_pos] == '\\' && m_text[m_pos + 1] == 'u') {
                    const std::optional<char32_t> low = hex_unit_at(m_pos + 2);
                    if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
                        code_point = 0x10000 + ((code_point - 0xD800) << 10) + (*low - 0xDC00);
                        m_pos += 6;
                    }
                }
                if (code_point >= 0xD800 && code_point <= 0xDFFF) code_point = 0xFFFD;
                append_utf8(out, code_point);
                break;
            }
            default: return json_syntax_error("Bad escape");
            }
        }
    }

    JsExpected<ParsedJson> parse_array() {
        ++m_pos;  // '['
        ElementSlots slots;
        JsonSourceNode node;
        node.kind = JsonSourceNode::Kind::Elements;
        JS_TRY(skip_whitespace());
        if (!at_end() && peek() == ']') {
            ++m_pos;
        } else {
            for (;;) {
                ParsedJson element = JS_TRY(parse_value());
                slots.emplace_back(std::move(element.value));
                if (m_keep_nodes) node.elements.push_back(std::move(element.node));
                JS_TRY(skip_whitespace());
                if (!at_end() && peek() == ',') {
                    ++m_pos;
                    continue;
                }
                if (!at_end() && peek() == ']') {
                    ++m_pos;
                    break;
                }
                return json_syntax_error("Expected ',' or ']' after array element");
            }
        }
        // The slots are the array's for the rest of the run: no room grown
        // past the last element goes with them.
        slots.shrink_to_fit();
        const ObjId array =
            m_interp.objects.alloc_object_with_elements(m_interp.intrinsics.array_prototype, std::move(slots));
        return ParsedJson{JsValue::object(array), std::move(node)};
    }

    JsExpected<ParsedJson> parse_object() {
        ++m_pos;  // '{'
        // Made before any member is read, as a script would see in the
        // store after a failure.
        const ObjId object = m_interp.objects.alloc_object(m_interp.intrinsics.object_prototype);
        JsonSourceNode node;
        node.kind = JsonSourceNode::Kind::Members;
        JS_TRY(skip_whitespace());
        if (!at_end() && peek() == '}') {
            ++m_pos;
            return ParsedJson{JsValue::object(object), std::move(node)};
        }
        for (;;) {
            JS_TRY(skip_whitespace());
            std::string key = JS_TRY(lex_string());
            JS_TRY(m_interp.charge_work(key.size(), k_built_bytes_per_step));
            JS_TRY(skip_whitespace());
            if (at_end() || peek() != ':') return json_syntax_error("Expected ':' after object key");
            ++m_pos;
            ParsedJson member = JS_TRY(parse_value());
            // A repeated key overwrites the value in its first place;
            // "__proto__" is an ordinary own property here.
            if (auto stored = m_interp.objects.set_own_value(object, key, std::move(member.value)); !stored)
                return std::unexpected(object_error_completion(stored.error()));
            if (m_keep_nodes) node.members.push_back(JsonSourceMember{std::move(key), std::move(member.node)});
            JS_TRY(skip_whitespace());
            if (!at_end() && peek() == ',') {
                ++m_pos;
                continue;
            }
            if (!at_end() && peek() == '}') {
                ++m_pos;
                break;
            }
            return json_syntax_error("Expected ',' or '}' after object member");
        }
        return ParsedJson{JsValue::object(object), std::move(node)};
    }

    Interpreter& m_interp;
    WorkMeter m_meter;
    ShortStrings m_strings;
    std::string_view m_text;
    std::size_t m_pos = 0;
    std::size_t m_paid = 0;
    std::uint32_t m_depth = 0;
    bool m_keep_nodes = false;
};

// --- The reviver walk ----------------------------------------------------------

JsExpected<void> delete_property_of(Interpreter& interp, const JsValue& object, const JsString& key) {
    JS_TRY(interp.charge_step());
    if (std::optional<ObjId> proxy = interp.proxy_id_of(object)) {
        JS_TRY(interp.delete_property(*proxy, PropertyKey::string(key)));
        return {};
    }
    interp.ordinary_delete(object.as_object(), key.view());
    return {};
}

JsExpected<void> revive_child(Interpreter& interp, const JsValue& object, const JsString& key, std::uint32_t reviver,
                              const JsonSourceNode* node, std::uint32_t depth);

// Recursion: one level per nesting level of the value, refused beyond
// k_json_max_depth.
JsResult internalize_json_property(Interpreter& interp, const JsValue& holder, const JsString& key,
                                   std::uint32_t reviver, const JsonSourceNode* node, std::uint32_t depth) {
    JS_TRY(interp.charge_step());
    if (depth > k_json_max_depth) return range_error("Maximum JSON.parse reviver depth exceeded");
    JsValue value = JS_TRY(interp.get_v(holder, key.view()));
    if (value.is_object()) {
        if (JS_TRY(interp.is_array(value))) {
            const JsValue length_value = JS_TRY(interp.get_v(value, "length"));
            const std::uint64_t length = to_length(JS_TRY(interp.to_number(length_value)));
            const bool elements_node = node && node->kind == JsonSourceNode::Kind::Elements;
            for (std::uint64_t i = 0; i < length; ++i) {
                const JsonSourceNode* child = elements_node && i < node->elements.size() ? &node->elements[i] : nullptr;
                JS_TRY(revive_child(interp, value, JsString(std::to_string(i)), reviver, child, depth));
            }
        } else {
            const std::vector<JsString> keys = JS_TRY(json_enumerable_own_keys(interp, value.as_object()));
            const bool members_node = node && node->kind == JsonSourceNode::Kind::Members;
            for (const JsString& child_key : keys) {
                const JsonSourceNode* child = nullptr;
                if (members_node) {
                    for (const auto& [member_key, member_node] : node->members) {
                        if (child_key == member_key) {
                            child = &member_node;
                            break;
                        }
                    }
                }
                JS_TRY(revive_child(interp, value, child_key, reviver, child, depth));
            }
        }
    }
    // The context: the source text of a primitive as written, whatever an
    // earlier reviver call made of the value.
    const ObjId context = interp.objects.alloc_object(interp.intrinsics.object_prototype);
    if (node && node->kind == JsonSourceNode::Kind::Primitive) {
        if (auto stored = interp.objects.set_own_value(context, "source", JsValue::string(node->source)); !stored)
            return std::unexpected(object_error_completion(stored.error()));
    }
    std::vector<JsValue> args;
    args.push_back(JsValue::string(key));
    args.push_back(std::move(value));
    args.push_back(JsValue::object(context));
    return interp.call_function(reviver, holder, std::move(args));
}

JsExpected<void> revive_child(Interpreter& interp, const JsValue& object, const JsString& key, std::uint32_t reviver,
                              const JsonSourceNode* node, std::uint32_t depth) {
    JsValue revived = JS_TRY(internalize_json_property(interp, object, key, reviver, node, depth + 1));
    if (revived.is_undefined()) return delete_property_of(interp, object, key);
    // A refusal is no error here: the answer is ignored.
    JS_TRY(create_data_property(interp, object, key.view(), std::move(revived)));
    return {};
}

}  // namespace

JsResult json_parse_native(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    // The display text: no toString or valueOf of an object runs. A string
    // is read where it lies.
    const JsString text = args.empty()          ? JsString("undefined")
                          : args[0].is_string() ? args[0].as_string()
                                                : JsString(args[0].to_display_string());
    const bool has_reviver = args.size() > 1 && args[1].is_function();
    JsonParser parser(interp, text.view(), has_reviver ? SourceNodes::Keep : SourceNodes::Skip);
    ParsedJson parsed = JS_TRY(parser.parse_text());
    if (!has_reviver) return std::move(parsed.value);
    const ObjId root = interp.objects.alloc_object(interp.intrinsics.object_prototype);
    if (auto stored = interp.objects.set_own_value(root, "", std::move(parsed.value)); !stored)
        return std::unexpected(object_error_completion(stored.error()));
    return internalize_json_property(interp, JsValue::object(root), JsString(), args[1].as_function(), &parsed.node,
                                     0);
}

JsResult json_raw_json_native(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    const JsString text = JS_TRY(interp.to_string(args.empty() ? JsValue::undefined() : args[0]));
    const std::string_view bytes = text.view();
    if (bytes.empty() || is_json_whitespace(bytes.front()) || is_json_whitespace(bytes.back()))
        return syntax_error("JSON.rawJSON: empty or whitespace-padded raw JSON text");
    JsonParser parser(interp, bytes, SourceNodes::Skip);
    const ParsedJson parsed = JS_TRY(parser.parse_text());
    if (parsed.value.is_object()) return syntax_error("JSON.rawJSON: the outermost value must not be an object or array");
    const ObjId raw = interp.objects.alloc_object(std::nullopt);
    if (auto stored = interp.objects.define_property(raw, "rawJSON", Property::data(JsValue::string(text), true, true, true));
        !stored)
        return std::unexpected(object_error_completion(stored.error()));
    interp.objects.set_kind(raw, ObjectKind{ObjectKind::RawJson{text}});
    interp.objects.freeze(raw);
    return JsValue::object(raw);
}

JsResult json_is_raw_json_native(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    return JsValue::boolean(!args.empty() && args[0].is_object() &&
                            interp.objects.kind_if<ObjectKind::RawJson>(args[0].as_object()) != nullptr);
}

}  // namespace js
