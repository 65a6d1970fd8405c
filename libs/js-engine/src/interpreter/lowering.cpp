// Lowering of suspending expressions and statements for the stepper.
//
// Recursion follows the tree, whose depth the parser bounds.

#include "interpreter/lowering.hpp"

#include <algorithm>
#include <optional>
#include <utility>

namespace js {

namespace {

constexpr std::string_view k_logical_assignment =
    "yield in the right-hand side of a logical assignment is not yet supported (a later increment)";
constexpr std::string_view k_statement_position =
    "yield in this statement position is not yet supported (a later increment)";
constexpr std::string_view k_switch_case_test =
    "yield in a `switch` case test is not yet supported (a later increment)";

bool contains(const Box<Expr>& expr) { return expr && expr_contains_yield_or_await(*expr); }

bool prop_name_contains(const PropName& key) {
    const auto* computed = key.as<PropNameComputed>();
    return computed && contains(computed->expr);
}

// Whether an object-literal member can suspend, as the later-member test
// sees it: an accessor only by its computed key.
bool member_contains(const ObjectMember& member) {
    if (const auto* key_value = member.as<ObjectMemberKeyValue>())
        return prop_name_contains(key_value->key) || contains(key_value->value);
    if (const auto* spread = member.as<ObjectMemberSpread>()) return contains(spread->argument);
    if (const auto* accessor = member.as<ObjectMemberAccessor>()) return prop_name_contains(accessor->key);
    return false;
}

Stmt temp_assignment(std::string name, Expr value, Span span) {
    ExprAssign assign;
    assign.op = AssignOp::Assign;
    assign.target = make_identifier_expr(std::move(name), span);
    assign.value = std::move(value);
    assign.name_anonymous = false;  // a function stored in a temporary is not named after it
    assign.span = span;
    return Stmt(StmtExpression{Box<Expr>(Expr(std::move(assign)))});
}

std::string take_temp(std::uint32_t& counter) { return temp_name(counter++); }

void append(std::vector<Stmt>& to, std::vector<Stmt>&& from) {
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// Lowers `expr` and appends its statements, answering the residual.
JsExpected<Expr> lower_into(const Expr& expr, std::vector<Stmt>& statements, std::uint32_t& counter) {
    LoweredExpr lowered = JS_TRY(lower_expr_for_stepper(expr, counter));
    append(statements, std::move(lowered.statements));
    return std::move(lowered.expression);
}

JsExpected<PropName> lower_property_definition(const PropName& key, std::vector<Stmt>& statements,
                                               std::uint32_t& counter, bool spill) {
    const auto* computed = key.as<PropNameComputed>();
    if (!computed) return key;
    Expr residual = JS_TRY(lower_into(*computed->expr, statements, counter));
    if (spill) {
        const Span span = computed->expr->span();
        residual = spill_to_temp(std::move(residual), statements, counter, span);
    }
    return PropName{PropNameComputed{Box<Expr>(std::move(residual))}};
}

// A member expression whose object and computed key are read before
// anything after it runs: both are captured into temporaries.
JsExpected<LoweredExpr> lower_member_captured(const ExprMember& member, std::uint32_t& counter) {
    LoweredExpr result;
    Expr object = JS_TRY(lower_into(*member.object, result.statements, counter));
    object = spill_to_temp(std::move(object), result.statements, counter, member.object->span());
    MemberProp property = member.property;
    if (auto* computed = property.as<MemberPropComputed>()) {
        Expr key = JS_TRY(lower_into(*computed->expr, result.statements, counter));
        key = spill_to_temp(std::move(key), result.statements, counter, computed->expr->span());
        computed->expr = Box<Expr>(std::move(key));
    }
    result.expression = Expr(ExprMember{Box<Expr>(std::move(object)), std::move(property), member.optional, member.span});
    return result;
}

JsExpected<LoweredExpr> lower_call_target(const Expr& callee, std::uint32_t& counter) {
    if (const auto* member = callee.as<ExprMember>()) return lower_member_captured(*member, counter);
    LoweredExpr result;
    Expr residual = JS_TRY(lower_into(callee, result.statements, counter));
    result.expression = spill_to_temp(std::move(residual), result.statements, counter, callee.span());
    return result;
}

// A destructuring target (an object or array literal) is copied unchanged:
// a suspension inside a pattern is not lowered.
JsExpected<LoweredExpr> lower_assignment_target(const Expr& target, std::uint32_t& counter) {
    if (const auto* member = target.as<ExprMember>()) return lower_member_captured(*member, counter);
    return LoweredExpr{{}, target};
}

bool any_contains(std::span<const Expr> exprs) {
    return std::any_of(exprs.begin(), exprs.end(), [](const Expr& e) { return expr_contains_yield_or_await(e); });
}

JsExpected<LoweredExpr> lower_object(const ExprObject& object, std::uint32_t& counter) {
    LoweredExpr result;
    std::optional<std::size_t> last;
    for (std::size_t i = 0; i < object.members.size(); ++i)
        if (member_contains(object.members[i])) last = i;
    ExprObject rebuilt;
    rebuilt.span = object.span;
    for (std::size_t i = 0; i < object.members.size(); ++i) {
        const ObjectMember& member = object.members[i];
        const bool later = last && i < *last;
        if (const auto* spread = member.as<ObjectMemberSpread>()) {
            Expr argument = JS_TRY(lower_into(*spread->argument, result.statements, counter));
            if (later) argument = spill_to_temp(std::move(argument), result.statements, counter, spread->argument->span());
            rebuilt.members.push_back(ObjectMember{ObjectMemberSpread{Box<Expr>(std::move(argument))}});
        } else if (const auto* key_value = member.as<ObjectMemberKeyValue>()) {
            PropName key = JS_TRY(
                lower_property_definition(key_value->key, result.statements, counter, later || contains(key_value->value)));
            Expr value = JS_TRY(lower_into(*key_value->value, result.statements, counter));
            if (later) value = spill_to_temp(std::move(value), result.statements, counter, key_value->span);
            rebuilt.members.push_back(ObjectMember{ObjectMemberKeyValue{std::move(key), Box<Expr>(std::move(value)),
                                                                        key_value->is_proto_setter, key_value->span}});
        } else if (const auto* accessor = member.as<ObjectMemberAccessor>()) {
            PropName key = JS_TRY(lower_property_definition(accessor->key, result.statements, counter, later));
            rebuilt.members.push_back(
                ObjectMember{ObjectMemberAccessor{accessor->kind, std::move(key), accessor->function, accessor->span}});
        }
    }
    result.expression = Expr(std::move(rebuilt));
    return result;
}

JsExpected<LoweredExpr> lower_logical(const ExprLogical& logical, std::uint32_t& counter) {
    LoweredExpr result;
    Expr left = JS_TRY(lower_into(*logical.left, result.statements, counter));
    std::string temp = take_temp(counter);
    result.statements.push_back(temp_assignment(temp, std::move(left), logical.span));
    std::vector<Stmt> right_statements;
    Expr right = JS_TRY(lower_into(*logical.right, right_statements, counter));
    right_statements.push_back(temp_assignment(temp, std::move(right), logical.span));
    Expr read = make_identifier_expr(temp, logical.span);
    Expr test;
    switch (logical.op) {
    case LogicalOp::And: test = read; break;
    case LogicalOp::Or: test = Expr(ExprUnary{UnaryOp::Not, Box<Expr>(read), logical.span}); break;
    case LogicalOp::Nullish:
        test = Expr(ExprBinary{BinaryOp::Eq, Box<Expr>(read), Box<Expr>(Expr(ExprNull{logical.span})), logical.span});
        break;
    }
    result.statements.push_back(make_if_statement(std::move(test), std::move(right_statements), std::nullopt, logical.span));
    result.expression = std::move(read);
    return result;
}

JsExpected<LoweredExpr> lower_conditional(const ExprConditional& conditional, std::uint32_t& counter) {
    LoweredExpr result;
    Expr test = JS_TRY(lower_into(*conditional.test, result.statements, counter));
    std::string temp = take_temp(counter);
    std::vector<Stmt> consequent;
    Expr chosen = JS_TRY(lower_into(*conditional.consequent, consequent, counter));
    consequent.push_back(temp_assignment(temp, std::move(chosen), conditional.span));
    std::vector<Stmt> alternate;
    Expr other = JS_TRY(lower_into(*conditional.alternate, alternate, counter));
    alternate.push_back(temp_assignment(temp, std::move(other), conditional.span));
    result.statements.push_back(
        make_if_statement(std::move(test), std::move(consequent), std::move(alternate), conditional.span));
    result.expression = make_identifier_expr(temp, conditional.span);
    return result;
}

// The suspension statement `%tN = <suspension>` and its temporary read.
JsExpected<LoweredExpr> lower_suspension(const Box<Expr>& operand, Span span, std::uint32_t& counter,
                                         bool is_await, bool delegate) {
    LoweredExpr result;
    Box<Expr> residual;
    if (operand) residual = Box<Expr>(JS_TRY(lower_into(*operand, result.statements, counter)));
    std::string temp = take_temp(counter);
    Expr suspension = is_await ? Expr(ExprAwait{std::move(residual), span})
                               : Expr(ExprYield{std::move(residual), delegate, span});
    result.statements.push_back(temp_assignment(temp, std::move(suspension), span));
    result.expression = make_identifier_expr(temp, span);
    return result;
}

}  // namespace

std::string temp_name(std::uint32_t index) { return "%t" + std::to_string(index); }

Expr make_identifier_expr(std::string name, Span span) { return Expr(ExprIdentifier{std::move(name), std::nullopt, span}); }

Stmt make_if_statement(Expr test, std::vector<Stmt> consequent, std::optional<std::vector<Stmt>> alternate, Span span) {
    StmtIf statement;
    statement.test = Box<Expr>(std::move(test));
    statement.consequent = Box<Stmt>(Stmt(StmtBlock{std::move(consequent)}));
    if (alternate) statement.alternate = Box<Stmt>(Stmt(StmtBlock{std::move(*alternate)}));
    statement.span = span;
    return Stmt(std::move(statement));
}

Expr spill_to_temp(Expr expr, std::vector<Stmt>& statements, std::uint32_t& temp_counter, Span span) {
    switch (expr.kind()) {
    case ExprKind::Number:
    case ExprKind::String:
    case ExprKind::Boolean:
    case ExprKind::Null:
    case ExprKind::This:
    // A `super` base stays in place: it cannot be evaluated on its own, and
    // its value does not change across a suspension.
    case ExprKind::Super: return expr;
    case ExprKind::Identifier: {
        const std::string_view name = expr.as<ExprIdentifier>()->name;
        if (!name.empty() && name[0] == '%') return expr;
        break;
    }
    default: break;
    }
    std::string temp = take_temp(temp_counter);
    statements.push_back(temp_assignment(temp, std::move(expr), span));
    return make_identifier_expr(std::move(temp), span);
}

bool expr_contains_yield_or_await(const Expr& expr) {
    switch (expr.kind()) {
    case ExprKind::Yield:
    case ExprKind::Await: return true;
    case ExprKind::Template: return any_contains(expr.as<ExprTemplate>()->exprs);
    case ExprKind::TaggedTemplate: {
        const ExprTaggedTemplate& tagged = *expr.as<ExprTaggedTemplate>();
        return contains(tagged.tag) || any_contains(tagged.exprs);
    }
    case ExprKind::Object: {
        const auto& members = expr.as<ExprObject>()->members;
        return std::any_of(members.begin(), members.end(), member_contains);
    }
    case ExprKind::Array: {
        const auto& elements = expr.as<ExprArray>()->elements;
        return std::any_of(elements.begin(), elements.end(), [](const Box<Expr>& e) { return contains(e); });
    }
    case ExprKind::Member: {
        const ExprMember& member = *expr.as<ExprMember>();
        if (contains(member.object)) return true;
        const auto* computed = member.property.as<MemberPropComputed>();
        return computed && contains(computed->expr);
    }
    case ExprKind::Call: {
        const ExprCall& call = *expr.as<ExprCall>();
        return contains(call.callee) || any_contains(call.arguments);
    }
    case ExprKind::New: {
        const ExprNew& construct = *expr.as<ExprNew>();
        return contains(construct.callee) || any_contains(construct.arguments);
    }
    case ExprKind::Unary: return contains(expr.as<ExprUnary>()->operand);
    case ExprKind::Update: return contains(expr.as<ExprUpdate>()->operand);
    case ExprKind::Spread: return contains(expr.as<ExprSpread>()->argument);
    case ExprKind::PrivateIn: return contains(expr.as<ExprPrivateIn>()->object);
    case ExprKind::Binary: {
        const ExprBinary& binary = *expr.as<ExprBinary>();
        return contains(binary.left) || contains(binary.right);
    }
    case ExprKind::Logical: {
        const ExprLogical& logical = *expr.as<ExprLogical>();
        return contains(logical.left) || contains(logical.right);
    }
    case ExprKind::Assign: {
        // A destructuring pattern is never lowered (only a member target is),
        // so a suspension inside one is left for the evaluator to refuse;
        // counting it here would send the rebuilt statement, which still
        // holds it, back to the lowering without end.
        const ExprAssign& assign = *expr.as<ExprAssign>();
        const ExprKind target = assign.target->kind();
        const bool pattern = target == ExprKind::Object || target == ExprKind::Array;
        return (!pattern && contains(assign.target)) || contains(assign.value);
    }
    case ExprKind::Conditional: {
        const ExprConditional& conditional = *expr.as<ExprConditional>();
        return contains(conditional.test) || contains(conditional.consequent) || contains(conditional.alternate);
    }
    case ExprKind::Sequence: return any_contains(expr.as<ExprSequence>()->exprs);
    default: return false;
    }
}

JsExpected<LoweredList> lower_expr_list_for_stepper(std::span<const Expr> exprs, std::uint32_t& temp_counter) {
    std::optional<std::size_t> last;
    for (std::size_t i = 0; i < exprs.size(); ++i)
        if (expr_contains_yield_or_await(exprs[i])) last = i;
    LoweredList result;
    for (std::size_t i = 0; i < exprs.size(); ++i) {
        const Expr& member = exprs[i];
        const bool later = last && i < *last;
        const Expr& operand = member.is<ExprSpread>() ? *member.as<ExprSpread>()->argument : member;
        Expr residual = JS_TRY(lower_into(operand, result.statements, temp_counter));
        if (later) residual = spill_to_temp(std::move(residual), result.statements, temp_counter, member.span());
        if (const auto* spread = member.as<ExprSpread>())
            residual = Expr(ExprSpread{Box<Expr>(std::move(residual)), spread->span});
        result.expressions.push_back(std::move(residual));
    }
    return result;
}

JsExpected<LoweredElements> lower_element_list(std::span<const Box<Expr>> elements, std::uint32_t& temp_counter) {
    std::optional<std::size_t> last;
    for (std::size_t i = 0; i < elements.size(); ++i)
        if (contains(elements[i])) last = i;
    LoweredElements result;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const Box<Expr>& element = elements[i];
        if (!element) {
            result.elements.emplace_back();
            continue;
        }
        const bool later = last && i < *last;
        const Expr& operand = element->is<ExprSpread>() ? *element->as<ExprSpread>()->argument : *element;
        Expr residual = JS_TRY(lower_into(operand, result.statements, temp_counter));
        if (later) residual = spill_to_temp(std::move(residual), result.statements, temp_counter, element->span());
        if (const auto* spread = element->as<ExprSpread>())
            residual = Expr(ExprSpread{Box<Expr>(std::move(residual)), spread->span});
        result.elements.emplace_back(std::move(residual));
    }
    return result;
}

JsExpected<LoweredExpr> lower_expr_for_stepper(const Expr& expr, std::uint32_t& temp_counter) {
    if (!expr_contains_yield_or_await(expr)) return LoweredExpr{{}, expr};
    std::uint32_t& counter = temp_counter;
    LoweredExpr result;
    switch (expr.kind()) {
    case ExprKind::Template: {
        const ExprTemplate& tmpl = *expr.as<ExprTemplate>();
        LoweredList parts = JS_TRY(lower_expr_list_for_stepper(tmpl.exprs, counter));
        result.statements = std::move(parts.statements);
        result.expression = Expr(ExprTemplate{tmpl.cooked, std::move(parts.expressions), tmpl.span});
        return result;
    }
    case ExprKind::Array: {
        const ExprArray& array = *expr.as<ExprArray>();
        LoweredElements elements = JS_TRY(lower_element_list(array.elements, counter));
        result.statements = std::move(elements.statements);
        result.expression = Expr(ExprArray{std::move(elements.elements), array.span});
        return result;
    }
    case ExprKind::Object: return lower_object(*expr.as<ExprObject>(), counter);
    case ExprKind::Member: {
        const ExprMember& member = *expr.as<ExprMember>();
        Expr object = JS_TRY(lower_into(*member.object, result.statements, counter));
        MemberProp property = member.property;
        if (auto* computed = property.as<MemberPropComputed>(); computed && contains(computed->expr)) {
            object = spill_to_temp(std::move(object), result.statements, counter, member.object->span());
            Expr key = JS_TRY(lower_into(*computed->expr, result.statements, counter));
            computed->expr = Box<Expr>(std::move(key));
        }
        result.expression =
            Expr(ExprMember{Box<Expr>(std::move(object)), std::move(property), member.optional, member.span});
        return result;
    }
    case ExprKind::Call: {
        const ExprCall& call = *expr.as<ExprCall>();
        Expr callee;
        if (any_contains(call.arguments)) {
            LoweredExpr target = JS_TRY(lower_call_target(*call.callee, counter));
            append(result.statements, std::move(target.statements));
            callee = std::move(target.expression);
        } else {
            callee = JS_TRY(lower_into(*call.callee, result.statements, counter));
        }
        LoweredList args = JS_TRY(lower_expr_list_for_stepper(call.arguments, counter));
        append(result.statements, std::move(args.statements));
        result.expression =
            Expr(ExprCall{Box<Expr>(std::move(callee)), std::move(args.expressions), call.optional, call.span});
        return result;
    }
    case ExprKind::New: {
        const ExprNew& construct = *expr.as<ExprNew>();
        Expr callee = JS_TRY(lower_into(*construct.callee, result.statements, counter));
        if (any_contains(construct.arguments))
            callee = spill_to_temp(std::move(callee), result.statements, counter, construct.callee->span());
        LoweredList args = JS_TRY(lower_expr_list_for_stepper(construct.arguments, counter));
        append(result.statements, std::move(args.statements));
        result.expression = Expr(ExprNew{Box<Expr>(std::move(callee)), std::move(args.expressions), construct.span});
        return result;
    }
    case ExprKind::Unary: {
        const ExprUnary& unary = *expr.as<ExprUnary>();
        Expr operand = JS_TRY(lower_into(*unary.operand, result.statements, counter));
        result.expression = Expr(ExprUnary{unary.op, Box<Expr>(std::move(operand)), unary.span});
        return result;
    }
    case ExprKind::Update: {
        const ExprUpdate& update = *expr.as<ExprUpdate>();
        LoweredExpr target = JS_TRY(lower_assignment_target(*update.operand, counter));
        result.statements = std::move(target.statements);
        result.expression =
            Expr(ExprUpdate{update.op, update.prefix, Box<Expr>(std::move(target.expression)), update.span});
        return result;
    }
    case ExprKind::Binary: {
        const ExprBinary& binary = *expr.as<ExprBinary>();
        Expr left = JS_TRY(lower_into(*binary.left, result.statements, counter));
        if (contains(binary.right)) left = spill_to_temp(std::move(left), result.statements, counter, binary.left->span());
        Expr right = JS_TRY(lower_into(*binary.right, result.statements, counter));
        result.expression =
            Expr(ExprBinary{binary.op, Box<Expr>(std::move(left)), Box<Expr>(std::move(right)), binary.span});
        return result;
    }
    case ExprKind::Logical: return lower_logical(*expr.as<ExprLogical>(), counter);
    case ExprKind::Conditional: return lower_conditional(*expr.as<ExprConditional>(), counter);
    case ExprKind::Assign: {
        const ExprAssign& assign = *expr.as<ExprAssign>();
        const bool logical = assign.op == AssignOp::And || assign.op == AssignOp::Or || assign.op == AssignOp::Nullish;
        if (logical && contains(assign.value)) return syntax_error(std::string(k_logical_assignment));
        LoweredExpr target = JS_TRY(lower_assignment_target(*assign.target, counter));
        result.statements = std::move(target.statements);
        Expr value = JS_TRY(lower_into(*assign.value, result.statements, counter));
        ExprAssign rebuilt;
        rebuilt.op = assign.op;
        rebuilt.target = Box<Expr>(std::move(target.expression));
        rebuilt.value = Box<Expr>(std::move(value));
        rebuilt.name_anonymous = assign.name_anonymous;
        rebuilt.span = assign.span;
        result.expression = Expr(std::move(rebuilt));
        return result;
    }
    case ExprKind::Sequence: {
        const ExprSequence& sequence = *expr.as<ExprSequence>();
        LoweredList members = JS_TRY(lower_expr_list_for_stepper(sequence.exprs, counter));
        result.statements = std::move(members.statements);
        result.expression = Expr(ExprSequence{std::move(members.expressions), sequence.span});
        return result;
    }
    case ExprKind::Yield: {
        const ExprYield& yield = *expr.as<ExprYield>();
        return lower_suspension(yield.argument, yield.span, counter, false, yield.delegate);
    }
    case ExprKind::Await: {
        const ExprAwait& await = *expr.as<ExprAwait>();
        return lower_suspension(await.argument, await.span, counter, true, false);
    }
    default: return syntax_error(std::string(k_expression_position));
    }
}

// --- Statements ------------------------------------------------------------------

namespace {

bool contains_stmt(const Box<Stmt>& stmt) { return stmt && stmt_contains_yield_or_await(*stmt); }

bool list_contains(std::span<const Stmt> statements) {
    return std::any_of(statements.begin(), statements.end(), [](const Stmt& s) { return stmt_contains_yield_or_await(s); });
}

bool declarators_contain(std::span<const Declarator> declarators) {
    return std::any_of(declarators.begin(), declarators.end(), [](const Declarator& d) { return contains(d.init); });
}

bool holds_await_using(const Box<Stmt>& stmt) { return stmt && stmt_contains_await_using(*stmt); }

}  // namespace

bool stmt_contains_yield_or_await(const Stmt& stmt) {
    switch (stmt.kind()) {
    case StmtKind::Expression: return contains(stmt.as<StmtExpression>()->expr);
    case StmtKind::Throw: return contains(stmt.as<StmtThrow>()->argument);
    case StmtKind::VariableDeclaration: return declarators_contain(stmt.as<StmtVariableDeclaration>()->declarations);
    case StmtKind::Return: return contains(stmt.as<StmtReturn>()->argument);
    case StmtKind::Block: return list_contains(stmt.as<StmtBlock>()->body);
    case StmtKind::If: {
        const StmtIf& s = *stmt.as<StmtIf>();
        return contains(s.test) || contains_stmt(s.consequent) || contains_stmt(s.alternate);
    }
    case StmtKind::While: {
        const StmtWhile& s = *stmt.as<StmtWhile>();
        return contains(s.test) || contains_stmt(s.body);
    }
    case StmtKind::DoWhile: {
        const StmtDoWhile& s = *stmt.as<StmtDoWhile>();
        return contains(s.test) || contains_stmt(s.body);
    }
    case StmtKind::With: {
        const StmtWith& s = *stmt.as<StmtWith>();
        return contains(s.object) || contains_stmt(s.body);
    }
    case StmtKind::For: {
        const StmtFor& s = *stmt.as<StmtFor>();
        if (s.init) {
            if (const auto* declaration = s.init->as<ForInitDeclaration>()) {
                if (declarators_contain(declaration->declarations)) return true;
            } else if (contains(s.init->as<ForInitExpression>()->expr)) {
                return true;
            }
        }
        return contains(s.test) || contains(s.update) || contains_stmt(s.body);
    }
    case StmtKind::Try: {
        const StmtTry& s = *stmt.as<StmtTry>();
        return list_contains(s.block) || (s.handler && list_contains(*s.handler)) ||
               (s.finalizer && list_contains(*s.finalizer));
    }
    case StmtKind::ForOf: {
        const StmtForOf& s = *stmt.as<StmtForOf>();
        return s.is_await || contains(s.right) || contains_stmt(s.body);
    }
    case StmtKind::ForIn: {
        const StmtForIn& s = *stmt.as<StmtForIn>();
        return contains(s.right) || contains_stmt(s.body);
    }
    case StmtKind::Switch: {
        const StmtSwitch& s = *stmt.as<StmtSwitch>();
        if (contains(s.discriminant)) return true;
        return std::any_of(s.cases.begin(), s.cases.end(),
                           [](const SwitchCase& c) { return contains(c.test) || list_contains(c.body); });
    }
    case StmtKind::Labelled: return contains_stmt(stmt.as<StmtLabelled>()->body);
    default: return false;
    }
}

bool stmt_list_contains_await_using(std::span<const Stmt> statements) {
    for (const Stmt& stmt : statements) {
        const auto* declaration = stmt.as<StmtVariableDeclaration>();
        if (declaration && declaration->kind == DeclKind::AwaitUsing) return true;
    }
    return std::any_of(statements.begin(), statements.end(), [](const Stmt& s) { return stmt_contains_await_using(s); });
}

bool stmt_contains_await_using(const Stmt& stmt) {
    switch (stmt.kind()) {
    case StmtKind::Block: return stmt_list_contains_await_using(stmt.as<StmtBlock>()->body);
    case StmtKind::If: {
        const StmtIf& s = *stmt.as<StmtIf>();
        return holds_await_using(s.consequent) || holds_await_using(s.alternate);
    }
    case StmtKind::While: return holds_await_using(stmt.as<StmtWhile>()->body);
    case StmtKind::DoWhile: return holds_await_using(stmt.as<StmtDoWhile>()->body);
    case StmtKind::ForIn: return holds_await_using(stmt.as<StmtForIn>()->body);
    case StmtKind::Labelled: return holds_await_using(stmt.as<StmtLabelled>()->body);
    case StmtKind::For: {
        const StmtFor& s = *stmt.as<StmtFor>();
        const auto* declaration = s.init ? s.init->as<ForInitDeclaration>() : nullptr;
        return (declaration && declaration->kind == DeclKind::AwaitUsing) || holds_await_using(s.body);
    }
    case StmtKind::ForOf: {
        const StmtForOf& s = *stmt.as<StmtForOf>();
        return s.kind == DeclKind::AwaitUsing || holds_await_using(s.body);
    }
    case StmtKind::Try: {
        const StmtTry& s = *stmt.as<StmtTry>();
        return stmt_list_contains_await_using(s.block) || (s.handler && stmt_list_contains_await_using(*s.handler)) ||
               (s.finalizer && stmt_list_contains_await_using(*s.finalizer));
    }
    case StmtKind::Switch: {
        const auto& cases = stmt.as<StmtSwitch>()->cases;
        return std::any_of(cases.begin(), cases.end(),
                           [](const SwitchCase& c) { return stmt_list_contains_await_using(c.body); });
    }
    default: return false;
    }
}

JsExpected<std::vector<Stmt>> lower_statement_for_stepper(const Stmt& stmt, std::uint32_t& temp_counter) {
    std::uint32_t& counter = temp_counter;
    std::vector<Stmt> out;
    switch (stmt.kind()) {
    case StmtKind::Expression: {
        Expr residual = JS_TRY(lower_into(*stmt.as<StmtExpression>()->expr, out, counter));
        out.push_back(Stmt(StmtExpression{Box<Expr>(std::move(residual))}));
        return out;
    }
    case StmtKind::VariableDeclaration: {
        const StmtVariableDeclaration& declaration = *stmt.as<StmtVariableDeclaration>();
        for (const Declarator& declarator : declaration.declarations) {
            Declarator rebuilt;
            rebuilt.target = declarator.target;
            rebuilt.span = declarator.span;
            if (declarator.init) rebuilt.init = Box<Expr>(JS_TRY(lower_into(*declarator.init, out, counter)));
            StmtVariableDeclaration single;
            single.kind = declaration.kind;
            single.span = declaration.span;
            single.declarations.push_back(std::move(rebuilt));
            out.push_back(Stmt(std::move(single)));
        }
        return out;
    }
    case StmtKind::Return: {
        const StmtReturn& ret = *stmt.as<StmtReturn>();
        if (!ret.argument) return syntax_error(std::string(k_statement_position));
        Expr residual = JS_TRY(lower_into(*ret.argument, out, counter));
        out.push_back(Stmt(StmtReturn{Box<Expr>(std::move(residual)), ret.span}));
        return out;
    }
    case StmtKind::Throw: {
        const StmtThrow& thrown = *stmt.as<StmtThrow>();
        Expr residual = JS_TRY(lower_into(*thrown.argument, out, counter));
        out.push_back(Stmt(StmtThrow{Box<Expr>(std::move(residual)), thrown.span}));
        return out;
    }
    case StmtKind::If: {
        const StmtIf& s = *stmt.as<StmtIf>();
        Expr test = JS_TRY(lower_into(*s.test, out, counter));
        out.push_back(Stmt(StmtIf{Box<Expr>(std::move(test)), s.consequent, s.alternate, s.span}));
        return out;
    }
    case StmtKind::While: {
        // while (true) { T; if (!t) break; body }
        const StmtWhile& s = *stmt.as<StmtWhile>();
        std::vector<Stmt> body;
        Expr test = JS_TRY(lower_into(*s.test, body, counter));
        Expr negated = Expr(ExprUnary{UnaryOp::Not, Box<Expr>(std::move(test)), s.span});
        body.push_back(Stmt(StmtIf{Box<Expr>(std::move(negated)), Box<Stmt>(Stmt(StmtBreak{std::nullopt, s.span})),
                                   nullptr, s.span}));
        body.push_back(*s.body);
        out.push_back(Stmt(StmtWhile{Box<Expr>(Expr(ExprBoolean{true, s.span})),
                                     Box<Stmt>(Stmt(StmtBlock{std::move(body)})), s.span}));
        return out;
    }
    case StmtKind::ForOf: {
        const StmtForOf& s = *stmt.as<StmtForOf>();
        Expr right = JS_TRY(lower_into(*s.right, out, counter));
        out.push_back(Stmt(StmtForOf{s.left, Box<Expr>(std::move(right)), s.body, s.kind, s.is_await, s.span}));
        return out;
    }
    case StmtKind::ForIn: {
        const StmtForIn& s = *stmt.as<StmtForIn>();
        Expr right = JS_TRY(lower_into(*s.right, out, counter));
        out.push_back(Stmt(StmtForIn{s.left, Box<Expr>(std::move(right)), s.body, s.kind, s.span}));
        return out;
    }
    case StmtKind::Switch: {
        const StmtSwitch& s = *stmt.as<StmtSwitch>();
        if (std::any_of(s.cases.begin(), s.cases.end(), [](const SwitchCase& c) { return contains(c.test); }))
            return syntax_error(std::string(k_switch_case_test));
        Expr discriminant = JS_TRY(lower_into(*s.discriminant, out, counter));
        out.push_back(Stmt(StmtSwitch{Box<Expr>(std::move(discriminant)), s.cases, s.span}));
        return out;
    }
    default: return syntax_error(std::string(k_statement_position));
    }
}

}  // namespace js
