// The flat form of function bodies (see flat_body.hpp): how a body is made
// into nodes, and the rules that run them.

#include "interpreter/flat_body.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <utility>

#include "interpreter/activation_plan.hpp"
#include "interpreter/assignment.hpp"
#include "interpreter/block_declarations.hpp"
#include "interpreter/call_expressions.hpp"
#include "interpreter/construct.hpp"
#include "interpreter/destructuring.hpp"
#include "interpreter/disposal.hpp"
#include "interpreter/flat_expressions.hpp"
#include "interpreter/flat_statements.hpp"
#include "interpreter/functions.hpp"
#include "interpreter/lowering.hpp"
#include "interpreter/loops.hpp"
#include "interpreter/object_literals.hpp"
#include "interpreter/operators.hpp"
#include "interpreter/unary.hpp"
#include "runtime/native_stack.hpp"

namespace js {

namespace {

// One expression node: its step, the native stack test, then its rule.
// The charge's answer ends before the rule runs, so that it holds no room
// in the frame and needs no test after the rule.
[[gnu::always_inline]] inline JsResult run_expr(Interpreter& interp, const FlatExpr& node, EnvId env) {
    if (JsExpected<void> charged = interp.charge_step(); !charged) [[unlikely]]
        return std::unexpected(std::move(charged).error());
    if (native_stack_exhausted()) [[unlikely]]
        return nesting_refused();
    return node.rule(interp, node, env);
}

// An operand that is a link of the same member chain takes no step of its
// own; the tree walk tests the native stack at every link.
[[gnu::always_inline]] inline JsResult run_operand(Interpreter& interp, const FlatExpr& node, bool link, EnvId env) {
    if (!link) return run_expr(interp, node, env);
    if (native_stack_exhausted()) [[unlikely]]
        return nesting_refused();
    return node.rule(interp, node, env);
}

[[gnu::always_inline]] inline StmtCompletion run_stmt(Interpreter& interp, const FlatStmt& node, EnvId env) {
    JS_TRY_COMPLETION(interp.charge_step());
    interp.statement_safe_point();
    return node.rule(interp, node, env);
}

[[gnu::always_inline]] inline bool truth_of(const JsValue& value) {
    // Most tests are comparisons.
    return value.is_bool() ? value.as_bool() : to_boolean(value);
}

// --- Expression rules ---------------------------------------------------------

// A node made where the native stack ran short while the body was made: it
// makes its subtree at its first run and runs it within its own step. Made
// again short of stack, the run is refused as any run that deep.
JsResult deferred_expr(Interpreter& interp, const FlatExpr& node, EnvId env);

JsResult invalid_target_expr(Interpreter&, const FlatExpr&, EnvId) { return syntax_error("invalid assignment target"); }

JsResult unknown_expr(Interpreter&, const FlatExpr&, EnvId) {
    return Interpreter::internal_error("unknown expression kind");
}

JsResult constant_expr(Interpreter&, const FlatExpr& node, EnvId) { return node.payload.constant(); }

// A name the scope analysis resolved: read in place as read_identifier
// does, which answers every other case.
JsResult local_expr(Interpreter& interp, const FlatExpr& node, EnvId env) {
    if (interp.envs.contains(env) && !interp.envs.records[env].within_object_env) [[likely]] {
        const Binding* binding = interp.envs.binding_at(env, node.slot.hops, node.slot.index);
        if (binding && binding->initialized) [[likely]]
            return binding->value;
    }
    return interp.read_identifier(*node.source->as<ExprIdentifier>(), env, node.payload.global());
}

// A name the analysis proved plain: a slot load. A chain or record shorter
// than the analysis saw (a broken invariant) answers as above.
JsResult plain_local_expr(Interpreter& interp, const FlatExpr& node, EnvId env) {
    if (const Binding* binding = interp.envs.binding_at(env, node.slot.hops, node.slot.index)) [[likely]]
        return binding->value;
    return interp.read_identifier(*node.source->as<ExprIdentifier>(), env, node.payload.global());
}

// What EnvStore::resolve_this answers, copied once from where it is kept:
// the value of the nearest record that has one, most often the activation.
JsResult this_expr(Interpreter& interp, const FlatExpr&, EnvId env) {
    if (interp.envs.contains(env)) [[likely]]
        for (const EnvRecord* record = &interp.envs.records[env]; record; record = record->parent_record)
            if (record->this_value) return *record->this_value;
    return JsValue::undefined();
}

JsResult name_expr(Interpreter& interp, const FlatExpr& node, EnvId env) {
    return interp.read_identifier(*node.source->as<ExprIdentifier>(), env, node.payload.global());
}

// How an operand is run: through its rule, or, for the commonest leaves,
// read in place with the same step and stack test, which spares the
// indirect call and the result's trip through memory. The maker picks the
// form from the operand's rule.
enum class OperandForm : std::uint8_t { Any, PlainLocal, Constant, This };
// Binary nodes tell apart the first three: `this` is rare among their
// operands.
constexpr std::size_t k_binary_operand_forms = 3;

OperandForm operand_form(const FlatExpr& operand) {
    if (operand.rule == &plain_local_expr) return OperandForm::PlainLocal;
    if (operand.rule == &constant_expr) return OperandForm::Constant;
    if (operand.rule == &this_expr) return OperandForm::This;
    return OperandForm::Any;
}

template <OperandForm Form>
[[gnu::always_inline]] inline JsResult run_leaf(Interpreter& interp, const FlatExpr& node, EnvId env) {
    if constexpr (Form == OperandForm::Any) {
        return run_expr(interp, node, env);
    } else {
        if (JsExpected<void> charged = interp.charge_step(); !charged) [[unlikely]]
            return std::unexpected(std::move(charged).error());
        if (native_stack_exhausted()) [[unlikely]]
            return nesting_refused();
        if constexpr (Form == OperandForm::Constant) {
            return node.payload.constant();
        } else if constexpr (Form == OperandForm::This) {
            return this_expr(interp, node, env);
        } else {
            if (const Binding* binding = interp.envs.binding_at(env, node.slot.hops, node.slot.index)) [[likely]]
                return binding->value;
            return plain_local_expr(interp, node, env);
        }
    }
}

// An object operand that may be a link of the same member chain (run as
// run_operand does) or a leaf.
template <OperandForm Form>
[[gnu::always_inline]] inline JsResult run_object_operand(Interpreter& interp, const FlatExpr& node, bool link,
                                                          EnvId env) {
    if constexpr (Form == OperandForm::Any)
        return run_operand(interp, node, link, env);
    else
        return run_leaf<Form>(interp, node, env);
}

template <BinaryOp Op, OperandForm Left = OperandForm::Any, OperandForm Right = OperandForm::Any>
JsResult binary_expr(Interpreter& interp, const FlatExpr& node, EnvId env) {
    JsValue left = JS_TRY(run_leaf<Left>(interp, *node.first, env));
    JsValue right = JS_TRY(run_leaf<Right>(interp, *node.second, env));
    if (left.is_number() && right.is_number()) {
        const double l = left.as_number();
        const double r = right.as_number();
        if constexpr (Op == BinaryOp::Add) return JsValue::number(l + r);
        if constexpr (Op == BinaryOp::Sub) return JsValue::number(l - r);
        if constexpr (Op == BinaryOp::Mul) return JsValue::number(l * r);
        if constexpr (Op == BinaryOp::Div) return JsValue::number(l / r);
        if constexpr (Op == BinaryOp::Lt) return JsValue::boolean(l < r);
        if constexpr (Op == BinaryOp::Gt) return JsValue::boolean(l > r);
        if constexpr (Op == BinaryOp::LtEq) return JsValue::boolean(l <= r);
        if constexpr (Op == BinaryOp::GtEq) return JsValue::boolean(l >= r);
        if constexpr (Op == BinaryOp::Eq || Op == BinaryOp::StrictEq) return JsValue::boolean(l == r);
        if constexpr (Op == BinaryOp::NotEq || Op == BinaryOp::StrictNotEq) return JsValue::boolean(l != r);
    }
    return apply_binary(interp, Op, left, right);
}

std::size_t binary_operand_form(const FlatExpr& operand) {
    const OperandForm form = operand_form(operand);
    return form == OperandForm::This ? 0 : static_cast<std::size_t>(form);
}

// Indexed by (op * forms + left form) * forms + right form.
template <std::size_t... Rules>
constexpr std::array<FlatExprRule, sizeof...(Rules)> binary_rules(std::index_sequence<Rules...>) {
    return {&binary_expr<static_cast<BinaryOp>(Rules / (k_binary_operand_forms * k_binary_operand_forms)),
                         static_cast<OperandForm>(Rules / k_binary_operand_forms % k_binary_operand_forms),
                         static_cast<OperandForm>(Rules % k_binary_operand_forms)>...};
}
constexpr auto k_binary_rules =
    binary_rules(std::make_index_sequence<k_binary_op_count * k_binary_operand_forms * k_binary_operand_forms>());

template <LogicalOp Op>
JsResult logical_expr(Interpreter& interp, const FlatExpr& node, EnvId env) {
    JsValue left = JS_TRY(run_expr(interp, *node.first, env));
    bool keep_left = false;
    if constexpr (Op == LogicalOp::And) keep_left = !truth_of(left);
    if constexpr (Op == LogicalOp::Or) keep_left = truth_of(left);
    if constexpr (Op == LogicalOp::Nullish) keep_left = !left.is_nullish();
    if (keep_left) return left;
    return run_expr(interp, *node.second, env);
}

JsResult conditional_expr(Interpreter& interp, const FlatExpr& node, EnvId env) {
    JsValue test = JS_TRY(run_expr(interp, *node.first, env));
    return run_expr(interp, truth_of(test) ? *node.second : *node.third, env);
}

// `o.name` and `o[key]`: the object (a link when it is itself a member or
// call), then the property.
template <OperandForm Base = OperandForm::Any>
JsResult named_member_expr(Interpreter& interp, const FlatExpr& node, EnvId env) {
    JsValue base = JS_TRY(run_object_operand<Base>(interp, *node.first, node.first_is_link, env));
    return interp.get_member(base, *node.named, *node.site);
}

JsResult computed_member_expr(Interpreter& interp, const FlatExpr& node, EnvId env) {
    JsValue base = JS_TRY(run_operand(interp, *node.first, node.first_is_link, env));
    JsValue key = JS_TRY(run_expr(interp, *node.second, env));
    return read_computed_member(interp, base, key);
}

// Calls `function` with `this_value` and the call's arguments: a few
// without spread from a buffer in this frame, which stays small enough for
// the call-depth limit.
constexpr std::size_t k_arguments_in_frame = 6;

// The arguments of one call, made in place one after another: a call
// makes and drops no value it does not pass, and one loop serves every
// count.
class ArgumentsInFrame {
public:
    ArgumentsInFrame() = default;
    ArgumentsInFrame(const ArgumentsInFrame&) = delete;
    ArgumentsInFrame& operator=(const ArgumentsInFrame&) = delete;
    ~ArgumentsInFrame() { std::destroy_n(values(), m_count); }

    // At most k_arguments_in_frame values in all.
    void push(JsValue&& value) { std::construct_at(values() + m_count++, std::move(value)); }
    std::span<const JsValue> span() const { return {values(), m_count}; }

private:
    JsValue* values() { return std::launder(reinterpret_cast<JsValue*>(m_storage)); }
    const JsValue* values() const { return std::launder(reinterpret_cast<const JsValue*>(m_storage)); }

