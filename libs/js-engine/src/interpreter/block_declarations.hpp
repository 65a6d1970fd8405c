#pragma once
// What a list of statements declares, as the statement runners, the flat
// form and the stepper ask it: whether a block needs an environment of its
// own, and whether it opens a disposal scope.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

#include "interpreter/syntax_memos.hpp"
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

// What a list of statements run as a block declares, as block_scope flags.
// A `using` declaration is lexical too, so k_using never comes without
// k_lexical.
inline std::uint8_t statements_scope(std::span<const Stmt> statements) {
    std::uint8_t scope = 0;
    if (declares_lexically(statements)) scope |= block_scope::k_lexical;
    if (declares_using(statements)) scope |= block_scope::k_using;
    return scope;
}

}  // namespace js
