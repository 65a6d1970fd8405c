#pragma once
// Text helpers of the SCXML reader.

#include <string>
#include <string_view>
#include <vector>

namespace statecharts::detail {

// The words of a text: the pieces between runs of Unicode white space.
std::vector<std::string_view> split_words(std::string_view text);

// The words joined by one blank.
std::string join_words(std::string_view text);

// Whether every character is alphabetic or numeric (Unicode), '_', '.' or
// '$'. False for invalid UTF-8.
bool is_location_text(std::string_view text);

// Without every leading and trailing `'` and `"` character.
std::string_view strip_quotes(std::string_view text);

}  // namespace statecharts::detail
