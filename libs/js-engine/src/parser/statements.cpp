// Statements: the dispatcher every statement list goes through, block
// statements with their redeclaration checks, variable, lexical and `using`
// declarations, labels, and the simple statements and loops (`return`,
// `throw`, `break`, `continue`, `while`, `do ... while`, `with`, `switch`).
// `if`, `for` and `try` have files of their own.
//
// Depth: each statement takes one level of the shared nesting counter, so
// nested blocks, loops and labels end in a syntax error, not in a stack
// overflow.
//
// Redeclaration checks use hash sets over the names rather than comparing
// every pair, so a block of many declarations stays linear; the name
// reported is the same one a pairwise scan in source order would find.

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "parser/early_errors.hpp"
#include "parser/parser.hpp"

namespace js {

namespace {

std::string already_declared(std::string_view name) {
    return "Identifier '" + std::string(name) + "' has already been declared";
}

struct LexicalName {
    std::string_view name;
    bool plain_function = false;  // a function declaration, neither generator nor async
};

// "Identifier '{}' has already been declared" for the first lexical name of
// a block that repeats an earlier one (two plain functions may repeat in
// sloppy code) or is also declared with `var` somewhere in the block.
std::optional<std::string> check_block_redeclaration(const std::vector<Stmt>& body, bool strict) {
    std::vector<LexicalName> lexical;
    for (const Stmt& stmt : body) {
        if (const auto* declaration = stmt.as<StmtVariableDeclaration>()) {
            if (declaration->kind == DeclKind::Var) continue;
            std::vector<std::string_view> names;
            for (const Declarator& declarator : declaration->declarations)
                collect_bound_names(*declarator.target, names);
            for (std::string_view name : names) lexical.push_back({name, false});
        } else if (const auto* function = stmt.as<StmtFunctionDeclaration>()) {
            lexical.push_back({function->name, !function->is_generator && !function->is_async});
        } else if (const auto* class_decl = stmt.as<StmtClassDeclaration>()) {
            if (class_decl->name) lexical.push_back({*class_decl->name, false});
        }
    }
    if (lexical.empty()) return std::nullopt;

    // For each name seen so far: whether every earlier declaration of it was
    // a plain function.
    std::unordered_map<std::string_view, bool> all_plain;
    for (const LexicalName& entry : lexical) {
        const auto [it, inserted] = all_plain.try_emplace(entry.name, entry.plain_function);
        if (inserted) continue;
        if (strict || !entry.plain_function || !it->second) return already_declared(entry.name);
    }

    std::vector<std::string_view> var_names;
    for (const Stmt& stmt : body) collect_var_declared_names(stmt, var_names);
    const std::unordered_set<std::string_view> var_set(var_names.begin(), var_names.end());
    for (const LexicalName& entry : lexical) {
        if (var_set.contains(entry.name)) return already_declared(entry.name);
    }
    return std::nullopt;
}

// A keyword that may start a label outside strict code.
bool is_strict_reserved(const TokenKind& kind) {
    return kind.is(TokenTag::Keyword) && kind.keyword() >= Keyword::Static && kind.keyword() <= Keyword::Public;
}

JsExpected<Stmt> parse_expression_statement(Parser& parser) {
    Expr expr = JS_TRY(parser.parse_expression());
    JS_TRY(parser.consume_semicolon());
    return StmtExpression{std::move(expr)};
}

JsExpected<Stmt> parse_declaration_statement(Parser& parser) {
    StmtVariableDeclaration declaration = JS_TRY(parser.parse_declarations());
    JS_TRY(parser.consume_semicolon());
    return declaration;
}

JsExpected<Stmt> parse_block_statement(Parser& parser) {
    JS_TRY(parser.expect(TokenTag::LBrace, "'{'"));
    std::vector<Stmt> body;
    {
        ContextSave saved(parser);
        ++parser.block_depth;
        while (!parser.at(TokenTag::RBrace) && !parser.at(TokenTag::Eof))
            body.push_back(JS_TRY(parser.parse_statement()));
    }
    JS_TRY(parser.expect(TokenTag::RBrace, "'}'"));
    if (auto message = check_block_redeclaration(body, parser.is_strict_code())) return parser.error_here(*message);
    return StmtBlock{std::move(body)};
}

// A label is no binding: `eval:` and `arguments:` are fine in strict code.
JsExpected<Stmt> parse_labelled_statement(Parser& parser) {
    const Span start = parser.token.span;
    std::string label = JS_TRY(parser.parse_binding_identifier("a label name", false));
    JS_TRY(parser.expect(TokenTag::Colon, "':' after a label"));
    Stmt body = JS_TRY(parser.parse_substatement(!parser.is_strict_code(), false));
    return StmtLabelled{std::move(label), std::move(body), merge_spans(start, parser.token.span)};
}

JsExpected<Stmt> parse_break_or_continue(Parser& parser) {
    const Span keyword = parser.token.span;
    const bool is_break = parser.at(Keyword::Break);
    JS_TRY(parser.advance());
    std::optional<std::string> label = JS_TRY(parser.take_same_line_identifier());
    JS_TRY(parser.consume_semicolon());
    if (is_break) return StmtBreak{std::move(label), keyword};
    return StmtContinue{std::move(label), keyword};
}

}  // namespace

JsExpected<Stmt> Parser::parse_statement() {
    NestingGuard depth = JS_TRY(nest(k_statement_nesting_message));
    switch (token.kind.tag()) {
    case TokenTag::LBrace:
        return parse_block_statement(*this);
    case TokenTag::Semicolon:
        JS_TRY(advance());
        return StmtEmpty{};
    case TokenTag::Identifier:
        if (JS_TRY(peek_token()).is(TokenTag::Colon)) return parse_labelled_statement(*this);
        return parse_expression_statement(*this);
    case TokenTag::Keyword:
        break;
    default:
        return parse_expression_statement(*this);
    }

    switch (token.kind.keyword()) {
    case Keyword::Var:
    case Keyword::Let:  // always a declaration here: `let = 1` fails
    case Keyword::Const:
        return parse_declaration_statement(*this);
    case Keyword::Using:
        if (at_using_declaration()) return parse_declaration_statement(*this);
        return parse_expression_statement(*this);
    case Keyword::Await:
        if (in_async && at_await_using()) return parse_declaration_statement(*this);
        return parse_expression_statement(*this);
    case Keyword::Break:
    case Keyword::Continue:
        return parse_break_or_continue(*this);
    case Keyword::Class:
        return parse_class_declaration();
    case Keyword::Do:
        return parse_do_while();
    case Keyword::For:
        return parse_for();
    case Keyword::Function:
        return parse_function_declaration(false);
    case Keyword::If:
        return parse_if();
    case Keyword::Return:
        return parse_return();
    case Keyword::Switch:
        return parse_switch();
    case Keyword::Throw:
        return parse_throw();
    case Keyword::Try:
        return parse_try();
    case Keyword::While:
        return parse_while();
    case Keyword::With:
        return parse_with();
    case Keyword::Async:
        if (!at_async_function()) return parse_expression_statement(*this);
        JS_TRY(advance());
        return parse_function_declaration(true);
    default:
        // Outside strict code the words reserved only there may label.
        if (is_strict_reserved(token.kind) && !is_strict_code() && JS_TRY(peek_token()).is(TokenTag::Colon))
            return parse_labelled_statement(*this);
        return parse_expression_statement(*this);
    }
}

JsExpected<StmtVariableDeclaration> Parser::parse_declarations() {
    const Span start = token.span;
    DeclKind kind = DeclKind::Var;
    if (at(Keyword::Var)) {
        kind = DeclKind::Var;
    } else if (at(Keyword::Let)) {
        kind = DeclKind::Let;
    } else if (at(Keyword::Const)) {
        kind = DeclKind::Const;
    } else if (at(Keyword::Using)) {
        kind = DeclKind::Using;
    } else if (at(Keyword::Await)) {
        kind = DeclKind::AwaitUsing;
        JS_TRY(advance());  // now at `using`
    } else {
        return error_here("expected a variable declaration");
    }
    const bool is_using = kind == DeclKind::Using || kind == DeclKind::AwaitUsing;
    if (is_using && block_depth == 0)
        return error_here("'using' declarations may only appear inside a block, function, or loop");
    JS_TRY(advance());

    std::vector<Declarator> declarations;
    while (true) {
        const Span declarator_start = token.span;
        Pattern target = JS_TRY(parse_binding_target());
        const bool is_pattern = !target.is<PatternIdentifier>();
        if (is_using && is_pattern) return error_here("'using' declarations may only bind identifiers");
        Box<Expr> init;
        if (JS_TRY(eat(TokenTag::Assign))) {
            init = JS_TRY(parse_assignment());
        } else if (kind == DeclKind::Const || is_using || is_pattern) {
            return error_here("missing initializer in declaration");
        }
        declarations.push_back(Declarator{std::move(target), std::move(init), merge_spans(declarator_start, token.span)});
        if (!JS_TRY(eat(TokenTag::Comma))) break;
    }

    if (is_using) {
        std::unordered_set<std::string_view> names;
        for (const Declarator& declarator : declarations) {
            if (!names.insert(declarator.target->as<PatternIdentifier>()->name).second)
                return error_here("duplicate binding in a 'using' declaration");
        }
    }
    return StmtVariableDeclaration{std::move(declarations), kind, merge_spans(start, token.span)};
}

JsExpected<std::optional<std::string>> Parser::take_same_line_identifier() {
    if (!at(TokenTag::Identifier) || token.newline_before) return std::nullopt;
    std::string name = token.kind.text();
    JS_TRY(advance());
    return name;
}

JsExpected<Stmt> Parser::parse_while() {
    const Span start = token.span;
    JS_TRY(advance());
    JS_TRY(expect(TokenTag::LParen, "'(' after 'while'"));
    Expr test = JS_TRY(parse_expression());
    JS_TRY(expect(TokenTag::RParen, "')'"));
    Stmt body = JS_TRY(parse_substatement(false, true));
    return StmtWhile{std::move(test), std::move(body), merge_spans(start, token.span)};
}

JsExpected<Stmt> Parser::parse_do_while() {
    const Span start = token.span;
    JS_TRY(advance());
    Stmt body = JS_TRY(parse_substatement(false, true));
    JS_TRY(expect(Keyword::While, "'while' after 'do' body"));
    JS_TRY(expect(TokenTag::LParen, "'('"));
    Expr test = JS_TRY(parse_expression());
    JS_TRY(expect(TokenTag::RParen, "')'"));
    // The ordinary statement end: `do x(); while (a) y()` on one line fails.
    JS_TRY(consume_semicolon());
    return StmtDoWhile{std::move(test), std::move(body), merge_spans(start, token.span)};
}

JsExpected<Stmt> Parser::parse_with() {
    if (is_strict_code()) return error_here("'with' statements are not allowed in strict mode");
    const Span start = token.span;
    JS_TRY(advance());
    JS_TRY(expect(TokenTag::LParen, "'(' after 'with'"));
    Expr object = JS_TRY(parse_expression());
    JS_TRY(expect(TokenTag::RParen, "')'"));
    Stmt body = JS_TRY(parse_substatement(false, true));
    return StmtWith{std::move(object), std::move(body), merge_spans(start, token.span)};
}

JsExpected<Stmt> Parser::parse_throw() {
    const Span start = token.span;
    JS_TRY(advance());
    if (token.newline_before || at(TokenTag::Semicolon) || at(TokenTag::RBrace) || at(TokenTag::Eof))
        return error_here("throw requires an expression on the same line");
    Expr argument = JS_TRY(parse_expression());
    JS_TRY(consume_semicolon());
    return StmtThrow{std::move(argument), merge_spans(start, token.span)};
}

JsExpected<Stmt> Parser::parse_return() {
    const Span start = token.span;
    JS_TRY(advance());
    // Where `return` stands is not checked here: a program may return at its
    // top level; only class static blocks refuse it.
    Box<Expr> argument;
    if (!token.newline_before && !at(TokenTag::Semicolon) && !at(TokenTag::RBrace) && !at(TokenTag::Eof))
        argument = JS_TRY(parse_expression());
    JS_TRY(consume_semicolon());
    return StmtReturn{std::move(argument), merge_spans(start, token.span)};
}

JsExpected<Stmt> Parser::parse_switch() {
    const Span start = token.span;
    JS_TRY(advance());
    JS_TRY(expect(TokenTag::LParen, "'(' after 'switch'"));
    Expr discriminant = JS_TRY(parse_expression());
    JS_TRY(expect(TokenTag::RParen, "')' after the switch discriminant"));
    JS_TRY(expect(TokenTag::LBrace, "'{' to open the switch body"));

    std::vector<SwitchCase> cases;
    {
        ContextSave saved(*this);
        ++block_depth;
        while (!at(TokenTag::RBrace) && !at(TokenTag::Eof)) {
            const Span case_start = token.span;
            Box<Expr> test;
            if (at(Keyword::Case)) {
                JS_TRY(advance());
                test = JS_TRY(parse_expression());
                JS_TRY(expect(TokenTag::Colon, "':' after a case label"));
            } else if (at(Keyword::Default)) {
                // A second `default` is not refused.
                JS_TRY(advance());
                JS_TRY(expect(TokenTag::Colon, "':' after 'default'"));
            } else {
                return error_here("expected 'case' or 'default' in switch body");
            }
            std::vector<Stmt> body;
            while (!at(Keyword::Case) && !at(Keyword::Default) && !at(TokenTag::RBrace) && !at(TokenTag::Eof))
                body.push_back(JS_TRY(parse_statement()));
            cases.push_back(SwitchCase{std::move(test), std::move(body), merge_spans(case_start, token.span)});
        }
    }
    JS_TRY(expect(TokenTag::RBrace, "'}' to close the switch body"));
    if (auto message = check_switch_redeclaration(cases, is_strict_code())) return error_here(*message);
    return StmtSwitch{std::move(discriminant), std::move(cases), merge_spans(start, token.span)};
}

JsExpected<std::vector<Stmt>> Parser::parse_block_body(std::string_view open_description) {
    JS_TRY(expect(TokenTag::LBrace, open_description));
    std::vector<Stmt> body;
    {
        ContextSave saved(*this);
        ++block_depth;
        while (!at(TokenTag::RBrace) && !at(TokenTag::Eof)) body.push_back(JS_TRY(parse_statement()));
    }
    JS_TRY(expect(TokenTag::RBrace, "'}'"));
    return body;
}

}  // namespace js
