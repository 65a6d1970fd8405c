// Single-statement positions (the branches of `if`, loop bodies, the `with`
// body and the item of a label), where the grammar allows no declaration,
// and the `if` statement, which uses them for both branches.
//
// The statement is parsed in full before it is examined, so an error inside
// it is reported first, and a refusal points at the token after it.

#include "parser/parser.hpp"

namespace js {

namespace {

// The innermost item of a chain of labels.
const Stmt& label_target(const Stmt& stmt) {
    const Stmt* item = &stmt;
    while (const auto* labelled = item->as<StmtLabelled>()) item = labelled->body.get();
    return *item;
}

// `let [` can only start a declaration; any other `let` is left to the
// expression parser as the start of an expression statement.
[[gnu::noinline]] JsExpected<Stmt> parse_let_statement(Parser& parser) {
    if (JS_TRY(parser.peek_token()).is(TokenTag::LBracket))
        return parser.error_here("a lexical declaration is not allowed in a single-statement context");
    Expr expr = JS_TRY(parser.parse_expression());
    JS_TRY(parser.consume_semicolon());
    return StmtExpression{std::move(expr)};
}

// The declarations a single-statement position refuses, checked once the
// statement has been parsed in full.
[[gnu::noinline]] JsExpected<void> check_single_statement(const Parser& parser, const Stmt& stmt,
                                                          bool allow_function, bool check_labelled_function) {
    if (const auto* declaration = stmt.as<StmtVariableDeclaration>(); declaration && declaration->kind != DeclKind::Var)
        return parser.error_here("a lexical declaration is not allowed in a single-statement context");
    if (const auto* function = stmt.as<StmtFunctionDeclaration>()) {
        if (function->is_generator || function->is_async)
            return parser.error_here(
                "a generator or async function declaration is not allowed in a single-statement context");
        if (!allow_function || parser.is_strict_code())
            return parser.error_here("a function declaration is not allowed in a single-statement context");
    }
    if (stmt.is<StmtClassDeclaration>())
        return parser.error_here("a class declaration is not allowed in a single-statement context");
    if (check_labelled_function && stmt.is<StmtLabelled>() && label_target(stmt).is<StmtFunctionDeclaration>())
        return parser.error_here("a labelled function is not allowed in a single-statement context");
    return {};
}

// An `else` belongs to the nearest `if`: an inner `if` parsed as the
// consequent has already taken it.
[[gnu::noinline]] JsExpected<Box<Stmt>> parse_else_branch(Parser& parser) {
    if (!JS_TRY(parser.eat(Keyword::Else))) return Box<Stmt>();
    JsExpected<Stmt> alternate = parser.parse_substatement(true, true);
    if (!alternate) return std::unexpected(std::move(alternate).error());
    return Box<Stmt>(std::move(*alternate));
}

}  // namespace

JsExpected<Stmt> Parser::parse_substatement(bool allow_function, bool check_labelled_function) {
    if (at(Keyword::Let)) return parse_let_statement(*this);
    JsExpected<Stmt> stmt = parse_statement();
    if (!stmt) return stmt;
    JS_TRY(check_single_statement(*this, *stmt, allow_function, check_labelled_function));
    return stmt;
}

JsExpected<Stmt> Parser::parse_if() {
    const Span start = token.span;
    JsExpected<Expr> test = parse_parenthesized_condition("'(' after 'if'", "')'");
    if (!test) return std::unexpected(std::move(test).error());
    JsExpected<Stmt> consequent = parse_substatement(true, true);
    if (!consequent) return std::unexpected(std::move(consequent).error());
    JsExpected<Box<Stmt>> alternate = parse_else_branch(*this);
    if (!alternate) return std::unexpected(std::move(alternate).error());
    return StmtIf{std::move(*test), std::move(*consequent), std::move(*alternate), merge_spans(start, token.span)};
}

}  // namespace js
