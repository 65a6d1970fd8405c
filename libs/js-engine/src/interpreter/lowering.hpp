#pragma once
// Lowering for the stepper: the rewrite of a statement whose expressions
// hold `yield` or `await` into simpler statements in which every
// suspension is a whole statement of one of the shapes the stepper stops
// at (`%tN = yield v;`, `%tN = await v;`), followed by the rebuilt
// statement that reads the results.
//
// Order of evaluation is kept: an operand evaluated before a later operand
// that suspends is captured first in an internal temporary ("%t" and a
// counter; "%" cannot start a script identifier). Logical and conditional
// operators become `if` statements, so only the branch taken can suspend.
// The syntax tree is only read: every result is a new tree, made when the
// stepper first reaches the statement and kept by the body's flat form.
//
// Refusals are thrown SyntaxErrors whose messages begin "yield in"; they
// name `yield` for an `await` too.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "js/ast.hpp"
#include "js/engine_error.hpp"

namespace js {

// The refusal of a suspension in a position the lowering does not take.
inline constexpr std::string_view k_expression_position = "yield in this expression position is not yet supported";

struct LoweredExpr {
    std::vector<Stmt> statements;
    Expr expression;
};

// Whether the expression holds a `yield` or `await` outside nested
// functions and classes.
bool expr_contains_yield_or_await(const Expr& expr);
// Whether a statement holds one (nested statements included, the bodies of
// functions and classes excluded).
bool stmt_contains_yield_or_await(const Stmt& stmt);
// Whether an `await using` declaration sits in a statement list or loop
// head nested in the statement (a lone declaration does not count).
bool stmt_contains_await_using(const Stmt& stmt);
bool stmt_list_contains_await_using(std::span<const Stmt> statements);

// An expression without suspension comes back as a copy with no
// statements. `temp_counter` numbers the temporaries of one statement.
JsExpected<LoweredExpr> lower_expr_for_stepper(const Expr& expr, std::uint32_t& temp_counter);

// The statements a suspending statement is rewritten into; `temp_counter`
// ends at the number of temporaries they use.
JsExpected<std::vector<Stmt>> lower_statement_for_stepper(const Stmt& stmt, std::uint32_t& temp_counter);

// "%t" followed by the counter's decimal value.
std::string temp_name(std::uint32_t index);
// temp_name of an index below k_spelled_temporaries, spelled once for the
// process: the stepper declares a lowered statement's temporaries at each
// visit.
inline constexpr std::uint32_t k_spelled_temporaries = 64;
std::string_view spelled_temp_name(std::uint32_t index);

}  // namespace js
