// Every statement that begins with `for`: the plain loop, `for ... in`,
// `for ... of` and `for await (... of ...)`.
//
// The form of the head is settled before anything after `(` is consumed,
// by classifying its tokens on a copy of the lexer; nothing is parsed twice.
// The body follows the single-statement rules, and block_depth stays raised
// for the whole statement, so `using` may be declared in a head even at the
// top level of a script.
//
// A head that declares with `let` or `const` may not bind a name twice nor
// bind a name its body declares with `var`; this holds for the plain loop
// too (`for (let i = 0;;) { var i; }`), not only for `in` and `of` heads.

#include <string>
#include <unordered_set>

#include "parser/early_errors.hpp"
#include "parser/lookahead_scanner.hpp"
#include "parser/parser.hpp"

namespace js {

namespace {

ForHeadKind head_kind_from(const TokenKind& kind) {
    if (kind.is(Keyword::In)) return ForHeadKind::In;
    if (kind.is(Keyword::Of)) return ForHeadKind::Of;
    return ForHeadKind::Plain;
}

bool is_lexical(const std::optional<DeclKind>& kind) { return kind == DeclKind::Let || kind == DeclKind::Const; }

// The plain loop's form of check_lexical_redeclaration, over every
// declarator of its head.
std::optional<std::string> check_plain_head_redeclaration(const ForInitDeclaration& head, const Stmt& body) {
    std::vector<std::string_view> names;
    for (const Declarator& declarator : head.declarations) collect_bound_names(*declarator.target, names);
    std::unordered_set<std::string_view> bound;
    for (std::string_view name : names) {
        if (!bound.insert(name).second) return "Identifier '" + std::string(name) + "' has already been declared";
    }
    std::vector<std::string_view> var_names;
    collect_var_declared_names(body, var_names);
    for (std::string_view name : var_names) {
        if (bound.contains(name)) return "Identifier '" + std::string(name) + "' has already been declared";
    }
    return std::nullopt;
}

}  // namespace

JsExpected<ForHeadKind> Parser::classify_for_head() const {
    LookaheadScanner scanner(lexer);
    TokenKind t = token.kind;
    if (t.is(Keyword::Using)) {
        const TokenKind t1 = JS_TRY(scanner.next()).kind;
        if (t1.is(Keyword::In) || t1.is(Keyword::Of)) return head_kind_from(t1);
        return head_kind_from(JS_TRY(scanner.next()).kind);
    }
    if (t.is(Keyword::Await)) {
        if (!JS_TRY(scanner.next()).kind.is(Keyword::Using)) return ForHeadKind::Plain;
        JS_TRY(scanner.next());  // the binding name
        return head_kind_from(JS_TRY(scanner.next()).kind);
    }
    if (t.is(Keyword::Var) || t.is(Keyword::Let) || t.is(Keyword::Const)) {
        t = JS_TRY(scanner.next()).kind;
    } else if (t.is(TokenTag::Keyword)) {
        return ForHeadKind::Plain;
    }

    if (t.is(TokenTag::LBracket) || t.is(TokenTag::LBrace)) {
        // Skip the pattern or literal; the two bracket kinds are counted
        // together, parentheses not at all.
        std::uint32_t depth = 1;
        while (depth > 0) {
            const TokenKind next = JS_TRY(scanner.next()).kind;
            if (next.is(TokenTag::Eof)) return ForHeadKind::Plain;
            if (next.is(TokenTag::LBracket) || next.is(TokenTag::LBrace)) ++depth;
            if (next.is(TokenTag::RBracket) || next.is(TokenTag::RBrace)) --depth;
        }
        return head_kind_from(JS_TRY(scanner.next()).kind);
    }
    if (!t.is(TokenTag::Identifier)) return ForHeadKind::Plain;

    // A name with its member accesses: `x.y[0].z`.
    TokenKind u = JS_TRY(scanner.next()).kind;
    while (true) {
        if (u.is(TokenTag::Dot)) {
            JS_TRY(scanner.next());  // the property name
        } else if (u.is(TokenTag::LBracket)) {
            std::uint32_t depth = 1;
            while (depth > 0) {
                const TokenKind next = JS_TRY(scanner.next()).kind;
                if (next.is(TokenTag::Eof)) return ForHeadKind::Plain;
                if (next.is(TokenTag::LBracket)) ++depth;
                if (next.is(TokenTag::RBracket)) --depth;
            }
        } else {
            return head_kind_from(u);
        }
        u = JS_TRY(scanner.next()).kind;
    }
}

JsExpected<Stmt> Parser::parse_for() {
    const Span for_span = token.span;
    JS_TRY(advance());
    bool is_await = false;
    if (at(Keyword::Await)) {
        if (!in_async) return error_here("'for await' is only valid inside an async function");
        JS_TRY(advance());
        is_await = true;
    }
    JS_TRY(expect(TokenTag::LParen, "'(' after 'for'"));

    ContextSave saved(*this);
    ++block_depth;
    const ForHeadKind head = JS_TRY(classify_for_head());

    if (head == ForHeadKind::In) {
        if (is_await) return error_here("'for await' requires an 'of' head, not 'in'");
        return parse_for_in_of_rest(for_span);
    }

    if (head == ForHeadKind::Of) {
        std::optional<DeclKind> kind;
        if (at(Keyword::Using)) {
            // `for (using of xs)` iterates into a variable named `using`.
            if (!JS_TRY(peek_token()).is(Keyword::Of)) {
                JS_TRY(advance());
                kind = DeclKind::Using;
            }
        } else if (at(Keyword::Await) && in_async && at_await_using()) {
            JS_TRY(advance());
            JS_TRY(advance());
            kind = DeclKind::AwaitUsing;
        } else if (at(Keyword::Var) || at(Keyword::Let) || at(Keyword::Const)) {
            kind = at(Keyword::Var) ? DeclKind::Var : at(Keyword::Let) ? DeclKind::Let : DeclKind::Const;
            JS_TRY(advance());
        }
        ForTarget left = JS_TRY(parse_for_left_pattern(kind));
        JS_TRY(expect(Keyword::Of, "'of'"));
        Expr right = JS_TRY(parse_assignment());
        JS_TRY(expect(TokenTag::RParen, "')' after the for-of iterable"));
        Stmt body = JS_TRY(parse_substatement(false, true));
        if (is_lexical(kind)) {
            if (auto message = check_lexical_redeclaration(*left.as<ForTargetPattern>()->pattern, body))
                return error_here(*message);
        }
        return StmtForOf{std::move(left), std::move(right), std::move(body), kind, is_await,
                         merge_spans(for_span, token.span)};
    }

    if (is_await) return error_here("'for await' requires an 'of' iterator");
    std::optional<ForInit> init;
    if (at(TokenTag::PrivateName)) return error_here("a private name is not allowed in a for-statement initializer");
    const bool declares = at(Keyword::Var) || at(Keyword::Let) || at(Keyword::Const) ||
                          (at(Keyword::Using) && at_using_declaration()) ||
                          (at(Keyword::Await) && in_async && at_await_using());
    if (declares) {
        StmtVariableDeclaration declaration = JS_TRY(parse_declarations());
        init = ForInit{ForInitDeclaration{std::move(declaration.declarations), declaration.kind, declaration.span}};
    } else if (!at(TokenTag::Semicolon)) {
        // The form of the head is settled, so `in` here is the operator.
        init = ForInit{ForInitExpression{JS_TRY(parse_expression())}};
    }
    JS_TRY(expect(TokenTag::Semicolon, "';' after for-initializer"));
    Box<Expr> test;
    if (!at(TokenTag::Semicolon)) test = JS_TRY(parse_expression());
    JS_TRY(expect(TokenTag::Semicolon, "';' after for-condition"));
    Box<Expr> update;
    if (!at(TokenTag::RParen)) update = JS_TRY(parse_expression());
    JS_TRY(expect(TokenTag::RParen, "')'"));
    Stmt body = JS_TRY(parse_substatement(false, true));
    if (init) {
        if (const auto* declaration = init->as<ForInitDeclaration>(); declaration && is_lexical(declaration->kind)) {
            if (auto message = check_plain_head_redeclaration(*declaration, body)) return error_here(*message);
        }
    }
    return StmtFor{std::move(init), std::move(test), std::move(update), std::move(body),
                   merge_spans(for_span, token.span)};
}

JsExpected<Stmt> Parser::parse_for_in_of_rest(Span for_span) {
    if (at(Keyword::Using)) {
        // `for (using in o)` iterates into a variable named `using`.
        if (!JS_TRY(peek_token()).is(Keyword::In))
            return error_here("'using' declarations are not allowed in a for-in loop");
    } else if (at(Keyword::Await) && in_async && at_await_using()) {
        return error_here("'await using' declarations are not allowed in a for-in loop");
    }
    std::optional<DeclKind> kind;
    if (at(Keyword::Var) || at(Keyword::Let) || at(Keyword::Const)) {
        kind = at(Keyword::Var) ? DeclKind::Var : at(Keyword::Let) ? DeclKind::Let : DeclKind::Const;
        JS_TRY(advance());
    }
    // A declared head has no initialiser: `for (var x = 1 in o)` fails at `=`.
    ForTarget left = JS_TRY(parse_for_left_pattern(kind));
    JS_TRY(expect(Keyword::In, "'in'"));
    Expr right = JS_TRY(parse_expression());
    JS_TRY(expect(TokenTag::RParen, "')' after the for-in object"));
    Stmt body = JS_TRY(parse_substatement(false, true));
    if (is_lexical(kind)) {
        if (auto message = check_lexical_redeclaration(*left.as<ForTargetPattern>()->pattern, body))
            return error_here(*message);
    }
    return StmtForIn{std::move(left), std::move(right), std::move(body), kind, merge_spans(for_span, token.span)};
}

JsExpected<ForTarget> Parser::parse_for_left_pattern(std::optional<DeclKind> kind) {
    if (kind) return ForTarget{ForTargetPattern{JS_TRY(parse_binding_target())}};
    Expr target = JS_TRY(parse_call_member());
    if (target.is<ExprObject>() || target.is<ExprArray>()) {
        // The literal becomes a destructuring target: its cover-grammar
        // errors (`{a = 1}`) no longer stand.
        const Span literal = target.span();
        std::erase_if(pending_errors, [&](const PendingError& error) {
            return error.span.start >= literal.start && error.span.end <= literal.end;
        });
    }
    JS_TRY(check_assignment_pattern(*this, target));
    return ForTarget{ForTargetExpression{std::move(target)}};
}

}  // namespace js
