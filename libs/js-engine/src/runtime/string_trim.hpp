#pragma once
// The two white-space sets of the engine and trimming them from UTF-8 text.
//
// - ECMAScript white space (WhiteSpace and LineTerminator): what the number
//   parsers skip (StringToNumber, parseInt, parseFloat, StringToBigInt).
//   It holds U+FEFF and not U+0085.
// - Unicode White_Space: what String.prototype.trim and its siblings remove.
//   It holds U+0085 and not U+FEFF.
// Keeping them apart is deliberate: `'\uFEFF1' * 1` is 1, yet
// `'\uFEFF a'.trim()` keeps the U+FEFF.
//
// Every trimmer answers a view into the text it was given (no copy).

#include <string_view>

namespace js {

// WhiteSpace or LineTerminator: tab, vertical tab, form feed, space,
// U+00A0, U+FEFF, the other space separators (Zs), LF, CR, U+2028, U+2029.
// U+0085 and U+180E are not white space.
bool is_js_whitespace(char32_t code_point);

// The Unicode White_Space property.
bool is_unicode_whitespace(char32_t code_point);

// `utf8` without the ECMAScript white space at both ends.
std::string_view trim_js_whitespace(std::string_view utf8);
// `utf8` without the ECMAScript white space at its start.
std::string_view trim_js_whitespace_start(std::string_view utf8);

enum class TrimEnds : unsigned char { Both, Start, End };

// `utf8` without the Unicode White_Space at the given ends.
std::string_view trim_unicode_whitespace(std::string_view utf8, TrimEnds ends);

}  // namespace js