    alignas(JsValue) unsigned char m_storage[k_arguments_in_frame * sizeof(JsValue)];
    std::size_t m_count = 0;
};

// The arguments a call passes: all it holds, but for the `this` and the
// function that a call of a callee read before it holds first
// (CalleeRead::Called).
std::span<const Expr> passed_arguments(const ExprCall& call) {
    const std::span<const Expr> arguments = call.arguments;
    return call.callee_read == CalleeRead::Called && arguments.size() >= 2 ? arguments.subspan(2) : arguments;
}
// Those of a `new` of a constructor read before it (ExprNew::callee_read).
std::span<const Expr> passed_arguments(const ExprNew& construction) {
    const std::span<const Expr> arguments = construction.arguments;
    return construction.callee_read && !arguments.empty() ? arguments.subspan(1) : arguments;
}

// A call whose arguments go in a list: a spread, or more than the frame
// holds.
[[gnu::noinline]] JsResult call_with_argument_list(Interpreter& interp, const FlatExpr& node, JsValue& function,
                                                   JsValue& this_value, EnvId env) {
    const ExprCall& call = *node.source->as<ExprCall>();
    std::vector<JsValue> args = JS_TRY(flat_argument_list(interp, passed_arguments(call), node.arguments, env));
    if (!function.is_function()) return not_a_function(interp, *call.callee, function);
    return interp.call_function(function.as_function(), std::move(this_value), std::move(args));
}

// A callee that is no function is refused once the arguments have run, as
// a call refuses it.
JsResult call_with_arguments(Interpreter& interp, const FlatExpr& node, JsValue function, JsValue this_value,
                             EnvId env) {
    if (node.arguments_as_list) [[unlikely]]
        return call_with_argument_list(interp, node, function, this_value, env);
    const std::size_t count = node.arguments.size();
    if (count > k_arguments_in_frame) [[unlikely]]
        return Interpreter::internal_error("a call's arguments past its frame");
    ArgumentsInFrame values;
    for (std::size_t i = 0; i < count; ++i) values.push(JS_TRY(run_expr(interp, *node.arguments[i], env)));
    if (!function.is_function()) return not_a_function(interp, *node.source->as<ExprCall>()->callee, function);
    return call_function_in_place(interp, function.as_function(), std::move(this_value), values.span());
}

// `f(...)`: the callee (a link when it is a member or call), then the
// arguments.
JsResult plain_call_expr(Interpreter& interp, const FlatExpr& node, EnvId env) {
    JsValue function = JS_TRY(run_operand(interp, *node.first, node.first_is_link, env));
    return call_with_arguments(interp, node, std::move(function), JsValue::undefined(), env);
}

// `name(...)` of a name looked up by name at run time: inside a `with`, the
// object that holds the name is the call's `this`. The callee's step is
// taken as run_expr takes it.
JsResult name_call_expr(Interpreter& interp, const FlatExpr& node, EnvId env) {
    if (!in_with_body(interp, env)) [[likely]]
        return plain_call_expr(interp, node, env);
    JsValue this_value;
    JsValue function = JS_TRY(with_callee(interp, *node.first->source->as<ExprIdentifier>(), env, this_value));
    return call_with_arguments(interp, node, std::move(function), std::move(this_value), env);
}

// `o.name(...)` and `o[key](...)`: the object is the call's `this`.
template <OperandForm Base = OperandForm::Any>
JsResult method_call_expr(Interpreter& interp, const FlatExpr& node, EnvId env) {
    JsValue base = JS_TRY(run_object_operand<Base>(interp, *node.first, node.first_is_link, env));
    JsValue function;
    if (node.named) {
        function = JS_TRY(interp.get_member(base, *node.named, *node.site));
    } else {
        JsValue key = JS_TRY(run_expr(interp, *node.second, env));
        function = JS_TRY(read_computed_member(interp, base, key));
    }
    return call_with_arguments(interp, node, std::move(function), std::move(base), env);
}

// The call of a callee read before it (CalleeRead::Called): `first` its
// `this`, `second` the function.
JsResult read_callee_call_expr(Interpreter& interp, const FlatExpr& node, EnvId env) {
    JsValue this_value = JS_TRY(run_expr(interp, *node.first, env));
    JsValue function = JS_TRY(run_expr(interp, *node.second, env));
    return call_with_arguments(interp, node, std::move(function), std::move(this_value), env);
}

// The read of a callee by name before its call (CalleeRead::Read):
// `first` the name, read as name_call_expr reads it; the function and its
// `this` go to the temporaries the node's syntax names.
JsResult read_name_callee_expr(Interpreter& interp, const FlatExpr& node, EnvId env) {
    const ExprCall& read = *node.source->as<ExprCall>();
    JsValue this_value;
    JsValue function;
    if (node.first->rule == &name_expr && in_with_body(interp, env)) [[unlikely]] {
        function = JS_TRY(with_callee(interp, *read.callee->as<ExprIdentifier>(), env, this_value));
    } else {
        function = JS_TRY(run_expr(interp, *node.first, env));
    }
    JS_TRY(interp.write_identifier(*read.arguments[0].as<ExprIdentifier>(), std::move(this_value), env));
    JS_TRY(interp.write_identifier(*read.arguments[1].as<ExprIdentifier>(), std::move(function), env));
    return JsValue::undefined();
}

// The read of a named method before its call (CalleeRead::Read): `first`
// the object, whose property is read as a member read reads it (with the
// member's step); the object, the call's `this`, and the method go to the
// temporaries the node's syntax names.
JsResult read_method_callee_expr(Interpreter& interp, const FlatExpr& node, EnvId env) {
    const ExprCall& read = *node.source->as<ExprCall>();
    JsValue object = JS_TRY(run_expr(interp, *node.first, env));
    JS_TRY(interp.charge_step());
    JsValue function = JS_TRY(interp.get_member(object, *node.named, *node.site));
    JS_TRY(interp.write_identifier(*read.arguments[0].as<ExprIdentifier>(), std::move(object), env));
    JS_TRY(interp.write_identifier(*read.arguments[1].as<ExprIdentifier>(), std::move(function), env));
    return JsValue::undefined();
}

JsResult identifier_assign_expr(Interpreter& interp, const FlatExpr& node, EnvId env) {
    const ExprAssign& assign = *node.source->as<ExprAssign>();
    IdentifierTarget target{*assign.target->as<ExprIdentifier>(), *node.payload.global()};
    return assign_to(interp, assign, target, env, [&] { return run_expr(interp, *node.second, env); });
}

// The target's object is evaluated with a step of its own.
template <OperandForm Base = OperandForm::Any>
JsResult member_assign_expr(Interpreter& interp, const FlatExpr& node, EnvId env) {
    const ExprAssign& assign = *node.source->as<ExprAssign>();
    NamedMemberTarget target{JS_TRY(run_leaf<Base>(interp, *node.first, env)), *node.named, *node.site};
    return assign_to(interp, assign, target, env, [&] { return run_expr(interp, *node.second, env); });
}

// `o.name = v`, picked by the maker for the plain operator: assign_to's
// plain case (a member target takes no function name) without a read of
// the syntax node.
template <OperandForm Base = OperandForm::Any>
JsResult member_plain_assign_expr(Interpreter& interp, const FlatExpr& node, EnvId env) {
    NamedMemberTarget target{JS_TRY(run_leaf<Base>(interp, *node.first, env)), *node.named, *node.site};
    JsValue value = JS_TRY(run_expr(interp, *node.second, env));
    JS_TRY(target.put(interp, value, env));
    return value;
}

// The member rules by their object operand's form (a link of the same
// chain runs as any operand).
template <OperandForm... Forms>
struct ObjectFormRules {
    FlatExprRule named[sizeof...(Forms)] = {&named_member_expr<Forms>...};
    FlatExprRule method[sizeof...(Forms)] = {&method_call_expr<Forms>...};
    FlatExprRule assign[sizeof...(Forms)] = {&member_assign_expr<Forms>...};
    FlatExprRule plain_assign[sizeof...(Forms)] = {&member_plain_assign_expr<Forms>...};
};
constexpr ObjectFormRules<OperandForm::Any, OperandForm::PlainLocal, OperandForm::Constant, OperandForm::This>
    k_object_form_rules;

std::size_t object_form(const FlatExpr& object, bool link) {
    return link ? 0 : static_cast<std::size_t>(operand_form(object));
}

// `-x`, `+x`, `!x`, `~x` and `void x` (not `typeof` and `delete`, which
// look at their operand unevaluated).
JsResult unary_expr(Interpreter& interp, const FlatExpr& node, EnvId env) {
    JsValue value = JS_TRY(run_expr(interp, *node.first, env));
    const UnaryOp op = node.source->as<ExprUnary>()->op;
    if (op == UnaryOp::Not) return JsValue::boolean(!truth_of(value));
    if (op == UnaryOp::Minus && value.is_number()) return JsValue::number(-value.as_number());
    return apply_unary(interp, op, std::move(value));
}

// `i++` and `--i` on a name: a local binding holding a number is stepped in
// place, as read_identifier then write_identifier would find and write it;
// update_identifier answers every other case.
JsResult update_name_expr(Interpreter& interp, const FlatExpr& node, EnvId env) {
    const ExprUpdate& update = *node.source->as<ExprUpdate>();
    const ExprIdentifier& identifier = *update.operand->as<ExprIdentifier>();
    if (identifier.slot &&
        (node.slot.plain || (interp.envs.contains(env) && !interp.envs.records[env].within_object_env))) [[likely]] {
        const Binding* binding = interp.envs.binding_at(env, node.slot.hops, node.slot.index);
        if (binding && binding->initialized && binding->is_mutable && binding->value.is_number()) [[likely]] {
            const double old_value = binding->value.as_number();
            const double new_value = old_value + (update.op == UpdateOp::Increment ? 1.0 : -1.0);
            interp.envs.set_slot(env, node.slot.hops, node.slot.index, JsValue::number(new_value));
            return JsValue::number(update.prefix ? new_value : old_value);
        }
    }
    return update_identifier(interp, update.op, update.prefix, identifier, env, node.payload.global());
}

// `o.x++`: the object with a step of its own.
JsResult update_named_member_expr(Interpreter& interp, const FlatExpr& node, EnvId env) {
    const ExprUpdate& update = *node.source->as<ExprUpdate>();
    JsValue base = JS_TRY(run_expr(interp, *node.first, env));
    return update_named_member(interp, update.op, update.prefix, std::move(base), *node.named, env, *node.site);
}

// `a[i]++`: the object, then the key, each with a step of its own; the key
// is converted by the Reference's reads and writes.
JsResult update_computed_member_expr(Interpreter& interp, const FlatExpr& node, EnvId env) {
    const ExprUpdate& update = *node.source->as<ExprUpdate>();
    JsValue base = JS_TRY(run_expr(interp, *node.first, env));
    JsValue key = JS_TRY(run_expr(interp, *node.second, env));
    return update_reference(interp, update.op, update.prefix, Reference::computed(std::move(base), std::move(key)),
                            env);
}

// `[a, , ...b]`: an element node per element (none for a hole; a spread's
// argument for a spread). The values wait in a buffer the collector scans
// while later elements run script; a hole is kept as its position.
JsResult array_expr(Interpreter& interp, const FlatExpr& node, EnvId env) {
    const ExprArray& array = *node.source->as<ExprArray>();
    std::vector<JsValue> values;
    std::vector<std::size_t> holes;
    values.reserve(node.arguments.size());
    for (std::size_t i = 0; i < node.arguments.size(); ++i) {
        const FlatExpr* element = node.arguments[i];
        if (!element) {
            holes.push_back(values.size() + holes.size());
            continue;
        }
        if (array.elements[i]->is<ExprSpread>()) {
            JsValue iterable = JS_TRY(run_expr(interp, *element, env));
            JS_TRY(spread_elements(interp, iterable, values, holes.size()));
            continue;
        }
        values.push_back(JS_TRY(run_expr(interp, *element, env)));
    }
    return array_of_elements(interp, std::move(values), holes);
}

// `{ k: v, s, ...o }`: a data entry with a name or string key and a spread
// have their operand's node; any other entry (a computed key, an accessor,
// `__proto__: v`) is added by add_object_member, its operands run by the
// nodes its holder (a node without a rule) keeps.
JsResult object_expr(Interpreter& interp, const FlatExpr& node, EnvId env) {
    const ExprObject& literal = *node.source->as<ExprObject>();
    const ObjId object = interp.objects.alloc_object(interp.intrinsics.object_prototype);
    for (std::size_t i = 0; i < node.arguments.size(); ++i) {
        const ObjectMember& member = literal.members[i];
        const FlatExpr* operand = node.arguments[i];
        if (!operand->rule) {
            JS_TRY(add_object_member(interp, object, member, env, flat_sub_expressions(*operand)));
        } else if (const auto* pair = member.as<ObjectMemberKeyValue>()) {
            const std::string& text = *literal_key_text(*pair);
            const KeyRef key = interp.member_key(text, node.payload.keys()[i]);
            JsValue value = JS_TRY(run_expr(interp, *operand, env));
            JS_TRY(define_literal_value(interp, object, *pair, key, text, std::move(value)));
        } else {
            JsValue source = JS_TRY(run_expr(interp, *operand, env));
            JS_TRY(spread_object_properties(interp, object, source));
        }
    }
    return JsValue::object(object);
}

// An untagged template: its texts and substitutions in order.
JsResult template_expr(Interpreter& interp, const FlatExpr& node, EnvId env) {
    const ExprTemplate& tmpl = *node.source->as<ExprTemplate>();
    TemplateText text;
    for (std::size_t i = 0; i < tmpl.cooked.size(); ++i) {
        text.append_text(tmpl.cooked[i]);
        if (i < node.arguments.size()) {
            JsValue part = JS_TRY(run_expr(interp, *node.arguments[i], env));
            JS_TRY(text.append_value(interp, part));
        }
    }
    return text.finish();
}

// `new C(...)`: the callee, the arguments into a list, then the callee's
// test (a constructor read before, ExprNew::callee_read, in `first` too).
JsResult new_expr(Interpreter& interp, const FlatExpr& node, EnvId env) {
    const ExprNew& expr = *node.source->as<ExprNew>();
    JsValue callee = JS_TRY(run_expr(interp, *node.first, env));
    std::vector<JsValue> args;
    if (node.arguments_as_list) {
        args = JS_TRY(flat_argument_list(interp, passed_arguments(expr), node.arguments, env));
    } else {
        args = interp.take_argument_list();
        args.reserve(node.arguments.size());
        for (const FlatExpr* argument : node.arguments) args.push_back(JS_TRY(run_expr(interp, *argument, env)));
    }
    JS_TRY(interp.check_new_callee(expr, callee));
    return construct(interp, callee.as_function(), std::move(args), callee.as_function());
}

// --- Statement rules ----------------------------------------------------------

StmtCompletion deferred_stmt(Interpreter& interp, const FlatStmt& node, EnvId env);

StmtCompletion unknown_stmt(Interpreter&, const FlatStmt&, EnvId) {
    return StmtCompletion::abrupt(Interpreter::internal_error("unknown statement kind").error());
}

StmtCompletion expression_stmt(Interpreter& interp, const FlatStmt& node, EnvId env) {
    return StmtCompletion::normal(JS_TRY_COMPLETION(run_expr(interp, *node.first, env)));
}

// Each completion is made where the caller wants it: a named one would be
// built here and copied there.
StmtCompletion return_stmt(Interpreter& interp, const FlatStmt& node, EnvId env) {
    if (!node.first) return StmtCompletion{StmtCompletion::Kind::Return, JsValue::undefined(), nullptr, {}};
    JsResult value = run_expr(interp, *node.first, env);
    if (!value) [[unlikely]]
        return StmtCompletion::abrupt(std::move(value).error());
    return StmtCompletion{StmtCompletion::Kind::Return, std::move(*value), nullptr, {}};
}

StmtCompletion if_stmt(Interpreter& interp, const FlatStmt& node, EnvId env) {
    // The test's value ends before the branch runs: nothing is left to
    // drop once the branch returns.
    const FlatStmt* branch = nullptr;
    {
        JsResult test = run_expr(interp, *node.first, env);
        if (!test) [[unlikely]]
            return StmtCompletion::abrupt(std::move(test).error());
        branch = truth_of(*test) ? node.body : node.other;
    }
    if (!branch) return StmtCompletion::normal();
    return run_stmt(interp, *branch, env);
}

StmtCompletion throw_stmt(Interpreter& interp, const FlatStmt& node, EnvId env) {
    JsValue value = JS_TRY_COMPLETION(run_expr(interp, *node.first, env));
    return StmtCompletion::abrupt(throw_value(std::move(value)).error());
}

StmtCompletion block_stmt(Interpreter& interp, const FlatStmt& node, EnvId env) {
    return run_flat_statements(interp, node.statements, env);
}

using StatementListRule = StmtCompletion (*)(Interpreter& interp, std::span<const FlatStmt* const> statements,
                                             EnvId env);

// A block that declares lexically: its record laid out from the block's
// plan, its statements run by `run_list` (run_flat_statements_disposing
// when it declares a `using` resource). A template, so that the plain
// block pays no choice of its own.
template <StatementListRule run_list>
StmtCompletion lexical_block_stmt(Interpreter& interp, const FlatStmt& node, EnvId env) {
    const StmtBlock& block = *node.source->as<StmtBlock>();
    const BlockPlan& plan = block_plan(node.plan, block.body);
    const EnvId block_env = new_planned_block(interp.envs, plan, env);
    const EnvReleaseGuard release(interp.envs, block_env);
    JS_TRY_COMPLETION(complete_planned_block(interp, plan, block_env));
    return run_list(interp, node.statements, block_env);
}

// `var`, `let` and `const` of plain names.
StmtCompletion declaration_stmt(Interpreter& interp, const FlatStmt& node, EnvId env) {
    const StmtVariableDeclaration& declaration = *node.source->as<StmtVariableDeclaration>();
    const BindingInit init = binding_init_for(declaration.kind);
    for (std::size_t i = 0; i < declaration.declarations.size(); ++i) {
        const Declarator& declarator = declaration.declarations[i];
        if (declaration.kind == DeclKind::Var && !declarator.init) continue;
        JsValue value;
        if (declarator.init) {
            value = JS_TRY_COMPLETION(run_expr(interp, *node.initialisers[i], env));
            // Only a function can take a name; most values are not one.
            if (value.is_function() && is_anonymous_definition(*declarator.init))
                interp.set_function_name(value, declarator.target->as<PatternIdentifier>()->name);
        }
        const PatternIdentifier& target = *declarator.target->as<PatternIdentifier>();
        if (init == BindingInit::Initialize) {
            // The analysis laid the record out: the name is its own slot.
            if (target.slot && target.slot->hops == 0) [[likely]] {
                if (Binding* binding = interp.envs.mutable_binding_at(env, 0, target.slot->index)) [[likely]] {
                    binding->value = std::move(value);
                    binding->initialized = true;
                    continue;
                }
            }
            interp.envs.initialize_binding(env, target.name, std::move(value), node.own_slots[i]);
            continue;
        }
        // A `var` the analysis resolved to a slot with no object record on
        // the way is written there, as a read of the name would find it.
        if (target.slot && target.slot->plain) [[likely]] {
            Binding* binding = interp.envs.mutable_binding_at(env, target.slot->hops, target.slot->index);
            if (binding && binding->initialized && binding->is_mutable) [[likely]] {
                binding->value = std::move(value);
                continue;
            }
        }
        // A `var` of the nearest record that names anything (not the global
        // one, whose names have twins on the global object) is written in
        // place: assign_identifier would find it there first.
        if (interp.envs.assign_near_binding(env, interp.global_env, target.name, value, node.own_slots[i])) continue;
        JS_TRY_COMPLETION(bind_pattern(interp, *declarator.target, std::move(value), init, env, SubExpressions::none()));
    }
    return StmtCompletion::normal();
}

// Loops; a labelled loop has its labels in `labels`.
StmtCompletion while_stmt(Interpreter& interp, const FlatStmt& node, EnvId env) {
    return run_passes([&] { return run_expr(interp, *node.first, env); },
                      [&] { return run_stmt(interp, *node.body, env); }, no_test, node.labels);
}

StmtCompletion do_while_stmt(Interpreter& interp, const FlatStmt& node, EnvId env) {
    return run_passes(no_test, [&] { return run_stmt(interp, *node.body, env); },
                      [&] { return run_expr(interp, *node.first, env); }, node.labels);
}

// A for loop, in a record of its own (ForLoopEnv). `third` is a head
// expression; a declared head has its initialisers' nodes, and a `using`
// head (`scope`) a disposal scope for the whole loop.
StmtCompletion for_stmt(Interpreter& interp, const FlatStmt& node, EnvId env) {
    const StmtFor& loop = *node.source->as<StmtFor>();
    ForLoopEnv loop_env(interp, loop, env);
    auto run = [&]() -> StmtCompletion {
        if (node.third) {
            JS_TRY_COMPLETION(run_expr(interp, *node.third, loop_env.env()));
        } else if (loop.init) {
            JS_TRY_COMPLETION(run_flat_for_declaration(interp, node, loop_env.env()));
        }
        loop_env.next_iteration();
        return run_passes(
            [&] { return node.first ? run_expr(interp, *node.first, loop_env.env()) : no_test(); },
            [&] { return run_stmt(interp, *node.body, loop_env.env()); },
            [&]() -> JsResult {
                loop_env.next_iteration();
                if (node.second) JS_TRY(run_expr(interp, *node.second, loop_env.env()));
                return JsValue::boolean(true);
            },
            node.labels);
    };
    if (node.scope & block_scope::k_using) [[unlikely]]
        return with_disposal_scope(interp, run);
    return run();
}

// A labelled loop or switch: it runs within the labelled statement's step,
// and a break to one of its labels ends it normally.
StmtCompletion labelled_stmt(Interpreter& interp, const FlatStmt& node, EnvId env) {
    StmtCompletion completion = node.body->rule(interp, *node.body, env);
    if (ends_labelled(completion.kind, completion.label, node.body->labels)) return StmtCompletion::normal();
    return completion;
}

// A switch: the discriminant, one record for every
// case's declarations, the tests in order until one matches (the default
// case otherwise), then the bodies from there on, in a disposal scope when
// a case declares a `using` resource (`scope`).
StmtCompletion switch_stmt(Interpreter& interp, const FlatStmt& node, EnvId env) {
    const StmtSwitch& statement = *node.source->as<StmtSwitch>();
    JsValue discriminant = JS_TRY_COMPLETION(run_expr(interp, *node.first, env));
    const BlockPlan& plan = switch_plan(node.plan, statement);
    const EnvId block_env = new_planned_block(interp.envs, plan, env);
    const EnvReleaseGuard release(interp.envs, block_env);
    JS_TRY_COMPLETION(complete_planned_block(interp, plan, block_env));

    const std::optional<std::size_t> start = JS_TRY_COMPLETION(select_case(
        node.initialisers.size(), [&](std::size_t i) { return node.initialisers[i] != nullptr; },
        [&](std::size_t i) -> JsExpected<bool> {
            return JsValue::strict_equals(JS_TRY(run_expr(interp, *node.initialisers[i], block_env)), discriminant);
        }));
    if (!start) return StmtCompletion::normal();

    auto run_cases = [&] {
        return run_cases_from(
            *start, node.statements.size(),
            [&](std::size_t i) { return run_flat_statements(interp, node.statements[i]->statements, block_env); },
            node.labels);
    };
    if (node.scope & block_scope::k_using) return with_disposal_scope(interp, run_cases);
    return run_cases();
}

// A try statement's block, handler or finalizer: a record only when it
// declares lexically, a disposal scope when it declares a `using` resource.
StmtCompletion run_list_block(Interpreter& interp, const FlatStmt& block, std::span<const Stmt> statements,
                              EnvId env) {
    if (!(block.scope & block_scope::k_lexical)) return run_flat_statements(interp, block.statements, env);
    const BlockPlan& plan = block_plan(block.plan, statements);
    const EnvId block_env = new_planned_block(interp.envs, plan, env);
    const EnvReleaseGuard release(interp.envs, block_env);
    JS_TRY_COMPLETION(complete_planned_block(interp, plan, block_env));
    if (block.scope & block_scope::k_using)
        return run_flat_statements_disposing(interp, block.statements, block_env);
    return run_flat_statements(interp, block.statements, block_env);
}

// The catch clause in a record of its own, its parameter bound there.
StmtCompletion run_catch(Interpreter& interp, const FlatStmt& node, const StmtTry& statement, const EngineError& error,
                         EnvId env) {
    const EnvId catch_env = interp.envs.new_declarative_env(env);
    const EnvReleaseGuard release(interp.envs, catch_env);
    if (statement.handler_param) {
        JsValue value = JS_TRY_COMPLETION(interp.thrown_value(error));
        const SubExpressions operands = node.operands ? flat_sub_expressions(*node.operands) : SubExpressions::none();
        JS_TRY_COMPLETION(bind_catch_pattern(interp, *statement.handler_param, std::move(value), catch_env, operands));
    }
    return run_list_block(interp, *node.other, *statement.handler, catch_env);
}

// A try statement: the block, the handler for what it catches, then the
// finalizer, whose abrupt end replaces the result (but never a Fatal
// error's, see after_finally).
StmtCompletion try_stmt(Interpreter& interp, const FlatStmt& node, EnvId env) {
    const StmtTry& statement = *node.source->as<StmtTry>();
    StmtCompletion result = run_list_block(interp, *node.body, statement.block, env);
    if (statement.handler && catches(result)) result = run_catch(interp, node, statement, *result.error, env);
    if (!statement.finalizer) return result;
    return after_finally(std::move(result), run_list_block(interp, *node.last, *statement.finalizer, env));
}

// --- Making the nodes ---------------------------------------------------------

// A call the stepper's lowering made of a callee read before it, or its
// read (see CalleeRead): a rule of its own, never a link of a chain.
bool is_read_callee_call(const Expr& expr) {
    const auto* call = expr.as<ExprCall>();
    return call && call->callee_read != CalleeRead::None;
}

// A call of the member that closes a parenthesised chain, `(a?.b)()`: the
// chain node cuts short to it.
bool calls_closed_chain(const ExprCall& call) {
    const auto* member = call.callee->as<ExprMember>();
    return member && member->ends_chain;
}

// A member or call continuing the chain of the link it is the object or
// callee of: not one that closes a chain of its own in parentheses, nor a
// call of a method read before.
bool is_chain_link(const Expr& expr) {
    return (expr.is<ExprMember>() || expr.is<ExprCall>()) && !ends_chain(expr) && !is_read_callee_call(expr);
}

// Whether every link of the member chain ending at `expr` has a node of
// its own: no optional link (which may end the chain early), no `super`,
// no private name. An operand that is no link of the chain (a
// parenthesised chain, a call of a method read before) is a node of its
// own, and so is such a call at the top.
bool plain_chain(const Expr& expr) {
    if (is_read_callee_call(expr)) return true;
    const Expr* at = &expr;
    for (;;) {
        if (const auto* member = at->as<ExprMember>()) {
            if (member->optional || member->property.is<MemberPropPrivate>() || member->object->is<ExprSuper>())
                return false;
            at = member->object.get();
        } else if (const auto* call = at->as<ExprCall>()) {
            if (call->optional || call->callee->is<ExprSuper>() || calls_closed_chain(*call)) return false;
            at = call->callee.get();
        } else {
            return true;
        }
        if (!is_chain_link(*at)) return true;
    }
}

// The statement the labels written in front of `stmt` stand before, the
// labels gathered into `labels`.
const Stmt& unlabelled(const Stmt& stmt, std::vector<const std::string*>& labels) {
    const Stmt* body = &stmt;
    while (const auto* labelled = body->as<StmtLabelled>()) {
        labels.push_back(&labelled->label);
        body = labelled->body.get();
    }
    return *body;
}

bool has_spread(std::span<const Expr> arguments) {
    for (const Expr& argument : arguments)
        if (argument.is<ExprSpread>()) return true;
    return false;
}

class Maker {
public:
    explicit Maker(FlatBody& body) : m_body(body) {}

