#pragma once
// The String.prototype methods that hand their work to a RegExp-like
// argument when it offers the matching well-known-symbol method: match,
// matchAll, search, split, replace and replaceAll. Only an object or
// function argument is asked; a primitive never is, whatever its prototype
// holds. split, replace and replaceAll have string paths of their own;
// match, matchAll and search always end in a RegExp.
//
// On the string path a function replace value is called for each
// occurrence with (match, position, string) and its result converted; any
// other replace value is converted to a template that knows "$$", "$&", "$`"
// and "$'" (with no captures, "$1" and "$<name>" stay as written).

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/interpreter.hpp"

namespace js {

// Each code point of `text` as a one-code-point string, in order.
std::vector<JsValue> collect_char_strings(const JsString& text);

// Whether a flags text holds the letter g; the text is not otherwise read.
bool flags_contain_g(std::string_view flags);

// The replacement template expanded against the matched text: "$$" gives
// "$", "$&" gives `matched`, every other "$" is copied with what follows.
// The string path uses it for templates without "$`" and "$'", whose
// expansion is then the same for every occurrence.
// None when the expansion would pass `max_bytes`: many "$&" tokens times a
// long match would otherwise ask for any amount of memory.
std::optional<std::string> substitute_replacement(std::string_view replacement_template, std::string_view matched,
                                                  std::size_t max_bytes);

JsResult string_prototype_match(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult string_prototype_match_all(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult string_prototype_search(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult string_prototype_split(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult string_prototype_replace(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult string_prototype_replace_all(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

}  // namespace js
