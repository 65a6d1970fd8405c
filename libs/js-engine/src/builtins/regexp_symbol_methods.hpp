#pragma once
// The RegExp protocol methods the string methods hand their work to:
// RegExp.prototype[Symbol.match], [Symbol.matchAll] with the RegExp String
// Iterator, [Symbol.replace] with its template substitution,
// [Symbol.search] and [Symbol.split]. Each reaches the matcher only through
// regexp_exec, so a RegExp whose `exec` a script replaced is served through
// that `exec`.
//
// Positions count code points; advancing past an empty match moves one code
// point, whatever the u and v flags say. The lists these methods collect
// become arrays or argument lists, and are refused with RangeError "Invalid
// array length" beyond the element limit; every exec, read and write they
// make is charged, so the step limit ends a runaway loop.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/interpreter.hpp"

namespace js {

// What a replacement template may refer to: the matched text, the string
// and the match position in it (code points), the captures 1 … count (a
// capture past those kept, or one that did not take part, is absent), and
// the groups object (undefined when there is none).
struct SubstitutionMatch {
    const JsString& matched;
    const JsString& text;
    std::size_t position = 0;
    // The result's capture count, which a user exec may answer larger than
    // the captures kept.
    std::uint64_t capture_count = 0;
    const std::vector<std::optional<JsString>>& captures;
    const JsValue& named_captures;
};

// GetSubstitution: the template expanded for one match, appended to `out`.
// "$$", "$&", "$`", "$'", "$n", "$nn" and "$<name>" as in a RegExp
// replacement; "$<name>" reads the groups object (errors of that read and
// its conversion return). RangeError "Invalid string length" when `out`
// would pass the string limit.
JsExpected<void> get_substitution(Interpreter& interp, const SubstitutionMatch& match,
                                  std::string_view replacement_template, std::string& out);

// A RegExp String Iterator over `text` execing `matcher` (an object).
ObjId create_regexp_string_iterator(Interpreter& interp, ObjId matcher, JsString text, bool global);

JsResult regexp_prototype_match(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult regexp_prototype_match_all(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult regexp_prototype_replace(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult regexp_prototype_search(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult regexp_prototype_split(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult regexp_string_iterator_next(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

}  // namespace js