    const FlatExpr* expr(const Expr& expr) {
        if (native_stack_exhausted()) return deferred(expr);
        switch (expr.kind()) {
        case ExprKind::Number: return constant(expr, JsValue::number(expr.as<ExprNumber>()->value));
        case ExprKind::String: return constant(expr, JsValue::string(expr.as<ExprString>()->value));
        case ExprKind::Boolean: return constant(expr, JsValue::boolean(expr.as<ExprBoolean>()->value));
        case ExprKind::Null: return constant(expr, JsValue::null());
        case ExprKind::Identifier: {
            const ExprIdentifier& identifier = *expr.as<ExprIdentifier>();
            FlatExpr& node =
                add(identifier.slot ? (identifier.slot->plain ? &plain_local_expr : &local_expr) : &name_expr, expr);
            if (identifier.slot) node.slot = *identifier.slot;
            node.payload.hold_global();
            return &node;
        }
        case ExprKind::Binary: {
            const ExprBinary& binary = *expr.as<ExprBinary>();
            FlatExpr& node = add(nullptr, expr);
            node.first = this->expr(*binary.left);
            node.second = this->expr(*binary.right);
            const std::size_t forms = (static_cast<std::size_t>(binary.op) * k_binary_operand_forms +
                                       binary_operand_form(*node.first)) *
                                          k_binary_operand_forms +
                                      binary_operand_form(*node.second);
            node.rule = k_binary_rules[forms];
            return &node;
        }
        case ExprKind::Logical: {
            const ExprLogical& logical = *expr.as<ExprLogical>();
            FlatExprRule rule = &logical_expr<LogicalOp::And>;
            if (logical.op == LogicalOp::Or) rule = &logical_expr<LogicalOp::Or>;
            if (logical.op == LogicalOp::Nullish) rule = &logical_expr<LogicalOp::Nullish>;
            FlatExpr& node = add(rule, expr);
            node.first = this->expr(*logical.left);
            node.second = this->expr(*logical.right);
            return &node;
        }
        case ExprKind::Conditional: {
            const ExprConditional& conditional = *expr.as<ExprConditional>();
            FlatExpr& node = add(&conditional_expr, expr);
            node.first = this->expr(*conditional.test);
            node.second = this->expr(*conditional.consequent);
            node.third = this->expr(*conditional.alternate);
            return &node;
        }
        case ExprKind::Member:
        case ExprKind::Call: return plain_chain(expr) ? link(expr) : chain(expr);
        case ExprKind::Assign: return assignment(expr);
        case ExprKind::Update: return update(expr);
        case ExprKind::This: return &add(&this_expr, expr);
        case ExprKind::Array: {
            const ExprArray& array = *expr.as<ExprArray>();
            FlatExpr& node = add(&array_expr, expr);
            node.arguments.reserve(array.elements.size());
            for (const Box<Expr>& element : array.elements) {
                const Expr* operand = element.get();
                if (const auto* spread = operand ? operand->as<ExprSpread>() : nullptr) operand = spread->argument.get();
                node.arguments.push_back(operand ? this->expr(*operand) : nullptr);
            }
            return &node;
        }
        case ExprKind::Object: return object(expr);
        case ExprKind::Template: {
            const ExprTemplate& tmpl = *expr.as<ExprTemplate>();
            FlatExpr& node = add(&template_expr, expr);
            node.arguments.reserve(tmpl.exprs.size());
            for (const Expr& part : tmpl.exprs) node.arguments.push_back(this->expr(part));
            return &node;
        }
        case ExprKind::Unary: {
            const ExprUnary& unary = *expr.as<ExprUnary>();
            if (unary.op == UnaryOp::Typeof) {
                FlatExpr& node =
                    add(unary.operand->is<ExprIdentifier>() ? &flat_typeof_name_expr : &flat_typeof_expr, expr);
                node.first = this->expr(*unary.operand);
                return &node;
            }
            if (unary.op == UnaryOp::Delete) return delete_operator(expr);
            FlatExpr& node = add(&unary_expr, expr);
            node.first = this->expr(*unary.operand);
            return &node;
        }
        case ExprKind::New: {
            const ExprNew& construction = *expr.as<ExprNew>();
            FlatExpr& node = add(&new_expr, expr);
            const bool read = construction.callee_read && !construction.arguments.empty();
            node.first = this->expr(read ? construction.arguments.front() : *construction.callee);
            arguments(node, passed_arguments(construction));
            return &node;
        }
        case ExprKind::BigInt: return &add(&flat_bigint_expr, expr);
        case ExprKind::RegExp: return &add(&flat_regexp_expr, expr);
        case ExprKind::NewTarget: return &add(&flat_new_target_expr, expr);
        case ExprKind::Function: {
            FlatExpr& node = add(&flat_function_expr, expr);
            node.payload.hold_code();
            return &node;
        }
        case ExprKind::Class: return class_definition(expr);
        case ExprKind::Sequence: {
            FlatExpr& node = add(&flat_sequence_expr, expr);
            for (const Expr& item : expr.as<ExprSequence>()->exprs) node.arguments.push_back(this->expr(item));
            return &node;
        }
        case ExprKind::PrivateIn: {
            FlatExpr& node = add(&flat_private_in_expr, expr);
            node.payload.hold_private_name();
            node.first = this->expr(*expr.as<ExprPrivateIn>()->object);
            return &node;
        }
        case ExprKind::TaggedTemplate: return tagged_template(expr);
        // Where these are evaluated on their own they are refused; the
        // stepper evaluates `yield` and `await` itself.
        case ExprKind::Spread:
        case ExprKind::Super:
        case ExprKind::Yield:
        case ExprKind::Await: return &add(&flat_misplaced_expr, expr);
        }
        return &add(&unknown_expr, expr);
    }

