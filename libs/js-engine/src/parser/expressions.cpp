// Operator expressions: comma, assignment, `yield`, the conditional
// operator, binary and logical operators by precedence climbing,
// `#name in object`, prefix operators with `delete` and `await`, and
// `++`/`--`.
//
// Nesting: besides the left operand of every binary level and the operand
// of every prefix operator, each recursion that would otherwise grow the
// native stack without bound takes a level of the shared counter too: the
// right side of an assignment, both branches of a conditional, the operand
// of `yield` and the right operand of `**` (the one right-associative binary
// operator; every other right operand climbs to a strictly higher binding
// power, so that recursion is at most a dozen levels deep).

#include <algorithm>
#include <optional>

#include "parser/early_errors.hpp"
#include "parser/parser.hpp"

namespace js {

namespace {

constexpr std::uint8_t k_exponent_bp = 23;

// One row of the binding-power table.
struct BinaryOperator {
    std::uint8_t lbp = 0;
    std::uint8_t rbp = 0;
    bool logical = false;
    BinaryOp binary = BinaryOp::Add;
    LogicalOp logical_op = LogicalOp::And;
};

constexpr BinaryOperator binary(std::uint8_t lbp, BinaryOp op) {
    return BinaryOperator{lbp, static_cast<std::uint8_t>(lbp == k_exponent_bp ? lbp : lbp + 1), false, op,
                          LogicalOp::And};
}
constexpr BinaryOperator logical(std::uint8_t lbp, LogicalOp op) {
    return BinaryOperator{lbp, static_cast<std::uint8_t>(lbp + 1), true, BinaryOp::Add, op};
}

std::optional<BinaryOperator> binary_operator(const TokenKind& kind) {
    switch (kind.tag()) {
    case TokenTag::Nullish: return logical(1, LogicalOp::Nullish);
    case TokenTag::PipePipe: return logical(3, LogicalOp::Or);
    case TokenTag::AmpAmp: return logical(5, LogicalOp::And);
    case TokenTag::Pipe: return binary(7, BinaryOp::BitOr);
    case TokenTag::Caret: return binary(9, BinaryOp::BitXor);
    case TokenTag::Amp: return binary(11, BinaryOp::BitAnd);
    case TokenTag::EqEq: return binary(13, BinaryOp::Eq);
    case TokenTag::NotEq: return binary(13, BinaryOp::NotEq);
    case TokenTag::EqEqEq: return binary(13, BinaryOp::StrictEq);
    case TokenTag::NotEqEq: return binary(13, BinaryOp::StrictNotEq);
    case TokenTag::Lt: return binary(15, BinaryOp::Lt);
    case TokenTag::Gt: return binary(15, BinaryOp::Gt);
    case TokenTag::LtEq: return binary(15, BinaryOp::LtEq);
    case TokenTag::GtEq: return binary(15, BinaryOp::GtEq);
    case TokenTag::Shl: return binary(17, BinaryOp::Shl);
    case TokenTag::Shr: return binary(17, BinaryOp::Shr);
    case TokenTag::UShr: return binary(17, BinaryOp::UShr);
    case TokenTag::Plus: return binary(19, BinaryOp::Add);
    case TokenTag::Minus: return binary(19, BinaryOp::Sub);
    case TokenTag::Star: return binary(21, BinaryOp::Mul);
    case TokenTag::Slash: return binary(21, BinaryOp::Div);
    case TokenTag::Percent: return binary(21, BinaryOp::Mod);
    case TokenTag::StarStar: return binary(k_exponent_bp, BinaryOp::Exp);
    case TokenTag::Keyword:
        if (kind.keyword() == Keyword::In) return binary(15, BinaryOp::In);
        if (kind.keyword() == Keyword::Instanceof) return binary(15, BinaryOp::Instanceof);
        return std::nullopt;
    default: return std::nullopt;
    }
}

std::optional<AssignOp> assign_operator(TokenTag tag) {
    switch (tag) {
    case TokenTag::Assign: return AssignOp::Assign;
    case TokenTag::PlusAssign: return AssignOp::Add;
    case TokenTag::MinusAssign: return AssignOp::Sub;
    case TokenTag::StarAssign: return AssignOp::Mul;
    case TokenTag::SlashAssign: return AssignOp::Div;
    case TokenTag::PercentAssign: return AssignOp::Mod;
    case TokenTag::StarStarAssign: return AssignOp::Exp;
    case TokenTag::ShlAssign: return AssignOp::Shl;
    case TokenTag::ShrAssign: return AssignOp::Shr;
    case TokenTag::UShrAssign: return AssignOp::UShr;
    case TokenTag::AmpAssign: return AssignOp::BitAnd;
    case TokenTag::PipeAssign: return AssignOp::BitOr;
    case TokenTag::CaretAssign: return AssignOp::BitXor;
    case TokenTag::AmpAmpAssign: return AssignOp::And;
    case TokenTag::PipePipeAssign: return AssignOp::Or;
    case TokenTag::NullishAssign: return AssignOp::Nullish;
    default: return std::nullopt;
    }
}

std::optional<UnaryOp> prefix_operator(const TokenKind& kind) {
    switch (kind.tag()) {
    case TokenTag::Minus: return UnaryOp::Minus;
    case TokenTag::Plus: return UnaryOp::Plus;
    case TokenTag::Bang: return UnaryOp::Not;
    case TokenTag::Tilde: return UnaryOp::BitNot;
    case TokenTag::Keyword:
        if (kind.keyword() == Keyword::Typeof) return UnaryOp::Typeof;
        if (kind.keyword() == Keyword::Void) return UnaryOp::Void;
        if (kind.keyword() == Keyword::Delete) return UnaryOp::Delete;
        return std::nullopt;
    default: return std::nullopt;
    }
}

bool span_within(Span inner, Span outer) { return inner.start >= outer.start && inner.end <= outer.end; }

bool is_literal_target(const Expr& expr) { return expr.is<ExprObject>() || expr.is<ExprArray>(); }

}  // namespace

JsExpected<Expr> Parser::parse_expression() {
    Expr first = JS_TRY(parse_assignment());
    if (!at(TokenTag::Comma)) return first;
    std::vector<Expr> exprs;
    exprs.push_back(std::move(first));
    while (at(TokenTag::Comma)) {
        JS_TRY(advance());
        exprs.push_back(JS_TRY(parse_assignment()));
    }
    const Span span = merge_spans(exprs.front().span(), exprs.back().span());
    return ExprSequence{std::move(exprs), span};
}

JsExpected<Expr> Parser::parse_assignment() {
    if (in_generator && at(Keyword::Yield)) return parse_yield();
    std::optional<Expr> arrow = JS_TRY(parse_arrow_or_assignment());
    if (arrow) return std::move(*arrow);

    Expr target = JS_TRY(parse_conditional());
    const std::optional<AssignOp> op = assign_operator(token.kind.tag());
    if (!op) return target;
    const Span op_span = token.span;

    const bool literal = is_literal_target(target);
    // A parenthesised literal is an expression, never a pattern:
    // `({a}) = b` is refused like any other non-target.
    const bool valid_target = literal ? *op == AssignOp::Assign && !parenthesized
                                      : target.is<ExprIdentifier>() || target.is<ExprMember>();
    if (!valid_target) return syntax_error_at(op_span, "invalid assignment target");
    if (literal) {
        const Span literal_span = target.span();
        std::erase_if(pending_errors,
                      [&](const PendingError& error) { return span_within(error.span, literal_span); });
        JS_TRY(check_assignment_pattern(*this, target));
    }
    if (is_strict_code() && is_eval_or_arguments(target))
        return syntax_error_at(op_span, "'eval' and 'arguments' may not be assigned in strict mode");
    const bool name_anonymous = target.is<ExprIdentifier>() && !parenthesized;

    JS_TRY(advance());
    Expr value;
    {
        NestingGuard depth = JS_TRY(nest(k_expression_nesting_message));
        value = JS_TRY(parse_assignment());
    }
    const Span span = merge_spans(target.span(), value.span());
    return ExprAssign{*op, std::move(target), std::move(value), name_anonymous, span};
}

JsExpected<Expr> Parser::parse_yield() {
    const Span yield_span = token.span;
    JS_TRY(advance());
    if (token.newline_before) return ExprYield{nullptr, false, yield_span};
    bool delegate = false;
    if (at(TokenTag::Star)) {
        delegate = true;
        JS_TRY(advance());
    } else {
        switch (token.kind.tag()) {
        case TokenTag::RBrace:
        case TokenTag::RParen:
        case TokenTag::RBracket:
        case TokenTag::Semicolon:
        case TokenTag::Comma:
        case TokenTag::Colon:
        case TokenTag::Eof:
            return ExprYield{nullptr, false, yield_span};
        default:
            break;
        }
    }
    NestingGuard depth = JS_TRY(nest(k_expression_nesting_message));
    Expr argument = JS_TRY(parse_assignment());
    const Span span = merge_spans(yield_span, argument.span());
    return ExprYield{std::move(argument), delegate, span};
}

JsExpected<Expr> Parser::parse_conditional() {
    Expr test = JS_TRY(parse_binary(0));
    if (!at(TokenTag::Question)) return test;
    JS_TRY(advance());
    NestingGuard depth = JS_TRY(nest(k_expression_nesting_message));
    Expr consequent = JS_TRY(parse_assignment());
    JS_TRY(expect(TokenTag::Colon, "':' in conditional expression"));
    Expr alternate = JS_TRY(parse_assignment());
    const Span span = merge_spans(test.span(), alternate.span());
    return ExprConditional{std::move(test), std::move(consequent), std::move(alternate), span};
}

JsExpected<Expr> Parser::parse_binary(std::uint8_t min_bp) {
    Expr left;
    if (min_bp <= 15 && at(TokenTag::PrivateName)) {
        left = JS_TRY(parse_private_in());
    } else {
        NestingGuard depth = JS_TRY(nest(k_expression_nesting_message));
        left = JS_TRY(parse_unary());
    }
    for (;;) {
        const std::optional<BinaryOperator> op = binary_operator(token.kind);
        if (!op || op->lbp < min_bp) return left;
        JS_TRY(advance());
        Expr right;
        if (op->lbp == k_exponent_bp) {
            NestingGuard depth = JS_TRY(nest(k_expression_nesting_message));
            right = JS_TRY(parse_binary(op->rbp));
        } else {
            right = JS_TRY(parse_binary(op->rbp));
        }
        const Span span = merge_spans(left.span(), right.span());
        if (op->logical) {
            left = ExprLogical{op->logical_op, std::move(left), std::move(right), span};
        } else {
            left = ExprBinary{op->binary, std::move(left), std::move(right), span};
        }
    }
}

JsExpected<Expr> Parser::parse_private_in() {
    std::string name = token.kind.text();
    const Span name_span = token.span;
    JS_TRY(advance());
    if (!at(Keyword::In)) return error_here("a private name is only valid as the left operand of 'in'");
    JS_TRY(advance());
    Expr object = JS_TRY(parse_binary(16));
    const Span span = merge_spans(name_span, object.span());
    return ExprPrivateIn{std::move(name), std::move(object), span};
}

JsExpected<Expr> Parser::parse_unary() {
    const Span op_span = token.span;
    if (in_async && at(Keyword::Await)) {
        JS_TRY(advance());
        NestingGuard depth = JS_TRY(nest(k_expression_nesting_message));
        Expr operand = JS_TRY(parse_unary());
        const Span span = merge_spans(op_span, operand.span());
        return ExprAwait{std::move(operand), span};
    }
    if (const std::optional<UnaryOp> op = prefix_operator(token.kind)) {
        JS_TRY(advance());
        NestingGuard depth = JS_TRY(nest(k_expression_nesting_message));
        Expr operand = JS_TRY(parse_unary());
        if (*op == UnaryOp::Delete) {
            const auto* member = operand.as<ExprMember>();
            if (member != nullptr && member->property.is<MemberPropPrivate>())
                return error_here("private fields can not be deleted");
            // Tests `strict` alone: class bodies set it together with
            // in_class.
            if (strict && operand.is<ExprIdentifier>())
                return error_here("a variable may not be deleted in strict mode");
        }
        const Span span = merge_spans(op_span, operand.span());
        return ExprUnary{*op, std::move(operand), span};
    }
    if (at(TokenTag::PlusPlus) || at(TokenTag::MinusMinus)) {
        const UpdateOp op = at(TokenTag::PlusPlus) ? UpdateOp::Increment : UpdateOp::Decrement;
        JS_TRY(advance());
        NestingGuard depth = JS_TRY(nest(k_expression_nesting_message));
        Expr operand = JS_TRY(parse_unary());
        if (is_strict_code() && is_eval_or_arguments(operand))
            return error_here("'eval' and 'arguments' may not be updated in strict mode");
        const Span span = merge_spans(op_span, operand.span());
        return ExprUpdate{op, true, std::move(operand), span};
    }

    Expr operand = JS_TRY(parse_call_member());
    if ((at(TokenTag::PlusPlus) || at(TokenTag::MinusMinus)) && !token.newline_before) {
        if (is_strict_code() && is_eval_or_arguments(operand))
            return error_here("'eval' and 'arguments' may not be updated in strict mode");
        const UpdateOp op = at(TokenTag::PlusPlus) ? UpdateOp::Increment : UpdateOp::Decrement;
        const Span span = merge_spans(operand.span(), token.span);
        JS_TRY(advance());
        return ExprUpdate{op, false, std::move(operand), span};
    }
    return operand;
}

}  // namespace js
