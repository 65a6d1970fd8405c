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
#include "parser/parser.hpp"

namespace js {

namespace {

bool is_simple_parameter_list(const std::vector<Param>& params) {
    for (const Param& param : params) {
        if (param.is_rest || param.default_value || !param.pattern->is<PatternIdentifier>()) return false;
    }
    return true;
}

// The first name bound twice by the parameters, all names inside patterns
// counted.
bool has_duplicate_parameter(const std::vector<Param>& params) {
    std::vector<std::string_view> names;
    for (const Param& param : params) collect_bound_names(*param.pattern, names);
    std::unordered_set<std::string_view> seen;
    for (std::string_view name : names) {
        if (!seen.insert(name).second) return true;
    }
    return false;
}

// A name after `function` in an expression follows the function's own kind:
// `(function await() {})` is fine, `(async function await() {})` is not.
bool names_function_expression(Keyword keyword, bool is_generator, bool is_async, bool in_class) {
    if (keyword >= Keyword::As && keyword < Keyword::None) return true;
    if (keyword == Keyword::Await) return !is_async;
    if (keyword == Keyword::Yield) return !is_generator && !in_class;
    return false;
}

}  // namespace

JsExpected<Stmt> Parser::parse_function_declaration(bool is_async) {
    const Span function_span = token.span;
    JS_TRY(advance());
    const bool is_generator = JS_TRY(eat(TokenTag::Star));
    // The name is read under the enclosing context, before the function's
    // own flags take effect.
    std::string name = JS_TRY(parse_binding_identifier("a function name", true));
    FunctionParts parts = JS_TRY(parse_function_params_and_body(is_generator, is_async));
    return StmtFunctionDeclaration{.name = std::move(name),
                                   .params = std::move(parts.params),
                                   .body = std::move(parts.body),
                                   .is_generator = is_generator,
                                   .is_async = is_async,
                                   .is_strict = parts.strict,
                                   .span = merge_spans(function_span, token.span)};
}

JsExpected<Expr> Parser::parse_function_expression(bool is_async) {
    const Span function_span = token.span;
    JS_TRY(advance());
    const bool is_generator = JS_TRY(eat(TokenTag::Star));
    std::optional<std::string> name;
    if (at(TokenTag::Identifier)) {
        name = token.kind.text();
        JS_TRY(advance());
    } else if (at(TokenTag::Keyword) && names_function_expression(token.kind.keyword(), is_generator, is_async, in_class)) {
        name = keyword_to_string(token.kind.keyword());
        JS_TRY(advance());
    }
    FunctionParts parts = JS_TRY(parse_function_params_and_body(is_generator, is_async));
    return ExprFunction{.name = std::move(name),
                        .params = std::move(parts.params),
                        .body = std::move(parts.body),
                        .form = FunctionForm::Normal,
                        .is_generator = is_generator,
                        .is_async = is_async,
                        .is_strict = parts.strict,
                        .span = merge_spans(function_span, token.span)};
}

JsExpected<FunctionParts> Parser::parse_function_params_and_body(bool is_generator, bool is_async) {
    ContextSave saved(*this);
    in_generator = is_generator;
    in_async = is_async;
    strict = strict || in_class;
    ++block_depth;

    // Parameter names meet the strictness in force now: a directive in the
    // body does not reach back to them (its own rules below do).
    std::vector<Param> params = JS_TRY(parse_formal_parameters());
    for (const Param& param : params) {
        std::optional<std::string_view> found = find_yield_or_await_pattern(*param.pattern);
        if (!found && param.default_value) found = find_yield_or_await_expr(*param.default_value);
        if (found) return error_here("a function's own parameters may not contain " + std::string(*found));
    }

    FunctionBody body = JS_TRY(parse_function_body());
    const bool simple = is_simple_parameter_list(params);
    if ((!simple || strict) && has_duplicate_parameter(params))
        return error_here("duplicate parameter name is not allowed here");
    if (!simple && body.has_use_strict)
        return error_here("'use strict' is not allowed in a function with a non-simple parameter list");
    return FunctionParts{std::move(params), std::move(body.statements), strict};
}

JsExpected<FunctionBody> Parser::parse_function_body() {
    JS_TRY(expect(TokenTag::LBrace, "'{' before function body"));
    FunctionBody body;
    bool in_prologue = true;
    while (!at(TokenTag::RBrace) && !at(TokenTag::Eof)) {
        const DirectiveCheck directive = in_prologue ? is_use_strict_directive() : DirectiveCheck::NotAString;
        Stmt stmt = JS_TRY(parse_statement());
        if (in_prologue) {
            const auto* expression = stmt.as<StmtExpression>();
            const bool is_directive = directive != DirectiveCheck::NotAString && expression != nullptr &&
                                      expression->expr && expression->expr->is<ExprString>();
            if (!is_directive) {
                in_prologue = false;
            } else if (directive == DirectiveCheck::UseStrict) {
                strict = true;
                body.has_use_strict = true;
            }
        }
        body.statements.push_back(std::move(stmt));
    }
    JS_TRY(expect(TokenTag::RBrace, "'}' after function body"));
    return body;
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
