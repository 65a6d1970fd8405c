#pragma once
// Object literals and tagged templates.

#include <span>
#include <string>
#include <vector>

#include "interpreter/interpreter.hpp"

namespace js {

// A new ordinary object (prototype %Object.prototype%) built entry by entry
// in source order: key-value entries (methods and shorthands among them),
// `__proto__: value`, spreads of own enumerable string-keyed properties,
// and accessors.
JsResult eval_object_literal(Interpreter& interp, const ExprObject& literal, EnvId env);

// Calls the tag with a new frozen strings array (cooked texts, with a frozen
// "raw" array of the texts as written) and the substitutions' values. A
// member tag is called with its object as `this`. A tag that is not a
// function is refused before any substitution runs.
JsResult eval_tagged_template(Interpreter& interp, const ExprTaggedTemplate& tagged, EnvId env);

// One String value per text, in order.
std::vector<JsValue> collect_template_strings(std::span<const std::string> texts);

}  // namespace js
