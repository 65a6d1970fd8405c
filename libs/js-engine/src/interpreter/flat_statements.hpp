#pragma once
// The flat form's rules for the statements flat_body.cpp's own rules leave
// out: jumps, `with`, class declarations, labels around other statements,
// declarations with patterns or resources, statements run in a disposal
// scope, a for loop's declared head and `for await`.

#include <span>

#include "interpreter/flat_body.hpp"

namespace js {

// An empty statement, a function declaration (bound when its scope was
// entered) or an expression statement without its expression.
StmtCompletion flat_nothing_stmt(Interpreter& interp, const FlatStmt& node, EnvId env);
StmtCompletion flat_break_stmt(Interpreter& interp, const FlatStmt& node, EnvId env);
StmtCompletion flat_continue_stmt(Interpreter& interp, const FlatStmt& node, EnvId env);
// `first` is the object, `body` the statement run in its record.
StmtCompletion flat_with_stmt(Interpreter& interp, const FlatStmt& node, EnvId env);
StmtCompletion flat_class_declaration_stmt(Interpreter& interp, const FlatStmt& node, EnvId env);
// A statement other than a loop or switch under `labels`; `body` is the
// statement.
StmtCompletion flat_labelled_stmt(Interpreter& interp, const FlatStmt& node, EnvId env);
// `var`, `let` and `const` with at least one pattern target, and `using`
// and `await using`: `initialisers` as for plain names.
StmtCompletion flat_pattern_declaration_stmt(Interpreter& interp, const FlatStmt& node, EnvId env);
// `for await`, which only an async body's stepper runs.
StmtCompletion flat_for_await_stmt(Interpreter& interp, const FlatStmt& node, EnvId env);

// A for loop's declared head in the loop's record `env`, its declarators'
// initialisers being the loop node's `initialisers`.
JsExpected<void> run_flat_for_declaration(Interpreter& interp, const FlatStmt& node, EnvId env);

// Runs `statements` in a disposal scope of their own.
StmtCompletion run_flat_statements_disposing(Interpreter& interp, std::span<const FlatStmt* const> statements,
                                             EnvId env);

}  // namespace js
