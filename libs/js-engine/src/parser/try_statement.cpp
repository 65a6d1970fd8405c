// The `try` statement: a block followed by a `catch` clause (with or
// without a parameter), a `finally` block, or both. Each of the three blocks
// counts as a block for `using` declarations (parse_block_body raises
// block_depth).

#include "parser/early_errors.hpp"
#include "parser/parser.hpp"

namespace js {

namespace {

// `catch`'s optional parameter in parentheses: a binding that names no name
// twice.
[[gnu::noinline]] JsExpected<Box<Pattern>> parse_catch_parameter(Parser& parser) {
    if (!JS_TRY(parser.eat(TokenTag::LParen))) return Box<Pattern>();
    Pattern param = JS_TRY(parser.parse_binding_target());
    JS_TRY(parser.expect(TokenTag::RParen, "')' after the catch parameter"));
    std::vector<std::string_view> names;
    collect_bound_names(param, names);
    if (has_duplicate_names(names)) return parser.error_here("duplicate binding in a catch parameter is not allowed");
    return Box<Pattern>(std::move(param));
}

// The parameter's names are not compared with the block's own
// declarations.
[[gnu::noinline]] JsExpected<void> parse_catch_clause(Parser& parser, StmtTry& stmt) {
    JS_TRY(parser.skip());
    stmt.handler_param = JS_TRY(parse_catch_parameter(parser));
    stmt.handler = JS_TRY(parser.parse_block_body("'{' to open the catch block"));
    return {};
}

[[gnu::noinline]] JsExpected<void> parse_finally_clause(Parser& parser, StmtTry& stmt) {
    JS_TRY(parser.skip());
    stmt.finalizer = JS_TRY(parser.parse_block_body("'{' to open the finally block"));
    return {};
}

}  // namespace

JsExpected<Stmt> Parser::parse_try() {
    const Span start = token.span;
    JS_TRY(skip());
    StmtTry stmt;
    stmt.block = JS_TRY(parse_block_body("'{' after 'try'"));
    if (at(Keyword::Catch)) JS_TRY(parse_catch_clause(*this, stmt));
    if (at(Keyword::Finally)) JS_TRY(parse_finally_clause(*this, stmt));
    if (!stmt.handler && !stmt.finalizer) return error_here("'try' requires a 'catch' or 'finally' block");
    stmt.span = merge_spans(start, token.span);
    return stmt;
}

}  // namespace js