    FlatStmt* stmt(const Stmt& stmt) {
        if (native_stack_exhausted()) return deferred(stmt);
        switch (stmt.kind()) {
        case StmtKind::Expression: {
            const StmtExpression& statement = *stmt.as<StmtExpression>();
            if (!statement.expr) return &add(&flat_nothing_stmt, stmt);
            FlatStmt& node = add(&expression_stmt, stmt);
            node.first = expr(*statement.expr);
            return &node;
        }
        case StmtKind::Return: {
            const StmtReturn& statement = *stmt.as<StmtReturn>();
            FlatStmt& node = add(&return_stmt, stmt);
            if (statement.argument) node.first = expr(*statement.argument);
            return &node;
        }
        case StmtKind::If: {
            const StmtIf& statement = *stmt.as<StmtIf>();
            FlatStmt& node = add(&if_stmt, stmt);
            node.first = expr(*statement.test);
            node.body = this->stmt(*statement.consequent);
            if (statement.alternate) node.other = this->stmt(*statement.alternate);
            return &node;
        }
        case StmtKind::Throw: {
            FlatStmt& node = add(&throw_stmt, stmt);
            node.first = expr(*stmt.as<StmtThrow>()->argument);
            return &node;
        }
        case StmtKind::Block: {
            const StmtBlock& block = *stmt.as<StmtBlock>();
            const std::uint8_t scope = statements_scope(block.body);
            FlatStmtRule rule =
                (scope & block_scope::k_lexical) ? &lexical_block_stmt<&run_flat_statements> : &block_stmt;
            if (scope & block_scope::k_using) rule = &lexical_block_stmt<&run_flat_statements_disposing>;
            FlatStmt& node = add(rule, stmt);
            node.statements = statements(block.body);
            return &node;
        }
        case StmtKind::VariableDeclaration: return declaration(stmt);
        case StmtKind::While: return test_loop<StmtWhile>(&while_stmt, stmt);
        case StmtKind::DoWhile: return test_loop<StmtDoWhile>(&do_while_stmt, stmt);
        case StmtKind::For: return for_loop(stmt);
        case StmtKind::ForIn: return each_loop<StmtForIn>(&exec_for_in, stmt);
        case StmtKind::ForOf:
            if (stmt.as<StmtForOf>()->is_await) return &add(&flat_for_await_stmt, stmt);
            return each_loop<StmtForOf>(&exec_for_of, stmt);
        case StmtKind::Labelled: return labelled(stmt);
        case StmtKind::Try: return try_statement(stmt);
        case StmtKind::Switch: return switch_statement(stmt);
        case StmtKind::Empty:
        case StmtKind::FunctionDeclaration: return &add(&flat_nothing_stmt, stmt);
        case StmtKind::ClassDeclaration: {
            FlatStmt& node = add(&flat_class_declaration_stmt, stmt);
            FlatExpr& operands = holder();
            class_operands(operands, *stmt.as<StmtClassDeclaration>());
            node.operands = &operands;
            node.own_slots = std::make_unique<OwnSlotMemo[]>(1);
            return &node;
        }
        case StmtKind::Break: return &add(&flat_break_stmt, stmt);
        case StmtKind::Continue: return &add(&flat_continue_stmt, stmt);
        case StmtKind::With: {
            const StmtWith& statement = *stmt.as<StmtWith>();
            FlatStmt& node = add(&flat_with_stmt, stmt);
            node.first = expr(*statement.object);
            node.body = this->stmt(*statement.body);
            return &node;
        }
        }
        return &add(&unknown_stmt, stmt);
    }

