// The flat form's rules for the less common expression kinds (see
// flat_expressions.hpp). Operands run through their nodes in source order.

#include "interpreter/flat_expressions.hpp"

#include <array>
#include <optional>
#include <utility>

#include "interpreter/assignment.hpp"
#include "interpreter/call_expressions.hpp"
#include "interpreter/classes.hpp"
#include "interpreter/destructuring.hpp"
#include "interpreter/functions.hpp"
#include "interpreter/iteration.hpp"
#include "interpreter/object_literals.hpp"
#include "interpreter/regexp_creation.hpp"
#include "interpreter/unary.hpp"
#include "js/bigint.hpp"
#include "runtime/native_stack.hpp"

namespace js {

namespace {

// As the calls of call_expressions.cpp: a few arguments without spread
// from a buffer in this frame, any others into a list.
constexpr std::size_t k_flat_arguments_in_frame = 6;

JsResult run_sub_expression(Interpreter& interp, const void* context, const Expr& expr, EnvId env) {
    const FlatExpr& node = *static_cast<const FlatExpr*>(context);
    // Rules meet their sub-expressions in the order of `arguments`: the
    // search starts past the last one found, so a pattern of n defaults
    // costs n looks, not n * n / 2. It wraps, for one met again (a default
    // that runs the pattern's own code) or out of order.
    const std::size_t count = node.arguments.size();
    std::size_t at = node.next_sub_expression < count ? node.next_sub_expression : 0;
    for (std::size_t looked = 0; looked < count; ++looked) {
        const FlatExpr* operand = node.arguments[at];
        if (++at == count) at = 0;
        if (operand && operand->source == &expr) {
            node.next_sub_expression = static_cast<std::uint32_t>(at);
            return run_flat_expression(interp, *operand, env);
        }
    }
    // Every sub-expression has its node; one missed (the native stack ran
    // short while they were made) is made now into the holder's body.
    if (!node.owner) return Interpreter::internal_error("a sub-expression without its node");
    return run_flat_expression(interp, indexed_expression_node(*node.owner, expr), env);
}

// The property of a chain link: a member's, or the member callee's of a
// call; none for a call of anything else.
const MemberProp* link_property(const Expr& link) {
    if (const auto* member = link.as<ExprMember>()) return &member->property;
    if (const auto* callee = link.as<ExprCall>()->callee->as<ExprMember>()) return &callee->property;
    return nullptr;
}

// The property a link reads from `base`: named, computed (its key's node
// in `second`) or private.
JsResult read_link_member(Interpreter& interp, const FlatExpr& link, const MemberProp& property, const JsValue& base,
                          EnvId env) {
    if (link.named) return interp.get_member(base, *link.named, *link.site);
    if (const auto* private_name = property.as<MemberPropPrivate>())
        return interp.private_get(base, private_name->name, link.payload.private_name());
    JsValue key = JS_TRY(run_flat_expression(interp, *link.second, env));
    return read_computed_member(interp, base, key);
}

// The key of super.x and super[x]: text only, so a symbol fails in
// ToString.
// A target's computed key is in `key_node` rather than in `second`.
JsExpected<JsString> super_link_key(Interpreter& interp, const FlatExpr& link, const MemberProp& property, EnvId env,
                                    const FlatExpr* key_node = nullptr) {
    if (const auto* named = property.as<MemberPropNamed>()) return JsString(named->name);
    if (property.is<MemberPropPrivate>()) return private_elements_refused();
    JsValue key = JS_TRY(run_flat_expression(interp, key_node ? *key_node : *link.second, env));
    return interp.to_string(key);
}

// The innermost link of a chain that starts at `super`: super.x, super[x],
// super.m(...) or super(...).
JsResult super_link(Interpreter& interp, const FlatExpr& link, EnvId env) {
    const ExprCall* call = link.source->as<ExprCall>();
    if (call && call->callee->is<ExprSuper>()) {
        std::vector<JsValue> args = JS_TRY(flat_argument_list(interp, call->arguments, link.arguments, env));
        return super_construct(interp, std::move(args), env);
    }
    JsString key = JS_TRY(super_link_key(interp, link, *link_property(*link.source), env));
    if (!call) return super_get(interp, key.view(), env);
    SuperMethod method = JS_TRY(super_method(interp, key, env));
    if (!method.function.is_function()) [[unlikely]] {
        // Refused once the arguments have run, as any call refuses its callee.
        JS_TRY(flat_argument_list(interp, call->arguments, link.arguments, env));
        return not_a_super_method(key);
    }
    return flat_call_with_arguments(interp, link, call->arguments, std::move(method.function),
                                    std::move(method.this_value), env);
}

// Whether a chain's links went on to its end, or one cut it short.
enum class ChainEnd : std::uint8_t { Whole, CutShort };

// The call of a call link once its callee is in, its result in `value`:
// cut short when the call is optional and the callee undefined or null.
// Inline: every call link of a chain makes it.
[[gnu::always_inline]] inline JsExpected<ChainEnd> call_link(Interpreter& interp, const FlatExpr& link,
                                                             const ExprCall& call, JsValue function,
                                                             JsValue this_value, EnvId env, JsValue& value) {
    if (call.optional && function.is_nullish()) return ChainEnd::CutShort;
    value = JS_TRY(
        flat_call_with_arguments(interp, link, call.arguments, std::move(function), std::move(this_value), env));
    return ChainEnd::Whole;
}

// A link applied to `value`, the value of the chain inside it, in place:
// cut short by an optional link. A call of a member that closes a
// parenthesised chain (`(a?.b)()`) cut short there calls undefined. A call
// of the value itself has `this` undefined. Inline, as run_chain_links.
[[gnu::always_inline]] inline JsExpected<ChainEnd> chain_link(Interpreter& interp, const FlatExpr& link,
                                                              JsValue& value, EnvId env) {
    if (const auto* member = link.source->as<ExprMember>()) {
        if (member->optional && value.is_nullish()) return ChainEnd::CutShort;
        value = JS_TRY(read_link_member(interp, link, member->property, value, env));
        return ChainEnd::Whole;
    }
    const ExprCall& call = *link.source->as<ExprCall>();
    const auto* member = call.callee->as<ExprMember>();
    if (!member) return call_link(interp, link, call, std::move(value), JsValue::undefined(), env, value);
    if (member->optional && value.is_nullish()) [[unlikely]] {
        if (!member->ends_chain) return ChainEnd::CutShort;
        return call_link(interp, link, call, JsValue::undefined(), JsValue::undefined(), env, value);
    }
    JsValue function = JS_TRY(read_link_member(interp, link, member->property, value, env));
    return call_link(interp, link, call, std::move(function), std::move(value), env, value);
}

// The link, at `from` or after it, whose call takes a parenthesised chain
// that a link before it was cut short in: its callee member closes the
// chain (`(a?.b.c)()`). The links of the chain node run from the innermost
// out, and a parenthesised chain anywhere else is an operand of its own,
// so the first such call is the end of the part that was cut short. None:
// the whole chain was.
std::optional<std::size_t> call_of_closed_chain(const FlatExpr& node, std::size_t from) {
    for (std::size_t at = from; at < node.arguments.size(); ++at) {
        const auto* call = node.arguments[at]->source->as<ExprCall>();
        const auto* callee = call ? call->callee->as<ExprMember>() : nullptr;
        if (callee && callee->ends_chain) return at;
    }
    return std::nullopt;
}

// The chain node's start when it is a name that the first of its links
// before `end` calls (`f?.()`), else null.
const ExprIdentifier* called_start_name(const FlatExpr& node, std::size_t end) {
    if (end == 0) return nullptr;
    const auto* call = node.arguments[0]->source->as<ExprCall>();
    if (!call || call->callee.get() != node.first->source) return nullptr;
    return call->callee->as<ExprIdentifier>();
}

// The chain node's start, then its links up to `end`, into `value`: cut
// short when a link cut the chain short. A call of the start by a name
// inside a `with` body has the object that holds the name as its `this`.
// Inline: each chain rule runs it as its own loop.
[[gnu::always_inline]] inline JsExpected<ChainEnd> run_chain_links(Interpreter& interp, const FlatExpr& node,
                                                                   std::size_t end, EnvId env, JsValue& value) {
    std::size_t at = 0;
    // The `this` of the first link's call of the start, when it has one.
    std::optional<JsValue> start_this;
    if (!node.first) {
        value = JS_TRY(super_link(interp, *node.arguments[0], env));
        at = 1;
    } else if (const ExprIdentifier* name = in_with_body(interp, env) ? called_start_name(node, end) : nullptr)
        [[unlikely]] {
        start_this.emplace();
        value = JS_TRY(with_callee(interp, *name, env, *start_this));
    } else {
        value = JS_TRY(run_flat_expression(interp, *node.first, env));
    }
    for (; at < end; ++at) {
        // The tree walk tests the native stack at every link.
        if (native_stack_exhausted()) [[unlikely]]
            return std::unexpected(nesting_refused().error());
        const FlatExpr& link = *node.arguments[at];
        ChainEnd reached = ChainEnd::Whole;
        if (start_this) [[unlikely]] {
            JsValue this_value = std::move(*start_this);
            start_this.reset();
            reached = JS_TRY(call_link(interp, link, *link.source->as<ExprCall>(), std::move(value),
                                       std::move(this_value), env, value));
        } else {
            reached = JS_TRY(chain_link(interp, link, value, env));
        }
        // A link cut short: the rest of the chain is not evaluated, but for
        // the call of a parenthesised part it was cut in, which calls
        // undefined.
        while (reached == ChainEnd::CutShort) {
            const std::optional<std::size_t> call = call_of_closed_chain(node, at + 1);
            if (!call || *call >= end) return ChainEnd::CutShort;
            at = *call;
            const FlatExpr& closing = *node.arguments[at];
            reached = JS_TRY(call_link(interp, closing, *closing.source->as<ExprCall>(), JsValue::undefined(),
                                       JsValue::undefined(), env, value));
        }
    }
    return ChainEnd::Whole;
}

// The Reference of a member target: its object, then a computed key. A
// `super` target has no object node: its key, then the home object and
// `this` it is written with.
JsExpected<Reference> member_reference(Interpreter& interp, const FlatExpr& node, const FlatExpr* key_node,
                                       const Expr& target, EnvId env) {
    const ExprMember& member = *target.as<ExprMember>();
    if (member.object->is<ExprSuper>()) {
        JsString key = JS_TRY(super_link_key(interp, node, member.property, env, key_node));
        return super_reference(interp, key.str(), env);
    }
    JsValue base = JS_TRY(run_flat_expression(interp, *node.first, env));
    if (const auto* named = member.property.as<MemberPropNamed>()) return Reference::named(std::move(base), *named);
    if (member.property.is<MemberPropComputed>()) {
        JsValue key = JS_TRY(run_flat_expression(interp, *key_node, env));
        return Reference::computed(std::move(base), std::move(key));
    }
    return Reference::private_name(std::move(base), member.property.as<MemberPropPrivate>()->name,
                                   node.payload.private_name());
}

}  // namespace

SubExpressions flat_sub_expressions(const FlatExpr& node) { return SubExpressions(&run_sub_expression, &node); }

JsExpected<std::vector<JsValue>> flat_argument_list(Interpreter& interp, std::span<const Expr> syntax,
                                                    std::span<const FlatExpr* const> nodes, EnvId env) {
    std::vector<JsValue> values = interp.take_argument_list();
    values.reserve(syntax.size());
    for (std::size_t i = 0; i < syntax.size(); ++i) {
        JsValue value = JS_TRY(run_flat_expression(interp, *nodes[i], env));
        if (!syntax[i].is<ExprSpread>()) {
            values.push_back(std::move(value));
            continue;
        }
        JS_TRY(iterable_to_list(interp, value, values, k_max_elements));
        // An argument list becomes an array (a rest parameter, a proxy's
        // apply trap) and is held to the same limit, checked after each
        // spread so that repeated spreads cannot pile up memory first.
        if (values.size() > k_max_elements)
            return std::unexpected(object_error_completion(ObjectStoreError::InvalidArrayLength));
    }
    return values;
}

JsResult flat_call_with_arguments(Interpreter& interp, const FlatExpr& node, std::span<const Expr> syntax,
                                  JsValue function, JsValue this_value, EnvId env) {
    if (node.arguments_as_list) {
        std::vector<JsValue> args = JS_TRY(flat_argument_list(interp, syntax, node.arguments, env));
        if (!function.is_function()) return not_a_function(interp, *node.source->as<ExprCall>()->callee, function);
        return interp.call_function(function.as_function(), std::move(this_value), std::move(args));
    }
    std::array<JsValue, k_flat_arguments_in_frame> values;
    for (std::size_t i = 0; i < node.arguments.size(); ++i)
        values[i] = JS_TRY(run_flat_expression(interp, *node.arguments[i], env));
    if (!function.is_function()) return not_a_function(interp, *node.source->as<ExprCall>()->callee, function);
    return call_function_in_place(interp, function.as_function(), std::move(this_value),
                                  std::span<const JsValue>(values.data(), node.arguments.size()));
}

// Made anew at each evaluation.
JsResult flat_bigint_expr(Interpreter&, const FlatExpr& node, EnvId) {
    std::optional<BigInt> value = string_to_bigint(node.source->as<ExprBigInt>()->digits);
    if (!value) return range_error("BigInt literal is too large");
    return JsValue::bigint(std::move(*value));
}

JsResult flat_regexp_expr(Interpreter& interp, const FlatExpr& node, EnvId) {
    const ExprRegExp& literal = *node.source->as<ExprRegExp>();
    // Each evaluation makes a new object over the pattern the parse
    // compiled; nothing is compiled again.
    if (literal.compiled) return JsValue::object(JS_TRY(regexp_object(interp, literal.compiled)));
    return regexp_create(interp, literal.pattern, literal.flags, literal.span);
}

JsResult flat_new_target_expr(Interpreter& interp, const FlatExpr&, EnvId env) {
    std::optional<JsValue> new_target = interp.envs.resolve_new_target(env);
    return new_target ? std::move(*new_target) : JsValue::undefined();
}

JsResult flat_function_expr(Interpreter& interp, const FlatExpr& node, EnvId env) {
    return interp.eval_function(*node.source->as<ExprFunction>(), env, *node.payload.code());
}

const ClassCode& flat_class_code(const FlatExpr& holder, const ClassDef& definition) {
    std::unique_ptr<const ClassCode>& code = holder.payload.class_code();
    if (!code) code = make_class_code(definition);
    return *code;
}

JsResult flat_class_expr(Interpreter& interp, const FlatExpr& node, EnvId env) {
    const ExprClass& definition = *node.source->as<ExprClass>();
    return make_class(interp, definition, flat_class_code(node, definition), env, flat_sub_expressions(node));
}

JsResult flat_sequence_expr(Interpreter& interp, const FlatExpr& node, EnvId env) {
    JsValue last;
    for (const FlatExpr* item : node.arguments) last = JS_TRY(run_flat_expression(interp, *item, env));
    return last;
}

[[gnu::cold]] JsResult flat_misplaced_expr(Interpreter&, const FlatExpr& node, EnvId) {
    switch (node.source->kind()) {
    case ExprKind::Spread: return syntax_error("unexpected spread element");
    case ExprKind::Super: return syntax_error("'super' keyword unexpected here");
    case ExprKind::Yield: return syntax_error("'yield' is only evaluable inside a generator");
    case ExprKind::Await: return syntax_error("'await' is only evaluable inside an async function");
    default: break;
    }
    return Interpreter::internal_error("unknown expression kind");
}

JsResult flat_private_in_expr(Interpreter& interp, const FlatExpr& node, EnvId env) {
    // The name resolves before the right-hand side runs.
    const std::uint32_t id =
        JS_TRY(interp.resolve_private_name(node.source->as<ExprPrivateIn>()->name, *node.payload.private_name()));
    JsValue object = JS_TRY(run_flat_expression(interp, *node.first, env));
    std::optional<ObjId> target;
    if (object.is_object()) target = object.as_object();
    if (object.is_function()) target = JS_TRY(interp.function_object(object.as_function()));
    if (!target) return type_error("the right-hand side of a private 'in' check must be an object");
    return JsValue::boolean(interp.objects.get_private_element(*target, id).has_value());
}

JsResult flat_typeof_expr(Interpreter& interp, const FlatExpr& node, EnvId env) {
    JsValue value = JS_TRY(run_flat_expression(interp, *node.first, env));
    return JsValue::string(interp.typeof_name(value));
}

JsResult flat_typeof_name_expr(Interpreter& interp, const FlatExpr& node, EnvId env) {
    if (JS_TRY(typeof_of_unresolvable(interp, *node.first->source->as<ExprIdentifier>(), env)))
        return JsValue::string("undefined");
    return flat_typeof_expr(interp, node, env);
}

JsResult flat_delete_name_expr(Interpreter& interp, const FlatExpr& node, EnvId env) {
    return delete_identifier(interp, node.source->as<ExprUnary>()->operand->as<ExprIdentifier>()->name, env);
}

JsResult flat_delete_member_expr(Interpreter& interp, const FlatExpr& node, EnvId env) {
    const ExprMember& member = *node.source->as<ExprUnary>()->operand->as<ExprMember>();
    JsValue base = JS_TRY(run_flat_expression(interp, *node.first, env));
    PropertyKey key = PropertyKey::string(JsString());
    if (const auto* named = member.property.as<MemberPropNamed>()) {
        key = PropertyKey::string(JsString(named->name));
    } else if (member.property.is<MemberPropComputed>()) {
        JsValue value = JS_TRY(run_flat_expression(interp, *node.second, env));
        key = JS_TRY(member_key_of(interp, value));
    } else {
        return private_elements_refused();
    }
    return delete_property_of(interp, base, key, env);
}

// Nothing else names a binding or a property: the operand is not even
// evaluated.
JsResult flat_delete_other_expr(Interpreter&, const FlatExpr&, EnvId) { return JsValue::boolean(true); }

JsResult flat_chain_expr(Interpreter& interp, const FlatExpr& node, EnvId env) {
    JsValue value;
    // A chain cut short answers undefined.
    if (JS_TRY(run_chain_links(interp, node, node.arguments.size(), env, value)) == ChainEnd::CutShort)
        return JsValue::undefined();
    return value;
}

JsResult flat_delete_chain_expr(Interpreter& interp, const FlatExpr& node, EnvId env) {
    const std::size_t last = node.arguments.size() - 1;
    JsValue base;
    const ChainEnd reached = JS_TRY(run_chain_links(interp, node, last, env, base));
    const FlatExpr& link = *node.arguments[last];
    const ExprMember& member = *link.source->as<ExprMember>();
    // A chain cut short names no property: nothing is deleted.
    if (reached == ChainEnd::CutShort || (member.optional && base.is_nullish())) return JsValue::boolean(true);
    PropertyKey key = PropertyKey::string(JsString());
    if (link.named) {
        key = PropertyKey::string(JsString(link.named->name));
    } else if (member.property.is<MemberPropComputed>()) {
        JsValue value = JS_TRY(run_flat_expression(interp, *link.second, env));
        key = JS_TRY(member_key_of(interp, value));
    } else {
        return private_elements_refused();
    }
    return delete_property_of(interp, base, key, env);
}

JsResult flat_reference_assign_expr(Interpreter& interp, const FlatExpr& node, EnvId env) {
    const ExprAssign& assign = *node.source->as<ExprAssign>();
    ReferenceTarget target{JS_TRY(member_reference(interp, node, node.third, *assign.target, env))};
    return assign_to(interp, assign, target, env, [&] { return run_flat_expression(interp, *node.second, env); });
}

JsResult flat_update_reference_expr(Interpreter& interp, const FlatExpr& node, EnvId env) {
    const ExprUpdate& update = *node.source->as<ExprUpdate>();
    Reference reference = JS_TRY(member_reference(interp, node, node.second, *update.operand, env));
    return update_reference(interp, update.op, update.prefix, std::move(reference), env);
}

JsResult flat_tagged_template_expr(Interpreter& interp, const FlatExpr& node, EnvId env) {
    return eval_tagged_template(interp, *node.source->as<ExprTaggedTemplate>(), env, flat_sub_expressions(node),
                                node.payload.template_site());
}

// `[a, b] = value` and `({ a } = value)`: the value, then the pattern.
JsResult flat_pattern_assign_expr(Interpreter& interp, const FlatExpr& node, EnvId env) {
    const ExprAssign& assign = *node.source->as<ExprAssign>();
    JsValue value = JS_TRY(run_flat_expression(interp, *node.second, env));
    JS_TRY(assign_pattern(interp, *assign.target, value, env, flat_sub_expressions(node)));
    return value;
}

}  // namespace js
