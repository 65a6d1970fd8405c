// The expression evaluator: a recursive walk over the syntax tree, one rule
// per expression kind. The kinds with much logic of their own (calls and
// members, operators, assignment, function and class objects, object
// literals, construction) belong to their own files; until a kind's
// machinery is part of the engine, evaluating it ends the run with an
// internal error instead of answering something made up.
//
// Recursion: one level per nested expression, bounded by the parser's
// nesting limit, and one level of calls per call, bounded by the call-depth
// limit; runs happen on a thread whose stack holds both with margin.

#include <algorithm>
#include <utility>

#include "interpreter/assignment.hpp"
#include "interpreter/call_expressions.hpp"
#include "interpreter/classes.hpp"
#include "interpreter/construct.hpp"
#include "interpreter/expression_rules.hpp"
#include "interpreter/functions.hpp"
#include "interpreter/interpreter.hpp"
#include "interpreter/iteration.hpp"
#include "interpreter/object_literals.hpp"
#include "interpreter/operators.hpp"
#include "interpreter/regexp_creation.hpp"
#include "interpreter/unary.hpp"
#include "js/bigint.hpp"

namespace js {

namespace {

// The kinds below do work of their own around the nodes they evaluate: out
// of the dispatcher, so that it keeps no frame and hands every other kind
// straight to its rule.

[[gnu::noinline]] JsResult eval_this(Interpreter& interp, EnvId env) {
    std::optional<JsValue> this_value = interp.envs.resolve_this(env);
    return this_value ? std::move(*this_value) : JsValue::undefined();
}

[[gnu::noinline]] JsResult eval_conditional(Interpreter& interp, const ExprConditional& conditional, EnvId env) {
    JsValue test = JS_TRY(interp.eval_expr(*conditional.test, env));
    return interp.eval_expr(to_boolean(test) ? *conditional.consequent : *conditional.alternate, env);
}

[[gnu::noinline]] JsResult eval_sequence(Interpreter& interp, const ExprSequence& sequence, EnvId env) {
    JsValue last;
    for (const Expr& item : sequence.exprs) last = JS_TRY(interp.eval_expr(item, env));
    return last;
}

[[gnu::noinline]] JsResult eval_logical(Interpreter& interp, const ExprLogical& logical, EnvId env) {
    JsValue left = JS_TRY(interp.eval_expr(*logical.left, env));
    bool keep_left = false;
    switch (logical.op) {
    case LogicalOp::And: keep_left = !to_boolean(left); break;
    case LogicalOp::Or: keep_left = to_boolean(left); break;
    case LogicalOp::Nullish: keep_left = !left.is_nullish(); break;
    }
    if (keep_left) return left;
    return interp.eval_expr(*logical.right, env);
}

// A member or call whose optional chain short-circuits is undefined.
[[gnu::noinline]] JsResult eval_member_or_call(Interpreter& interp, const Expr& expr, EnvId env) {
    std::optional<JsValue> value = JS_TRY(eval_call(interp, expr, env));
    return value ? std::move(*value) : JsValue::undefined();
}

[[gnu::noinline]] JsResult eval_unary_expr(Interpreter& interp, const ExprUnary& unary, EnvId env) {
    return eval_unary(interp, unary.op, *unary.operand, env);
}

[[gnu::noinline]] JsResult eval_update_expr(Interpreter& interp, const ExprUpdate& update, EnvId env) {
    return eval_update(interp, update.op, update.prefix, *update.operand, env);
}

[[gnu::noinline, gnu::cold]] JsResult misplaced_kind() { return Interpreter::internal_error("unknown expression kind"); }

}  // namespace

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

[[gnu::always_inline]] inline JsResult Interpreter::eval_expr_rule(const Expr& expr, EnvId env) {
    if (native_stack_exhausted()) [[unlikely]]
        return nesting_refused();
    switch (expr.kind()) {
    case ExprKind::Number: return JsValue::number(expr.as<ExprNumber>()->value);
    case ExprKind::String: return JsValue::string(expr.as<ExprString>()->value);
    case ExprKind::Boolean: return JsValue::boolean(expr.as<ExprBoolean>()->value);
    case ExprKind::Null: return JsValue::null();
    case ExprKind::Identifier: return read_identifier(*expr.as<ExprIdentifier>(), env);
    case ExprKind::This: return eval_this(*this, env);
    case ExprKind::NewTarget: return eval_new_target(*this, env);
    case ExprKind::Template: return eval_template(*expr.as<ExprTemplate>(), env);
    case ExprKind::Array: return eval_array(*expr.as<ExprArray>(), env);
    case ExprKind::New: return eval_new(*expr.as<ExprNew>(), env);
    case ExprKind::Conditional: return eval_conditional(*this, *expr.as<ExprConditional>(), env);
    case ExprKind::Sequence: return eval_sequence(*this, *expr.as<ExprSequence>(), env);
    case ExprKind::Logical: return eval_logical(*this, *expr.as<ExprLogical>(), env);
    case ExprKind::PrivateIn: return eval_private_in(*expr.as<ExprPrivateIn>(), env);
    case ExprKind::Spread:
    case ExprKind::Super:
    case ExprKind::Yield:
    case ExprKind::Await: return misplaced_expression(expr.kind());
    case ExprKind::BigInt: return eval_bigint_literal(*expr.as<ExprBigInt>());
    case ExprKind::RegExp: return eval_regexp_literal(*this, *expr.as<ExprRegExp>());
    case ExprKind::TaggedTemplate: return eval_tagged_template(*this, *expr.as<ExprTaggedTemplate>(), env);
    case ExprKind::Object: return eval_object_literal(*this, *expr.as<ExprObject>(), env);
    case ExprKind::Member:
    case ExprKind::Call: return eval_member_or_call(*this, expr, env);
    case ExprKind::Function: return eval_function(*expr.as<ExprFunction>(), env);
    case ExprKind::Unary: return eval_unary_expr(*this, *expr.as<ExprUnary>(), env);
    case ExprKind::Update: return eval_update_expr(*this, *expr.as<ExprUpdate>(), env);
    case ExprKind::Binary: {
        const ExprBinary& binary = *expr.as<ExprBinary>();
        return eval_binary(*this, binary.op, *binary.left, *binary.right, env);
    }
    case ExprKind::Assign: return eval_assignment(*this, *expr.as<ExprAssign>(), env);
    case ExprKind::Class: return make_class(*this, *expr.as<ExprClass>(), env);
    }
    return misplaced_kind();
}

// The step's tests for a step already counted, then the stack test and the
// rule: the way in when the inline test of eval_expr sent the step here.
[[gnu::noinline]] JsResult Interpreter::eval_expr_after_tests(const Expr& expr, EnvId env) {
    JS_TRY(finish_step_charge());
    return eval_expr_rule(expr, env);
}

JsResult Interpreter::eval_expr(const Expr& expr, EnvId env) {
    if (flat_bodies) [[unlikely]]
        ++tree_walk_entries;
    // charge_step's test, inline; whatever it finds is answered out of line.
    if (++steps >= m_step_trigger || memory::refused()) [[unlikely]]
        return eval_expr_after_tests(expr, env);
    return eval_expr_rule(expr, env);
}


JsResult Interpreter::eval_function(const ExprFunction& function, EnvId env,
                                    std::shared_ptr<const CompiledCode>* memo) {
    // Object-literal methods and accessors are made like plain function
    // expressions: with "prototype", and constructible.
    const FunctionForm kind = function.form == FunctionForm::Arrow ? FunctionForm::Arrow : FunctionForm::Normal;
    // A named function expression sees its own name, read-only, in a record
    // of its own between its body and the code around it.
    const bool binds_name = function.name && function.form == FunctionForm::Normal;
    const EnvId closure = binds_name ? envs.new_declarative_env(env) : env;
    const std::uint32_t made = make_function_object(*this, shared_code(*this, function, memo), kind, closure,
                                                    function.name.value_or(std::string()), function.is_generator,
                                                    function.is_async, function.is_strict);
    if (binds_name) envs.declare_function_name(closure, *function.name, JsValue::function(made));
    return JsValue::function(made);
}

JsResult Interpreter::eval_template(const ExprTemplate& tmpl, EnvId env) {
    TemplateText text;
    for (std::size_t i = 0; i < tmpl.cooked.size(); ++i) {
        text.append_text(tmpl.cooked[i]);
        if (i < tmpl.exprs.size()) {
            JsValue part = JS_TRY(eval_expr(tmpl.exprs[i], env));
            JS_TRY(text.append_value(*this, part));
        }
    }
    return text.finish();
}

JsResult Interpreter::eval_array(const ExprArray& array, EnvId env) {
    // The elements wait in a value buffer, which the collector scans, while
    // later elements run script; element slots are not scanned. An elision
    // is kept as its position.
    std::vector<JsValue> values;
    std::vector<std::size_t> holes;
    values.reserve(array.elements.size());
    for (const Box<Expr>& element : array.elements) {
        if (!element) {
            holes.push_back(values.size() + holes.size());
            continue;
        }
        if (const auto* spread = element->as<ExprSpread>()) {
            JsValue iterable = JS_TRY(eval_expr(*spread->argument, env));
            JS_TRY(spread_elements(*this, iterable, values, holes.size()));
            continue;
        }
        values.push_back(JS_TRY(eval_expr(*element, env)));
    }
    return array_of_elements(*this, std::move(values), holes);
}

JsExpected<std::vector<JsValue>> Interpreter::eval_arguments(std::span<const Expr> args, EnvId env) {
    std::vector<JsValue> values = take_argument_list();
    values.reserve(args.size());
    for (const Expr& arg : args) {
        if (const auto* spread = arg.as<ExprSpread>()) {
            JsValue iterable = JS_TRY(eval_expr(*spread->argument, env));
            JS_TRY(append_spread_argument(*this, iterable, values));
            continue;
        }
        values.push_back(JS_TRY(eval_expr(arg, env)));
    }
    return values;
}

JsResult Interpreter::eval_new(const ExprNew& expr, EnvId env) {
    JsValue callee = JS_TRY(eval_expr(*expr.callee, env));
    JS_TRY(check_new_callee(expr, callee));
    std::vector<JsValue> args = JS_TRY(eval_arguments(expr.arguments, env));
    return construct(*this, callee.as_function(), std::move(args), callee.as_function());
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

JsResult Interpreter::eval_private_in(const ExprPrivateIn& expr, EnvId env) {
    // The name resolves before the right-hand side runs.
    std::uint32_t id = JS_TRY(resolve_private_name(expr.name));
    JsValue object = JS_TRY(eval_expr(*expr.object, env));
    return private_in_value(*this, id, object);
}

JsResult private_in_value(Interpreter& interp, std::uint32_t id, const JsValue& object) {
    std::optional<ObjId> target;
    if (object.is_object()) target = object.as_object();
    if (object.is_function()) target = JS_TRY(interp.function_object(object.as_function()));
    if (!target) return type_error("the right-hand side of a private 'in' check must be an object");
    return JsValue::boolean(interp.objects.get_private_element(*target, id).has_value());
}

}  // namespace js
