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

// Binding power of `**`, the highest in the table. It is named because it marks right
// associativity in `binary` and the extra nesting level in `build_binary`.
constexpr std::uint8_t k_exponent_bp = 23;

// The right operand is parsed with `rbp` as its minimum. With `lbp + 1` an equal operator stops
// that inner parse, so `a - b - c` (19, then 20) groups as `(a - b) - c`. `**` keeps 23 on both
// sides, so `a ** b ** c` groups as `a ** (b ** c)`.
constexpr BinaryOperator binary(std::uint8_t lbp, BinaryOp op) {
    return BinaryOperator{lbp, static_cast<std::uint8_t>(lbp == k_exponent_bp ? lbp : lbp + 1), false, op,
                          LogicalOp::And};
}
// The BinaryOp here is only a filler, as the LogicalOp is in `binary`: `build_binary` reads the
// `logical` flag first and then just the matching one of the two.
constexpr BinaryOperator logical(std::uint8_t lbp, LogicalOp op) {
    return BinaryOperator{lbp, static_cast<std::uint8_t>(lbp + 1), true, BinaryOp::Add, op};
}

// Left binding powers are odd and two apart, so `lbp + 1` falls between two levels and never
// reaches the next one. The lowest is 1, which lets a minimum of 0 accept every operator. An empty
// result ends the operand chain in `parse_binary`.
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
        // `in` and `instanceof` arrive as keywords rather than punctuation, which is why this
        // function takes the whole token kind and not just its tag. They share level 15 with the
        // relational operators.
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

// Object and array literals can be destructuring patterns, but only for plain `=`: `[a] = b` may
// pass where `[a] += b` is refused in `build_assignment`.
bool is_literal_target(const Expr& expr) { return expr.is<ExprObject>() || expr.is<ExprArray>(); }

}  // namespace

// The routines on the recursive path (comma, assignment, conditional,
// binary, unary) keep their frames small, since every nesting level stacks
// several of them: a result is built in place in the caller's return slot
// (one named JsExpected per routine, returned on every path) and the bulky
// work of the rarer forms lives in separate, non-inlined routines.

JsExpected<Expr> Parser::parse_expression() {
    // A lone expression is returned as it is. Only a comma after it produces an ExprSequence, and
    // that one is flat: `a, b, c` gives one node with three entries.
    JsExpected<Expr> result = parse_assignment();
    if (result && at(TokenTag::Comma)) parse_sequence_rest(result);
    return result;
}

[[gnu::noinline]] void Parser::parse_sequence_rest(JsExpected<Expr>& result) {
    std::vector<Expr> exprs;
    // From here `*result` is moved-from, so every way out of this function has to assign `result`
    // again, either an error or the finished sequence.
    exprs.push_back(std::move(*result));
    while (at(TokenTag::Comma)) {
        if (JsExpected<void> skipped = skip(); !skipped) {
            result = std::unexpected(std::move(skipped.error()));
            return;
        }
        JsExpected<Expr> next = parse_assignment();
        if (!next) {
            result = std::move(next);
            return;
        }
        exprs.push_back(std::move(*next));
    }
    const Span span = merge_spans(exprs.front().span(), exprs.back().span());
    result = ExprSequence{std::move(exprs), span};
}

JsExpected<Expr> Parser::parse_assignment() {
    // Outside generators `yield` is not treated as an operator here and goes down the ordinary
    // expression path.
    const bool is_yield = in_generator && at(Keyword::Yield);
    bool is_arrow = false;
    JsExpected<Expr> result = is_yield ? parse_yield() : parse_arrow_or_conditional(is_arrow);
    // A yield expression or an arrow function is complete: no assignment
    // operator applies to it.
    if (result && !is_yield && !is_arrow) {
        // The target has already been parsed as a conditional expression by now, and
        // `build_assignment` decides whether it can be assigned to. So `a + b = c` gets as far as
        // the `=` and is refused there.
        if (const std::optional<AssignOp> op = assign_operator(token.kind.tag())) parse_assignment_rest(result, *op);
    }
    return result;
}

// Tries the arrow form before the ordinary one, because `(a, b) => a` starts just like a
// parenthesised expression. A filled optional is a finished expression, while an empty one hands
// over to `parse_conditional`. `is_arrow` tells `parse_assignment` not to look for an assignment
// operator afterwards.
[[gnu::noinline]] JsExpected<Expr> Parser::parse_arrow_or_conditional(bool& is_arrow) {
    JsExpected<std::optional<Expr>> arrow = parse_arrow_or_assignment();
    if (!arrow) return std::unexpected(std::move(arrow.error()));
    is_arrow = arrow->has_value();
    if (is_arrow) return std::move(**arrow);
    return parse_conditional();
}

// JS_TRY leaves the enclosing function with the error, so the fallible steps sit in
// `build_assignment`, which returns a JsExpected. This wrapper stores its outcome, value or error,
// back into the caller's slot. `parse_conditional_rest` and `parse_binary_rest` work the same way.
[[gnu::noinline]] void Parser::parse_assignment_rest(JsExpected<Expr>& result, AssignOp op) {
    JsExpected<Expr> assignment = build_assignment(std::move(*result), op);
    result = std::move(assignment);
}

