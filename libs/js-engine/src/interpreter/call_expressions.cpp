// Member and call expressions. A chain `a?.b.c()` is evaluated from its
// innermost object outward; an optional link whose object is undefined or
// null makes the whole chain answer no value, without evaluating the rest.
// A call of something that is not a function is refused before its
// arguments are evaluated.
//
// Chains are as long as the script makes them and are walked by recursion,
// so each level checks the native stack.

#include "interpreter/call_expressions.hpp"

#include <array>
#include <utility>
#include <vector>

#include "interpreter/classes.hpp"
#include "interpreter/construct.hpp"
#include "interpreter/functions.hpp"
#include "interpreter/interpreter.hpp"

namespace js {

namespace {

// The key of super.x / super[x]: text only, so a symbol fails in ToString.
JsExpected<JsString> super_key(Interpreter& interp, const MemberProp& property, EnvId env) {
    if (const auto* named = property.as<MemberPropNamed>()) return JsString(named->name);
    if (const auto* computed = property.as<MemberPropComputed>()) {
        JsValue key = JS_TRY(interp.eval_expr(*computed->expr, env));
        return interp.to_string(key);
    }
    return private_elements_refused();
}

// read_member of a computed or private property, kept out of the frames of
// the chain walk.
[[gnu::noinline]] JsResult read_other_member(Interpreter& interp, const JsValue& base, const MemberProp& property,
                                             EnvId env) {
    if (const auto* private_name = property.as<MemberPropPrivate>()) return interp.private_get(base, private_name->name);
    JsValue key = JS_TRY(interp.eval_expr(*property.as<MemberPropComputed>()->expr, env));
    return read_computed_member(interp, base, key);
}

// The object of a member expression or the callee of a call: none when an
// optional link inside it cut the chain short. Only members and calls take
// part in a chain; anything else is evaluated straight (eval_expr checks
// the native stack).
JsExpected<std::optional<JsValue>> eval_chain_object(Interpreter& interp, const Expr& object, EnvId env) {
    if (object.is<ExprMember>() || object.is<ExprCall>()) return eval_call(interp, object, env);
    return std::optional<JsValue>(JS_TRY(interp.eval_expr(object, env)));
}

// Reads `base`'s property of a member expression; a named one, by far the
// most common, without a call between.
[[gnu::always_inline]] inline JsResult read_member(Interpreter& interp, const JsValue& base, const MemberProp& property,
                                                   EnvId env) {
    if (const auto* named = property.as<MemberPropNamed>())
        return interp.get_member(base, *named, interp.tree_memos.member(*named));
    return read_other_member(interp, base, property, env);
}

bool is_slot_of(const Intrinsics::FunctionSlot& slot, std::uint32_t function) { return slot && *slot == function; }

// A callee with the `this` its call passes.
struct Callee {
    JsValue function;
    JsValue this_value;
};

JsExpected<std::optional<JsValue>> eval_member(Interpreter& interp, const ExprMember& member, EnvId env) {
    if (member.object->is<ExprSuper>()) {
        JsString key = JS_TRY(super_key(interp, member.property, env));
        return std::optional<JsValue>(JS_TRY(super_get(interp, key.view(), env)));
    }
    std::optional<JsValue> base = JS_TRY(eval_chain_object(interp, *member.object, env));
    if (!base || (member.optional && base->is_nullish())) return std::optional<JsValue>();
    return std::optional<JsValue>(JS_TRY(read_member(interp, *base, member.property, env)));
}

// A call with at most this many arguments and no spread evaluates them
// into a buffer in its native frame rather than a list: most calls pass a
// few, and the frame stays small enough for the call-depth limit.
constexpr std::size_t k_arguments_in_frame = 6;

bool has_spread(std::span<const Expr> arguments) {
    for (const Expr& argument : arguments)
        if (argument.is<ExprSpread>()) return true;
    return false;
}

[[gnu::always_inline]] inline JsResult call_with_arguments(Interpreter& interp, const ExprCall& call, Callee callee,
                                                           EnvId env) {
    const std::span<const Expr> arguments = call.arguments;
    if (arguments.size() <= k_arguments_in_frame && !has_spread(arguments)) {
        std::array<JsValue, k_arguments_in_frame> values;
        for (std::size_t i = 0; i < arguments.size(); ++i) values[i] = JS_TRY(interp.eval_expr(arguments[i], env));
        return call_function_in_place(interp, callee.function.as_function(), std::move(callee.this_value),
                                      std::span<const JsValue>(values.data(), arguments.size()));
    }
    std::vector<JsValue> args = JS_TRY(interp.eval_arguments(arguments, env));
    return interp.call_function(callee.function.as_function(), std::move(callee.this_value), std::move(args));
}

// super(...) in a derived class constructor.
JsResult super_call(Interpreter& interp, const ExprCall& call, EnvId env) {
    std::vector<JsValue> args = JS_TRY(interp.eval_arguments(call.arguments, env));
    return super_construct(interp, std::move(args), env);
}

JsExpected<std::optional<JsValue>> eval_call_expression(Interpreter& interp, const ExprCall& call, EnvId env) {
    const Expr& callee_expr = *call.callee;
    if (callee_expr.is<ExprSuper>()) return std::optional<JsValue>(JS_TRY(super_call(interp, call, env)));

    const auto* member = callee_expr.as<ExprMember>();
    if (member && member->object->is<ExprSuper>()) {
        JsString key = JS_TRY(super_key(interp, member->property, env));
        SuperMethod method = JS_TRY(super_method(interp, key, env));
        Callee callee{std::move(method.function), std::move(method.this_value)};
        return std::optional<JsValue>(JS_TRY(call_with_arguments(interp, call, std::move(callee), env)));
    }

    Callee callee;
    if (member) {
        std::optional<JsValue> base = JS_TRY(eval_chain_object(interp, *member->object, env));
        if (!base || (member->optional && base->is_nullish())) return std::optional<JsValue>();
        callee.function = JS_TRY(read_member(interp, *base, member->property, env));
        callee.this_value = std::move(*base);
    } else {
        std::optional<JsValue> function = JS_TRY(eval_chain_object(interp, callee_expr, env));
        if (!function) return std::optional<JsValue>();
        callee.function = std::move(*function);
    }
    if (call.optional && callee.function.is_nullish()) return std::optional<JsValue>();
    if (!callee.function.is_function()) return not_a_function(interp, callee_expr, callee.function);
    return std::optional<JsValue>(JS_TRY(call_with_arguments(interp, call, std::move(callee), env)));
}

// The home object of the method `super` is used in: that of the nearest
// record with a this binding, which is the method's activation (arrows have
// none of their own).
JsExpected<ObjId> find_super_home(Interpreter& interp, EnvId env) {
    std::optional<ObjId> home;
    bool found_this = false;
    for (std::optional<EnvId> at = env; at && interp.envs.contains(*at); at = interp.envs.records[*at].parent) {
        const EnvRecord& record = interp.envs.records[*at];
        if (record.this_value) {
            found_this = true;
            home = record.home_object;
            break;
        }
    }
    if (!found_this || !home) return syntax_error("'super' keyword unexpected here");
    return *home;
}

}  // namespace

JsResult super_construct(Interpreter& interp, std::vector<JsValue> args, EnvId env) {
    JS_TRY(interp.check_env(env));
    const ObjId home = JS_TRY(find_super_home(interp, env));
    std::optional<JsValue> this_value = interp.envs.resolve_this(env);
    if (!this_value || !this_value->is_object()) return type_error("'super' call with no object 'this'");
    if (!interp.derived_constructors.empty() && interp.derived_constructors.back().super_called)
        return reference_error("Super constructor may only be called once per derived class");

    JsValue constructor = JS_TRY(interp.plain_value_in_chain(home, "constructor"));
    if (!constructor.is_function()) return type_error("'super' outside a class constructor");
    const FunctionRecord* record = JS_TRY(interp.function_record(constructor.as_function()));
    const auto* script = record->as<FunctionRecord::ScriptFunction>();
    if (!script || !script->parent_constructor) return syntax_error("'super' keyword unexpected here");
    const std::uint32_t parent = *script->parent_constructor;
    std::optional<JsValue> new_target = interp.envs.resolve_new_target(env);
    JsValue target = new_target ? std::move(*new_target) : JsValue::undefined();

    ObjId instance = this_value->as_object();
    if (!is_slot_of(interp.intrinsics.iterator_constructor, parent)) {
        JsValue made;
        if (is_builtin_constructor(interp, parent)) {
            made = JS_TRY(construct(interp, parent, std::move(args), target.is_function() ? target.as_function() : parent));
        } else {
            made = JS_TRY(construct_ordinary(interp, parent, instance, std::move(args), std::move(target)));
        }
        if (made.is_object()) instance = made.as_object();
    }
    interp.envs.bind_this(env, JsValue::object(instance));
    if (!interp.derived_constructors.empty()) {
        interp.derived_constructors.back().this_object = instance;
        interp.derived_constructors.back().super_called = true;
    }
    JS_TRY(initialize_instance_elements(interp, constructor.as_function(), instance));
    return JsValue::object(instance);
}

JsExpected<SuperMethod> super_method(Interpreter& interp, const JsString& key, EnvId env) {
    JsValue method = JS_TRY(super_get(interp, key.view(), env));
    std::optional<JsValue> this_value = interp.envs.resolve_this(env);
    if (!method.is_function()) return type_error("super." + key.str() + " is not a function");
    return SuperMethod{std::move(method), this_value ? std::move(*this_value) : JsValue::undefined()};
}

JsExpected<std::optional<JsValue>> eval_call(Interpreter& interp, const Expr& expr, EnvId env) {
    if (native_stack_exhausted()) [[unlikely]]
        return range_error(std::string(k_call_depth_message));
    if (const auto* member = expr.as<ExprMember>()) return eval_member(interp, *member, env);
    if (const auto* call = expr.as<ExprCall>()) return eval_call_expression(interp, *call, env);
    return std::optional<JsValue>(JS_TRY(interp.eval_expr(expr, env)));
}

JsResult read_computed_member(Interpreter& interp, const JsValue& base, const JsValue& key) {
    // A number index is never written out as text (its conversion has no
    // effect a script could see).
    if (std::optional<std::uint32_t> index = number_array_index(key)) return interp.get_index(base, *index);
    if (key.is_symbol()) return interp.get_symbol(base, key.as_symbol());
    JsString text = JS_TRY(interp.to_string(key));
    return interp.get_v(base, text.view());
}

JsResult not_a_function(Interpreter& interp, const Expr& callee, const JsValue& value) {
    return type_error(expr_display_name(callee) + " is not a function (got " + std::string(interp.typeof_name(value)) +
                      ")");
}

JsExpected<PropertyKey> eval_member_key(Interpreter& interp, const MemberProp& property, EnvId env,
                                        const SubExpressions& sub) {
    if (const auto* named = property.as<MemberPropNamed>()) return PropertyKey::string(JsString(named->name));
    if (const auto* computed = property.as<MemberPropComputed>()) {
        JsValue key = JS_TRY(sub(interp, *computed->expr, env));
        return member_key_of(interp, key);
    }
    return private_elements_refused();
}

JsExpected<PropertyKey> member_key_of(Interpreter& interp, const JsValue& key) {
    if (key.is_symbol()) return PropertyKey::symbol(key.as_symbol());
    return PropertyKey::string(JS_TRY(interp.to_string(key)));
}

JsResult super_get(Interpreter& interp, std::string_view key, EnvId env) {
    JS_TRY(interp.check_env(env));
    const ObjId home = JS_TRY(find_super_home(interp, env));
    std::optional<JsValue> receiver = interp.envs.resolve_this(env);
    const std::optional<ObjId> prototype = interp.objects.record(home).prototype;
    if (!prototype) return JsValue::undefined();
    JsValue this_value = receiver ? std::move(*receiver) : JsValue::undefined();
    if (interp.objects.kind_if<ObjectKind::Proxy>(*prototype))
        return interp.proxy_get_guarded(*prototype, PropertyKey::string(JsString(key)), std::move(this_value));
    return interp.ordinary_get(*prototype, key, std::move(this_value));
}

std::string expr_display_name(const Expr& expr) {
    if (const auto* identifier = expr.as<ExprIdentifier>()) return identifier->name.str();
    if (const auto* member = expr.as<ExprMember>()) {
        if (const auto* named = member->property.as<MemberPropNamed>()) return named->name;
    }
    return "expression";
}

}  // namespace js
