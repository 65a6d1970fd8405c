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

#include <algorithm>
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

[[gnu::noinline]] JsExpected<Stmt> parse_expression_statement(Parser& parser) {
    Expr expr = JS_TRY(parser.parse_expression());
    JS_TRY(parser.consume_semicolon());
    return StmtExpression{std::move(expr)};
}

[[gnu::noinline]] JsExpected<Stmt> parse_declaration_statement(Parser& parser) {
    StmtVariableDeclaration declaration = JS_TRY(parser.parse_declarations());
    JS_TRY(parser.consume_semicolon());
    return declaration;
}

[[gnu::noinline]] JsExpected<Stmt> finish_block(Parser& parser, std::vector<Stmt> body) {
    JS_TRY(parser.expect(TokenTag::RBrace, "'}'"));
    if (auto message = check_block_redeclaration(body, parser.is_strict_code())) return parser.error_here(*message);
    return StmtBlock{std::move(body)};
}

[[gnu::noinline]] JsExpected<Stmt> parse_block_statement(Parser& parser) {
    JS_TRY(parser.expect(TokenTag::LBrace, "'{'"));
    std::vector<Stmt> body;
    {
        ContextSave saved(parser);
        ++parser.block_depth;
        PendingList<Stmt> statements(parser.pending_statements);
        while (!parser.at(TokenTag::RBrace) && !parser.at(TokenTag::Eof))
            statements.push(JS_TRY(parser.parse_statement()));
        body = statements.take();
    }
    return finish_block(parser, std::move(body));
}

[[gnu::noinline]] JsExpected<std::string> parse_label(Parser& parser) {
    std::string label = JS_TRY(parser.parse_binding_identifier("a label name", false));
    JS_TRY(parser.expect(TokenTag::Colon, "':' after a label"));
    return label;
}

// Pushes a label whose item starts at the current token. The labels
// written directly before it label the same item, so they learn from it
// whether that item is a loop.
void enter_jump_label(Parser& parser, const std::string& label, std::uint32_t label_start) {
    const bool loop = parser.at(Keyword::For) || parser.at(Keyword::While) || parser.at(Keyword::Do);
    std::uint32_t chained = label_start;
    for (auto it = parser.jump_labels.rbegin(); it != parser.jump_labels.rend() && it->body_start == chained; ++it) {
        it->loop = loop;
        chained = it->label_start;
    }
    parser.jump_labels.push_back(JumpLabel{label, label_start, parser.token.span.start, loop});
}

// A label is no binding: `eval:` and `arguments:` are fine in strict code.
[[gnu::noinline]] JsExpected<Stmt> parse_labelled_statement(Parser& parser) {
    const Span start = parser.token.span;
    JsExpected<std::string> label = parse_label(parser);
    if (!label) return std::unexpected(std::move(label).error());
    enter_jump_label(parser, *label, start.start);
    JsExpected<Stmt> body = parser.parse_substatement(!parser.is_strict_code(), false);
    parser.jump_labels.pop_back();
    if (!body) return std::unexpected(std::move(body).error());
    return StmtLabelled{std::move(*label), std::move(*body), merge_spans(start, parser.token.span)};
}

// A `break L` must name an enclosing label of the same function body, and
// a `continue L` one that labels a loop.
[[gnu::noinline]] JsExpected<void> check_jump_target(const Parser& parser, bool is_break, const std::string& label,
                                                     Span span) {
    if (!parser.check_jump_labels) return {};
    const auto& labels = parser.jump_labels;
    const auto found = std::find_if(labels.rbegin(), labels.rend(),
                                    [&](const JumpLabel& entry) { return entry.name == label; });
    if (found != labels.rend() && (is_break || found->loop)) return {};
    return syntax_error_at(span, std::string("an undefined '") + (is_break ? "break" : "continue") + "' target '" +
                                     label + "'");
}

[[gnu::noinline]] JsExpected<Stmt> parse_break_or_continue(Parser& parser) {
    const Span keyword = parser.token.span;
    const bool is_break = parser.at(Keyword::Break);
    JS_TRY(parser.skip());
    const Span label_span = parser.token.span;
    std::optional<std::string> label = JS_TRY(parser.take_same_line_identifier());
    if (label) JS_TRY(check_jump_target(parser, is_break, *label, label_span));
    JS_TRY(parser.consume_semicolon());
    if (is_break) return StmtBreak{std::move(label), keyword};
    return StmtContinue{std::move(label), keyword};
}

