// The expression rules the flat nodes hand to the interpreter: function
// expressions, `new`'s callee check and private names.

#include <utility>

#include "interpreter/functions.hpp"
#include "interpreter/interpreter.hpp"

namespace js {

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

JsExpected<std::uint32_t> Interpreter::resolve_private_name(std::string_view name, PrivateNameMemo& memo) const {
    std::optional<std::uint32_t> id = envs.find_private_name(private_scope, name, memo);
    if (!id) return syntax_error("private name #" + std::string(name) + " is not defined");
    return *id;
}

}  // namespace js
