#pragma once
// Running a RegExp against a string: RegExpBuiltinExec, RegExpExec (which
// honours a user `exec`), the match arrays they answer, and the natives
// RegExp.prototype.exec and RegExp.prototype.test. Every protocol method
// reaches the matcher through regexp_exec.
//
// Positions (`index`, `lastIndex`, the spans of `indices`) count code
// points. One search draws on one step account opened with the steps left
// under the run's limit; what the matcher spends is added to the run's
// step count as the search goes, so that one long search meets the run's
// CPU budget and the host's stop within it. A match adds one step per
// capture group it reports, the cost of cutting them out: without it a
// pattern with thousands of groups that matches at once would build that
// many values per search for a step or two. The match array itself is
// priced like the script that would build it. Decoding a new input text is
// paid for by its bytes.

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "interpreter/interpreter.hpp"

namespace js {

// RegExpBuiltinExec of the RegExp object `regexp` on `text`: reads and
// converts lastIndex, searches (from 0 unless global or sticky; one attempt
// when sticky), updates lastIndex when global or sticky, and answers the
// match array (elements, index, input, groups, and indices with the d flag)
// or null. TypeError "RegExpBuiltinExec called on a non-RegExp object" for
// any other object; the matcher's limits end the run.
JsResult regexp_builtin_exec(Interpreter& interp, ObjId regexp, const JsString& text);

// RegExpExec: a callable "exec" of the receiver is called and must answer
// an object or null; otherwise an object receiver goes to
// regexp_builtin_exec. Answers an object or null.
JsResult regexp_exec(Interpreter& interp, const JsValue& receiver, const JsString& text);

// Whether RegExpExec of `regexp` is RegExpBuiltinExec with nothing a
// script could see on the way: `regexp` is an ordinary RegExp object linked
// to %RegExp.prototype% with no "exec" of its own and a writable lastIndex
// as data, and the prototype's "exec" is the builtin as data. Reads only.
bool regexp_exec_is_builtin(const Interpreter& interp, const JsValue& regexp);

// The least position from `from` on (at most `last`) where the pattern of
// the RegExp object `regexp` matches in `text`, whatever its flags, or
// none: where sticky execs at `from`, `from` + 1, … would first succeed.
// One search, paid as an exec's.
JsExpected<std::optional<std::size_t>> regexp_first_match_start(Interpreter& interp, ObjId regexp,
                                                                const JsString& text, std::size_t from,
                                                                std::size_t last);

// The code points of `text`, decoded once while the same string keeps
// coming back (see RegExpInputCache); a decoding is paid for by its bytes.
JsExpected<std::shared_ptr<const std::vector<char32_t>>> regexp_input_chars(Interpreter& interp,
                                                                         const JsString& text);

JsResult regexp_prototype_exec(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult regexp_prototype_test(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

}  // namespace js
