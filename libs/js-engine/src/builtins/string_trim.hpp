#pragma once
// ECMAScript white space and line terminators, and trimming them from text:
// the shared core of String.prototype.trim and its siblings, StringToNumber,
// parseFloat and StringToBigInt.

#include <string_view>

namespace js {

// WhiteSpace or LineTerminator: tab, vertical tab, form feed, space,
// U+00A0, U+FEFF, the other space separators (Zs), LF, CR, U+2028, U+2029.
// U+0085 and U+180E are not white space.
bool is_js_whitespace(char32_t code_point);

// `utf8` without the white space and line terminators at both ends.
std::string_view trim_js_whitespace(std::string_view utf8);

}  // namespace js
