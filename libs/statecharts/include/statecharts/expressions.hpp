#pragma once
// The small expression languages of charts without a script data model:
// guard conditions, literals, delays and element bodies. The reader turns
// them into values when the document is read, so such charts need no script
// engine; the interpreter uses the delay reader and the body conversion for
// values it computes at run time.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "statecharts/chart.hpp"
#include "statecharts/scxml.hpp"
#include "statecharts/value.hpp"

namespace statecharts {

// Which form a chart's expressions take: literals and parsed conditions
// (data models "null" and "kelp-typed"), or script text for the engine
// ("ecmascript").
enum class ExpressionForm : std::uint8_t { Literal, Script };

// A `cond` text. Absent or blank gives True. Script form: the text as
// written. Literal form: In(name), a comparison `location op literal` with
// the operators tried in the order ==, !=, <, >, or a bare location (letters,
// digits, '_', '.', '$'); anything else is UnsupportedExpression "cond".
std::expected<Condition, ParseError> read_condition(const std::optional<std::string>& text, ExpressionForm form);

// A literal: a text in single quotes is taken unchanged as a String (no
// escapes); otherwise one JSON value. The error is a short reason.
std::expected<Value, std::string> parse_literal_expr(std::string_view text);

// A delay: "250" and "10ms" are milliseconds, "1.5s" and "2 s" seconds; ""
// is 0. NaN and negative values give 0, values past the 64-bit range the
// largest count, fractions are cut off.
std::expected<std::uint64_t, std::string> parse_delay_ms(std::string_view text);

// The body of a `send` or `donedata` `content`: a JSON array or object as
// that value, anything else as a String of its words joined by one blank.
Value parse_content_value(std::string_view text);

// A body as script-engine expression text: a JSON array or object as
// written (trimmed), anything else as a JSON string of its words joined by
// one blank.
std::string content_to_expr_text(std::string_view text);

}  // namespace statecharts
