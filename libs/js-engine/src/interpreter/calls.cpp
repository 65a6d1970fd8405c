// Call dispatch: [[Call]] of every kind of function-table entry, builtin
// function objects, value thunks and the run of a script function's body.
//
// call_function is the one door through which the evaluator, the statement
// executor, the job queue and every builtin call a function. It counts the
// call depth and dispatches on the kind of the record where it stands in
// the table (which never moves a record) with one visitor, so a new kind
// that lacks its branch does not compile.

#include <utility>

#include "interpreter/activation_plan.hpp"
#include "interpreter/async_calls.hpp"
#include "interpreter/flat_body.hpp"
#include "interpreter/flat_statements.hpp"
#include "interpreter/functions.hpp"
#include "interpreter/generators.hpp"
#include "interpreter/interpreter.hpp"
#include "base/every_run_code.hpp"

namespace js {

namespace {

// run_function_body, inlined into the call that runs it.
[[gnu::always_inline]] inline JsResult run_body(Interpreter& interp, const FunctionRecord::ScriptFunction& function,
                                                const ActivationPlan& plan, EnvId env) {
    if (plan.hoists_per_call) JS_TRY(hoist_activation_declarations(interp, plan, env));
    // The body's flat form is made at the first call; later ones read the
    // memo without the call that would make it.
    const FlatBody* made = function.code->flat_body.get();
    const FlatBody& body = made && !made->for_stepper ? *made : flat_body(*function.code);
    // The plan knows whether the body needs a disposal scope; no scan of
    // the body per call.
    StmtCompletion completion = plan.declares_using ? run_flat_statements_disposing(interp, body.statements, env)
                                                    : run_flat_function_statements(interp, body.statements, env);
    switch (completion.kind) {
    case StmtCompletion::Kind::Abrupt: return std::unexpected(std::move(*completion.error));
    case StmtCompletion::Kind::Return: return std::move(completion.value);
    default: return JsValue::undefined();
    }
}

// The body of an activation laid out for it, which ends with the body
// however the body ends; a function made in it has captured it.
[[gnu::always_inline]] inline JsResult run_activation(Interpreter& interp, const FunctionRecord::ScriptFunction& script,
                                                      const ActivationPlan& plan, EnvId env) {
    // Records never move: the reference stays good while the body makes
    // records of its own.
    EnvRecord& record = interp.envs.records[env];
    const HeldEnvReleaseGuard release(interp.envs, env, record);
    JsResult ran = run_body(interp, script, plan, env);
    const std::size_t bindings = record.slots.size();
    if (bindings > script.code->binding_hint) script.code->binding_hint = static_cast<std::uint32_t>(bindings);
    return ran;
}

// The `this` of a sloppy function called with null or undefined.
[[gnu::noinline]] void global_this(const Interpreter& interp, EnvRecord& record) {
    record.this_value.emplace(interp.global_object < interp.objects.size() ? JsValue::object(interp.global_object)
                                                                           : JsValue::undefined());
}

// function_declaration_instantiation for the usual call, inlined into the
// call: parameters that are plain names (ActivationPlan::plain_parameters)
// and a `this` that needs no boxing. The same record, values, counts and
// order; every other call takes the general path.
[[gnu::always_inline]] inline JsExpected<EnvId> instantiate_activation(Interpreter& interp,
                                                                      const FunctionRecord::ScriptFunction& script,
                                                                      const ActivationPlan& plan, JsValue&& this_value,
                                                                      std::span<const JsValue> args,
                                                                      std::optional<JsValue>&& new_target) {
    const bool is_arrow = plan.is_arrow;
    EnvStore& envs = interp.envs;
    // A sloppy function's `this` of null or undefined is the global object;
    // a primitive one is boxed on the general path.
    const bool sloppy = !script.strict && !is_arrow;
    if (!plan.plain_parameters || (sloppy && !this_value.is_object() && !this_value.is_function() &&
                                   !this_value.is_nullish()) ||
        !envs.contains(script.env)) [[unlikely]]
        return function_declaration_instantiation(interp, script, plan, std::move(this_value), args,
                                                  std::move(new_target));
    const std::size_t wanted = std::max<std::size_t>(script.code->binding_hint, plan.layout.size());
    const auto [made, env] = envs.new_laid_out_record(script.env, plan.layout, wanted);
    EnvRecord& record = *made;
    if (!is_arrow) {
        if (sloppy && this_value.is_nullish()) [[unlikely]]
            global_this(interp, record);
        else
            record.this_value.emplace(std::move(this_value));
        record.home_object = script.home_object;
        if (new_target) record.new_target.emplace(std::move(*new_target));
    }
    record.strict = script.strict;
    Binding* const slots = record.slots.data();
    if (!is_arrow && !plan.binds_arguments) {
        // Never named: counted as an object, not made (see arguments_value).
        interp.objects.count_unstored();
        slots[0].initialized = true;
    }
    bind_by_position(plan, plan.parameters.size(), slots, args);
    return env;
}

// An ordinary call of a script function (neither generator nor async): its
// activation, then its body.
// Inlined into call_function, as run_activation is into it: a native frame
// less per script call keeps deep recursion within the processor's return
// prediction.
// The values are taken by reference, moved from once, so that no copy of
// them is made and destroyed per level on their way to the activation.
[[gnu::always_inline]] inline JsResult call_ordinary_script(Interpreter& interp,
                                                            const FunctionRecord::ScriptFunction& script,
                                                            JsValue&& this_value, std::span<const JsValue> args,
                                                            std::optional<JsValue>&& new_target) {
    // Private names in the body resolve against the class the function was
    // made in, whoever calls it.
    const std::optional<PrivateScopeId> saved_scope = interp.private_scope;
    interp.private_scope = script.private_scope;
    const ActivationPlan& plan = activation_plan(*script.code, script.kind == FunctionForm::Arrow);
    JsExpected<EnvId> env =
        instantiate_activation(interp, script, plan, std::move(this_value), args, std::move(new_target));
    JsResult result = env ? run_activation(interp, script, plan, *env) : JsResult(std::unexpected(std::move(env).error()));
    interp.private_scope = saved_scope;
    return result;
}

// A builtin's run: one that may keep values in structures of its own while
// it calls back into script holds collections off until it returns.
[[gnu::always_inline]] inline JsResult run_builtin(Interpreter& interp, const FunctionRecord::Builtin& builtin,
                                                   JsValue&& this_value, std::span<const JsValue> args) {
    if (builtin.collects) return builtin.native(interp, std::move(this_value), args);
    const CollectionHold hold(interp);
    return builtin.native(interp, std::move(this_value), args);
}

// One call: the values belong to the visitor, each branch moves out what it
// passes on.
struct CallDispatch {
    Interpreter& interp;
    std::uint32_t function;
    JsValue this_value;
    std::vector<JsValue> args;
    std::optional<JsValue> new_target;

