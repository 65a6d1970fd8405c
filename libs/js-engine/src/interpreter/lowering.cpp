// Lowering of suspending expressions and statements for the stepper.
//
// Recursion follows the tree, whose depth the parser bounds.

#include "interpreter/lowering.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "runtime/invariant.hpp"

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

// An unresolved identifier read, found by name at run time.
Expr make_identifier_expr(std::string name, Span span) { return Expr(ExprIdentifier{std::move(name), std::nullopt, span}); }

// `if (test) { consequent } else { alternate }`.
Stmt make_if_statement(Expr test, std::vector<Stmt> consequent, std::optional<std::vector<Stmt>> alternate, Span span) {
    StmtIf statement;
    statement.test = Box<Expr>(std::move(test));
    statement.consequent = Box<Stmt>(Stmt(StmtBlock{std::move(consequent)}));
    if (alternate) statement.alternate = Box<Stmt>(Stmt(StmtBlock{std::move(*alternate)}));
    statement.span = span;
    return Stmt(std::move(statement));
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

// Whether `expr` reads one of the lowering's temporaries.
bool is_temp(const Expr& expr) {
    const auto* identifier = expr.as<ExprIdentifier>();
    if (!identifier) return false;
    const std::string_view name = identifier->name;
    return !name.empty() && name[0] == '%';
}

// Whether the value of `expr` may change across a suspension, so that it
// must be read before one.
bool changes_across_suspension(const Expr& expr) {
    switch (expr.kind()) {
    case ExprKind::Number:
    case ExprKind::String:
    case ExprKind::Boolean:
    case ExprKind::Null:
    case ExprKind::This:
    // A `super` base stays in place: it cannot be evaluated on its own, and
    // its value does not change across a suspension.
    case ExprKind::Super: return false;
    case ExprKind::Identifier: return !is_temp(expr);
    default: return true;
    }
}

// Captures `expr` into a new temporary (appending the assignment to
// `statements`) unless its value cannot change across a suspension.
Expr spill_to_temp(Expr expr, std::vector<Stmt>& statements, std::uint32_t& temp_counter, Span span) {
    if (!changes_across_suspension(expr)) return expr;
    std::string temp = take_temp(temp_counter);
    statements.push_back(temp_assignment(temp, std::move(expr), span));
    return make_identifier_expr(std::move(temp), span);
}

void append(std::vector<Stmt>& to, std::vector<Stmt>&& from) {
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// `member` over a new object and property, its flags kept.
Expr rebuilt_member(const ExprMember& member, Expr object, MemberProp property) {
    ExprMember rebuilt{Box<Expr>(std::move(object)), std::move(property), member.optional, member.span};
    rebuilt.ends_chain = member.ends_chain;
    return Expr(std::move(rebuilt));
}

// `call` with a new callee and arguments, its flags kept.
Expr rebuilt_call(const ExprCall& call, Expr callee, std::vector<Expr> arguments) {
    ExprCall rebuilt{Box<Expr>(std::move(callee)), std::move(arguments), call.optional, call.span};
    rebuilt.ends_chain = call.ends_chain;
    rebuilt.callee_read = call.callee_read;
    return Expr(std::move(rebuilt));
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
    result.expression = rebuilt_member(member, std::move(object), std::move(property));
    return result;
}

// The binary operator a compound assignment applies; none for the plain
// and logical ones.
std::optional<BinaryOp> compound_operator(AssignOp op) {
    switch (op) {
    case AssignOp::Add: return BinaryOp::Add;
    case AssignOp::Sub: return BinaryOp::Sub;
    case AssignOp::Mul: return BinaryOp::Mul;
    case AssignOp::Div: return BinaryOp::Div;
    case AssignOp::Mod: return BinaryOp::Mod;
    case AssignOp::Exp: return BinaryOp::Exp;
    case AssignOp::Shl: return BinaryOp::Shl;
    case AssignOp::Shr: return BinaryOp::Shr;
    case AssignOp::UShr: return BinaryOp::UShr;
    case AssignOp::BitAnd: return BinaryOp::BitAnd;
    case AssignOp::BitOr: return BinaryOp::BitOr;
    case AssignOp::BitXor: return BinaryOp::BitXor;
    case AssignOp::Assign:
    case AssignOp::And:
    case AssignOp::Or:
    case AssignOp::Nullish: return std::nullopt;
    }
    return std::nullopt;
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

const Expr* list_item(const Expr& item) { return &item; }
const Expr* list_item(const Box<Expr>& item) { return item.get(); }

// The operands of a list (arguments, array elements, template parts), in
// order, an operand before a later one that suspends captured first. A
// spread keeps its spread; an array's hole stays a hole.
template <class Item>
JsExpected<std::vector<Item>> lower_list(const std::vector<Item>& items, std::vector<Stmt>& statements,
                                         std::uint32_t& counter) {
    std::optional<std::size_t> last;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (const Expr* item = list_item(items[i]); item && expr_contains_yield_or_await(*item)) last = i;
    std::vector<Item> lowered;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Expr* member = list_item(items[i]);
        if (!member) {
            lowered.emplace_back();
            continue;
        }
        const auto* spread = member->as<ExprSpread>();
        Expr residual = JS_TRY(lower_into(spread ? *spread->argument : *member, statements, counter));
        if (last && i < *last) residual = spill_to_temp(std::move(residual), statements, counter, member->span());
        if (spread) residual = Expr(ExprSpread{Box<Expr>(std::move(residual)), spread->span});
        lowered.emplace_back(std::move(residual));
    }
    return lowered;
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

// --- Optional chains ---------------------------------------------------------------
//
// An optional link cut short ends its whole chain with undefined, and
// nothing after it in the chain is evaluated: a suspension in a later link's
// key or arguments must not happen. Such a chain is lowered around a test of
// its innermost optional link: the part before that link is evaluated into
// a temporary, and the rest of the chain, with the link now plain, runs only
// when the temporary is neither undefined nor null.

// The object or callee that continues the chain at `link`, or none when
// `link` is neither a member nor a call, or a call of a callee read before
// it (whose callee only names it).
Expr* chain_inner(Expr& link) {
    if (auto* member = link.as<ExprMember>()) return member->object.get();
    auto* call = link.as<ExprCall>();
    return call && call->callee_read == CalleeRead::None ? call->callee.get() : nullptr;
}
const Expr* chain_inner(const Expr& link) {
    if (const auto* member = link.as<ExprMember>()) return member->object.get();
    const auto* call = link.as<ExprCall>();
    return call && call->callee_read == CalleeRead::None ? call->callee.get() : nullptr;
}

// Whether `link` is a member or call whose chain goes on inward.
bool is_link(const Expr* link) { return link && (link->is<ExprMember>() || link->is<ExprCall>()); }

bool is_optional_link(const Expr& link) {
    if (const auto* member = link.as<ExprMember>()) return member->optional;
    return link.as<ExprCall>()->optional;
}

// Whether the operands a link evaluates after its object or callee (a
// computed key, the arguments) suspend.
bool link_operands_contain(const Expr& link) {
    if (const auto* member = link.as<ExprMember>()) {
        const auto* computed = member->property.as<MemberPropComputed>();
        return computed && contains(computed->expr);
    }
    return any_contains(link.as<ExprCall>()->arguments);
}

// How many links inward from `top` (0: `top` itself) the innermost optional
// link of its chain lies, when a suspension follows its test: in its own
// operands or in those of a link outside it. None when no test needs to
// come first.
std::optional<std::size_t> optional_link_to_test(const Expr& top) {
    std::optional<std::size_t> innermost;
    bool suspends_after = false;
    bool suspended_so_far = false;
    std::size_t depth = 0;
    for (const Expr* link = &top; is_link(link); link = chain_inner(*link), ++depth) {
        // A parenthesised chain inside ends the walk: it is tested on its own.
        if (link != &top && ends_chain(*link)) break;
        suspended_so_far = suspended_so_far || link_operands_contain(*link);
        if (is_optional_link(*link)) {
            innermost = depth;
            suspends_after = suspended_so_far;
        }
    }
    if (!innermost || !suspends_after) return std::nullopt;
    return innermost;
}

Expr undefined_expr(Span span) {
    return Expr(ExprUnary{UnaryOp::Void, Box<Expr>(Expr(ExprNumber{0, span})), span});
}

JsExpected<LoweredExpr> lower_chain(const Expr& top, std::uint32_t& counter, bool deleting);

// --- Callees -------------------------------------------------------------------
//
// A call reads its callee, and the callee's `this`, before its arguments.
// When the callee or an argument suspends, both are read first into
// temporaries, and the call is rebuilt as the call of what was read
// (CalleeRead::Called): a member's object and key are captured and the
// method read once; a name is read as a call by it reads it
// (CalleeRead::Read), with the object of a `with` that holds it as `this`.

struct ReadCallee {
    Expr this_value;
    Expr function;
    // What names the call in a refusal (expr_display_name), as the callee
    // written there would: a name, a member over its captured object;
    // anything else is named "expression".
    Expr name;
};

// The name of a call whose callee was lowered to `residual`.
Expr callee_name(const Expr& residual) {
    if (residual.is<ExprMember>() || (residual.is<ExprIdentifier>() && !is_temp(residual))) return residual;
    return undefined_expr(residual.span());
}

JsExpected<ReadCallee> read_callee(const Expr& callee, std::vector<Stmt>& statements, std::uint32_t& counter);

// Makes the `depth`th link inward of the chain `rest` plain, its object or
// callee (with its `this`) read before it into temporaries; answers the
// value its `?.` tests.
JsExpected<Expr> take_tested_link(Expr& rest, std::size_t depth, std::vector<Stmt>& statements,
                                  std::uint32_t& counter) {
    Expr* link = &rest;
    for (std::size_t i = 0; i < depth; ++i) link = chain_inner(*link);
    if (auto* member = link->as<ExprMember>()) {
        Expr object = JS_TRY(lower_into(*member->object, statements, counter));
        object = spill_to_temp(std::move(object), statements, counter, member->object->span());
        member->object = Box<Expr>(object);
        member->optional = false;
        return object;
    }
    auto& call = *link->as<ExprCall>();
    ReadCallee read = JS_TRY(read_callee(*call.callee, statements, counter));
    Expr tested = read.function;
    call.callee = Box<Expr>(std::move(read.name));
    call.arguments.insert(call.arguments.begin(), std::move(read.function));
    call.arguments.insert(call.arguments.begin(), std::move(read.this_value));
    call.callee_read = CalleeRead::Called;
    call.optional = false;
    return tested;
}

// How many links inward from a member callee that closes a parenthesised
// chain (`(a?.b.c)(...)`) the innermost `?.` link inside it lies; none when
// none does (the callee's own `?.` needs no test: its object is read whole).
std::optional<std::size_t> closed_chain_optional_link(const ExprMember& callee) {
    if (!callee.ends_chain) return std::nullopt;
    std::optional<std::size_t> innermost;
    std::size_t depth = 1;
    for (const Expr* link = callee.object.get(); is_link(link) && !ends_chain(*link); link = chain_inner(*link)) {
        if (is_optional_link(*link)) innermost = depth;
        ++depth;
    }
    return innermost;
}

// A member callee that closes a parenthesised chain with a `?.` link
// `depth` inward: cut short there, the call is of undefined with `this`
// undefined; else the rest is read as any member callee.
JsExpected<ReadCallee> read_closed_chain_callee(const Expr& callee, std::size_t depth, std::vector<Stmt>& statements,
                                                std::uint32_t& counter) {
    const Span span = callee.span();
    Expr rest = callee;
    Expr tested = JS_TRY(take_tested_link(rest, depth, statements, counter));
    const std::string this_temp = take_temp(counter);
    const std::string function_temp = take_temp(counter);
    std::vector<Stmt> cut;
    cut.push_back(temp_assignment(this_temp, undefined_expr(span), span));
    cut.push_back(temp_assignment(function_temp, undefined_expr(span), span));
    std::vector<Stmt> whole;
    ReadCallee inner = JS_TRY(read_callee(rest, whole, counter));
    whole.push_back(temp_assignment(this_temp, std::move(inner.this_value), span));
    whole.push_back(temp_assignment(function_temp, std::move(inner.function), span));
    Expr test = Expr(ExprBinary{BinaryOp::Eq, Box<Expr>(std::move(tested)), Box<Expr>(Expr(ExprNull{span})), span});
    statements.push_back(make_if_statement(std::move(test), std::move(cut), std::move(whole), span));
    return ReadCallee{make_identifier_expr(this_temp, span), make_identifier_expr(function_temp, span),
                      std::move(inner.name)};
}

// The read (CalleeRead::Read) of a named method of an object kept across
// the suspension: one statement reads the object and the method into two
// new temporaries, as two assignments would one after the other.
ReadCallee read_named_method(const ExprMember& member, Expr object, std::vector<Stmt>& statements,
                             std::uint32_t& counter) {
    const Span span = member.span;
    Expr this_value = make_identifier_expr(take_temp(counter), span);
    Expr function = make_identifier_expr(take_temp(counter), span);
    ExprCall reading{Box<Expr>(rebuilt_member(member, std::move(object), member.property)),
                     {this_value, function},
                     false,
                     span};
    reading.callee_read = CalleeRead::Read;
    statements.push_back(Stmt(StmtExpression{Box<Expr>(Expr(std::move(reading)))}));
    Expr name = rebuilt_member(member, this_value, member.property);
    return ReadCallee{std::move(this_value), std::move(function), std::move(name)};
}

JsExpected<ReadCallee> read_callee(const Expr& callee, std::vector<Stmt>& statements, std::uint32_t& counter) {
    const Span span = callee.span();
    if (const auto* member = callee.as<ExprMember>()) {
        if (std::optional<std::size_t> depth = closed_chain_optional_link(*member))
            return read_closed_chain_callee(callee, *depth, statements, counter);
        if (member->property.is<MemberPropNamed>() && !member->object->is<ExprSuper>() && !member->optional) {
            Expr object = JS_TRY(lower_into(*member->object, statements, counter));
            if (changes_across_suspension(object))
                return read_named_method(*member, std::move(object), statements, counter);
            // An object that stays as it is is the call's `this` itself.
            Expr method = rebuilt_member(*member, object, member->property);
            Expr function = spill_to_temp(method, statements, counter, span);
            return ReadCallee{std::move(object), std::move(function), std::move(method)};
        }
        LoweredExpr captured = JS_TRY(lower_member_captured(*member, counter));
        append(statements, std::move(captured.statements));
        // A `super` method's `this` is the one `super` was used with.
        const Expr& object = *captured.expression.as<ExprMember>()->object;
        Expr this_value = object.is<ExprSuper>() ? Expr(ExprThis{object.span()}) : object;
        Expr function = spill_to_temp(captured.expression, statements, counter, span);
        return ReadCallee{std::move(this_value), std::move(function), std::move(captured.expression)};
    }
    if (callee.is<ExprIdentifier>() && !is_temp(callee)) {
        ReadCallee read{make_identifier_expr(take_temp(counter), span), make_identifier_expr(take_temp(counter), span),
                        callee};
        ExprCall reading{Box<Expr>(callee), {read.this_value, read.function}, false, span};
        reading.callee_read = CalleeRead::Read;
        statements.push_back(Stmt(StmtExpression{Box<Expr>(Expr(std::move(reading)))}));
        return read;
    }
    Expr residual = JS_TRY(lower_into(callee, statements, counter));
    Expr name = callee_name(residual);
    Expr function = spill_to_temp(std::move(residual), statements, counter, span);
    return ReadCallee{undefined_expr(span), std::move(function), std::move(name)};
}

// `top` (its `depth`th link optional) as a test of that link's object or
// callee, then the rest of the chain. Under `delete`, the chain cut short
// answers true and the rest is deleted.
JsExpected<LoweredExpr> lower_tested_chain(const Expr& top, std::size_t depth, std::uint32_t& counter, bool deleting) {
    LoweredExpr result;
    Expr rest = top;
    Expr tested = JS_TRY(take_tested_link(rest, depth, result.statements, counter));
    const Span span = top.span();
    std::string temp = take_temp(counter);
    std::vector<Stmt> cut;
    cut.push_back(temp_assignment(temp, deleting ? Expr(ExprBoolean{true, span}) : undefined_expr(span), span));
    std::vector<Stmt> whole;
    LoweredExpr lowered = JS_TRY(lower_chain(rest, counter, deleting));
    append(whole, std::move(lowered.statements));
    whole.push_back(temp_assignment(temp, std::move(lowered.expression), span));
    Expr test = Expr(ExprBinary{BinaryOp::Eq, Box<Expr>(std::move(tested)), Box<Expr>(Expr(ExprNull{span})), span});
    result.statements.push_back(make_if_statement(std::move(test), std::move(cut), std::move(whole), span));
    result.expression = make_identifier_expr(std::move(temp), span);
    return result;
}

// A member or call chain, tested first where an optional link needs it;
// under `delete`, the residual is the deletion.
JsExpected<LoweredExpr> lower_chain(const Expr& top, std::uint32_t& counter, bool deleting) {
    if (std::optional<std::size_t> depth = optional_link_to_test(top))
        return lower_tested_chain(top, *depth, counter, deleting);
    LoweredExpr lowered = JS_TRY(lower_expr_for_stepper(top, counter));
    if (deleting)
        lowered.expression = Expr(ExprUnary{UnaryOp::Delete, Box<Expr>(std::move(lowered.expression)), top.span()});
    return lowered;
}

}  // namespace

std::string temp_name(std::uint32_t index) { return "%t" + std::to_string(index); }

namespace {

// "%t0" to "%t63", four bytes each, the text of the shorter ones ending in a
// zero byte that the views leave out.
constexpr auto k_temp_name_texts = [] {
    std::array<std::array<char, 4>, k_spelled_temporaries> texts{};
    for (std::uint32_t k = 0; k < k_spelled_temporaries; ++k) {
        texts[k][0] = '%';
        texts[k][1] = 't';
        if (k < 10) {
            texts[k][2] = static_cast<char>('0' + k);
        } else {
            texts[k][2] = static_cast<char>('0' + k / 10);
            texts[k][3] = static_cast<char>('0' + k % 10);
        }
    }
    return texts;
}();

}  // namespace

std::string_view spelled_temp_name(std::uint32_t index) {
    if (index >= k_spelled_temporaries) invariant_failure("a temporary past the spelled ones");
    return std::string_view(k_temp_name_texts[index].data(), index < 10 ? 3 : 4);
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

JsExpected<LoweredExpr> lower_expr_for_stepper(const Expr& expr, std::uint32_t& temp_counter) {
    if (!expr_contains_yield_or_await(expr)) return LoweredExpr{{}, expr};
    std::uint32_t& counter = temp_counter;
    LoweredExpr result;
    switch (expr.kind()) {
    case ExprKind::Template: {
        const ExprTemplate& tmpl = *expr.as<ExprTemplate>();
        result.expression = Expr(ExprTemplate{tmpl.cooked, JS_TRY(lower_list(tmpl.exprs, result.statements, counter)), tmpl.span});
        return result;
    }
    case ExprKind::Array: {
        const ExprArray& array = *expr.as<ExprArray>();
        result.expression = Expr(ExprArray{JS_TRY(lower_list(array.elements, result.statements, counter)), array.span});
        return result;
    }
    case ExprKind::Object: return lower_object(*expr.as<ExprObject>(), counter);
    case ExprKind::Member: {
        if (std::optional<std::size_t> depth = optional_link_to_test(expr))
            return lower_tested_chain(expr, *depth, counter, false);
        const ExprMember& member = *expr.as<ExprMember>();
        Expr object = JS_TRY(lower_into(*member.object, result.statements, counter));
        MemberProp property = member.property;
        if (auto* computed = property.as<MemberPropComputed>(); computed && contains(computed->expr)) {
            object = spill_to_temp(std::move(object), result.statements, counter, member.object->span());
            Expr key = JS_TRY(lower_into(*computed->expr, result.statements, counter));
            computed->expr = Box<Expr>(std::move(key));
        }
        result.expression = rebuilt_member(member, std::move(object), std::move(property));
        return result;
    }
    case ExprKind::Call: {
        if (std::optional<std::size_t> depth = optional_link_to_test(expr))
            return lower_tested_chain(expr, *depth, counter, false);
        const ExprCall& call = *expr.as<ExprCall>();
        if (call.callee_read == CalleeRead::Called && call.arguments.size() >= 2) {
            // A call whose callee was read before (in a tested chain): its
            // arguments passed are what is left.
            std::vector<Expr> passed(call.arguments.begin() + 2, call.arguments.end());
            std::vector<Expr> args = JS_TRY(lower_list(passed, result.statements, counter));
            args.insert(args.begin(), call.arguments.begin(), call.arguments.begin() + 2);
            result.expression = rebuilt_call(call, *call.callee, std::move(args));
            return result;
        }
        // The callee is read first when an argument suspends. When only the
        // callee does, it is read in its place, after its own suspension:
        // a member or call stays a link of its chain, which an untested
        // `?.` inside may cut short; an optional call, which ends its
        // chain when the callee is nullish, too. `super(...)`'s callee is
        // no value.
        const bool read_first = any_contains(call.arguments) || !is_link(call.callee.get());
        if (!read_first || call.optional || call.callee->is<ExprSuper>()) {
            Expr callee = JS_TRY(lower_into(*call.callee, result.statements, counter));
            std::vector<Expr> args = JS_TRY(lower_list(call.arguments, result.statements, counter));
            result.expression = rebuilt_call(call, std::move(callee), std::move(args));
            return result;
        }
        ReadCallee callee = JS_TRY(read_callee(*call.callee, result.statements, counter));
        std::vector<Expr> args = JS_TRY(lower_list(call.arguments, result.statements, counter));
        args.insert(args.begin(), std::move(callee.function));
        args.insert(args.begin(), std::move(callee.this_value));
        ExprCall rebuilt{Box<Expr>(std::move(callee.name)), std::move(args), call.optional, call.span};
        rebuilt.ends_chain = call.ends_chain;
        rebuilt.callee_read = CalleeRead::Called;
        result.expression = Expr(std::move(rebuilt));
        return result;
    }
    case ExprKind::New: {
        // The constructor is read before the arguments, and named in a
        // refusal as the callee written there would be.
        const ExprNew& construct = *expr.as<ExprNew>();
        const Span span = construct.callee->span();
        Expr callee = JS_TRY(lower_into(*construct.callee, result.statements, counter));
        Expr name = callee_name(callee);
        callee = spill_to_temp(std::move(callee), result.statements, counter, span);
        std::vector<Expr> args = JS_TRY(lower_list(construct.arguments, result.statements, counter));
        args.insert(args.begin(), std::move(callee));
        ExprNew rebuilt{Box<Expr>(std::move(name)), std::move(args), construct.span};
        rebuilt.callee_read = true;
        result.expression = Expr(std::move(rebuilt));
        return result;
    }
    case ExprKind::Unary: {
        const ExprUnary& unary = *expr.as<ExprUnary>();
        if (unary.op == UnaryOp::Delete && (unary.operand->is<ExprMember>() || unary.operand->is<ExprCall>()))
            return lower_chain(*unary.operand, counter, true);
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
        ExprAssign rebuilt;
        rebuilt.op = assign.op;
        rebuilt.name_anonymous = assign.name_anonymous;
        rebuilt.span = assign.span;
        if (const std::optional<BinaryOp> op = compound_operator(assign.op); op && contains(assign.value)) {
            // The target's old value is read before the value suspends:
            // `%tN = t; ...; t = %tN op v`.
            Expr old = spill_to_temp(target.expression, result.statements, counter, assign.target->span());
            Expr value = JS_TRY(lower_into(*assign.value, result.statements, counter));
            rebuilt.op = AssignOp::Assign;
            rebuilt.name_anonymous = false;
            Expr binary = Expr(ExprBinary{*op, Box<Expr>(std::move(old)), Box<Expr>(std::move(value)), assign.span});
            rebuilt.value = Box<Expr>(std::move(binary));
        } else {
            rebuilt.value = Box<Expr>(JS_TRY(lower_into(*assign.value, result.statements, counter)));
        }
        rebuilt.target = Box<Expr>(std::move(target.expression));
        result.expression = Expr(std::move(rebuilt));
        return result;
    }
    case ExprKind::Sequence: {
        const ExprSequence& sequence = *expr.as<ExprSequence>();
        result.expression = Expr(ExprSequence{JS_TRY(lower_list(sequence.exprs, result.statements, counter)), sequence.span});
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

// The statements that lower the expression `field` of a statement `S`,
// then the statement again reading their residual.
template <class S>
JsExpected<std::vector<Stmt>> lower_operand_of(const Stmt& stmt, Box<Expr> S::*field, std::uint32_t& counter) {
    std::vector<Stmt> out;
    Stmt rebuilt = stmt;
    Box<Expr>& operand = rebuilt.as<S>()->*field;
    operand = Box<Expr>(JS_TRY(lower_into(*operand, out, counter)));
    out.push_back(std::move(rebuilt));
    return out;
}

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
    case StmtKind::Expression: return lower_operand_of(stmt, &StmtExpression::expr, counter);
    case StmtKind::Throw: return lower_operand_of(stmt, &StmtThrow::argument, counter);
    case StmtKind::If: return lower_operand_of(stmt, &StmtIf::test, counter);
    case StmtKind::ForOf: return lower_operand_of(stmt, &StmtForOf::right, counter);
    case StmtKind::ForIn: return lower_operand_of(stmt, &StmtForIn::right, counter);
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
    case StmtKind::Return:
        if (!stmt.as<StmtReturn>()->argument) return syntax_error(std::string(k_statement_position));
        return lower_operand_of(stmt, &StmtReturn::argument, counter);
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
    case StmtKind::Switch: {
        const auto& cases = stmt.as<StmtSwitch>()->cases;
        if (std::any_of(cases.begin(), cases.end(), [](const SwitchCase& c) { return contains(c.test); }))
            return syntax_error(std::string(k_switch_case_test));
        return lower_operand_of(stmt, &StmtSwitch::discriminant, counter);
    }
    default: return syntax_error(std::string(k_statement_position));
    }
}

}  // namespace js
