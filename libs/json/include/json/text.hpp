#pragma once
// Text helpers used wherever a value is echoed inside a message.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace json {

// The value in double quotes, with a backslash before '"' and '\\', the
// escapes \0 \n \r \t, and \u{hex} (lower-case) for every other control or
// non-printable character. Invalid UTF-8 bytes are shown as \x{hex}.
std::string debug_quote(std::string_view text);

// Shortest decimal text that reads back to the same double, never in
// exponent form, always with a decimal point ("1.0", "0.001", "1e20" ->
// "100000000000000000000.0").
std::string float_text(double value);

// Removes Unicode white space at both ends.
std::string_view trim_unicode(std::string_view text);

// ASCII letters A-Z lowered; every other byte kept.
std::string ascii_lower(std::string_view text);

// Decodes the UTF-8 sequence at `i` and advances past it; none (and `i`
// unchanged) when the bytes there are not well formed.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& i);

// The Unicode White_Space property.
bool is_unicode_space(char32_t c);

// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

}  // namespace json
