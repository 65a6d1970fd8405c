#pragma once
// Making RegExp objects: literal evaluation, the RegExp constructor and the
// string methods that build one all come through here.
//
// A RegExp object is an ordinary object of kind RegExp holding the index of
// its compiled pattern in the interpreter's table (Interpreter::regexp).
// Compiled patterns are immutable and shared: a literal's evaluations all
// point at the pattern its parse compiled, a RegExp copied from another
// without new flags shares the original's, and one made at run time from
// texts compiled before in the run shares that pattern.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "interpreter/interpreter.hpp"
#include "js/span.hpp"

namespace js {

// The pattern and flags texts a RegExp is made from. `shared` is set when
// they are those of an existing RegExp (a RegExp pattern with undefined
// flags): its compiled pattern then serves unchanged, and `pattern` is not
// made. The pattern is the script's string itself, not a copy.
struct RegExpSource {
    JsString pattern;
    std::string flags;
    std::shared_ptr<const CompiledRegExp> shared;
};

// A compiled pattern for a script's texts: the one compiled before from the
// same texts, else a new one. A fresh compile is charged one step per unit
// of class contents it built, failed or not: a property of strings builds
// thousands of strings from a few bytes of pattern. A pattern that does not
// compile is a thrown SyntaxError, or with `literal_span` the early error
// of a literal at that span.
JsExpected<std::shared_ptr<const CompiledRegExp>> compile_regexp_for_script(Interpreter& interp,
                                                                            std::string_view pattern,
                                                                            std::string_view flags,
                                                                            std::optional<Span> literal_span);

// RegExpCreate: compiles and makes a new RegExp object (prototype
// %RegExp.prototype%, lastIndex 0), with compile_regexp_for_script's
// errors and charges.
JsResult regexp_create(Interpreter& interp, std::string_view pattern, std::string_view flags,
                       std::optional<Span> literal_span = std::nullopt);
JsResult regexp_create(Interpreter& interp, const RegExpSource& source);
// A new RegExp object over a pattern compiled before.
JsExpected<ObjId> regexp_object(Interpreter& interp, std::shared_ptr<const CompiledRegExp> compiled);

// The compiled pattern of a RegExp object; null for any other object. The
// pointer keeps the pattern alive while a search runs, whatever compile()
// does to the object meanwhile.
std::shared_ptr<const CompiledRegExp> regexp_pattern_of(const Interpreter& interp, ObjId object);
// The pattern-table entry of a RegExp object; null for any other object.
// Entries never move, but the collector frees the entry with its object.
RegExpPatternRecord* regexp_record_of(Interpreter& interp, ObjId object);

}  // namespace js