    JsResult operator()(const FunctionRecord::ScriptFunction& script) {
        // --- async (generators.cpp) ---
        if (script.is_generator && script.is_async) return start_async_generator(interp, function, std::move(this_value), args);
        if (script.is_async) return start_async_function(interp, function, std::move(this_value), args);
        if (script.is_generator) return start_generator(interp, function, std::move(this_value), args);
        return call_ordinary_script(interp, script, std::move(this_value), args, std::move(new_target));
    }

    JsResult operator()(const FunctionRecord::Builtin& builtin) {
        return run_builtin(interp, builtin, std::move(this_value), std::span<const JsValue>(args));
    }

    JsResult operator()(const FunctionRecord::BoundFunction& bound) {
        JS_TRY(interp.charge_work(bound.bound_args.size() + args.size(), k_elements_per_step));
        std::vector<JsValue> all;
        all.reserve(bound.bound_args.size() + args.size());
        all.insert(all.end(), bound.bound_args.begin(), bound.bound_args.end());
        for (JsValue& arg : args) all.push_back(std::move(arg));
        return interp.call_function(bound.target, bound.bound_this, std::move(all));
    }

    JsResult operator()(const FunctionRecord::ValueThunk& thunk) {
        if (thunk.throws) return throw_value(thunk.value);
        return thunk.value;
    }

