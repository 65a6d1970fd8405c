#pragma once
// Early errors: static checks over finished pieces of the syntax tree.
//
// Each check is a pure function of the nodes it is given: it reads no parser
// state, changes nothing and answers the first offending thing in source
// order (a short description, a complete message or a verdict). The caller
// words the syntax error around it and picks the span.
//
// Depth: an expression tree can be as deep as the script is long (a left
// chain `a.b.c...` or `a + b + ...` nests one node per link without any
// parser recursion), so every walk here that enters expressions keeps its
// own work list instead of recursing.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "js/ast.hpp"

namespace js {

// Appends the names `pattern` binds, in source order: array elements (holes
// skipped) then the rest; object property values then the rest name.
void collect_bound_names(const Pattern& pattern, std::vector<std::string_view>& names);

// Whether any name occurs twice.
bool has_duplicate_names(const std::vector<std::string_view>& names);

// An Identifier named `eval` or `arguments`.
bool is_eval_or_arguments(const Expr& expr);

// The first `super(...)` call ("a 'super' call") or, with
// `look_for_arguments`, the identifier `arguments` ("arguments"), entering
// arrow functions but no other function and no class.
std::optional<std::string_view> find_super_call(const Expr& expr, bool look_for_arguments);
std::optional<std::string_view> find_super_call_in_statement(const Stmt& stmt, bool look_for_arguments);

// The first construct a class static block may not hold, described for
// "a class static block may not contain " + description. `block_mode` holds
// for the block's own level (arrow bodies inside are searched without it).
std::optional<std::string> find_forbidden_in_static_block(const Stmt& stmt, bool block_mode);
std::optional<std::string> find_forbidden_in_class_expr(const Expr& expr, bool block_mode);
std::optional<std::string> find_forbidden_in_static_block_pattern(const Pattern& pattern, bool block_mode);

// One enclosing label of a static block's statement: its name and whether it
// names a loop.
struct StaticBlockLabel {
    std::string_view name;
    bool names_loop = false;
};

// The complete message of the first `break` or `continue` in `stmt` without
// a target inside the static block, or of a duplicate label. `labels` is
// the stack of enclosing labels (empty at the block's top level); it is
// back to its entry state when the call returns.
std::optional<std::string> check_static_block_break_continue(const Stmt& stmt, std::vector<StaticBlockLabel>& labels,
                                                             bool in_loop, bool in_switch);

// "Identifier '{}' has already been declared" for the first lexical name of
// a switch's case block declared twice (two plain functions excepted outside
// strict code) or also declared with `var`.
std::optional<std::string> check_switch_redeclaration(const std::vector<SwitchCase>& cases, bool strict);

// "Identifier '{}' has already been declared" for a `for-in`/`for-of` head
// that binds a name twice or binds a name its body declares with `var`.
std::optional<std::string> check_lexical_redeclaration(const Pattern& pattern, const Stmt& body);

// "a 'yield' expression" or "an 'await' expression" for the first such
// expression, not entering nested functions.
std::optional<std::string_view> find_yield_or_await_expr(const Expr& expr);
std::optional<std::string_view> find_yield_or_await_pattern(const Pattern& pattern);

}  // namespace js
