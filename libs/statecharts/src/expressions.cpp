// Conditions, literals, delays and body conversions of the charts that run
// without a script engine.

#include "statecharts/expressions.hpp"

#include <cmath>
#include <cstdlib>
#include <string>

#include "json/text.hpp"
#include "text_util.hpp"

namespace statecharts {
namespace {

bool is_blank(const std::optional<std::string>& text) { return !text || json::trim_unicode(*text).empty(); }

ParseError unsupported_cond(std::string_view text) {
    return ParseError{ParseError::UnsupportedExpression{"cond", std::string(text)}};
}

// "In(name)", the name optionally quoted; none when the text is not of that
// shape or the name is empty.
std::optional<std::string> state_test(std::string_view text) {
    if (text.size() <= 3 || !text.starts_with("In(") || !text.ends_with(")")) return std::nullopt;
    auto inner = detail::strip_quotes(json::trim_unicode(text.substr(3, text.size() - 4)));
    if (inner.empty()) return std::nullopt;
    return std::string(inner);
}

// Whether `text` is a decimal floating-point number in the usual syntax:
// an optional sign, then "inf", "infinity" or "nan" in any letter case, or
// digits with an optional fraction and exponent (at least one digit before
// the exponent). No blanks, no hexadecimal.
bool is_float_syntax(std::string_view text) {
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    auto word = json::ascii_lower(text);
    if (word == "inf" || word == "infinity" || word == "nan") return true;
    std::size_t i = 0, digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++exp_digits;
        if (exp_digits == 0) return false;
    }
    return i == text.size();
}

std::optional<double> read_float(std::string_view text) {
    if (!is_float_syntax(text)) return std::nullopt;
    // strtod rounds overflow to infinity and underflow to zero, as wanted;
    // the syntax check above keeps out what it would accept beyond that
    // (hexadecimal, "nan(...)", leading blanks).
    std::string copy(text);
    return std::strtod(copy.c_str(), nullptr);
}

std::uint64_t to_count(double value) {
    if (std::isnan(value) || value <= 0) return 0;
    if (value >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<std::uint64_t>(value);
}

// A JSON array or object read from the trimmed text, or none.
std::optional<json::JsonValue> json_container(std::string_view trimmed) {
    auto parsed = json::parse(trimmed);
    if (!parsed || !(parsed->is_array() || parsed->is_object())) return std::nullopt;
    return std::move(*parsed);
}

}  // namespace

std::expected<Condition, ParseError> read_condition(const std::optional<std::string>& text, ExpressionForm form) {
    if (is_blank(text)) return Condition{Condition::True{}};
    if (form == ExpressionForm::Script) return Condition{Condition::Script{*text}};

    std::string_view trimmed = json::trim_unicode(*text);
    if (auto name = state_test(trimmed)) return Condition{Condition::In{std::move(*name)}};

    for (std::string_view op : {"==", "!=", "<", ">"}) {
        auto at = trimmed.find(op);
        if (at == std::string_view::npos) continue;
        std::string location(json::trim_unicode(trimmed.substr(0, at)));
        auto literal = parse_literal_expr(trimmed.substr(at + op.size()));
        if (!literal) return std::unexpected(unsupported_cond(trimmed));
        if (op == "==") return Condition{Condition::Equals{std::move(location), std::move(*literal)}};
        if (op == "!=") return Condition{Condition::NotEquals{std::move(location), std::move(*literal)}};
        if (op == "<") return Condition{Condition::LessThan{std::move(location), std::move(*literal)}};
        return Condition{Condition::GreaterThan{std::move(location), std::move(*literal)}};
    }

    if (detail::is_location_text(trimmed)) return Condition{Condition::Truthy{std::string(trimmed)}};
    return std::unexpected(unsupported_cond(trimmed));
}

std::expected<Value, std::string> parse_literal_expr(std::string_view text) {
    text = json::trim_unicode(text);
    if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'')
        return Value::string(std::string(text.substr(1, text.size() - 2)));
    return Value::parse_json(text);
}

std::expected<std::uint64_t, std::string> parse_delay_ms(std::string_view text) {
    text = json::trim_unicode(text);
    if (text.empty()) return 0;
    double scale = 1;
    if (text.ends_with("ms")) {
        text = json::trim_unicode(text.substr(0, text.size() - 2));
    } else if (text.ends_with("s")) {
        text = json::trim_unicode(text.substr(0, text.size() - 1));
        scale = 1000;
    }
    auto number = read_float(text);
    if (!number) return std::unexpected("invalid delay " + json::debug_quote(text));
    return to_count(*number * scale);
}

Value parse_content_value(std::string_view text) {
    auto trimmed = json::trim_unicode(text);
    if (auto container = json_container(trimmed)) {
        if (auto value = Value::from_json(*container)) return std::move(*value);
    }
    return Value::string(detail::join_words(trimmed));
}

std::string content_to_expr_text(std::string_view text) {
    auto trimmed = json::trim_unicode(text);
    if (json_container(trimmed)) return std::string(trimmed);
    return json_quote(detail::join_words(trimmed));
}

}  // namespace statecharts
