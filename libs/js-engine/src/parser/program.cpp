// The program entry: the directive prologue, the statement loop, the passes
// that run over the finished program, and automatic semicolon insertion.

#include <algorithm>
#include <utility>
#include <vector>

#include "js/parser.hpp"
#include "parser/parser.hpp"
#include "parser/scope_analysis.hpp"
#include "base/every_run_code.hpp"

namespace js {

namespace {

// The cover-grammar error to report: the smallest span (by start, then end);
// among equal spans the one recorded first.
const PendingError& first_pending_error(const std::vector<PendingError>& errors) {
    return *std::min_element(errors.begin(), errors.end(), [](const PendingError& a, const PendingError& b) {
        if (a.span.start != b.span.start) return a.span.start < b.span.start;
        return a.span.end < b.span.end;
    });
}

bool is_string_statement(const Stmt& stmt) {
    const auto* expression = stmt.as<StmtExpression>();
    return expression != nullptr && expression->expr && expression->expr->is<ExprString>();
}

// The program's statement list grows ahead of push_back's doubling: the
// statements so far predict how many the rest of the source holds (in a
// script of uniform tiny statements, exactly), and a list reserved for them
// is neither copied again nor left half empty. Between two and four times
// the count so far, so a run of tiny statements before a long one reserves
// little more than doubling would. Short lists just double.
class StatementListGrowth {
public:
    explicit StatementListGrowth(const Lexer& lexer) noexcept : m_lexer(lexer) {}

    // Before `body` takes one more statement, the source up to code point
    // `consumed` holding every statement so far and that one.
    void before_push(std::vector<Stmt>& body, std::uint32_t consumed) {
        const std::size_t size = body.size();
        if (size < k_projected_from || size < body.capacity() || consumed == 0) return;
        if (m_total == 0) m_total = m_lexer.len();  // once, and only for a long list
        const double count = static_cast<double>(size + 1);
        const double projected = count * static_cast<double>(m_total) / static_cast<double>(consumed);
        // A sixteenth more, so that slightly longer statements later on do
        // not cost one last doubling.
        const double wanted = std::clamp(projected * k_margin, 2.0 * count, 4.0 * count);
        body.reserve(static_cast<std::size_t>(wanted));
    }

private:
    static constexpr std::size_t k_projected_from = 16;
    static constexpr double k_margin = 1.0 + 1.0 / 16.0;
    const Lexer& m_lexer;
    std::size_t m_total = 0;  // code points of the source, once counted
};

}  // namespace

JsExpected<void> Parser::consume_semicolon() {
    if (at(TokenTag::Semicolon)) {
        JS_TRY(skip());
        return {};
    }
    if (at(TokenTag::RBrace) || at(TokenTag::Eof) || token.newline_before) return {};
    return error_here("expected ';'");
}

DirectiveCheck Parser::is_use_strict_directive() const {
    if (!at(TokenTag::String)) return DirectiveCheck::NotAString;
    // Written without escapes: an escape such as 'use\x20strict' cooks to
    // the same value but is not the directive. The quotes and the ten
    // characters of the value span twelve code points; any escape or line
    // continuation would make the literal longer.
    constexpr std::uint32_t k_directive_length = 12;
    const bool exact = token.kind.text() == "use strict" && token.span.end - token.span.start == k_directive_length;
    return exact ? DirectiveCheck::UseStrict : DirectiveCheck::NotUseStrict;
}

VARN_EVERY_RUN JsExpected<Program> parse_program(std::string_view source, std::uint64_t pattern_step_limit) {
    Parser parser = JS_TRY(Parser::create(source));
    parser.pattern_step_limit = pattern_step_limit;
    Program program;
    // The statements during which the parse consumed a class or a private
    // name: only they can fail the class early-error pass.
    std::vector<bool> has_class_marks;
    bool in_prologue = true;
    StatementListGrowth growth(parser.lexer);
    while (!parser.at(TokenTag::Eof)) {
        const DirectiveCheck directive = in_prologue ? parser.is_use_strict_directive() : DirectiveCheck::NotAString;
        const std::size_t marks_before = parser.class_marks.size();
        // Moved once, straight into the list: a script of tiny statements
        // pays for every move of one.
        JsExpected<Stmt> stmt = parser.parse_statement();
        if (!stmt) return std::unexpected(std::move(stmt).error());
        growth.before_push(program.body, parser.token.span.start);
        program.body.push_back(std::move(*stmt));
        has_class_marks.push_back(parser.class_marks.size() != marks_before);
        if (in_prologue) {
            if (directive != DirectiveCheck::NotAString && is_string_statement(program.body.back())) {
                if (directive == DirectiveCheck::UseStrict) parser.strict = true;
            } else {
                in_prologue = false;
            }
        }
    }

    PrivateNameScopes scopes;
    for (std::size_t i = 0; i < program.body.size(); ++i) {
        if (has_class_marks[i]) JS_TRY(check_class_early_errors(parser, program.body[i], scopes));
    }

    if (!parser.pending_errors.empty()) {
        const PendingError& error = first_pending_error(parser.pending_errors);
        return syntax_error_at(error.span, error.message);
    }

    program.is_strict = parser.strict;
    program.pattern_steps = parser.pattern_steps;
    return analyze_function_scope(std::move(program));
}

}  // namespace js