JsExpected<Expr> Parser::build_assignment(Expr target, AssignOp op) {
    // The current token is still the assignment operator, so its span must be taken before `skip`
    // below. Target errors point at the operator.
    const Span op_span = token.span;
    const bool literal = is_literal_target(target);
    // A parenthesised literal is an expression, never a pattern:
    // `({a}) = b` is refused like any other non-target.
    const bool valid_target =
        literal ? op == AssignOp::Assign && !parenthesized
                : target.is<ExprIdentifier>() || (target.is<ExprMember>() && !is_optional_chain(target));
    if (!valid_target) return syntax_error_at(op_span, "invalid assignment target");
    if (literal) {
        // The `=` settles that the literal is a pattern, so errors held back inside its span no
        // longer apply. What remains is to check that its contents are valid as a pattern.
        drop_pending_errors_within(target.span());
        JS_TRY(check_assignment_pattern(*this, target));
    }
    if (is_strict_code() && is_eval_or_arguments(target))
        return syntax_error_at(op_span, "'eval' and 'arguments' may not be assigned in strict mode");
    // True only for a bare identifier target, so `f = ...` qualifies but `(f) = ...` and `o.f =
    // ...` do not. It is read before the right side is parsed, while `parenthesized` still
    // describes the target.
    const bool name_anonymous = target.is<ExprIdentifier>() && !parenthesized;

    JS_TRY(skip());
    NestingGuard depth = JS_TRY(nest(k_expression_nesting_message));
    // Recursing into `parse_assignment` makes assignment right-associative: `a = b = c` becomes `a
    // = (b = c)`.
    Expr value = JS_TRY(parse_assignment());
    const Span span = merge_spans(target.span(), value.span());
    return ExprAssign{op, std::move(target), std::move(value), name_anonymous, span};
}

