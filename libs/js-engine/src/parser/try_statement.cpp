// The `try` statement: a block followed by a `catch` clause (with or
// without a parameter), a `finally` block, or both. Each of the three blocks
// counts as a block for `using` declarations (parse_block_body raises
// block_depth).

#include "parser/early_errors.hpp"
#include "parser/parser.hpp"

namespace js {

JsExpected<Stmt> Parser::parse_try() {
    const Span start = token.span;
    JS_TRY(advance());
    StmtTry stmt;
    stmt.block = JS_TRY(parse_block_body("'{' after 'try'"));

    if (JS_TRY(eat(Keyword::Catch))) {
        if (JS_TRY(eat(TokenTag::LParen))) {
            Pattern param = JS_TRY(parse_binding_target());
            JS_TRY(expect(TokenTag::RParen, "')' after the catch parameter"));
            std::vector<std::string_view> names;
            collect_bound_names(param, names);
            if (has_duplicate_names(names)) return error_here("duplicate binding in a catch parameter is not allowed");
            stmt.handler_param = std::move(param);
        }
        // The parameter's names are not compared with the block's own
        // declarations.
        stmt.handler = JS_TRY(parse_block_body("'{' to open the catch block"));
    }
    if (JS_TRY(eat(Keyword::Finally))) stmt.finalizer = JS_TRY(parse_block_body("'{' to open the finally block"));
    if (!stmt.handler && !stmt.finalizer) return error_here("'try' requires a 'catch' or 'finally' block");
    stmt.span = merge_spans(start, token.span);
    return stmt;
}

}  // namespace js