// An identifier, or outside strict code a word reserved only in strict
// code: a label when `:` follows, else the start of an expression.
[[gnu::noinline]] JsExpected<Stmt> parse_name_statement(Parser& parser) {
    // Most names are followed at once by a punctuator (`a;`, `f(x)`), which
    // is no colon: no lookahead token needs scanning.
    if (parser.lexer.plain_punctuator_ahead() == '\0' && JS_TRY(parser.peek_token()).is(TokenTag::Colon))
        return parse_labelled_statement(parser);
    return parse_expression_statement(parser);
}

[[gnu::noinline]] JsExpected<Stmt> parse_async_function_statement(Parser& parser) {
    JS_TRY(parser.skip());
    return parser.parse_function_declaration(true);
}

[[gnu::noinline]] JsExpected<Stmt> parse_empty_statement(Parser& parser) {
    JS_TRY(parser.skip());
    return StmtEmpty{};
}

// `debugger;`: there is no debugger to stop in, so the statement does
// nothing.
[[gnu::noinline]] JsExpected<Stmt> parse_debugger_statement(Parser& parser) {
    JS_TRY(parser.skip());
    JS_TRY(parser.consume_semicolon());
    return StmtEmpty{};
}

}  // namespace

// The dispatcher stays on the stack while the statement it chose is parsed,
// so it holds no temporaries of its own: every branch hands the whole
// statement to a routine that returns it.
JsExpected<Stmt> Parser::parse_statement() {
    JsExpected<NestingGuard> depth = nest(k_statement_nesting_message);
    if (!depth) return std::unexpected(std::move(depth).error());
    switch (token.kind.tag()) {
    case TokenTag::LBrace:
        return parse_block_statement(*this);
    case TokenTag::Semicolon:
        return parse_empty_statement(*this);
    case TokenTag::Identifier:
        return parse_name_statement(*this);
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
    case Keyword::Debugger:
        return parse_debugger_statement(*this);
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
        if (at_async_function()) return parse_async_function_statement(*this);
        return parse_expression_statement(*this);
    default:
        // Outside strict code the words reserved only there may label.
        if (is_strict_reserved(token.kind) && !is_strict_code()) return parse_name_statement(*this);
        return parse_expression_statement(*this);
    }
}

