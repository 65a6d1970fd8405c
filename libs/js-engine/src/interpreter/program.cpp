// The run of one program: counters reset, declarations hoisted into the
// global environment, statements in order, then the job queue drained.

#include <memory>
#include <optional>
#include <utility>

#include "interpreter/flat_body.hpp"
#include "interpreter/functions.hpp"
#include "interpreter/interpreter.hpp"
#include "interpreter/promise.hpp"
#include "parser/scope_analysis.hpp"
#include "runtime/text_work.hpp"
#include "base/every_run_code.hpp"

namespace js {

VARN_EVERY_RUN JsResult Interpreter::run_program(const Program& program) {
    steps = 0;
    // Long texts made on this thread while the program runs pay here.
    text_work::Payer text_payer(steps, k_built_bytes_per_step);
    m_next_cpu_check = k_cpu_check_steps;
    m_native_charges = 0;
    m_step_trigger.store(0, std::memory_order_relaxed);
    buffer_bytes = 0;
    // What earlier programs counted without storing is theirs, as what they stored.
    object_baseline = objects.created() + objects.unstored();
    // What failed unseen is this run's to report, however it ends; a later
    // program starts without it.
    struct FailuresReset {
        Interpreter& interp;
        ~FailuresReset() {
            interp.unhandled_rejections.clear();
            interp.job_failure.reset();
            interp.job_failure_at = 0;
        }
    } failures_reset{*this};
    // Its literals were compiled with the parse; the run pays for them.
    JS_TRY(charge_steps(program.pattern_steps));
    JS_TRY(check_env(global_env));
    envs.records[global_env].strict = program.is_strict;
    JS_TRY(hoist_declarations(program.body, global_env));
    if (collections == 0) plan_next_collection(0, 0);
    schedule_statement_collections();

    // The top level runs through a flat form of its own, as a function body
    // does.
    const std::unique_ptr<const FlatBody> flat = program.body.empty() ? nullptr : flat_program_body(program.body);
    JsValue completion;
    for (std::size_t i = 0; i < program.body.size(); ++i) {
        collect_if_due(std::span<const JsValue>(&completion, 1));
        StmtCompletion done = run_flat_statement_node(*this, *flat->statements[i], global_env);
        if (done.is_abrupt()) return std::unexpected(std::move(*done.error));
        // Break, continue and return that reach the top level are dropped.
        if (done.is_normal()) completion = std::move(done.value);
    }

    // Jobs queued while draining run in the same drain, after those waiting.
    while (!jobs.empty()) {
        collect_if_due(std::span<const JsValue>(&completion, 1));
        Job job = std::move(jobs.front());
        jobs.pop_front();
        release_waiting(*this, waiting_cost(job));
        if (!jobs.empty()) prefetch_job(*this, jobs.front());
        JS_TRY(charge_step());
        JsExpected<void> ran = run_job(std::move(job));
        if (!ran) {
            // Syntax and Fatal end the run at once; a thrown error ends it
            // once the queue has drained, unless something failed first.
            if (!ran.error().thrown_if()) return std::unexpected(std::move(ran).error());
            if (!job_failure) {
                job_failure = std::move(ran).error();
                job_failure_at = unhandled_rejections.size();
            }
        }
    }
    if (std::optional<EngineError> failure = unhandled_failure()) return std::unexpected(std::move(*failure));
    return completion;
}

std::optional<EngineError> Interpreter::unhandled_failure() const {
    for (std::size_t i = 0; i < unhandled_rejections.size(); ++i) {
        if (job_failure && i == job_failure_at) return job_failure;
        // A promise whose slots a script replaced has nothing left to report.
        const auto* promise = objects.kind_if<ObjectKind::Promise>(unhandled_rejections[i]);
        if (promise && !promise->handled) return EngineError::unhandled_rejection(promise->result);
    }
    return job_failure;
}

JsExpected<void> Interpreter::run_job(Job job) {
    if (auto* call = std::get_if<Job::Call>(&job.payload)) {
        JS_TRY(call_function(call->function, std::move(call->this_value), {}));
        return {};
    }
    return run_promise_job(*this, job);
}

namespace {

const Stmt& unlabelled(const Stmt& stmt) {
    const Stmt* at = &stmt;
    while (const auto* labelled = at->as<StmtLabelled>()) at = labelled->body.get();
    return *at;
}

}  // namespace

VARN_EVERY_RUN JsExpected<void> Interpreter::hoist_declarations(std::span<const Stmt> statements, EnvId env) {
    for (const Stmt& outer : statements) {
        const Stmt& stmt = unlabelled(outer);
        switch (stmt.kind()) {
        case StmtKind::VariableDeclaration: {
            const StmtVariableDeclaration& declaration = *stmt.as<StmtVariableDeclaration>();
            JS_TRY(create_var_bindings(declaration.kind, declaration.declarations, env));
            break;
        }
        case StmtKind::FunctionDeclaration: JS_TRY(declare_function(*stmt.as<StmtFunctionDeclaration>(), env)); break;
        case StmtKind::ClassDeclaration:
            envs.declare_binding(env, stmt.as<StmtClassDeclaration>()->name.value_or(std::string()), true, false,
                                 JsValue::undefined());
            break;
        default: JS_TRY(hoist_var_declarations(stmt, env)); break;
        }
    }
    return {};
}

JsExpected<void> Interpreter::declare_function(const StmtFunctionDeclaration& declaration, EnvId env,
                                               std::shared_ptr<const CompiledCode>* memo) {
    JS_TRY(check_env(env));
    const std::uint32_t function =
        make_function_object(*this, shared_code(declaration, memo), FunctionForm::Normal, env, declaration.name,
                             declaration.is_generator, declaration.is_async, declaration.is_strict);
    // A later declaration of the same name replaces the binding whole.
    envs.declare_binding(env, declaration.name, true, true, JsValue::function(function));
    if (env == global_env && has_global_object()) {
        StoreResult<void> defined = objects.define_property(
            global_object, declaration.name, Property::data(JsValue::function(function), true, true, false));
        if (!defined) return std::unexpected(object_error_completion(defined.error()));
    }
    return {};
}

JsExpected<void> Interpreter::hoist_var_declarations(const Stmt& stmt, EnvId env) {
    std::vector<std::string_view> names;
    collect_nested_var_names(stmt, names);
    if (names.empty()) return {};
    return create_var_bindings(DeclKind::Var, names, env);
}

}  // namespace js