    std::vector<const FlatStmt*> statements(std::span<const Stmt> list) {
        std::vector<const FlatStmt*> nodes;
        nodes.reserve(list.size());
        for (const Stmt& statement : list) nodes.push_back(stmt(statement));
        return nodes;
    }

private:
    // The stepper's nodes hold operands as the statements' nodes do.
    friend class StepperIndexer;

    FlatExpr& add(FlatExprRule rule, const Expr& source) {
        FlatExpr& node = m_body.exprs.emplace_back();
        node.rule = rule;
        node.source = &source;
        node.owner = &m_body;
        return node;
    }
    FlatStmt& add(FlatStmtRule rule, const Stmt& source) {
        FlatStmt& node = m_body.stmts.emplace_back();
        node.rule = rule;
        node.source = &source;
        node.owner = &m_body;
        return node;
    }
    // A node's named member (none: null) and its cache.
    static void set_named(FlatExpr& node, const MemberPropNamed* named) {
        node.named = named;
        if (named) node.site = std::make_unique<MemberSite>();
    }
    const FlatExpr* deferred(const Expr& expr) { return &add(&deferred_expr, expr); }
    FlatStmt* deferred(const Stmt& stmt) { return &add(&deferred_stmt, stmt); }

    // A node without a rule holding the nodes of sub-expressions a rule
    // taking syntax meets.
    FlatExpr& holder() {
        FlatExpr& node = m_body.exprs.emplace_back();
        node.owner = &m_body;
        return node;
    }

    // The defaults and computed keys of a binding pattern, nested patterns'
    // in turn.
    void binding_pattern_operands(FlatExpr& holder, const Pattern& pattern) {
        if (native_stack_exhausted()) return;
        if (const auto* array = pattern.as<PatternArray>()) {
            for (const std::optional<ArrayPatternElement>& element : array->elements) {
                if (!element) continue;
                if (element->default_value) holder.arguments.push_back(expr(*element->default_value));
                binding_pattern_operands(holder, *element->target);
            }
            if (array->rest) binding_pattern_operands(holder, *array->rest);
        } else if (const auto* object = pattern.as<PatternObject>()) {
            for (const ObjectPatternProperty& property : object->properties) {
                key_operand(holder, property.key);
                if (property.default_value) holder.arguments.push_back(expr(*property.default_value));
                binding_pattern_operands(holder, *property.value);
            }
        }
    }

    // The holder of the declarators' pattern operands, when a target is a
    // pattern.
    const FlatExpr* declarators_operands(std::span<const Declarator> declarators) {
        FlatExpr* node = nullptr;
        for (const Declarator& declarator : declarators) {
            if (!declarator.target || declarator.target->is<PatternIdentifier>()) continue;
            if (!node) node = &holder();
            binding_pattern_operands(*node, *declarator.target);
        }
        return node;
    }

    // A for-in or for-of head's target: a binding pattern, an assignment
    // pattern, or a member's object and computed key.
    const FlatExpr* head_operands(const ForTarget& target) {
        FlatExpr& node = holder();
        if (const auto* pattern = target.as<ForTargetPattern>()) {
            binding_pattern_operands(node, *pattern->pattern);
        } else if (const auto* expression = target.as<ForTargetExpression>()) {
            const Expr& head = *expression->expr;
            if (head.is<ExprObject>() || head.is<ExprArray>()) {
                pattern_operands(node, head);
            } else if (const auto* member = head.as<ExprMember>()) {
                member_operands(node, *member);
            }
        }
        return &node;
    }
    const FlatExpr* constant(const Expr& expr, JsValue value) {
        FlatExpr& node = add(&constant_expr, expr);
        node.payload.hold_constant(std::move(value));
        return &node;
    }

    // The object or callee of a chain link: a link itself when it is a
    // member or call.
    void chain_operand(FlatExpr& node, const Expr& operand) {
        node.first_is_link = is_chain_link(operand);
        node.first = node.first_is_link ? link(operand) : expr(operand);
    }

    // A member or call of a plain chain.
    const FlatExpr* link(const Expr& expr) {
        if (native_stack_exhausted()) return deferred(expr);
        if (const auto* member = expr.as<ExprMember>()) {
            const auto* named = member->property.as<MemberPropNamed>();
            FlatExpr& node = add(named ? &named_member_expr<> : &computed_member_expr, expr);
            chain_operand(node, *member->object);
            if (named) {
                set_named(node, named);
                node.rule = k_object_form_rules.named[object_form(*node.first, node.first_is_link)];
            } else {
                node.second = this->expr(*member->property.as<MemberPropComputed>()->expr);
            }
            return &node;
        }
        const ExprCall& call = *expr.as<ExprCall>();
        const Expr& callee = *call.callee;
        FlatExpr* node = nullptr;
        if (call.callee_read != CalleeRead::None) return read_callee_call(expr);
        if (const auto* member = callee.as<ExprMember>()) {
            node = &add(&method_call_expr<>, expr);
            chain_operand(*node, *member->object);
            if (const auto* named = member->property.as<MemberPropNamed>()) {
                set_named(*node, named);
                node->rule = k_object_form_rules.method[object_form(*node->first, node->first_is_link)];
            } else {
                node->second = this->expr(*member->property.as<MemberPropComputed>()->expr);
            }
        } else {
            node = &add(&plain_call_expr, expr);
            chain_operand(*node, callee);
            if (node->first->rule == &name_expr) node->rule = &name_call_expr;
        }
        arguments(*node, call.arguments);
        return node;
    }

    // A call of a callee read before it: its `this` and the function, then
    // the arguments passed; the read of a callee by name: the name, and of
    // a named method: its object (the temporaries they write stay syntax).
    const FlatExpr* read_callee_call(const Expr& expr) {
        const ExprCall& call = *expr.as<ExprCall>();
        if (call.arguments.size() < 2) return &add(&unknown_expr, expr);
        if (call.callee_read == CalleeRead::Read) {
            const bool temporaries =
                call.arguments[0].is<ExprIdentifier>() && call.arguments[1].is<ExprIdentifier>();
            if (!temporaries) return &add(&unknown_expr, expr);
            if (call.callee->is<ExprIdentifier>()) {
                FlatExpr& node = add(&read_name_callee_expr, expr);
                node.first = this->expr(*call.callee);
                return &node;
            }
            const auto* member = call.callee->as<ExprMember>();
            const auto* named = member ? member->property.as<MemberPropNamed>() : nullptr;
            if (!named || member->object->is<ExprSuper>()) return &add(&unknown_expr, expr);
            FlatExpr& node = add(&read_method_callee_expr, expr);
            node.first = this->expr(*member->object);
            set_named(node, named);
            return &node;
        }
        FlatExpr& node = add(&read_callee_call_expr, expr);
        node.first = this->expr(call.arguments[0]);
        node.second = this->expr(call.arguments[1]);
        arguments(node, passed_arguments(call));
        return &node;
    }

    // An argument's node (a spread's argument for a spread); more arguments
    // than fit a frame, or a spread, are gathered into a list.
    void arguments(FlatExpr& node, std::span<const Expr> arguments) {
        node.arguments_as_list = arguments.size() > k_arguments_in_frame || has_spread(arguments);
        node.arguments.reserve(arguments.size());
        for (const Expr& argument : arguments) {
            const auto* spread = argument.as<ExprSpread>();
            node.arguments.push_back(expr(spread ? *spread->argument : argument));
        }
    }

