#pragma once
// RegExp objects: how they are made (literal evaluation, the RegExp
// constructor, the string methods that build one), the RegExp constructor
// and RegExp.escape, RegExp.prototype.compile, the accessors and toString of
// RegExp.prototype, and the realm step that installs the whole family.
// Searching is regexp_exec.hpp; the protocol methods Symbol.match …
// Symbol.split and the RegExp String Iterator are regexp_symbol_methods.hpp.
//
// A RegExp object is an ordinary object of kind RegExp holding the index of
// its compiled pattern in the interpreter's table (Interpreter::regexp).
// Compiled patterns are immutable and shared: a literal's evaluations all
// point at the pattern its parse compiled, a RegExp copied from another
// without new flags shares the original's, and one made at run time from
// texts compiled before in the run shares that pattern.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "interpreter/interpreter.hpp"
#include "js/span.hpp"

namespace js {

// The pattern and flags texts a RegExp is made from. `shared` is set when
// they are those of an existing RegExp (a RegExp pattern with undefined
// flags): its compiled pattern then serves unchanged.
struct RegExpSource {
    std::string pattern;
    std::string flags;
    std::shared_ptr<const CompiledRegExp> shared;
};

// Constructor-style (pattern, flags) arguments as texts: an undefined
// pattern is empty; a RegExp pattern gives its source, and its canonical
// flags when `flags` is undefined; anything else goes through ToString,
// the pattern before the flags. A RegExp-like object that is no RegExp is
// converted like any other value.
JsExpected<RegExpSource> regexp_pattern_and_flags(Interpreter& interp, std::span<const JsValue> args);

// RegExpCreate: compiles and makes a new RegExp object (prototype
// %RegExp.prototype%, lastIndex 0). A pattern that does not compile is a
// thrown SyntaxError, or with `literal_span` the early error of a literal
// at that span. A fresh compile is charged one step per unit of the class
// contents it built (k_class_size_limit), whether it succeeds or not.
JsResult regexp_create(Interpreter& interp, std::string_view pattern, std::string_view flags,
                       std::optional<Span> literal_span = std::nullopt);
JsResult regexp_create(Interpreter& interp, const RegExpSource& source);
// A new RegExp object over a pattern compiled before.
JsExpected<ObjId> regexp_object(Interpreter& interp, std::shared_ptr<const CompiledRegExp> compiled);

// The compiled pattern of a RegExp object; null for any other object. The
// pointer keeps the pattern alive while a search runs, whatever compile()
// does to the object meanwhile.
std::shared_ptr<const CompiledRegExp> regexp_pattern_of(const Interpreter& interp, ObjId object);

// `new RegExp(...)` and super(...) of a subclass: the object made from the
// arguments, with new.target's prototype when that is not
// %RegExp.prototype%.
JsResult construct_regexp(Interpreter& interp, std::span<const JsValue> args, std::uint32_t new_target);

JsResult regexp_constructor(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult regexp_escape(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult regexp_prototype_compile(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult regexp_prototype_flags(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult regexp_prototype_source(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult regexp_prototype_to_string(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// Installs RegExp.prototype (made by the realm before), the RegExp
// constructor with escape, the global binding, and the members of
// %RegExpStringIteratorPrototype% (made by the realm before).
void init_regexp(Interpreter& interp);

}  // namespace js
