#pragma once
// The flat form's rules for the expression kinds past the common ones of
// flat_body.cpp: literals made at each evaluation, functions and classes,
// sequences, `typeof` and `delete`, member and call chains with optional
// links, `super` or private names, tagged templates, assignments through a
// Reference and destructuring. Each runs its operands' nodes and hands the
// rest to the shared rules (assignment, destructuring, classes, ...).

#include <span>
#include <vector>

#include "interpreter/flat_body.hpp"
#include "interpreter/sub_expressions.hpp"

namespace js {

JsResult flat_bigint_expr(Interpreter& interp, const FlatExpr& node, EnvId env);
JsResult flat_regexp_expr(Interpreter& interp, const FlatExpr& node, EnvId env);
JsResult flat_new_target_expr(Interpreter& interp, const FlatExpr& node, EnvId env);
JsResult flat_function_expr(Interpreter& interp, const FlatExpr& node, EnvId env);
JsResult flat_class_expr(Interpreter& interp, const FlatExpr& node, EnvId env);
// `arguments`: the items.
JsResult flat_sequence_expr(Interpreter& interp, const FlatExpr& node, EnvId env);
// A spread, `super`, `yield` or `await` evaluated on its own.
JsResult flat_misplaced_expr(Interpreter& interp, const FlatExpr& node, EnvId env);
// `first`: the object.
JsResult flat_private_in_expr(Interpreter& interp, const FlatExpr& node, EnvId env);
// `first`: the operand.
JsResult flat_typeof_expr(Interpreter& interp, const FlatExpr& node, EnvId env);
JsResult flat_typeof_name_expr(Interpreter& interp, const FlatExpr& node, EnvId env);
JsResult flat_delete_name_expr(Interpreter& interp, const FlatExpr& node, EnvId env);
// `first`: the object; `second`: a computed key.
JsResult flat_delete_member_expr(Interpreter& interp, const FlatExpr& node, EnvId env);
JsResult flat_delete_other_expr(Interpreter& interp, const FlatExpr& node, EnvId env);
// `first`: the chain's innermost object (none for `super`); `arguments`:
// its links from the innermost out, each with its computed key in
// `second`, its named property in `named` and a call's arguments in
// `arguments`.
JsResult flat_chain_expr(Interpreter& interp, const FlatExpr& node, EnvId env);
// `delete` of a member of an optional chain: the chain's nodes as above,
// the last link the member deleted.
JsResult flat_delete_chain_expr(Interpreter& interp, const FlatExpr& node, EnvId env);
// `first`: the target's object; `third`: its computed key; `second`: the
// value.
JsResult flat_reference_assign_expr(Interpreter& interp, const FlatExpr& node, EnvId env);
// `first`: the target's object; `second`: its computed key.
JsResult flat_update_reference_expr(Interpreter& interp, const FlatExpr& node, EnvId env);
// Rules that take their syntax, with `arguments` holding the nodes of the
// sub-expressions they evaluate (see flat_sub_expressions); a pattern's
// value in `second`.
JsResult flat_tagged_template_expr(Interpreter& interp, const FlatExpr& node, EnvId env);
JsResult flat_pattern_assign_expr(Interpreter& interp, const FlatExpr& node, EnvId env);

// The argument list of a call or construction with a spread or more
// arguments than fit a frame: `nodes` are the arguments' nodes (a spread's
// argument for a spread), in the order of `syntax`.
JsExpected<std::vector<JsValue>> flat_argument_list(Interpreter& interp, std::span<const Expr> syntax,
                                                    std::span<const FlatExpr* const> nodes, EnvId env);

// Calls `function` with a call's arguments: their nodes in `node.arguments`.
// A callee that is no function is refused once they have run.
JsResult flat_call_with_arguments(Interpreter& interp, const FlatExpr& node, std::span<const Expr> syntax,
                                  JsValue function, JsValue this_value, EnvId env);

// The shared code of the class `definition` whose node, or declaration's
// holder of operands, is `holder`: made at the first evaluation.
const ClassCode& flat_class_code(const FlatExpr& holder, const ClassDef& definition);

// The sub-expressions of a node whose rule takes syntax: each is run by
// the node among `node.arguments` made for it.
SubExpressions flat_sub_expressions(const FlatExpr& node);

}  // namespace js