    const FlatExpr* assignment(const Expr& expr) {
        const ExprAssign& assign = *expr.as<ExprAssign>();
        if (assign.target->is<ExprIdentifier>()) {
            FlatExpr& node = add(&identifier_assign_expr, expr);
            node.payload.hold_global();
            node.second = this->expr(*assign.value);
            return &node;
        }
        if (assign.op == AssignOp::Assign && (assign.target->is<ExprObject>() || assign.target->is<ExprArray>())) {
            FlatExpr& node = add(&flat_pattern_assign_expr, expr);
            node.second = this->expr(*assign.value);
            pattern_operands(node, *assign.target);
            return &node;
        }
        const auto* member = assign.target->as<ExprMember>();
        if (!member) return &add(&invalid_target_expr, expr);
        // A `super` target is a Reference of its own, with no object node.
        const bool of_super = member->object->is<ExprSuper>();
        const auto* named = member->property.as<MemberPropNamed>();
        FlatExpr& node = add(named && !of_super ? &member_assign_expr<> : &flat_reference_assign_expr, expr);
        if (!of_super) node.first = this->expr(*member->object);
        set_named(node, named);
        if (member->property.is<MemberPropPrivate>()) node.payload.hold_private_name();
        if (const auto* computed = member->property.as<MemberPropComputed>()) node.third = this->expr(*computed->expr);
        node.second = this->expr(*assign.value);
        if (named && !of_super) {
            const auto& rules =
                assign.op == AssignOp::Assign ? k_object_form_rules.plain_assign : k_object_form_rules.assign;
            node.rule = rules[object_form(*node.first, false)];
        }
        return &node;
    }

    // `delete name`, `delete o.k`, `delete o[k]`, `delete o?.k`; any other
    // operand is not evaluated.
    const FlatExpr* delete_operator(const Expr& expr) {
        const Expr& operand = *expr.as<ExprUnary>()->operand;
        if (operand.is<ExprIdentifier>()) return &add(&flat_delete_name_expr, expr);
        const auto* member = operand.as<ExprMember>();
        if (!member) return &add(&flat_delete_other_expr, expr);
        if (is_optional_chain(operand)) return chain(operand, &flat_delete_chain_expr);
        FlatExpr& node = add(&flat_delete_member_expr, expr);
        node.first = this->expr(*member->object);
        if (const auto* computed = member->property.as<MemberPropComputed>()) node.second = this->expr(*computed->expr);
        return &node;
    }

    // A chain with an optional link, `super` or a private name: its start
    // (none for `super`), then a node per link from the innermost out. A
    // call of a member holds the member's property. The start is the first
    // expression inward that is no link of the chain (see is_chain_link).
    const FlatExpr* chain(const Expr& expr, FlatExprRule rule = &flat_chain_expr) {
        FlatExpr& node = add(rule, expr);
        std::vector<const Expr*> links;
        const Expr* at = &expr;
        for (;;) {
            if (at != &expr && !is_chain_link(*at)) break;
            if (const auto* call = at->as<ExprCall>()) {
                links.push_back(at);
                at = call->callee.get();
                if (const auto* member = at->as<ExprMember>()) at = member->object.get();
            } else if (const auto* member = at->as<ExprMember>()) {
                links.push_back(at);
                at = member->object.get();
            } else {
                break;
            }
        }
        if (!at->is<ExprSuper>()) node.first = this->expr(*at);
        node.arguments.reserve(links.size());
        for (auto link = links.rbegin(); link != links.rend(); ++link) node.arguments.push_back(&chain_link(**link));
        return &node;
    }

    FlatExpr& chain_link(const Expr& expr) {
        FlatExpr& node = add(nullptr, expr);
        const auto* call = expr.as<ExprCall>();
        const auto* member = call ? call->callee->as<ExprMember>() : expr.as<ExprMember>();
        if (member) {
            set_named(node, member->property.as<MemberPropNamed>());
            if (const auto* computed = member->property.as<MemberPropComputed>()) node.second = this->expr(*computed->expr);
            if (member->property.is<MemberPropPrivate>()) node.payload.hold_private_name();
        }
        if (call) arguments(node, call->arguments);
        return node;
    }

    // A member's object and computed key among a holder's operands.
    void member_operands(FlatExpr& holder, const ExprMember& member) {
        holder.arguments.push_back(this->expr(*member.object));
        if (const auto* computed = member.property.as<MemberPropComputed>())
            holder.arguments.push_back(this->expr(*computed->expr));
    }

    // The node of a computed key among a holder's operands.
    void key_operand(FlatExpr& holder, const PropName& key) {
        if (const auto* computed = key.as<PropNameComputed>()) holder.arguments.push_back(this->expr(*computed->expr));
    }

    // A class: its heritage, computed keys and accessors' functions (the
    // bodies, field initialisers and static blocks are code of their own).
    const FlatExpr* class_definition(const Expr& expr) {
        FlatExpr& node = add(&flat_class_expr, expr);
        class_operands(node, *expr.as<ExprClass>());
        return &node;
    }

    void class_operands(FlatExpr& node, const ClassDef& definition) {
        node.payload.hold_class_code();
        if (definition.heritage) node.arguments.push_back(this->expr(*definition.heritage));
        for (const ClassMember& member : definition.members) {
            if (const auto* method = member.as<ClassMemberMethod>()) {
                key_operand(node, method->key);
            } else if (const auto* field = member.as<ClassMemberField>()) {
                key_operand(node, field->key);
            } else if (const auto* accessor = member.as<ClassMemberAccessor>()) {
                key_operand(node, accessor->key);
                node.arguments.push_back(this->expr(*accessor->function));
            }
        }
    }

    // A tagged template: its tag (a member tag's object and computed key),
    // then its substitutions.
    const FlatExpr* tagged_template(const Expr& expr) {
        const ExprTaggedTemplate& tagged = *expr.as<ExprTaggedTemplate>();
        FlatExpr& node = add(&flat_tagged_template_expr, expr);
        node.payload.hold_template_site();
        const auto* member = tagged.tag->as<ExprMember>();
        if (member && !member->object->is<ExprSuper>()) {
            member_operands(node, *member);
        } else {
            node.arguments.push_back(this->expr(*tagged.tag));
        }
        for (const Expr& substitution : tagged.exprs) node.arguments.push_back(this->expr(substitution));
        return &node;
    }

    // The operands an assignment pattern evaluates: computed keys, defaults,
    // and its member targets' objects and computed keys, nested patterns'
    // in turn.
    void pattern_operands(FlatExpr& node, const Expr& target) {
        if (const auto* object = target.as<ExprObject>()) {
            for (const ObjectMember& member : object->members) {
                if (const auto* spread = member.as<ObjectMemberSpread>()) {
                    pattern_element_operands(node, *spread->argument);
                } else if (const auto* pair = member.as<ObjectMemberKeyValue>()) {
                    key_operand(node, pair->key);
                    pattern_element_operands(node, *pair->value);
                }
            }
        } else if (const auto* array = target.as<ExprArray>()) {
            for (const Box<Expr>& element : array->elements) {
                if (!element) continue;
                const auto* spread = element->as<ExprSpread>();
                pattern_element_operands(node, spread ? *spread->argument : *element);
            }
        }
    }

    void pattern_element_operands(FlatExpr& node, const Expr& element) {
        const Expr* target = &element;
        if (const auto* with_default = element.as<ExprAssign>(); with_default && with_default->op == AssignOp::Assign) {
            target = with_default->target.get();
            node.arguments.push_back(this->expr(*with_default->value));
        }
        if (const auto* member = target->as<ExprMember>()) {
            member_operands(node, *member);
        } else {
            pattern_operands(node, *target);
        }
    }

    // An update of a name or of a member; a private or `super` member goes
    // through its Reference.
    const FlatExpr* update(const Expr& expr) {
        const ExprUpdate& update = *expr.as<ExprUpdate>();
        if (const auto* identifier = update.operand->as<ExprIdentifier>()) {
            FlatExpr& node = add(&update_name_expr, expr);
            if (identifier->slot) node.slot = *identifier->slot;
            node.payload.hold_global();
            return &node;
        }
        const auto* member = update.operand->as<ExprMember>();
        if (!member) return &add(&invalid_target_expr, expr);
        const auto* named = member->property.as<MemberPropNamed>();
        FlatExprRule rule = named ? &update_named_member_expr : &update_computed_member_expr;
        const bool of_super = member->object->is<ExprSuper>();
        if (member->property.is<MemberPropPrivate>() || of_super) rule = &flat_update_reference_expr;
        FlatExpr& node = add(rule, expr);
        if (member->property.is<MemberPropPrivate>()) node.payload.hold_private_name();
        if (!of_super) node.first = this->expr(*member->object);
        if (named)
            set_named(node, named);
        else if (const auto* computed = member->property.as<MemberPropComputed>())
            node.second = this->expr(*computed->expr);
        return &node;
    }

    const FlatExpr* object(const Expr& expr) {
        const ExprObject& literal = *expr.as<ExprObject>();
        FlatExpr& node = add(&object_expr, expr);
        node.arguments.reserve(literal.members.size());
        node.payload.hold_keys(literal.members.size());
        for (const ObjectMember& member : literal.members) {
            const Expr* operand = nullptr;
            if (const auto* pair = member.as<ObjectMemberKeyValue>()) {
                if (literal_key_text(*pair)) operand = pair->value.get();
            } else if (const auto* spread = member.as<ObjectMemberSpread>()) {
                operand = spread->argument.get();
            }
            if (operand) {
                node.arguments.push_back(this->expr(*operand));
                continue;
            }
            FlatExpr& holder = add(nullptr, expr);
            if (const auto* pair = member.as<ObjectMemberKeyValue>()) {
                key_operand(holder, pair->key);
                holder.arguments.push_back(this->expr(*pair->value));
            } else if (const auto* accessor = member.as<ObjectMemberAccessor>()) {
                key_operand(holder, accessor->key);
                holder.arguments.push_back(this->expr(*accessor->function));
            }
            node.arguments.push_back(&holder);
        }
        return &node;
    }

    // Plain names have the quick rule; patterns and resources their own.
    FlatStmt* declaration(const Stmt& stmt) {
        const StmtVariableDeclaration& declaration = *stmt.as<StmtVariableDeclaration>();
        FlatStmtRule rule = &declaration_stmt;
        for (const Declarator& declarator : declaration.declarations)
            if (!declarator.target || !declarator.target->is<PatternIdentifier>()) rule = &flat_pattern_declaration_stmt;
        if (declaration.kind == DeclKind::Using || declaration.kind == DeclKind::AwaitUsing)
            rule = &flat_pattern_declaration_stmt;
        FlatStmt& node = add(rule, stmt);
        initialisers(node, declaration.declarations);
        node.operands = declarators_operands(declaration.declarations);
        return &node;
    }

    void initialisers(FlatStmt& node, std::span<const Declarator> declarators) {
        node.own_slots = std::make_unique<OwnSlotMemo[]>(declarators.size());
        node.initialisers.reserve(declarators.size());
        for (const Declarator& declarator : declarators)
            node.initialisers.push_back(declarator.init ? expr(*declarator.init) : nullptr);
    }

    // A labelled loop or switch, its labels on that statement's node; any
    // other statement runs with a step of its own under the labels.
    FlatStmt* labelled(const Stmt& stmt) {
        std::vector<const std::string*> labels;
        const Stmt* body = &unlabelled(stmt, labels);
        if (!is_loop(*body) && !body->is<StmtSwitch>()) {
            FlatStmt& node = add(&flat_labelled_stmt, stmt);
            node.labels = std::move(labels);
            node.body = this->stmt(*body);
            return &node;
        }
        FlatStmt* loop = this->stmt(*body);
        if (loop->rule == &deferred_stmt) return deferred(stmt);
        loop->labels = std::move(labels);
        FlatStmt& node = add(&labelled_stmt, stmt);
        node.body = loop;
        return &node;
    }

