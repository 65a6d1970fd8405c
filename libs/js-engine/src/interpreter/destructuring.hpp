#pragma once
// Destructuring: binding patterns of declarations, parameters, catch
// clauses and loop heads (bind_pattern), and object and array literals used
// as assignment targets (assign_pattern).
//
// Array patterns open and step their iterator through DeferredIterator,
// which walks an ordinary array without making its iterator while no script
// could tell the difference (interpreter/deferred_iterator.hpp). An error
// of the iterator itself leaves it open; any other error, and a pattern
// that stops before the iterator is done, closes it (the element's error
// wins over an error of closing). A rest element drains the iterator and never closes
// it. Whatever was bound or stored before an error stays.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "interpreter/interpreter.hpp"
#include "interpreter/sub_expressions.hpp"

namespace js {

// How a binding pattern stores its names: Initialize for let, const,
// using, parameters and catch parameters (the names are declared and
// uninitialised in the given environment); Assign for var, which assigns
// along the chain.
enum class BindingInit : std::uint8_t { Assign, Initialize };

BindingInit binding_init_for(DeclKind kind);

// BindingInitialization of `pattern` with `value`; its defaults and
// computed keys are evaluated by `sub`.
JsExpected<void> bind_pattern(Interpreter& interp, const Pattern& pattern, JsValue value, BindingInit init,
                              EnvId env, const SubExpressions& sub);
// bind_pattern of a parameter's pattern, initialising, in an activation
// laid out from its plan: each name is bound by its slot, `slots` holding
// them in the order bound_names gives the names.
JsExpected<void> bind_parameter_pattern(Interpreter& interp, const Pattern& pattern, JsValue value,
                                        std::span<const std::uint32_t> slots, EnvId env, const SubExpressions& sub);
// Destructuring assignment into an object or array literal target.
// Its computed keys, defaults and targets' objects and keys are evaluated
// by `sub`.
JsExpected<void> assign_pattern(Interpreter& interp, const Expr& target, JsValue value, EnvId env,
                                const SubExpressions& sub);
// Stores `value` into any assignment target: a literal destructures, an
// identifier or member is evaluated to a reference first; `target = default`
// applies its default.
JsExpected<void> assign_to_target(Interpreter& interp, const Expr& target, JsValue value, EnvId env,
                                  const SubExpressions& sub);
// Stores into one element of an assignment pattern whose reference (none for
// a literal) the caller evaluated already.
JsExpected<void> assign_pattern_element(Interpreter& interp, const Expr& element, std::optional<Reference> reference,
                                        JsValue value, EnvId env, const SubExpressions& sub);
JsExpected<void> initialize_or_assign_binding(Interpreter& interp, std::string_view name, JsValue value,
                                              BindingInit init, EnvId env);

// Runs the declarators of a `var`, `let` or `const` declaration in order:
// each initialiser is evaluated and bound (a `var` without initialiser
// changes nothing); the first error ends the declaration. Initialisers and
// patterns' sub-expressions are evaluated by `sub`.
JsExpected<void> bind_declarations(Interpreter& interp, DeclKind kind, std::span<const Declarator> declarators,
                                   EnvId env, const SubExpressions& sub);

// A catch clause's parameter bound to the thrown value in the clause's new
// record `env`; its pattern's sub-expressions are evaluated by `sub`.
JsExpected<void> bind_catch_pattern(Interpreter& interp, const Pattern& param, JsValue value, EnvId env,
                                    const SubExpressions& sub);

// The names a binding pattern declares, depth first in source order,
// duplicates kept; they point into the pattern.
std::vector<std::string_view> bound_names(const Pattern& pattern);

}  // namespace js
