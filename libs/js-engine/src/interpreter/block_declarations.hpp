#pragma once
// What a list of statements declares, as the statement runners, the flat
// form and the stepper ask it: whether a block needs an environment of its
// own, and whether it opens a disposal scope.

#include <algorithm>
#include <optional>
#include <span>

#include "js/ast.hpp"

namespace js {

inline bool is_using(std::optional<DeclKind> kind) { return kind == DeclKind::Using || kind == DeclKind::AwaitUsing; }

// A `using` or `await using` declaration.
inline bool declares_using(const Stmt& stmt) {
    const auto* declaration = stmt.as<StmtVariableDeclaration>();
    return declaration && is_using(declaration->kind);
}

inline bool declares_using(std::span<const Stmt> statements) {
    return std::any_of(statements.begin(), statements.end(), [](const Stmt& stmt) { return declares_using(stmt); });
}

// let, const, using, a function or a class: the block needs its own
// environment.
inline bool declares_lexically(std::span<const Stmt> statements) {
    return std::any_of(statements.begin(), statements.end(), [](const Stmt& stmt) {
        if (const auto* declaration = stmt.as<StmtVariableDeclaration>()) return declaration->kind != DeclKind::Var;
        return stmt.is<StmtFunctionDeclaration>() || stmt.is<StmtClassDeclaration>();
    });
}

}  // namespace js
