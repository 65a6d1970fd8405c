#pragma once
// Whole-string case conversion for toUpperCase and toLowerCase: the full
// Unicode mappings of every character, locale-independent, with Final_Sigma
// as the one rule of context (U+03A3 lowers to U+03C2 at the end of a word).
// The result may be longer than the input (U+00DF uppercases to "SS").

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace js {

// `utf8` must be valid UTF-8 (the text of a JsString). None when the result
// would pass `max_bytes`; the conversion stops there instead of growing on.
std::optional<std::string> string_to_uppercase(std::string_view utf8, std::size_t max_bytes);
std::optional<std::string> string_to_lowercase(std::string_view utf8, std::size_t max_bytes);

}  // namespace js