    FlatStmt* try_statement(const Stmt& stmt) {
        const StmtTry& statement = *stmt.as<StmtTry>();
        FlatStmt& node = add(&try_stmt, stmt);
        if (statement.handler_param && !statement.handler_param->is<PatternIdentifier>()) {
            FlatExpr& operands = holder();
            binding_pattern_operands(operands, *statement.handler_param);
            node.operands = &operands;
        }
        node.body = list_block(stmt, statement.block);
        if (statement.handler) node.other = list_block(stmt, *statement.handler);
        if (statement.finalizer) node.last = list_block(stmt, *statement.finalizer);
        return &node;
    }

    // A switch: a test node per case (none for `default`) and a list per
    // case body; `scope` tells whether a case declares a `using` resource.
    FlatStmt* switch_statement(const Stmt& stmt) {
        const StmtSwitch& statement = *stmt.as<StmtSwitch>();
        FlatStmt& node = add(&switch_stmt, stmt);
        for (const SwitchCase& c : statement.cases)
            if (statements_scope(c.body) & block_scope::k_using) node.scope = block_scope::k_using;
        node.first = expr(*statement.discriminant);
        node.initialisers.reserve(statement.cases.size());
        node.statements.reserve(statement.cases.size());
        for (const SwitchCase& c : statement.cases) {
            node.initialisers.push_back(c.test ? expr(*c.test) : nullptr);
            FlatStmt& body = add(nullptr, stmt);
            body.statements = statements(c.body);
            node.statements.push_back(&body);
        }
        return &node;
    }

    // A list run as a block by its statement's rule (no step of its own).
    const FlatStmt* list_block(const Stmt& owner, std::span<const Stmt> list) {
        FlatStmt& node = add(nullptr, owner);
        node.scope = statements_scope(list);
        node.statements = statements(list);
        return &node;
    }

    // A while or do-while loop: its test, then its body.
    template <class Loop>
    FlatStmt* test_loop(FlatStmtRule rule, const Stmt& stmt) {
        const Loop& loop = *stmt.as<Loop>();
        FlatStmt& node = add(rule, stmt);
        node.first = expr(*loop.test);
        node.body = this->stmt(*loop.body);
        return &node;
    }

    // A for-in or for-of loop: its head's expression and target, then its
    // body.
    template <class Loop>
    FlatStmt* each_loop(FlatStmtRule rule, const Stmt& stmt) {
        const Loop& loop = *stmt.as<Loop>();
        FlatStmt& node = add(rule, stmt);
        node.first = expr(*loop.right);
        node.operands = head_operands(loop.left);
        node.body = this->stmt(*loop.body);
        return &node;
    }

    FlatStmt* for_loop(const Stmt& stmt) {
        const StmtFor& loop = *stmt.as<StmtFor>();
        FlatStmt& node = add(&for_stmt, stmt);
        if (const auto* declaration = loop.init ? loop.init->as<ForInitDeclaration>() : nullptr) {
            if (declaration->kind == DeclKind::Using || declaration->kind == DeclKind::AwaitUsing)
                node.scope = block_scope::k_using;
            initialisers(node, declaration->declarations);
            node.operands = declarators_operands(declaration->declarations);
        }
        if (loop.init)
            if (const auto* head = loop.init->as<ForInitExpression>()) node.third = expr(*head->expr);
        if (loop.test) node.first = expr(*loop.test);
        if (loop.update) node.second = expr(*loop.update);
        node.body = this->stmt(*loop.body);
        return &node;
    }

    FlatBody& m_body;
};

// Makes the nodes of a body the stepper walks. A statement free of
// suspensions is made whole; one holding a suspension becomes a node of its
// StepKind, matched by shape here once, with the nodes of the parts the
// stepper evaluates or walks itself. What the native stack was too short
// to reach is made when the stepper meets it (StepKind::Unmade).
class StepperIndexer {
public:
    explicit StepperIndexer(FlatBody& body) : m_body(body), m_maker(body) {}

    std::vector<const FlatStmt*> statements(std::span<const Stmt> list) {
        std::vector<const FlatStmt*> nodes;
        nodes.reserve(list.size());
        for (const Stmt& stmt : list) nodes.push_back(statement(stmt));
        return nodes;
    }

    // A list the stepper pushes as one: a try's block, a case's body, a
    // lowering.
    const FlatStmt* list(std::span<const Stmt> statements, const Stmt* source) {
        FlatStmt& node = add(StepKind::List, source);
        fill(node, statements);
        return &node;
    }

    const FlatStmt* statement(const Stmt& stmt) {
        if (!stmt_contains_yield_or_await(stmt) && !stmt_contains_await_using(stmt)) return m_maker.stmt(stmt);
        if (native_stack_exhausted()) return &add(StepKind::Unmade, &stmt);
        switch (stmt.kind()) {
        case StmtKind::Expression: {
            const Expr* expr = stmt.as<StmtExpression>()->expr.get();
            if (const ExprYield* yield = plain_yield(expr)) return suspension(StepKind::Yield, stmt, *yield);
            if (const ExprAwait* await = plain_await(expr)) return suspension(StepKind::Await, stmt, *await);
            const auto* assign = assigned(expr);
            if (const ExprYield* yield = assign ? plain_yield(assign->value.get()) : nullptr)
                return suspension(StepKind::AssignYield, stmt, *yield);
            if (const auto* await = assign ? assign->value->as<ExprAwait>() : nullptr; await && qualifies(await->argument))
                return operand_node(StepKind::AssignAwait, stmt, await->argument.get());
            if (const ExprYield* yield = delegating_yield(expr)) return suspension(StepKind::DelegateDiscard, stmt, *yield);
            if (const ExprYield* yield = assign ? delegating_yield(assign->value.get()) : nullptr)
                return suspension(StepKind::DelegateAssign, stmt, *yield);
            return lowered(stmt);
        }
        case StmtKind::VariableDeclaration: {
            const auto& declarators = stmt.as<StmtVariableDeclaration>()->declarations;
            const bool single = declarators.size() == 1 && declarators[0].target &&
                                declarators[0].target->is<PatternIdentifier>();
            if (const ExprYield* yield = single ? plain_yield(declarators[0].init.get()) : nullptr)
                return suspension(StepKind::DeclareYield, stmt, *yield);
            if (const ExprAwait* await = single ? plain_await(declarators[0].init.get()) : nullptr)
                return suspension(StepKind::DeclareAwait, stmt, *await);
            if (const ExprYield* yield = single ? delegating_yield(declarators[0].init.get()) : nullptr)
                return suspension(StepKind::DelegateDeclare, stmt, *yield);
            return lowered(stmt);
        }
        case StmtKind::Return: {
            const Expr* argument = stmt.as<StmtReturn>()->argument.get();
            if (const ExprYield* yield = plain_yield(argument)) return suspension(StepKind::ReturnYield, stmt, *yield);
            if (const ExprAwait* await = plain_await(argument)) return suspension(StepKind::ReturnAwait, stmt, *await);
            if (const ExprYield* yield = delegating_yield(argument))
                return suspension(StepKind::DelegateReturn, stmt, *yield);
            return lowered(stmt);
        }
        case StmtKind::Block: return block(stmt);
        case StmtKind::If: {
            const StmtIf& s = *stmt.as<StmtIf>();
            if (expr_contains_yield_or_await(*s.test)) return lowered(stmt);
            FlatStmt& node = add(StepKind::If, &stmt);
            node.first = m_maker.expr(*s.test);
            node.body = branch(*s.consequent);
            if (s.alternate) node.other = branch(*s.alternate);
            return &node;
        }
        case StmtKind::Try: {
            const StmtTry& s = *stmt.as<StmtTry>();
            FlatStmt& node = add(StepKind::Try, &stmt);
            FlatExpr& operands = m_maker.holder();
            if (s.handler_param) m_maker.binding_pattern_operands(operands, *s.handler_param);
            node.operands = &operands;
            node.body = list(s.block, &stmt);
            if (s.handler) node.other = list(*s.handler, &stmt);
            if (s.finalizer) node.last = list(*s.finalizer, &stmt);
            return &node;
        }
        case StmtKind::Labelled: {
            std::vector<const std::string*> labels;
            const Stmt* body = &unlabelled(stmt, labels);
            // A loop or switch is entered with its labels, a suspension in
            // its head refused.
            FlatStmt* node = loop(*body);
            if (!node) {
                node = &add(StepKind::Labelled, &stmt);
                node->body = statement(*body);
            }
            node->labels = std::move(labels);
            return node;
        }
        case StmtKind::While:
        case StmtKind::DoWhile:
        case StmtKind::For:
        case StmtKind::ForIn:
        case StmtKind::ForOf:
        case StmtKind::Switch: return head_suspends(stmt) ? lowered(stmt) : loop(stmt);
        default: return lowered(stmt);
        }
    }

    // An if's branch or a loop's body: a block is walked a statement at a
    // time even when it holds no suspension.
    const FlatStmt* branch(const Stmt& stmt) {
        if (!stmt.is<StmtBlock>()) return statement(stmt);
        if (native_stack_exhausted()) {
            FlatStmt& node = add(StepKind::Unmade, &stmt);
            node.scope = 1;
            return &node;
        }
        return block(stmt);
    }

private:
    static bool qualifies(const Box<Expr>& operand) { return !operand || !expr_contains_yield_or_await(*operand); }

    static const ExprYield* plain_yield(const Expr* expr) {
        const auto* yield = expr ? expr->as<ExprYield>() : nullptr;
        return yield && !yield->delegate && qualifies(yield->argument) ? yield : nullptr;
    }

    static const ExprAwait* plain_await(const Expr* expr) {
        const auto* await = expr ? expr->as<ExprAwait>() : nullptr;
        return await && qualifies(await->argument) ? await : nullptr;
    }

    static const ExprYield* delegating_yield(const Expr* expr) {
        const auto* yield = expr ? expr->as<ExprYield>() : nullptr;
        return yield && yield->delegate && qualifies(yield->argument) ? yield : nullptr;
    }

    // `x = ...` with a plain identifier target.
    static const ExprAssign* assigned(const Expr* expr) {
        const auto* assign = expr ? expr->as<ExprAssign>() : nullptr;
        return assign && assign->op == AssignOp::Assign && assign->target->is<ExprIdentifier>() ? assign : nullptr;
    }

    static bool head_suspends(const Stmt& stmt) {
        auto suspends = [](const auto& expr) { return expr && expr_contains_yield_or_await(*expr); };
        switch (stmt.kind()) {
        case StmtKind::While: return suspends(stmt.as<StmtWhile>()->test);
        case StmtKind::DoWhile: return suspends(stmt.as<StmtDoWhile>()->test);
        case StmtKind::ForIn: return suspends(stmt.as<StmtForIn>()->right);
        case StmtKind::ForOf: return suspends(stmt.as<StmtForOf>()->right);
        case StmtKind::For: {
            const StmtFor& s = *stmt.as<StmtFor>();
            return suspends(s.test) || suspends(s.update) || init_suspends(s);
        }
        case StmtKind::Switch: {
            const StmtSwitch& s = *stmt.as<StmtSwitch>();
            return suspends(s.discriminant) ||
                   std::any_of(s.cases.begin(), s.cases.end(), [&](const SwitchCase& c) { return suspends(c.test); });
        }
        default: return false;
        }
    }

