#pragma once
// The flat form of a function body: its statements and expressions made,
// at the first call, into nodes that hold their rule's entry point, their
// operands' nodes and what the tree walk works out again at every visit
// (which operator, a binding's slot, a literal's value, whether an operand
// is a link of the same member chain). Every later call runs the nodes.
//
// A node charges the step its syntax node charges, at the same moment, and
// answers what the tree's rule answers; the rules below reuse the tree
// walk's services for everything past the dispatch. A kind without a node
// of its own becomes one node that runs the tree's rule on its syntax, so
// such a subtree is walked as before.

#include <deque>
#include <span>
#include <vector>

#include "interpreter/interpreter.hpp"

namespace js {

struct FlatExpr;
struct FlatStmt;

using FlatExprRule = JsResult (*)(Interpreter& interp, const FlatExpr& node, EnvId env);
using FlatStmtRule = StmtCompletion (*)(Interpreter& interp, const FlatStmt& node, EnvId env);

struct FlatExpr {
    FlatExprRule rule = nullptr;
    const Expr* source = nullptr;
    // The operands, in the order the rule evaluates them.
    const FlatExpr* first = nullptr;
    const FlatExpr* second = nullptr;
    const FlatExpr* third = nullptr;
    // A call's arguments; an array literal's elements, an object literal's
    // entries, a template's substitutions (see their rules).
    std::vector<const FlatExpr*> arguments;
    // A named member's property (a member read, a call's callee, an
    // assignment's target).
    const MemberPropNamed* named = nullptr;
    // A literal's value.
    JsValue constant;
    BindingSlot slot;
    // `first` is the next link of a member chain: evaluated without a step
    // of its own, as the tree walk evaluates a chain.
    bool first_is_link = false;
};

struct FlatStmt {
    FlatStmtRule rule = nullptr;
    const Stmt* source = nullptr;
    // The expression, argument, test or a for loop's head expression.
    const FlatExpr* first = nullptr;
    // A for loop's update, or its head expression.
    const FlatExpr* second = nullptr;
    const FlatExpr* third = nullptr;
    // The branch or loop body taken, and the alternate; a try statement's
    // block, handler and finalizer.
    const FlatStmt* body = nullptr;
    const FlatStmt* other = nullptr;
    const FlatStmt* last = nullptr;
    // A list of statements run as a block: its BlockScopeMemo flags.
    std::uint8_t scope = 0;
    // A block's statements; a switch's case bodies, one list each.
    std::vector<const FlatStmt*> statements;
    // A declaration's initialisers, one per declarator (none: no initialiser);
    // a switch's case tests (none: `default`).
    std::vector<const FlatExpr*> initialisers;
    // A loop's or switch's own labels (a labelled statement's, around it).
    std::vector<const std::string*> labels;
};

struct FlatBody {
    // Deques: a node's address stays as later nodes are added.
    std::deque<FlatExpr> exprs;
    std::deque<FlatStmt> stmts;
    std::vector<const FlatStmt*> statements;
};

// The flat form of `code`'s body, made now if it has none.
const FlatBody& flat_body(const FunctionCode& code);

// Runs one statement through a flat form made for it alone, and dropped
// after it: for a loop of a program's top level, which runs once.
StmtCompletion run_flat_statement(Interpreter& interp, const Stmt& stmt, EnvId env);

// Runs a body's statements in `env` (the run_statement_list of its flat
// form).
StmtCompletion run_flat_statements(Interpreter& interp, std::span<const FlatStmt* const> statements, EnvId env);

}  // namespace js
