// Rules of the expression kinds with little logic of their own (literals
// made at each evaluation, `new.target`, function expressions, private
// `in`, spread arguments, `new`'s callee check), past the evaluation of
// their operands by their flat nodes.

#include <utility>

#include "interpreter/expression_rules.hpp"
#include "interpreter/functions.hpp"
#include "interpreter/interpreter.hpp"
#include "interpreter/iteration.hpp"
#include "interpreter/regexp_creation.hpp"
#include "js/bigint.hpp"

namespace js {

[[gnu::noinline]] JsResult eval_new_target(Interpreter& interp, EnvId env) {
    std::optional<JsValue> new_target = interp.envs.resolve_new_target(env);
    return new_target ? std::move(*new_target) : JsValue::undefined();
}

[[gnu::noinline]] JsResult eval_bigint_literal(const ExprBigInt& literal) {
    std::optional<BigInt> value = string_to_bigint(literal.digits);
    if (!value) return range_error("BigInt literal is too large");
    return JsValue::bigint(std::move(*value));
}

[[gnu::noinline]] JsResult eval_regexp_literal(Interpreter& interp, const ExprRegExp& literal) {
    // Each evaluation makes a new object over the pattern the parse
    // compiled; nothing is compiled again.
    if (literal.compiled) return JsValue::object(JS_TRY(regexp_object(interp, literal.compiled)));
    return regexp_create(interp, literal.pattern, literal.flags, literal.span);
}

[[gnu::noinline, gnu::cold]] JsResult misplaced_expression(ExprKind kind) {
    switch (kind) {
    case ExprKind::Spread: return syntax_error("unexpected spread element");
    case ExprKind::Super: return syntax_error("'super' keyword unexpected here");
    case ExprKind::Yield: return syntax_error("'yield' is only evaluable inside a generator");
    case ExprKind::Await: return syntax_error("'await' is only evaluable inside an async function");
    default: break;
    }
    return Interpreter::internal_error("unknown expression kind");
}

JsResult Interpreter::eval_function(const ExprFunction& function, EnvId env,
                                    std::shared_ptr<const CompiledCode>& memo) {
    // Object-literal methods and accessors are made like plain function
    // expressions: with "prototype", and constructible.
    const FunctionForm kind = function.form == FunctionForm::Arrow ? FunctionForm::Arrow : FunctionForm::Normal;
    // A named function expression sees its own name, read-only, in a record
    // of its own between its body and the code around it.
    const bool binds_name = function.name && function.form == FunctionForm::Normal;
    const EnvId closure = binds_name ? envs.new_declarative_env(env) : env;
    const std::uint32_t made = make_function_object(*this, shared_code(function, memo), kind, closure,
                                                    function.name.value_or(std::string()), function.is_generator,
                                                    function.is_async, function.is_strict);
    if (binds_name) envs.declare_function_name(closure, *function.name, JsValue::function(made));
    return JsValue::function(made);
}

JsExpected<void> append_spread_argument(Interpreter& interp, const JsValue& iterable, std::vector<JsValue>& values) {
    JS_TRY(iterable_to_list(interp, iterable, values, k_max_elements));
    // An argument list becomes an array (a rest parameter, a proxy's apply
    // trap) and is held to the same limit, checked after each spread so that
    // repeated spreads cannot pile up memory first.
    if (values.size() > k_max_elements)
        return std::unexpected(object_error_completion(ObjectStoreError::InvalidArrayLength));
    return {};
}

JsExpected<void> Interpreter::check_new_callee(const ExprNew& expr, const JsValue& callee) {
    const FunctionRecord::ScriptFunction* script = nullptr;
    if (callee.is_function()) script = JS_TRY(function_record(callee.as_function()))->as<FunctionRecord::ScriptFunction>();
    if (!callee.is_function() || (script && script->kind != FunctionForm::Normal)) {
        std::string name = "expression";
        if (const auto* identifier = expr.callee->as<ExprIdentifier>()) {
            name = identifier->name;
        } else if (const auto* member = expr.callee->as<ExprMember>()) {
            if (const auto* named = member->property.as<MemberPropNamed>()) name = named->name;
        }
        return type_error(name + " is not a constructor");
    }
    return {};
}

JsExpected<std::uint32_t> Interpreter::resolve_private_name(std::string_view name) const {
    std::optional<std::uint32_t> id = envs.find_private_name(private_scope, name);
    if (!id) return syntax_error("private name #" + std::string(name) + " is not defined");
    return *id;
}

JsResult private_in_value(Interpreter& interp, std::uint32_t id, const JsValue& object) {
    std::optional<ObjId> target;
    if (object.is_object()) target = object.as_object();
    if (object.is_function()) target = JS_TRY(interp.function_object(object.as_function()));
    if (!target) return type_error("the right-hand side of a private 'in' check must be an object");
    return JsValue::boolean(interp.objects.get_private_element(*target, id).has_value());
}

}  // namespace js