    JsResult operator()(const FunctionRecord::CallableProxy& proxy) {
        std::optional<std::pair<JsValue, JsValue>> parts = interp.objects.proxy_parts(proxy.proxy);
        if (!parts) return type_error("Cannot perform 'apply' on a proxy that has been revoked");
        auto& [target, handler] = *parts;
        std::optional<std::uint32_t> trap = JS_TRY(interp.get_method_trap(handler, "apply"));
        if (!trap) {
            if (!target.is_function()) return type_error("proxy target is not callable");
            return interp.call_function(target.as_function(), std::move(this_value), std::move(args));
        }
        JS_TRY(interp.charge_work(args.size(), k_elements_per_step));
        ElementSlots slots;
        slots.reserve(args.size());
        for (JsValue& arg : args) slots.emplace_back(std::move(arg));
        ObjId array = interp.objects.alloc_array(interp.intrinsics.array_prototype, std::move(slots));
        std::vector<JsValue> trap_args;
        trap_args.reserve(3);
        trap_args.push_back(std::move(target));
        trap_args.push_back(std::move(this_value));
        trap_args.push_back(JsValue::object(array));
        return interp.call_function(*trap, std::move(handler), std::move(trap_args));
    }

    // --- async (async_calls.cpp) ---
    template <AsyncFunctionKind Kind>
    JsResult operator()(const Kind& kind) {
        return call_async_kind(interp, kind, std::move(this_value), std::move(args));
    }

