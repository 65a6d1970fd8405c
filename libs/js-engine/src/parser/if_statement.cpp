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

}  // namespace

JsExpected<Stmt> Parser::parse_substatement(bool allow_function, bool check_labelled_function) {
    if (at(Keyword::Let)) {
        // `let [` can only start a declaration; any other `let` is left to
        // the expression parser as the start of an expression statement.
        if (JS_TRY(peek_token()).is(TokenTag::LBracket))
            return error_here("a lexical declaration is not allowed in a single-statement context");
        Expr expr = JS_TRY(parse_expression());
        JS_TRY(consume_semicolon());
        return StmtExpression{std::move(expr)};
    }

    Stmt stmt = JS_TRY(parse_statement());
    if (const auto* declaration = stmt.as<StmtVariableDeclaration>(); declaration && declaration->kind != DeclKind::Var)
        return error_here("a lexical declaration is not allowed in a single-statement context");
    if (const auto* function = stmt.as<StmtFunctionDeclaration>()) {
        if (function->is_generator || function->is_async)
            return error_here("a generator or async function declaration is not allowed in a single-statement context");
        if (!allow_function || is_strict_code())
            return error_here("a function declaration is not allowed in a single-statement context");
    }
    if (stmt.is<StmtClassDeclaration>())
        return error_here("a class declaration is not allowed in a single-statement context");
    if (check_labelled_function && stmt.is<StmtLabelled>() && label_target(stmt).is<StmtFunctionDeclaration>())
        return error_here("a labelled function is not allowed in a single-statement context");
    return stmt;
}

JsExpected<Stmt> Parser::parse_if() {
    const Span start = token.span;
    JS_TRY(advance());
    JS_TRY(expect(TokenTag::LParen, "'(' after 'if'"));
    Expr test = JS_TRY(parse_expression());
    JS_TRY(expect(TokenTag::RParen, "')'"));
    Stmt consequent = JS_TRY(parse_substatement(true, true));
    // An `else` belongs to the nearest `if`: an inner `if` parsed as the
    // consequent has already taken it.
    Box<Stmt> alternate;
    if (JS_TRY(eat(Keyword::Else))) alternate = JS_TRY(parse_substatement(true, true));
    return StmtIf{std::move(test), std::move(consequent), std::move(alternate), merge_spans(start, token.span)};
}

}  // namespace js
