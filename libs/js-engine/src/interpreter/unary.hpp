#pragma once
// The unary operators (`-`, `+`, `!`, `~`, `typeof`, `void`, `delete`) and
// the prefix and postfix `++` and `--`.
//
// `typeof` of a name that resolves nowhere answers "undefined" instead of
// failing, and `delete` works on the unevaluated operand: `delete x` of a
// declared name answers true and deletes nothing unless a `with` object
// holds the name.

#include <string_view>

#include "interpreter/interpreter.hpp"

namespace js {

// `op value` of an operand already evaluated, for every operator but
// `typeof` and `delete` (which look at the operand unevaluated).
JsResult apply_unary(Interpreter& interp, UnaryOp op, JsValue value);
// Whether `typeof name` answers "undefined" without evaluating the name: it
// resolves nowhere.
JsExpected<bool> typeof_of_unresolvable(Interpreter& interp, const ExprIdentifier& identifier, EnvId env);
// `delete name`, and `delete base[key]` once its object and key are in.
JsResult delete_identifier(Interpreter& interp, std::string_view name, EnvId env);
JsResult delete_property_of(Interpreter& interp, const JsValue& base, const PropertyKey& key, EnvId env);

// `++` and `--` once the target is evaluated (a member's object and key): a
// name with its node's memo of a global's slot, a named member on `base`
// with its node's cache, any other Reference. Each answers the old value
// (postfix) or the new one (prefix), converted to a numeric.
JsResult update_identifier(Interpreter& interp, UpdateOp op, bool prefix, const ExprIdentifier& identifier, EnvId env,
                           GlobalSlotMemo* memo);
JsResult update_named_member(Interpreter& interp, UpdateOp op, bool prefix, JsValue base, const MemberPropNamed& named,
                             EnvId env, MemberSite& site);
JsResult update_reference(Interpreter& interp, UpdateOp op, bool prefix, Reference reference, EnvId env);
// Converts `old_value`, the value `reference` held, to a numeric, steps it
// by one and puts it back.
JsResult finish_update(Interpreter& interp, UpdateOp op, bool prefix, Reference reference, JsValue old_value,
                       EnvId env);

}  // namespace js
