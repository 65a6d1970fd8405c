// Functions that begin with `function` (plain, generator, async, async
// generator), the parameters-and-body routine every non-arrow function
// shares (object-literal and class methods and accessors included), the
// function body with its directive prologue, and the walk that collects the
// names a statement declares with `var`.
//
// Context: a function's own generator and async flags, and strictness, hold
// from its parameter list to the end of its body and are put back on every
// way out (ContextSave). Strictness flows inwards only: a "use strict"
// directive makes the rest of its body strict, and the node records the
// strictness at the end of the body so the interpreter runs it that way.

#include <string>
#include <unordered_set>

#include "parser/early_errors.hpp"
#include "parser/parameter_rules.hpp"
#include "parser/parser.hpp"

namespace js {

namespace {

// A name after `function` in an expression follows the function's own kind:
// `(function await() {})` is fine, `(async function await() {})` is not.
bool names_function_expression(Keyword keyword, bool is_generator, bool is_async, bool in_class) {
    if (keyword >= Keyword::As && keyword < Keyword::None) return true;
    if (keyword == Keyword::Await) return !is_async;
    if (keyword == Keyword::Yield) return !is_generator && !in_class;
    return false;
}

// `function`, an optional `*` and the declaration's name, read under the
// enclosing context (the function's own flags are not in force yet).
[[gnu::noinline]] JsExpected<std::string> parse_declaration_head(Parser& parser, bool& is_generator) {
    JS_TRY(parser.skip());
    is_generator = JS_TRY(parser.eat(TokenTag::Star));
    return parser.parse_binding_identifier("a function name", true);
}

// `function`, an optional `*` and the expression's optional name.
[[gnu::noinline]] JsExpected<std::optional<std::string>> parse_expression_head(Parser& parser, bool is_async,
                                                                               bool& is_generator) {
    JS_TRY(parser.skip());
    is_generator = JS_TRY(parser.eat(TokenTag::Star));
    std::optional<std::string> name;
    if (parser.at(TokenTag::Identifier)) {
        name = parser.token.kind.text();
    } else if (parser.at(TokenTag::Keyword) &&
               names_function_expression(parser.token.kind.keyword(), is_generator, is_async, parser.in_class)) {
        name = keyword_to_string(parser.token.kind.keyword());
    } else {
        return name;
    }
    JS_TRY(parser.skip());
    return name;
}

// The parameter list with the rule on `yield` and `await` inside it.
[[gnu::noinline]] JsExpected<std::vector<Param>> parse_checked_parameters(Parser& parser) {
    std::vector<Param> params = JS_TRY(parser.parse_formal_parameters());
    if (auto found = find_yield_or_await_in_params(params))
        return parser.error_here("a function's own parameters may not contain " + std::string(*found));
    return params;
}

// The rules that need the body: duplicates when the list is not simple or
// the function is strict, and no "use strict" with a non-simple list.
[[gnu::noinline]] JsExpected<void> check_parameters_after_body(const Parser& parser, const std::vector<Param>& params,
                                                               bool has_use_strict) {
    const bool simple = is_simple_parameter_list(params);
    if ((!simple || parser.strict) && has_duplicate_parameter(params))
        return parser.error_here("duplicate parameter name is not allowed here");
    if (!simple && has_use_strict)
        return parser.error_here("'use strict' is not allowed in a function with a non-simple parameter list");
    if (has_use_strict) {
        if (auto message = strict_parameter_name_error(params)) return parser.error_here(*message);
    }
    return {};
}

// Whether the statement just parsed keeps the directive prologue open: an
// expression statement that is a string literal and nothing more, begun by
// a string token.
bool continues_prologue(DirectiveCheck directive, const Stmt& stmt) {
    const auto* expression = stmt.as<StmtExpression>();
    return directive != DirectiveCheck::NotAString && expression != nullptr && expression->expr &&
           expression->expr->is<ExprString>();
}

[[gnu::noinline]] JsExpected<FunctionBody> finish_function_body(Parser& parser, FunctionBody body) {
    JS_TRY(parser.expect(TokenTag::RBrace, "'}' after function body"));
    return body;
}

}  // namespace

bool is_simple_parameter_list(const std::vector<Param>& params) {
    for (const Param& param : params) {
        if (param.is_rest || param.default_value || !param.pattern->is<PatternIdentifier>()) return false;
    }
    return true;
}

bool has_duplicate_parameter(const std::vector<Param>& params) {
    std::vector<std::string_view> names;
    for (const Param& param : params) collect_bound_names(*param.pattern, names);
    std::unordered_set<std::string_view> seen;
    for (std::string_view name : names) {
        if (!seen.insert(name).second) return true;
    }
    return false;
}

std::optional<std::string> strict_parameter_name_error(const std::vector<Param>& params) {
    std::vector<std::string_view> names;
    for (const Param& param : params) collect_bound_names(*param.pattern, names);
    for (std::string_view name : names) {
        const Keyword keyword = keyword_lookup(name);
        if (keyword >= Keyword::Static && keyword <= Keyword::Public)
            return "'" + std::string(name) + "' is a reserved word in strict mode";
    }
    return std::nullopt;
}

std::optional<std::string_view> find_yield_or_await_in_params(const std::vector<Param>& params) {
    for (const Param& param : params) {
        if (auto found = find_yield_or_await_pattern(*param.pattern)) return found;
        if (param.default_value) {
            if (auto found = find_yield_or_await_expr(*param.default_value)) return found;
        }
    }
    return std::nullopt;
}

JsExpected<Stmt> Parser::parse_function_declaration(bool is_async) {
    const Span function_span = token.span;
    bool is_generator = false;
    JsExpected<std::string> name = parse_declaration_head(*this, is_generator);
    if (!name) return std::unexpected(std::move(name).error());
    JsExpected<FunctionParts> parts = parse_function_params_and_body(is_generator, is_async);
    if (!parts) return std::unexpected(std::move(parts).error());
    return StmtFunctionDeclaration{.name = std::move(*name),
                                   .params = std::move(parts->params),
                                   .body = std::move(parts->body),
                                   .is_generator = is_generator,
                                   .is_async = is_async,
                                   .is_strict = parts->strict,
                                   .span = merge_spans(function_span, token.span),
                                   .mentions_arguments = parts->mentions_arguments};
}

JsExpected<Expr> Parser::parse_function_expression(bool is_async) {
    const Span function_span = token.span;
    bool is_generator = false;
    JsExpected<std::optional<std::string>> name = parse_expression_head(*this, is_async, is_generator);
    if (!name) return std::unexpected(std::move(name).error());
    JsExpected<FunctionParts> parts = parse_function_params_and_body(is_generator, is_async);
    if (!parts) return std::unexpected(std::move(parts).error());
    return ExprFunction{.name = std::move(*name),
                        .params = std::move(parts->params),
                        .body = std::move(parts->body),
                        .form = FunctionForm::Normal,
                        .is_generator = is_generator,
                        .is_async = is_async,
                        .is_strict = parts->strict,
                        .span = merge_spans(function_span, token.span),
                        .mentions_arguments = parts->mentions_arguments};
}

JsExpected<FunctionParts> Parser::parse_function_params_and_body(bool is_generator, bool is_async) {
    // Functions nest through defaults and bodies (`function (a = function
    // (b = ...`) with no statement or operator level in between, so each
    // takes a level itself.
    JsExpected<NestingGuard> depth = nest(k_expression_nesting_message);
    if (!depth) return std::unexpected(std::move(depth).error());
    ContextSave saved(*this);
    in_generator = is_generator;
    in_async = is_async;
    strict = strict || in_class;
    ++block_depth;
    const std::uint64_t arguments_before = arguments_tokens;
    // Parameter names meet the strictness in force now: a directive in the
    // body does not reach back to them (the rules after the body do).
    JsExpected<std::vector<Param>> params = parse_checked_parameters(*this);
    if (!params) return std::unexpected(std::move(params).error());
    JsExpected<FunctionBody> body = parse_function_body();
    if (!body) return std::unexpected(std::move(body).error());
    JS_TRY(check_parameters_after_body(*this, *params, body->has_use_strict));
    return FunctionParts{std::move(*params), std::move(body->statements), strict, arguments_tokens != arguments_before};
}

JsExpected<FunctionBody> Parser::parse_function_body(JumpLabels jumps) {
    JS_TRY(expect(TokenTag::LBrace, "'{' before function body"));
    // Labels do not reach into a nested function.
    JumpLabelScope labels(*this, jumps);
    FunctionBody body;
    PendingList<Stmt> statements(pending_statements);
    bool in_prologue = true;
    while (!at(TokenTag::RBrace) && !at(TokenTag::Eof)) {
        const DirectiveCheck directive = in_prologue ? is_use_strict_directive() : DirectiveCheck::NotAString;
        statements.push(JS_TRY(parse_statement()));
        if (!in_prologue) continue;
        if (!continues_prologue(directive, statements.back())) {
            in_prologue = false;
        } else if (directive == DirectiveCheck::UseStrict) {
            // Strict from here on, for the rest of the body and everything
            // nested in it.
            strict = true;
            body.has_use_strict = true;
        }
    }
    body.statements = statements.take();
    return finish_function_body(*this, std::move(body));
}

// ---------------------------------------------------------------------------
// Var-declared names

namespace {

void collect_var_names_in_list(const std::vector<Stmt>& stmts, std::vector<std::string_view>& names) {
    for (const Stmt& stmt : stmts) collect_var_declared_names(stmt, names);
}

void collect_declarator_names(const std::vector<Declarator>& declarations, std::vector<std::string_view>& names) {
    for (const Declarator& declarator : declarations) collect_bound_names(*declarator.target, names);
}

void collect_for_target_names(const ForTarget& left, const std::optional<DeclKind>& kind,
                              std::vector<std::string_view>& names) {
    if (kind != DeclKind::Var) return;
    if (const auto* pattern = left.as<ForTargetPattern>()) collect_bound_names(*pattern->pattern, names);
}

}  // namespace

// Recursion follows statement nesting only, which the parser's nesting limit
// bounds; expressions (and the functions inside them) are never entered.
void collect_var_declared_names(const Stmt& stmt, std::vector<std::string_view>& names) {
    switch (stmt.kind()) {
    case StmtKind::VariableDeclaration: {
        const auto& declaration = *stmt.as<StmtVariableDeclaration>();
        if (declaration.kind == DeclKind::Var) collect_declarator_names(declaration.declarations, names);
        return;
    }
    case StmtKind::Block:
        collect_var_names_in_list(stmt.as<StmtBlock>()->body, names);
        return;
    case StmtKind::If: {
        const auto& if_stmt = *stmt.as<StmtIf>();
        collect_var_declared_names(*if_stmt.consequent, names);
        if (if_stmt.alternate) collect_var_declared_names(*if_stmt.alternate, names);
        return;
    }
    case StmtKind::While:
        collect_var_declared_names(*stmt.as<StmtWhile>()->body, names);
        return;
    case StmtKind::DoWhile:
        collect_var_declared_names(*stmt.as<StmtDoWhile>()->body, names);
        return;
    case StmtKind::For: {
        const auto& for_stmt = *stmt.as<StmtFor>();
        if (for_stmt.init) {
            if (const auto* declaration = for_stmt.init->as<ForInitDeclaration>();
                declaration != nullptr && declaration->kind == DeclKind::Var)
                collect_declarator_names(declaration->declarations, names);
        }
        collect_var_declared_names(*for_stmt.body, names);
        return;
    }
    case StmtKind::ForIn: {
        const auto& for_in = *stmt.as<StmtForIn>();
        collect_for_target_names(for_in.left, for_in.kind, names);
        collect_var_declared_names(*for_in.body, names);
        return;
    }
    case StmtKind::ForOf: {
        const auto& for_of = *stmt.as<StmtForOf>();
        collect_for_target_names(for_of.left, for_of.kind, names);
        collect_var_declared_names(*for_of.body, names);
        return;
    }
    case StmtKind::Try: {
        const auto& try_stmt = *stmt.as<StmtTry>();
        collect_var_names_in_list(try_stmt.block, names);
        if (try_stmt.handler) collect_var_names_in_list(*try_stmt.handler, names);
        if (try_stmt.finalizer) collect_var_names_in_list(*try_stmt.finalizer, names);
        return;
    }
    case StmtKind::Switch:
        for (const SwitchCase& clause : stmt.as<StmtSwitch>()->cases) collect_var_names_in_list(clause.body, names);
        return;
    case StmtKind::Labelled:
        collect_var_declared_names(*stmt.as<StmtLabelled>()->body, names);
        return;
    case StmtKind::Expression:
    case StmtKind::Empty:
    case StmtKind::FunctionDeclaration:
    case StmtKind::Return:
    case StmtKind::With:  // not entered: this walk stops at `with` bodies
    case StmtKind::Break:
    case StmtKind::Continue:
    case StmtKind::Throw:
    case StmtKind::ClassDeclaration:
        return;
    }
}

}  // namespace js