    JsResult operator()(const FunctionRecord::ProxyRevoker& revoker) {
        interp.objects.revoke_proxy(revoker.proxy);
        return JsValue::undefined();
    }
};

// The call of `record` through the dispatch; what is left of `args` (the
// buffer, when a branch kept it) comes back in it.
JsResult dispatch_call(Interpreter& interp, const FunctionRecord& record, std::uint32_t function, JsValue this_value,
                       std::vector<JsValue>& args, std::optional<JsValue> new_target) {
    CallDispatch dispatch{interp, function, std::move(this_value), std::move(args), std::move(new_target)};
    JsResult result = std::visit(dispatch, record.payload);
    args = std::move(dispatch.args);
    return result;
}

}  // namespace

// --- The function table ----------------------------------------------------------

JsExpected<const FunctionRecord*> Interpreter::function_record(std::uint32_t function) const {
    if (function >= functions.size()) [[unlikely]]
        return internal_error("function index outside the function table");
    return &functions[function];
}

VARN_EVERY_RUN JsExpected<ObjId> Interpreter::function_object(std::uint32_t function) const {
    const FunctionRecord* record = JS_TRY(function_record(function));
    return record->object();
}

std::optional<ObjId> Interpreter::callable_proxy_of(std::uint32_t function) const {
    if (function >= functions.size()) return std::nullopt;
    if (const auto* proxy = functions[function].as<FunctionRecord::CallableProxy>()) return proxy->proxy;
    return std::nullopt;
}

// --- Calls ---------------------------------------------------------------------

namespace {

// Spare argument buffers: enough for the calls that follow one another at
// one level (a return, then the next call), few and small enough that what
// they hold (at most 16 lists of 16 values, 4 KiB) is nothing next to a
// run's memory budget.
constexpr std::size_t k_spare_argument_lists = 16;
constexpr std::size_t k_spare_argument_capacity = 16;

}  // namespace

JsResult Interpreter::call_function(std::uint32_t function, JsValue this_value, std::vector<JsValue> args,
                                    std::optional<JsValue> new_target) {
    JS_TRY(enter_call());
    JsExpected<const FunctionRecord*> found = function_record(function);
    if (!found) {
        leave_call();
        return std::unexpected(std::move(found).error());
    }
    // The common case, a plain script function, goes straight to its
    // activation; every other kind through the dispatch.
    const auto* script = (*found)->as<FunctionRecord::ScriptFunction>();
    JsResult result = script && !script->is_generator && !script->is_async
                          ? call_ordinary_script(*this, *script, std::move(this_value), args, std::move(new_target))
                          : dispatch_call(*this, **found, function, std::move(this_value), args, std::move(new_target));
    leave_call();
    // The list's values go now, as they would with the list; a small buffer
    // is kept for the next call's arguments.
    if (args.capacity() != 0 && args.capacity() <= k_spare_argument_capacity &&
        m_spare_argument_lists.size() < k_spare_argument_lists) {
        args.clear();
        m_spare_argument_lists.push_back(std::move(args));
    }
    // Copied out after leave_call: the callee built `result` in this frame,
    // not in the caller's, whose frames the collector takes as unchanged
    // while this call level runs (StackMark).
    return JsResult(std::move(result));
}

namespace {

// The call one level deeper, entered. The collector takes the caller's
// frames as unchanged while the level runs (StackMark), so no callee may
// build its result there and then run more script. A script function's
// result is built once its body has run, where the caller wants it.
[[gnu::always_inline]] inline JsResult call_script_entered(Interpreter& interp,
                                                           const FunctionRecord::ScriptFunction& script,
                                                           JsValue&& this_value, std::span<const JsValue> args) {
    JsResult result = call_ordinary_script(interp, script, std::move(this_value), args, std::optional<JsValue>());
    interp.leave_call();
    return result;
}
// A builtin may build its result and call script after: it builds it in
// this frame, moved to the caller's after leave_call.
[[gnu::always_inline]] inline JsResult call_builtin_entered(Interpreter& interp, const FunctionRecord::Builtin& builtin,
                                                            JsValue&& this_value, std::span<const JsValue> args) {
    JsResult result = run_builtin(interp, builtin, std::move(this_value), args);
    interp.leave_call();
    return JsResult(std::move(result));
}

}  // namespace

JsResult call_function_in_place(Interpreter& interp, std::uint32_t function, JsValue this_value,
                                std::span<const JsValue> args) {
    if (function < interp.functions.size()) {
        const FunctionRecord& record = interp.functions[function];
        const auto* script = record.as<FunctionRecord::ScriptFunction>();
        const auto* builtin = record.as<FunctionRecord::Builtin>();
        if ((script && !script->is_generator && !script->is_async) || builtin) {
            JS_TRY(interp.enter_call());
            return script ? call_script_entered(interp, *script, std::move(this_value), args)
                          : call_builtin_entered(interp, *builtin, std::move(this_value), args);
        }
    }
    // Every other kind takes a list of its own, as call_function passes it.
    std::vector<JsValue> list = interp.take_argument_list();
    list.assign(args.begin(), args.end());
    return interp.call_function(function, std::move(this_value), std::move(list));
}

std::vector<JsValue> Interpreter::take_argument_list() {
    if (m_spare_argument_lists.empty()) return {};
    std::vector<JsValue> list = std::move(m_spare_argument_lists.back());
    m_spare_argument_lists.pop_back();
    return list;
}

JsResult run_function_body(Interpreter& interp, const FunctionRecord::ScriptFunction& function,
                           const ActivationPlan& plan, EnvId env) {
    return run_body(interp, function, plan, env);
}

// --- Builtin functions and thunks ---------------------------------------------------

VARN_EVERY_RUN JsExpected<std::uint32_t> Interpreter::make_native_function(NativeFn native, std::string_view name,
                                                            std::uint32_t length) {
    ObjId object = objects.alloc_object(intrinsics.function_prototype);
    const std::uint32_t index =
        functions.push_back(FunctionRecord{FunctionRecord::Builtin{native, object, false, length, JsString(name)}});
    // A realm makes thousands of these, and a run looks at few of their names.
    if (defer_function_properties(*this, index)) return index;
    functions[index].as<FunctionRecord::Builtin>()->pending_name = JsString();
    StoreResult<void> defined =
        objects.define_property(object, "length", Property::data(JsValue::number(length), false, false, true));
    if (defined) defined = objects.define_property(object, "name", Property::data(JsValue::string(name), false, false, true));
    if (!defined) return std::unexpected(object_error_completion(defined.error()));
    return index;
}

JsExpected<std::uint32_t> make_value_thunk(Interpreter& interp, JsValue value, bool throws) {
    ObjId object = interp.objects.alloc_object(interp.intrinsics.function_prototype);
    const std::uint32_t index =
        interp.functions.push_back(FunctionRecord{FunctionRecord::ValueThunk{std::move(value), object, throws}});
    JS_TRY(give_unnamed_function_properties(interp, index));
    return index;
}

}  // namespace js
