// `new` expressions and the meta-property `new.target`.
//
// The callee is a member chain without calls, optional links or templates;
// only one argument list belongs to the `new`, and the caller's chain
// applies whatever follows. Each directly nested `new` (`new new X`) takes a
// level of the shared nesting counter, so a long run of them is refused
// like any other deep nesting instead of exhausting the stack.

#include "parser/parser.hpp"

namespace js {

JsExpected<Expr> Parser::parse_new() {
    const Span new_span = token.span;
    JS_TRY(skip());
    if (at(TokenTag::Dot)) {
        JS_TRY(skip());
        // An escaped `t\u0061rget` is an identifier token, not the keyword.
        if (!at(Keyword::Target)) return error_here("expected 'target' after 'new.'");
        const Span span = merge_spans(new_span, token.span);
        JS_TRY(skip());
        return ExprNewTarget{span};
    }

    Expr callee;
    if (at(Keyword::New)) {
        NestingGuard depth = JS_TRY(nest(k_expression_nesting_message));
        callee = JS_TRY(parse_new());
    } else {
        callee = JS_TRY(parse_primary());
    }
    for (;;) {
        if (at(TokenTag::LBracket)) {
            JS_TRY(skip());
            Expr key = JS_TRY(parse_expression());
            JS_TRY(expect(TokenTag::RBracket, "']'"));
            const Span span = merge_spans(callee.span(), token.span);
            callee = ExprMember{std::move(callee), MemberProp{MemberPropComputed{std::move(key)}}, false, span};
        } else if (at(TokenTag::Dot)) {
            JS_TRY(skip());
            std::string name = JS_TRY(parse_member_name());
            const Span span = merge_spans(callee.span(), token.span);
            callee = ExprMember{std::move(callee), MemberProp{MemberPropNamed{std::move(name)}}, false, span};
        } else {
            break;
        }
    }
    std::vector<Expr> arguments;
    if (at(TokenTag::LParen)) arguments = JS_TRY(parse_arguments());
    const Span span = merge_spans(new_span, token.span);
    return ExprNew{std::move(callee), std::move(arguments), span};
}

}  // namespace js
