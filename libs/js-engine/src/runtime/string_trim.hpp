#pragma once
// ECMAScript white space (WhiteSpace and LineTerminator) and trimming it
// from UTF-8 text: what String.prototype.trim and its siblings remove and
// what the number parsers skip (StringToNumber, parseInt, parseFloat,
// StringToBigInt). It holds U+FEFF, so a byte order mark is trimmed, and
// not U+0085.
//
// Every trimmer answers a view into the text it was given (no copy).

#include <string_view>

namespace js {

// WhiteSpace or LineTerminator: tab, vertical tab, form feed, space,
// U+00A0, U+FEFF, the other space separators (Zs), LF, CR, U+2028, U+2029.
// U+0085 and U+180E are not white space.
bool is_js_whitespace(char32_t code_point);

enum class TrimEnds : unsigned char { Both, Start, End };

// `utf8` without the ECMAScript white space at the given ends.
std::string_view trim_js_whitespace(std::string_view utf8, TrimEnds ends = TrimEnds::Both);

}  // namespace js