namespace {

// The kind of the declaration that starts at the current token, moved past
// its keyword (both words of `await using`).
[[gnu::noinline]] JsExpected<DeclKind> parse_declaration_keyword(Parser& parser) {
    DeclKind kind = DeclKind::Var;
    if (parser.at(Keyword::Var)) {
        kind = DeclKind::Var;
    } else if (parser.at(Keyword::Let)) {
        kind = DeclKind::Let;
    } else if (parser.at(Keyword::Const)) {
        kind = DeclKind::Const;
    } else if (parser.at(Keyword::Using)) {
        kind = DeclKind::Using;
    } else if (parser.at(Keyword::Await)) {
        kind = DeclKind::AwaitUsing;
        JS_TRY(parser.skip());  // now at `using`
    } else {
        return parser.error_here("expected a variable declaration");
    }
    if ((kind == DeclKind::Using || kind == DeclKind::AwaitUsing) && parser.block_depth == 0)
        return parser.error_here("'using' declarations may only appear inside a block, function, or loop");
    JS_TRY(parser.skip());
    return kind;
}

// The binding of one declarator, checked against its kind.
[[gnu::noinline]] JsExpected<Pattern> parse_declarator_target(Parser& parser, DeclKind kind) {
    Pattern target = JS_TRY(parser.parse_binding_target());
    const bool is_using = kind == DeclKind::Using || kind == DeclKind::AwaitUsing;
    if (is_using && !target.is<PatternIdentifier>())
        return parser.error_here("'using' declarations may only bind identifiers");
    return target;
}

// One declarator with its optional initialiser, appended to `declarations`.
[[gnu::noinline]] JsExpected<void> parse_declarator(Parser& parser, DeclKind kind,
                                                    std::vector<Declarator>& declarations) {
    const Span start = parser.token.span;
    JsExpected<Pattern> target = parse_declarator_target(parser, kind);
    if (!target) return std::unexpected(std::move(target).error());
    Box<Expr> init;
    if (parser.at(TokenTag::Assign)) {
        JS_TRY(parser.skip());
        init = JS_TRY(parser.parse_assignment());
    } else if ((kind != DeclKind::Var && kind != DeclKind::Let) || !target->is<PatternIdentifier>()) {
        return parser.error_here("missing initializer in declaration");
    }
    declarations.push_back(Declarator{std::move(*target), std::move(init), merge_spans(start, parser.token.span)});
    return {};
}

[[gnu::noinline]] JsExpected<void> check_using_names(const Parser& parser, const std::vector<Declarator>& declarations) {
    std::unordered_set<std::string_view> names;
    for (const Declarator& declarator : declarations) {
        if (!names.insert(declarator.target->as<PatternIdentifier>()->name).second)
            return parser.error_here("duplicate binding in a 'using' declaration");
    }
    return {};
}

[[gnu::noinline]] JsExpected<Stmt> finish_do_while(Parser& parser, Span start, Stmt body) {
    JS_TRY(parser.expect(Keyword::While, "'while' after 'do' body"));
    JS_TRY(parser.expect(TokenTag::LParen, "'('"));
    Expr test = JS_TRY(parser.parse_expression());
    JS_TRY(parser.expect_head_end("')'"));
    // The ordinary statement end: `do x(); while (a) y()` on one line fails.
    JS_TRY(parser.consume_semicolon());
    return StmtDoWhile{std::move(test), std::move(body), merge_spans(start, parser.token.span)};
}

// The label of one switch clause: the test of `case`, nothing for `default`.
[[gnu::noinline]] JsExpected<Box<Expr>> parse_case_label(Parser& parser) {
    Box<Expr> test;
    if (parser.at(Keyword::Case)) {
        JS_TRY(parser.skip());
        test = JS_TRY(parser.parse_expression());
        JS_TRY(parser.expect(TokenTag::Colon, "':' after a case label"));
    } else if (parser.at(Keyword::Default)) {
        // A second `default` is not refused.
        JS_TRY(parser.skip());
        JS_TRY(parser.expect(TokenTag::Colon, "':' after 'default'"));
    } else {
        return parser.error_here("expected 'case' or 'default' in switch body");
    }
    return test;
}

[[gnu::noinline]] JsExpected<void> parse_switch_case(Parser& parser, std::vector<SwitchCase>& cases) {
    const Span start = parser.token.span;
    JsExpected<Box<Expr>> test = parse_case_label(parser);
    if (!test) return std::unexpected(std::move(test).error());
    PendingList<Stmt> body(parser.pending_statements);
    while (!parser.at(Keyword::Case) && !parser.at(Keyword::Default) && !parser.at(TokenTag::RBrace) &&
           !parser.at(TokenTag::Eof))
        body.push(JS_TRY(parser.parse_statement()));
    cases.push_back(SwitchCase{std::move(*test), body.take(), merge_spans(start, parser.token.span)});
    return {};
}

[[gnu::noinline]] JsExpected<Stmt> finish_switch(Parser& parser, Span start, Expr discriminant,
                                                 std::vector<SwitchCase> cases) {
    JS_TRY(parser.expect(TokenTag::RBrace, "'}' to close the switch body"));
    if (auto message = check_switch_redeclaration(cases, parser.is_strict_code())) return parser.error_here(*message);
    return StmtSwitch{std::move(discriminant), std::move(cases), merge_spans(start, parser.token.span)};
}

[[gnu::noinline]] JsExpected<Expr> parse_switch_head(Parser& parser) {
    Expr discriminant = JS_TRY(parser.parse_parenthesized_condition("'(' after 'switch'", "')' after the switch discriminant"));
    JS_TRY(parser.expect(TokenTag::LBrace, "'{' to open the switch body"));
    return discriminant;
}

[[gnu::noinline]] JsExpected<Expr> parse_thrown_value(Parser& parser) {
    JS_TRY(parser.skip());
    if (parser.token.newline_before || parser.at(TokenTag::Semicolon) || parser.at(TokenTag::RBrace) ||
        parser.at(TokenTag::Eof))
        return parser.error_here("throw requires an expression on the same line");
    Expr argument = JS_TRY(parser.parse_expression());
    JS_TRY(parser.consume_semicolon());
    return argument;
}

// The argument of `return`, if any, and the statement's end.
[[gnu::noinline]] JsExpected<Box<Expr>> parse_returned_value(Parser& parser) {
    JS_TRY(parser.skip());
    Box<Expr> argument;
    if (!parser.token.newline_before && !parser.at(TokenTag::Semicolon) && !parser.at(TokenTag::RBrace) &&
        !parser.at(TokenTag::Eof))
        argument = JS_TRY(parser.parse_expression());
    JS_TRY(parser.consume_semicolon());
    return argument;
}

}  // namespace

JsExpected<StmtVariableDeclaration> Parser::parse_declarations() {
    const Span start = token.span;
    JsExpected<DeclKind> kind = parse_declaration_keyword(*this);
    if (!kind) return std::unexpected(std::move(kind).error());
    std::vector<Declarator> declarations;
    do {
        JS_TRY(parse_declarator(*this, *kind, declarations));
    } while (JS_TRY(eat(TokenTag::Comma)));
    if (*kind == DeclKind::Using || *kind == DeclKind::AwaitUsing) JS_TRY(check_using_names(*this, declarations));
    return StmtVariableDeclaration{std::move(declarations), *kind, merge_spans(start, token.span)};
}