JsExpected<Expr> Parser::parse_yield() {
    const Span yield_span = token.span;
    JS_TRY(skip());
    // A line break after `yield` ends the expression, so whatever stands on the next line, even a
    // `*`, is not part of it.
    if (token.newline_before) return ExprYield{nullptr, false, yield_span};
    bool delegate = false;
    if (at(TokenTag::Star)) {
        delegate = true;
        JS_TRY(skip());
    } else {
        // These tokens cannot begin an expression, so `yield` stands without an argument, as in
        // `[yield, 1]` or `f(yield)`. After `yield*` this test is not made, since the delegating
        // form requires an operand.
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
    JsExpected<Expr> result = parse_binary(0);
    if (result && at(TokenTag::Question)) parse_conditional_rest(result);
    return result;
}

[[gnu::noinline]] void Parser::parse_conditional_rest(JsExpected<Expr>& result) {
    JsExpected<Expr> conditional = build_conditional(std::move(*result));
    result = std::move(conditional);
}

// The guard covers both branches and is held until the node is built. Because the alternate is a
// full assignment expression, `a ? b : c ? d : e` groups as `a ? b : (c ? d : e)`.
JsExpected<Expr> Parser::build_conditional(Expr test) {
    JS_TRY(skip());
    NestingGuard depth = JS_TRY(nest(k_expression_nesting_message));
    Expr consequent = JS_TRY(parse_assignment());
    JS_TRY(expect(TokenTag::Colon, "':' in conditional expression"));
    Expr alternate = JS_TRY(parse_assignment());
    const Span span = merge_spans(test.span(), alternate.span());
    return ExprConditional{std::move(test), std::move(consequent), std::move(alternate), span};
}

// Precedence climbing: parses one operand, then keeps folding operators whose `lbp` is at least
// `min_bp` into `result` as the left side. For `a + b * c` the `+` parses its right side with
// minimum 20, where `*` at 21 still qualifies, giving `a + (b * c)`. A failure in
// `parse_binary_rest` turns `result` into an error, which ends the loop.
JsExpected<Expr> Parser::parse_binary(std::uint8_t min_bp) {
    // `#name in object` is itself a level 15 expression, so it may only start where that level is
    // allowed. In `1 + #x in o` the right side has minimum 20 and the private name takes the
    // ordinary operand path.
    JsExpected<Expr> result = min_bp <= 15 && at(TokenTag::PrivateName) ? parse_private_in() : parse_binary_operand();
    while (result) {
        const std::optional<BinaryOperator> op = binary_operator(token.kind);
        if (!op || op->lbp < min_bp) break;
        parse_binary_rest(result, *op);
    }
    return result;
}

// The guard lasts only while this operand is parsed, so a long flat chain such as `a + b + c` does
// not add up levels from operand to operand.
[[gnu::noinline]] JsExpected<Expr> Parser::parse_binary_operand() {
    NestingGuard depth = JS_TRY(nest(k_expression_nesting_message));
    return parse_unary();
}

[[gnu::noinline]] void Parser::parse_binary_rest(JsExpected<Expr>& result, BinaryOperator op) {
    JsExpected<Expr> combined = build_binary(std::move(*result), op);
    result = std::move(combined);
}

JsExpected<Expr> Parser::build_binary(Expr left, BinaryOperator op) {
    JS_TRY(skip());
    // Declared outside the `if` so that the level taken for `**` is still held while the right
    // operand is parsed.
    std::optional<NestingGuard> depth;
    if (op.lbp == k_exponent_bp) depth.emplace(JS_TRY(nest(k_expression_nesting_message)));
    Expr right = JS_TRY(parse_binary(op.rbp));
    const Span span = merge_spans(left.span(), right.span());
    if (op.logical) return ExprLogical{op.logical_op, std::move(left), std::move(right), span};
    return ExprBinary{op.binary, std::move(left), std::move(right), span};
}

JsExpected<Expr> Parser::parse_private_in() {
    // Copied out, because the token is replaced by the `skip` below.
    std::string name(token.kind.text());
    const Span name_span = token.span;
    JS_TRY(skip());
    if (!at(Keyword::In)) return error_here("a private name is only valid as the left operand of 'in'");
    JS_TRY(skip());
    // One above the level of `in`, so `#x in a + b` takes `a + b` as the object, while `#x in a <
    // b` stops at `a` and the loop in `parse_binary` builds `(#x in a) < b`. It also keeps this
    // function from re-entering itself directly through `parse_binary`.
    Expr object = JS_TRY(parse_binary(16));
    const Span span = merge_spans(name_span, object.span());
    return ExprPrivateIn{std::move(name), std::move(object), span};
}

JsExpected<Expr> Parser::parse_unary() {
    std::optional<PrefixForm> prefix;
    if (in_async && at(Keyword::Await)) {
        prefix = PrefixForm::Await;
    } else if (prefix_operator(token.kind)) {
        prefix = PrefixForm::Operator;
    } else if (at(TokenTag::PlusPlus) || at(TokenTag::MinusMinus)) {
        prefix = PrefixForm::Update;
    }
    JsExpected<Expr> result = prefix ? parse_prefix(*prefix) : parse_call_member();
    // With a prefix present, any postfix operator was already taken by the inner `parse_unary`
    // call, so `-a++` is `-(a++)`. The line break rule makes `a` followed by `++b` on the next
    // line two separate expressions.
    if (result && !prefix && (at(TokenTag::PlusPlus) || at(TokenTag::MinusMinus)) && !token.newline_before)
        parse_postfix(result);
    return result;
}

[[gnu::noinline]] JsExpected<Expr> Parser::parse_prefix(PrefixForm form) {
    // All three values come from the prefix token and must be read before `skip`. `op` is empty
    // for Await and Update, and `update` means something only for Update; the switch makes sure
    // each is used just for its own form.
    const Span op_span = token.span;
    const std::optional<UnaryOp> op = prefix_operator(token.kind);
    const UpdateOp update = at(TokenTag::PlusPlus) ? UpdateOp::Increment : UpdateOp::Decrement;
    JS_TRY(skip());
    NestingGuard depth = JS_TRY(nest(k_expression_nesting_message));
    Expr operand = JS_TRY(parse_unary());
    const Span span = merge_spans(op_span, operand.span());
    switch (form) {
    case PrefixForm::Await:
        return ExprAwait{std::move(operand), span};
    case PrefixForm::Update:
        if (is_optional_chain(operand)) return syntax_error_at(op_span, "invalid assignment target");
        if (is_strict_code() && is_eval_or_arguments(operand))
            return error_here("'eval' and 'arguments' may not be updated in strict mode");
        return ExprUpdate{update, true, std::move(operand), span};
    case PrefixForm::Operator:
        break;
    }
    if (*op == UnaryOp::Delete) {
        // Only the outermost member counts: `delete this.#x` is refused in any mode, but `delete
        // this.#x.y` has an ordinary property last and passes.
        const auto* member = operand.as<ExprMember>();
        if (member != nullptr && member->property.is<MemberPropPrivate>())
            return error_here("private fields can not be deleted");
        // Tests `strict` alone: class bodies set it together with in_class.
        if (strict && operand.is<ExprIdentifier>()) return error_here("a variable may not be deleted in strict mode");
    }
    return ExprUnary{*op, std::move(operand), span};
}

[[gnu::noinline]] void Parser::parse_postfix(JsExpected<Expr>& result) {
    if (is_optional_chain(*result)) {
        result = syntax_error_at(token.span, "invalid assignment target");
        return;
    }
    if (is_strict_code() && is_eval_or_arguments(*result)) {
        result = error_here("'eval' and 'arguments' may not be updated in strict mode");
        return;
    }
    // The operator is still the current token, so its kind and span are taken before `skip`; the
    // node's span then runs from the operand through the operator.
    const UpdateOp op = at(TokenTag::PlusPlus) ? UpdateOp::Increment : UpdateOp::Decrement;
    const Span span = merge_spans(result->span(), token.span);
    if (JsExpected<void> skipped = skip(); !skipped) {
        result = std::unexpected(std::move(skipped.error()));
        return;
    }
    // The operand is moved into the new node before the assignment replaces `result`, so reading
    // and writing the same slot here is fine.
    result = ExprUpdate{op, false, std::move(*result), span};
}

}  // namespace js