    static bool init_suspends(const StmtFor& s) {
        if (!s.init) return false;
        if (const auto* declaration = s.init->as<ForInitDeclaration>())
            return std::any_of(declaration->declarations.begin(), declaration->declarations.end(),
                               [](const Declarator& d) { return d.init && expr_contains_yield_or_await(*d.init); });
        return expr_contains_yield_or_await(*s.init->as<ForInitExpression>()->expr);
    }

    // A loop's or switch's node (null for any other statement).
    FlatStmt* loop(const Stmt& stmt) {
        switch (stmt.kind()) {
        case StmtKind::While:
        case StmtKind::DoWhile: {
            const bool is_while = stmt.is<StmtWhile>();
            FlatStmt& node = add(is_while ? StepKind::While : StepKind::DoWhile, &stmt);
            node.first = head(is_while ? *stmt.as<StmtWhile>()->test : *stmt.as<StmtDoWhile>()->test);
            node.body = branch(is_while ? *stmt.as<StmtWhile>()->body : *stmt.as<StmtDoWhile>()->body);
            return &node;
        }
        case StmtKind::For: {
            const StmtFor& s = *stmt.as<StmtFor>();
            FlatStmt& node = add(StepKind::For, &stmt);
            FlatExpr& operands = m_maker.holder();
            if (const auto* declaration = s.init ? s.init->as<ForInitDeclaration>() : nullptr) {
                for (const Declarator& d : declaration->declarations) {
                    if (d.init && !expr_contains_yield_or_await(*d.init)) operands.arguments.push_back(m_maker.expr(*d.init));
                    if (d.target && !d.target->is<PatternIdentifier>()) m_maker.binding_pattern_operands(operands, *d.target);
                }
            } else if (s.init && !init_suspends(s)) {
                operands.arguments.push_back(m_maker.expr(*s.init->as<ForInitExpression>()->expr));
            }
            node.operands = &operands;
            if (s.test) node.first = head(*s.test);
            if (s.update) node.second = head(*s.update);
            if (init_suspends(s)) node.third = &k_refused_expression;
            node.body = branch(*s.body);
            return &node;
        }
        case StmtKind::ForIn: return each_loop<StmtForIn>(StepKind::ForIn, stmt);
        case StmtKind::ForOf:
            return each_loop<StmtForOf>(stmt.as<StmtForOf>()->is_await ? StepKind::ForAwait : StepKind::ForOf, stmt);
        case StmtKind::Switch: {
            const StmtSwitch& s = *stmt.as<StmtSwitch>();
            FlatStmt& node = add(StepKind::Switch, &stmt);
            node.first = head(*s.discriminant);
            for (const SwitchCase& c : s.cases) {
                node.initialisers.push_back(c.test ? head(*c.test) : nullptr);
                node.statements.push_back(list(c.body, &stmt));
            }
            return &node;
        }
        default: return nullptr;
        }
    }

    template <class Loop>
    FlatStmt* each_loop(StepKind kind, const Stmt& stmt) {
        const Loop& loop = *stmt.as<Loop>();
        FlatStmt& node = add(kind, &stmt);
        node.first = head(*loop.right);
        node.operands = m_maker.head_operands(loop.left);
        node.body = branch(*loop.body);
        return &node;
    }

    const FlatExpr* head(const Expr& expr) {
        return expr_contains_yield_or_await(expr) ? &k_refused_expression : m_maker.expr(expr);
    }

    const FlatStmt* block(const Stmt& stmt) {
        FlatStmt& node = add(StepKind::Block, &stmt);
        fill(node, stmt.as<StmtBlock>()->body);
        return &node;
    }

    void fill(FlatStmt& node, std::span<const Stmt> statements) {
        node.statements = this->statements(statements);
        if (declares_lexically(statements)) {
            node.scope |= block_scope::k_lexical;
            // Planned from the list's own syntax, here: the nodes cannot name
            // it, as a labelled loop's node stands for the loop inside it.
            block_plan(node.plan, statements);
        }
        if (declares_using(statements)) node.scope |= block_scope::k_using;
    }

    const FlatStmt* suspension(StepKind kind, const Stmt& stmt, const ExprYield& yield) {
        return operand_node(kind, stmt, yield.argument.get());
    }
    const FlatStmt* suspension(StepKind kind, const Stmt& stmt, const ExprAwait& await) {
        return operand_node(kind, stmt, await.argument.get());
    }

    const FlatStmt* operand_node(StepKind kind, const Stmt& stmt, const Expr* operand) {
        FlatStmt& node = add(kind, &stmt);
        if (operand) node.first = m_maker.expr(*operand);
        return &node;
    }

    const FlatStmt* lowered(const Stmt& stmt) { return &add(StepKind::Lowered, &stmt); }

    FlatStmt& add(StepKind kind, const Stmt* source) {
        FlatStmt& node = m_body.stmts.emplace_back();
        node.step = kind;
        node.source = source;
        node.owner = &m_body;
        return node;
    }

    FlatBody& m_body;
    Maker m_maker;
};

JsResult deferred_expr(Interpreter& interp, const FlatExpr& node, EnvId env) {
    if (!node.first) {
        // Made through the shared const form by the one thread that runs
        // it, as remember_lowering grows a body.
        const FlatExpr* made = Maker(*node.owner).expr(*node.source);
        if (made->rule == &deferred_expr) return nesting_refused();
        const_cast<FlatExpr&>(node).first = made;
    }
    return node.first->rule(interp, *node.first, env);
}

StmtCompletion deferred_stmt(Interpreter& interp, const FlatStmt& node, EnvId env) {
    if (!node.body) {
        if (native_stack_exhausted()) return StmtCompletion::abrupt(nesting_refused().error());
        const FlatStmt* made = Maker(*node.owner).stmt(*node.source);
        if (made->rule == &deferred_stmt) return StmtCompletion::abrupt(nesting_refused().error());
        const_cast<FlatStmt&>(node).body = made;
    }
    return node.body->rule(interp, *node.body, env);
}

JsResult run_indexed_expression(Interpreter& interp, const void* context, const Expr& expr, EnvId env) {
    return run_expr(interp, indexed_expression_node(*static_cast<const FlatBody*>(context), expr), env);
}

std::shared_ptr<const FlatBody> make_body(const FunctionCode& code, bool for_stepper) {
    auto body = std::make_shared<FlatBody>();
    body->for_stepper = for_stepper;
    if (for_stepper) {
        body->statements = StepperIndexer(*body).statements(code.body);
    } else {
        body->statements = Maker(*body).statements(code.body);
    }
    return body;
}

// The memo holds the form of the first use; the other use, which no code
// has today, keeps its own beside it.
const std::shared_ptr<const FlatBody>& memo_body(const CompiledCode& code, bool for_stepper) {
    const std::shared_ptr<const FlatBody>& made = code.flat_body;
    if (!made) {
        code.flat_body = make_body(code, for_stepper);
        return code.flat_body;
    }
    if (made->for_stepper == for_stepper) return made;
    if (!made->other) made->other = make_body(code, for_stepper);
    return made->other;
}

}  // namespace

const FlatExpr k_refused_expression{};

void FlatIndex::add(const void* key, const void* node) {
    if ((m_count + 1) * 2 > m_slots.size()) {
        std::vector<std::pair<const void*, const void*>> old = std::move(m_slots);
        const std::size_t size = old.empty() ? 16 : old.size() * 2;
        m_shift = 64 - static_cast<unsigned>(std::countr_zero(size));
        m_slots.assign(size, {nullptr, nullptr});
        for (const auto& [old_key, old_node] : old)
            if (old_key) place(old_key, old_node);
    }
    place(key, node);
    ++m_count;
}

void FlatIndex::place(const void* key, const void* node) {
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = slot_of(key);
    while (m_slots[i].first) i = (i + 1) & mask;
    m_slots[i] = {key, node};
}

const FlatStmt* make_unmade_statement(const FlatBody& body, const Stmt& stmt, bool branch) {
    // The body grows as the stepper first meets the statement: written
    // through the shared const form by the one thread that runs the code,
    // as the code's memos are, and made non-const.
    StepperIndexer indexer(const_cast<FlatBody&>(body));
    const FlatStmt* made = branch ? indexer.branch(stmt) : indexer.statement(stmt);
    return made->step == StepKind::Unmade ? nullptr : made;
}

const FlatStmt* make_lowered_list(const FlatBody& body, std::vector<Stmt> statements) {
    if (native_stack_exhausted()) return nullptr;
    FlatBody& grown = const_cast<FlatBody&>(body);
    const std::vector<Stmt>& kept = grown.lowerings.emplace_back(std::move(statements));
    return StepperIndexer(grown).list(kept, nullptr);
}

const FlatBody& flat_body(const CompiledCode& code) { return *memo_body(code, false); }

std::shared_ptr<const FlatBody> flat_stepper_body(const CompiledCode& code) { return memo_body(code, true); }

const FlatExpr& indexed_expression_node(const FlatBody& body, const Expr& expr) {
    if (const FlatExpr* node = body.expression_node(expr)) return *node;
    // The body grows through its shared const form, as in remember_lowering.
    FlatBody& grown = const_cast<FlatBody&>(body);
    const FlatExpr* made = Maker(grown).expr(expr);
    grown.expression_nodes.add(&expr, made);
    return *made;
}

SubExpressions indexed_sub_expressions(const FlatBody& body) { return SubExpressions(&run_indexed_expression, &body); }

const FlatBody& flat_body_for(const CompiledCode& code, bool for_stepper) { return *memo_body(code, for_stepper); }

std::shared_ptr<const FieldInitializer> make_field_initializer(const Expr& expr) {
    auto initializer = std::make_shared<FieldInitializer>(expr);
    initializer->node = Maker(initializer->body).expr(initializer->expr);
    return initializer;
}

StmtCompletion run_flat_statement_node(Interpreter& interp, const FlatStmt& node, EnvId env) {
    return run_stmt(interp, node, env);
}

JsResult run_flat_expression(Interpreter& interp, const FlatExpr& node, EnvId env) {
    return run_expr(interp, node, env);
}

std::size_t syntax_expression_count(const FlatBody& body) {
    std::size_t count = 0;
    for (const FlatExpr& node : body.exprs) count += node.rule == &deferred_expr && !node.first ? 1 : 0;
    return count;
}

std::unique_ptr<const FlatBody> flat_program_body(std::span<const Stmt> statements) {
    auto body = std::make_unique<FlatBody>();
    body->statements = Maker(*body).statements(statements);
    return body;
}

std::size_t fallback_statement_count(const FlatBody& body) {
    std::size_t count = 0;
    for (const FlatStmt& node : body.stmts)
        if (node.rule == &deferred_stmt && !node.body) ++count;
    return count;
}

StmtCompletion run_flat_statements(Interpreter& interp, std::span<const FlatStmt* const> statements, EnvId env) {
    JsValue value;
    for (const FlatStmt* stmt : statements) {
        StmtCompletion completion = run_stmt(interp, *stmt, env);
        if (!completion.is_normal()) return completion;
        value = std::move(completion.value);
    }
    return StmtCompletion::normal(std::move(value));
}

StmtCompletion run_flat_function_statements(Interpreter& interp, std::span<const FlatStmt* const> statements,
                                            EnvId env) {
    for (const FlatStmt* stmt : statements) {
        StmtCompletion completion = run_stmt(interp, *stmt, env);
        if (!completion.is_normal()) return completion;
    }
    return StmtCompletion::normal();
}

}  // namespace js