JsExpected<std::optional<std::string>> Parser::take_same_line_identifier() {
    if (!at(TokenTag::Identifier) || token.newline_before) return std::nullopt;
    std::string name(token.kind.text());
    JS_TRY(skip());
    return name;
}

JsExpected<Expr> Parser::parse_parenthesized_condition(std::string_view open_description,
                                                       std::string_view close_description) {
    JS_TRY(skip());
    JS_TRY(expect(TokenTag::LParen, open_description));
    Expr condition = JS_TRY(parse_expression());
    JS_TRY(expect_head_end(close_description));
    return condition;
}

JsExpected<Stmt> Parser::parse_while() {
    const Span start = token.span;
    JsExpected<Expr> test = parse_parenthesized_condition("'(' after 'while'", "')'");
    if (!test) return std::unexpected(std::move(test).error());
    JsExpected<Stmt> body = parse_substatement(false, true);
    if (!body) return std::unexpected(std::move(body).error());
    return StmtWhile{std::move(*test), std::move(*body), merge_spans(start, token.span)};
}

JsExpected<Stmt> Parser::parse_do_while() {
    const Span start = token.span;
    JS_TRY(skip());
    JsExpected<Stmt> body = parse_substatement(false, true);
    if (!body) return std::unexpected(std::move(body).error());
    return finish_do_while(*this, start, std::move(*body));
}

JsExpected<Stmt> Parser::parse_with() {
    if (is_strict_code()) return error_here("'with' statements are not allowed in strict mode");
    const Span start = token.span;
    JsExpected<Expr> object = parse_parenthesized_condition("'(' after 'with'", "')'");
    if (!object) return std::unexpected(std::move(object).error());
    JsExpected<Stmt> body = parse_substatement(false, true);
    if (!body) return std::unexpected(std::move(body).error());
    return StmtWith{std::move(*object), std::move(*body), merge_spans(start, token.span)};
}

JsExpected<Stmt> Parser::parse_throw() {
    const Span start = token.span;
    JsExpected<Expr> argument = parse_thrown_value(*this);
    if (!argument) return std::unexpected(std::move(argument).error());
    return StmtThrow{std::move(*argument), merge_spans(start, token.span)};
}

// Where `return` stands is not checked here: a program may return at its
// top level; only class static blocks refuse it. An async generator awaits
// the value it returns, before its finally blocks run and inside its try
// statements: `return v` there stands for `return await v`.
JsExpected<Stmt> Parser::parse_return() {
    const Span start = token.span;
    JsExpected<Box<Expr>> argument = parse_returned_value(*this);
    if (!argument) return std::unexpected(std::move(argument).error());
    if (in_generator && in_async && *argument) {
        const Span span = (*argument)->span();
        *argument = Box<Expr>(Expr(ExprAwait{std::move(*argument), span}));
    }
    return StmtReturn{std::move(*argument), merge_spans(start, token.span)};
}

JsExpected<Stmt> Parser::parse_switch() {
    const Span start = token.span;
    JsExpected<Expr> discriminant = parse_switch_head(*this);
    if (!discriminant) return std::unexpected(std::move(discriminant).error());
    std::vector<SwitchCase> cases;
    {
        ContextSave saved(*this);
        ++block_depth;
        while (!at(TokenTag::RBrace) && !at(TokenTag::Eof)) JS_TRY(parse_switch_case(*this, cases));
    }
    return finish_switch(*this, start, std::move(*discriminant), std::move(cases));
}

namespace {

[[gnu::noinline]] JsExpected<std::vector<Stmt>> finish_block_body(Parser& parser, std::vector<Stmt> body) {
    JS_TRY(parser.expect(TokenTag::RBrace, "'}'"));
    return body;
}

}  // namespace

JsExpected<std::vector<Stmt>> Parser::parse_block_body(std::string_view open_description) {
    JS_TRY(expect(TokenTag::LBrace, open_description));
    std::vector<Stmt> body;
    {
        ContextSave saved(*this);
        ++block_depth;
        PendingList<Stmt> statements(pending_statements);
        while (!at(TokenTag::RBrace) && !at(TokenTag::Eof)) statements.push(JS_TRY(parse_statement()));
        body = statements.take();
    }
    return finish_block_body(*this, std::move(body));
}

}  // namespace js
