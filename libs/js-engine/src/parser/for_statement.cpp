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

// Keyword tokens that a binding may be named by in some context: `await`,
// the words reserved in strict code only, and the contextual words.
bool may_name_binding(const TokenKind& kind) {
    if (!kind.is(TokenTag::Keyword)) return false;
    return kind.keyword() == Keyword::Await || (kind.keyword() >= Keyword::Static && kind.keyword() < Keyword::None);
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
    bool declared = false;
    if (t.is(Keyword::Var) || t.is(Keyword::Let) || t.is(Keyword::Const)) {
        t = JS_TRY(scanner.next()).kind;
        declared = true;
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
    // After a declaring keyword, a word that may be a binding name is read
    // as one (`for (const target of a)`); the binding parser then applies
    // the reserved-word rules to it.
    if (!t.is(TokenTag::Identifier) && !(declared && may_name_binding(t))) return ForHeadKind::Plain;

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

namespace {

// The head of a `for ... in` or `for ... of` loop, read up to its `)`.
struct IterationHead {
    ForTarget left;
    Expr right;
    std::optional<DeclKind> kind;
};

// The head of a plain loop, read up to its `)`.
struct PlainHead {
    std::optional<ForInit> init;
    Box<Expr> test;
    Box<Expr> update;
};

std::optional<DeclKind> declaration_keyword(const Parser& parser) {
    if (parser.at(Keyword::Var)) return DeclKind::Var;
    if (parser.at(Keyword::Let)) return DeclKind::Let;
    if (parser.at(Keyword::Const)) return DeclKind::Const;
    return std::nullopt;
}

// `for`, an optional `await` and `(`; answers whether the loop is
// `for await`.
[[gnu::noinline]] JsExpected<bool> parse_for_keyword(Parser& parser) {
    JS_TRY(parser.skip());
    bool is_await = false;
    if (parser.at(Keyword::Await)) {
        if (!parser.in_async) return parser.error_here("'for await' is only valid inside an async function");
        JS_TRY(parser.skip());
        is_await = true;
    }
    JS_TRY(parser.expect(TokenTag::LParen, "'(' after 'for'"));
    return is_await;
}

[[gnu::noinline]] JsExpected<IterationHead> parse_for_of_head(Parser& parser) {
    std::optional<DeclKind> kind;
    if (parser.at(Keyword::Using)) {
        // `for (using of xs)` iterates into a variable named `using`.
        if (!JS_TRY(parser.peek_token()).is(Keyword::Of)) {
            JS_TRY(parser.skip());
            kind = DeclKind::Using;
        }
    } else if (parser.at(Keyword::Await) && parser.in_async && parser.at_await_using()) {
        JS_TRY(parser.skip());
        JS_TRY(parser.skip());
        kind = DeclKind::AwaitUsing;
    } else if ((kind = declaration_keyword(parser))) {
        JS_TRY(parser.skip());
    }
    ForTarget left = JS_TRY(parser.parse_for_left_pattern(kind));
    JS_TRY(parser.expect(Keyword::Of, "'of'"));
    Expr right = JS_TRY(parser.parse_assignment());
    JS_TRY(parser.expect_head_end("')' after the for-of iterable"));
    return IterationHead{std::move(left), std::move(right), kind};
}

[[gnu::noinline]] JsExpected<IterationHead> parse_for_in_head(Parser& parser) {
    if (parser.at(Keyword::Using)) {
        // `for (using in o)` iterates into a variable named `using`.
        if (!JS_TRY(parser.peek_token()).is(Keyword::In))
            return parser.error_here("'using' declarations are not allowed in a for-in loop");
    } else if (parser.at(Keyword::Await) && parser.in_async && parser.at_await_using()) {
        return parser.error_here("'await using' declarations are not allowed in a for-in loop");
    }
    const std::optional<DeclKind> kind = declaration_keyword(parser);
    if (kind) JS_TRY(parser.skip());
    // A declared head has no initialiser: `for (var x = 1 in o)` fails at `=`.
    ForTarget left = JS_TRY(parser.parse_for_left_pattern(kind));
    JS_TRY(parser.expect(Keyword::In, "'in'"));
    Expr right = JS_TRY(parser.parse_expression());
    JS_TRY(parser.expect_head_end("')' after the for-in object"));
    return IterationHead{std::move(left), std::move(right), kind};
}

[[gnu::noinline]] JsExpected<PlainHead> parse_plain_head(Parser& parser) {
    PlainHead head;
    if (parser.at(TokenTag::PrivateName))
        return parser.error_here("a private name is not allowed in a for-statement initializer");
    const bool declares = declaration_keyword(parser) || (parser.at(Keyword::Using) && parser.at_using_declaration()) ||
                          (parser.at(Keyword::Await) && parser.in_async && parser.at_await_using());
    if (declares) {
        StmtVariableDeclaration declaration = JS_TRY(parser.parse_declarations());
        // Built in place: a moved temporary variant trips a false
        // maybe-uninitialized warning in sanitized builds.
        auto& init = head.init.emplace(ForInit{ForInitExpression{}});
        init.node.emplace<ForInitDeclaration>(std::move(declaration.declarations), declaration.kind, declaration.span);
    } else if (!parser.at(TokenTag::Semicolon)) {
        // The form of the head is settled, so `in` here is the operator.
        Box<Expr> expr = JS_TRY(parser.parse_expression());
        head.init.emplace(ForInit{ForInitExpression{std::move(expr)}});
    }
    JS_TRY(parser.expect(TokenTag::Semicolon, "';' after for-initializer"));
    if (!parser.at(TokenTag::Semicolon)) head.test = JS_TRY(parser.parse_expression());
    JS_TRY(parser.expect(TokenTag::Semicolon, "';' after for-condition"));
    if (!parser.at(TokenTag::RParen)) head.update = JS_TRY(parser.parse_expression());
    JS_TRY(parser.expect_head_end("')'"));
    return head;
}

[[gnu::noinline]] JsExpected<void> check_iteration_head(const Parser& parser, const IterationHead& head,
                                                        const Stmt& body) {
    if (!is_lexical(head.kind)) return {};
    if (auto message = check_lexical_redeclaration(*head.left.as<ForTargetPattern>()->pattern, body))
        return parser.error_here(*message);
    return {};
}

[[gnu::noinline]] JsExpected<Stmt> finish_plain_loop(const Parser& parser, Span for_span, PlainHead head, Stmt body) {
    if (head.init) {
        if (const auto* declaration = head.init->as<ForInitDeclaration>(); declaration && is_lexical(declaration->kind)) {
            if (auto message = check_plain_head_redeclaration(*declaration, body)) return parser.error_here(*message);
        }
    }
    return StmtFor{std::move(head.init), std::move(head.test), std::move(head.update), std::move(body),
                   merge_spans(for_span, parser.token.span)};
}

[[gnu::noinline]] JsExpected<Stmt> parse_for_of_rest(Parser& parser, Span for_span, bool is_await) {
    JsExpected<IterationHead> head = parse_for_of_head(parser);
    if (!head) return std::unexpected(std::move(head).error());
    JsExpected<Stmt> body = parser.parse_substatement(false, true);
    if (!body) return std::unexpected(std::move(body).error());
    JS_TRY(check_iteration_head(parser, *head, *body));
    return StmtForOf{std::move(head->left), std::move(head->right), std::move(*body), head->kind, is_await,
                     merge_spans(for_span, parser.token.span)};
}

[[gnu::noinline]] JsExpected<Stmt> parse_plain_loop_rest(Parser& parser, Span for_span) {
    JsExpected<PlainHead> head = parse_plain_head(parser);
    if (!head) return std::unexpected(std::move(head).error());
    JsExpected<Stmt> body = parser.parse_substatement(false, true);
    if (!body) return std::unexpected(std::move(body).error());
    return finish_plain_loop(parser, for_span, std::move(*head), std::move(*body));
}

}  // namespace

JsExpected<Stmt> Parser::parse_for() {
    const Span for_span = token.span;
    JsExpected<bool> is_await = parse_for_keyword(*this);
    if (!is_await) return std::unexpected(std::move(is_await).error());

    ContextSave saved(*this);
    ++block_depth;
    JsExpected<ForHeadKind> head = classify_for_head();
    if (!head) return std::unexpected(std::move(head).error());
    switch (*head) {
    case ForHeadKind::In:
        if (*is_await) return error_here("'for await' requires an 'of' head, not 'in'");
        return parse_for_in_of_rest(for_span);
    case ForHeadKind::Of:
        return parse_for_of_rest(*this, for_span, *is_await);
    case ForHeadKind::Plain:
        break;
    }
    if (*is_await) return error_here("'for await' requires an 'of' iterator");
    return parse_plain_loop_rest(*this, for_span);
}

JsExpected<Stmt> Parser::parse_for_in_of_rest(Span for_span) {
    JsExpected<IterationHead> head = parse_for_in_head(*this);
    if (!head) return std::unexpected(std::move(head).error());
    JsExpected<Stmt> body = parse_substatement(false, true);
    if (!body) return std::unexpected(std::move(body).error());
    JS_TRY(check_iteration_head(*this, *head, *body));
    return StmtForIn{std::move(head->left), std::move(head->right), std::move(*body), head->kind,
                     merge_spans(for_span, token.span)};
}

JsExpected<ForTarget> Parser::parse_for_left_pattern(std::optional<DeclKind> kind) {
    if (kind) return ForTarget{ForTargetPattern{JS_TRY(parse_binding_target())}};
    Expr target = JS_TRY(parse_call_member());
    if (target.is<ExprObject>() || target.is<ExprArray>()) {
        // The literal becomes a destructuring target: its cover-grammar
        // errors (`{a = 1}`) no longer stand.
        drop_pending_errors_within(target.span());
    }
    JS_TRY(check_assignment_pattern(*this, target));
    return ForTarget{ForTargetExpression{std::move(target)}};
}

}  // namespace js
