// Activation plans: made from a function code's parameters and body once,
// applied at every call (see activation_plan.hpp).
//
// The walk of the body is the one hoisting into the global record makes
// (Interpreter::hoist_declarations): the statements of the body, labels
// looked through, declare what they declare; every other statement adds the
// var names nested in it (collect_nested_var_names, the walk both share).

#include "interpreter/activation_plan.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include "interpreter/functions.hpp"
#include "interpreter/interpreter.hpp"
#include "parser/early_errors.hpp"
#include "parser/scope_analysis.hpp"

namespace js {

namespace {

const Stmt& unlabelled(const Stmt& stmt) {
    const Stmt* at = &stmt;
    while (const auto* labelled = at->as<StmtLabelled>()) at = labelled->body.get();
    return *at;
}

// The distinct names of a record being planned, in slot order.
class SlotNames {
public:
    // The slot of `name`, appended when new; whether it was.
    std::pair<std::uint32_t, bool> slot_of(std::string_view name) {
        auto [at, added] = m_slots.try_emplace(name, static_cast<std::uint32_t>(m_names.size()));
        if (added) m_names.push_back(name);
        return {at->second, added};
    }
    BindingLayout layout(std::vector<BindingLayout::SlotStart> starts = {}) {
        return BindingLayout(std::move(m_names), std::move(starts));
    }
    std::uint32_t size() const { return static_cast<std::uint32_t>(m_names.size()); }

private:
    std::vector<std::string_view> m_names;
    std::unordered_map<std::string_view, std::uint32_t> m_slots;
};

class PlanBuilder {
public:
    explicit PlanBuilder(ActivationPlan& plan) : m_plan(plan) {}

    std::pair<std::uint32_t, bool> slot_of(std::string_view name) { return m_names.slot_of(name); }

    void parameters(const std::vector<Param>& params) {
        for (const Param& param : params) {
            PlannedParameter planned;
            planned.first_name = static_cast<std::uint32_t>(m_plan.parameter_names.size());
            if (!param.pattern) {
                // Refused when bound, one parameter at a time.
                m_plan.simple_parameters = false;
            } else if (const auto* identifier = param.pattern->as<PatternIdentifier>()) {
                m_plan.parameter_names.push_back(identifier->name);
            } else {
                m_plan.simple_parameters = false;
                collect_bound_names(*param.pattern, m_plan.parameter_names);
            }
            if (param.default_value) m_plan.simple_parameters = false;
            m_plan.ends_with_rest = param.is_rest;
            planned.name_count = static_cast<std::uint32_t>(m_plan.parameter_names.size()) - planned.first_name;
            for (std::uint32_t i = 0; i < planned.name_count; ++i) {
                const std::string_view name = m_plan.parameter_names[planned.first_name + i];
                if (name == "arguments") m_plan.binds_arguments = true;
                planned.slot = slot_of(name).first;
                m_plan.parameter_slots.push_back(planned.slot);
            }
            planned.visible = m_names.size();
            m_plan.parameters.push_back(planned);
        }
    }

    void body(const std::vector<Stmt>& statements) {
        for (const Stmt& outer : statements) {
            const Stmt& stmt = unlabelled(outer);
            switch (stmt.kind()) {
            case StmtKind::VariableDeclaration: {
                const StmtVariableDeclaration& declaration = *stmt.as<StmtVariableDeclaration>();
                declarators(kind_of(declaration.kind), declaration.declarations);
                break;
            }
            case StmtKind::FunctionDeclaration: {
                const StmtFunctionDeclaration& function = *stmt.as<StmtFunctionDeclaration>();
                add(HoistedDeclaration::Kind::Function, function.name, &function);
                break;
            }
            case StmtKind::ClassDeclaration: {
                const std::optional<std::string>& name = stmt.as<StmtClassDeclaration>()->name;
                add(HoistedDeclaration::Kind::Let, name ? std::string_view(*name) : std::string_view());
                break;
            }
            default:
                m_scratch.clear();
                collect_nested_var_names(stmt, m_scratch);
                for (std::string_view name : m_scratch) add(HoistedDeclaration::Kind::Var, name);
                break;
            }
        }
    }

    // The layout, each slot starting as the plan's hoisting leaves it; the
    // declarations whose slot a parameter binds, and functions, are kept
    // for each call.
    void finish() {
        const std::uint32_t bound = m_plan.parameters.empty() ? (m_plan.is_arrow ? 0 : 1)
                                                               : m_plan.parameters.back().visible;
        std::vector<BindingLayout::SlotStart> starts(m_names.size());
        for (const HoistedDeclaration& declaration : m_plan.hoisted) {
            const bool by_parameter = declaration.slot < bound;
            BindingLayout::SlotStart& start = starts[declaration.slot];
            switch (declaration.kind) {
            case HoistedDeclaration::Kind::Var:
                // A var of a name declared before keeps its binding.
                if (declaration.first) start = {true, true};
                break;
            case HoistedDeclaration::Kind::Let:
            case HoistedDeclaration::Kind::Const:
                if (by_parameter) m_plan.per_call.push_back(declaration);
                else start = {declaration.kind == HoistedDeclaration::Kind::Let, false};
                break;
            case HoistedDeclaration::Kind::Function:
                m_plan.per_call.push_back(declaration);
                if (!by_parameter) start = {true, true};
                break;
            }
        }
        m_plan.hoists_per_call = !m_plan.per_call.empty() || (!m_plan.simple_parameters && !m_plan.hoisted.empty());
        // Slots that all start as lay_out's default need no starts.
        if (std::all_of(starts.begin(), starts.end(), [](const BindingLayout::SlotStart& start) {
                return start.is_mutable && !start.initialized;
            }))
            starts.clear();
        m_plan.layout = m_names.layout(std::move(starts));
    }

private:
    static HoistedDeclaration::Kind kind_of(DeclKind kind) {
        switch (kind) {
        case DeclKind::Var: return HoistedDeclaration::Kind::Var;
        case DeclKind::Let: return HoistedDeclaration::Kind::Let;
        case DeclKind::Const:
        case DeclKind::Using:
        case DeclKind::AwaitUsing: return HoistedDeclaration::Kind::Const;
        }
        return HoistedDeclaration::Kind::Const;
    }

    void add(HoistedDeclaration::Kind kind, std::string_view name, const StmtFunctionDeclaration* function = nullptr) {
        HoistedDeclaration declaration;
        declaration.kind = kind;
        std::tie(declaration.slot, declaration.first) = slot_of(name);
        declaration.name = name;
        declaration.function = function;
        m_plan.hoisted.push_back(declaration);
    }

    // The names of a declaration's declarators, in order, each declared as
    // `kind`.
    void declarators(HoistedDeclaration::Kind kind, std::span<const Declarator> list) {
        m_scratch.clear();
        for (const Declarator& declarator : list)
            if (declarator.target) collect_bound_names(*declarator.target, m_scratch);
        for (std::string_view name : m_scratch) add(kind, name);
    }

    ActivationPlan& m_plan;
    SlotNames m_names;
    std::vector<std::string_view> m_scratch;
};

std::shared_ptr<const ActivationPlan> make_plan(const FunctionCode& code, bool is_arrow) {
    auto plan = std::make_shared<ActivationPlan>();
    plan->is_arrow = is_arrow;
    PlanBuilder builder(*plan);
    if (!is_arrow) builder.slot_of("arguments");
    builder.parameters(code.params);
    builder.body(code.body);
    builder.finish();
    plan->plain_parameters = plan->simple_parameters && !plan->ends_with_rest &&
                             (is_arrow || plan->binds_arguments || !code.mentions_arguments);
    plan->declares_using = std::any_of(code.body.begin(), code.body.end(), [](const Stmt& stmt) {
        const auto* declaration = stmt.as<StmtVariableDeclaration>();
        return declaration && (declaration->kind == DeclKind::Using || declaration->kind == DeclKind::AwaitUsing);
    });
    return plan;
}

Binding fresh_binding(JsValue value, bool is_mutable, bool initialized) {
    return Binding{std::move(value), is_mutable, initialized};
}

// What a block's statements declare, in order, as a plan: the lexical
// names with their mutability, and the function declarations.
void add_block_declarations(BlockPlan& plan, SlotNames& names, std::span<const Stmt> statements) {
    std::vector<std::string_view> scratch;
    for (const Stmt& stmt : statements) {
        if (const auto* declaration = stmt.as<StmtVariableDeclaration>()) {
            if (declaration->kind == DeclKind::Var) continue;
            scratch.clear();
            for (const Declarator& declarator : declaration->declarations)
                if (declarator.target) collect_bound_names(*declarator.target, scratch);
            for (std::string_view name : scratch)
                plan.lexical.push_back({names.slot_of(name).first, declaration->kind == DeclKind::Let});
        } else if (const auto* function = stmt.as<StmtFunctionDeclaration>()) {
            names.slot_of(function->name);
            plan.functions.push_back({function, nullptr});
        } else if (const auto* klass = stmt.as<StmtClassDeclaration>()) {
            const std::string_view name = klass->name ? std::string_view(*klass->name) : std::string_view();
            plan.lexical.push_back({names.slot_of(name).first, true});
        }
    }
}

// Gives `plan` the layout of `names`, which starts the slots of its
// immutable bindings so, and tells whether that layout alone makes every
// binding of the plan.
void lay_out_plan(BlockPlan& plan, SlotNames& names) {
    std::vector<BindingLayout::SlotStart> starts;
    for (const BlockPlan::Lexical& lexical : plan.lexical) {
        if (lexical.is_mutable) continue;
        if (starts.empty()) starts.resize(names.size());
        starts[lexical.slot].is_mutable = false;
    }
    plan.layout = names.layout(std::move(starts));
    plan.laid_out_whole = plan.functions.empty();
}

// The names of `patterns` as one record of lexical declarations of `kind`,
// as create_var_bindings declares them.
std::shared_ptr<const BlockPlan> make_lexical_plan(DeclKind kind, std::span<const Pattern* const> patterns) {
    auto plan = std::make_shared<BlockPlan>();
    SlotNames names;
    std::vector<std::string_view> scratch;
    for (const Pattern* pattern : patterns)
        if (pattern) collect_bound_names(*pattern, scratch);
    for (std::string_view name : scratch) {
        const auto [slot, added] = names.slot_of(name);
        if (added) plan->lexical.push_back({slot, kind == DeclKind::Let});
    }
    plan->layout = names.layout();
    return plan;
}

}  // namespace

const BlockPlan& declarators_plan(std::shared_ptr<const BlockPlan>& memo, DeclKind kind,
                                  std::span<const Declarator> declarators) {
    if (!memo) {
        std::vector<const Pattern*> patterns;
        for (const Declarator& declarator : declarators) patterns.push_back(declarator.target.get());
        memo = make_lexical_plan(kind, patterns);
    }
    return *memo;
}

const BlockPlan& pattern_plan(std::shared_ptr<const BlockPlan>& memo, DeclKind kind, const Pattern& pattern) {
    if (!memo) {
        const Pattern* patterns[] = {&pattern};
        memo = make_lexical_plan(kind, patterns);
    }
    return *memo;
}

bool lay_out_lexical(Interpreter& interp, const BlockPlan& plan, EnvId env) {
    if (!interp.envs.lay_out(env, plan.layout)) return false;
    // lay_out made every slot an uninitialised mutable binding of undefined.
    std::vector<Binding>& slots = interp.envs.records[env].slots;
    for (const BlockPlan::Lexical& lexical : plan.lexical) slots[lexical.slot].is_mutable = lexical.is_mutable;
    return true;
}

const BlockPlan& block_plan(std::shared_ptr<const BlockPlan>& memo, std::span<const Stmt> statements) {
    if (!memo) {
        auto plan = std::make_shared<BlockPlan>();
        SlotNames names;
        add_block_declarations(*plan, names, statements);
        lay_out_plan(*plan, names);
        memo = std::move(plan);
    }
    return *memo;
}

const BlockPlan& switch_plan(std::shared_ptr<const BlockPlan>& memo, const StmtSwitch& statement) {
    if (!memo) {
        auto plan = std::make_shared<BlockPlan>();
        SlotNames names;
        for (const SwitchCase& c : statement.cases) add_block_declarations(*plan, names, c.body);
        lay_out_plan(*plan, names);
        memo = std::move(plan);
    }
    return *memo;
}

JsExpected<void> instantiate_planned_block(Interpreter& interp, const BlockPlan& plan, EnvId env) {
    JS_TRY(interp.check_env(env));
    if (!interp.envs.lay_out(env, plan.layout)) return interp.internal_error("a block record was not empty");
    return finish_planned_block(interp, plan, env);
}

JsExpected<void> finish_planned_block(Interpreter& interp, const BlockPlan& plan, EnvId env) {
    JS_TRY(interp.check_env(env));
    // The layout made every slot an uninitialised binding of undefined,
    // immutable where its starts say so (see lay_out_plan); the flags are
    // set here again for a plan whose layout has no starts.
    std::vector<Binding>& slots = interp.envs.records[env].slots;
    if (slots.size() != plan.layout.size()) return interp.internal_error("a block record not laid out from its plan");
    for (const BlockPlan::Lexical& lexical : plan.lexical) slots[lexical.slot].is_mutable = lexical.is_mutable;
    // Each made as the unplanned path makes it; its name already has a slot.
    for (const BlockPlan::Function& function : plan.functions)
        JS_TRY(interp.declare_function(*function.declaration, env, &function.code));
    return {};
}

const ActivationPlan& make_activation_plan(const CompiledCode& code, bool is_arrow) {
    std::shared_ptr<const ActivationPlan>& memo = code.activation_plans[is_arrow ? 1 : 0];
    if (!memo) memo = make_plan(code, is_arrow);
    return *memo;
}

JsExpected<void> hoist_activation_declarations(Interpreter& interp, const FunctionRecord::ScriptFunction& function,
                                               EnvId env) {
    return hoist_activation_declarations(interp, activation_plan(*function.code, function.kind == FunctionForm::Arrow),
                                         env);
}

JsExpected<void> hoist_activation_declarations(Interpreter& interp, const ActivationPlan& plan, EnvId env) {
    JS_TRY(interp.check_env(env));
    if (!plan.hoists_per_call) return {};
    EnvStore& envs = interp.envs;
    // function_declaration_instantiation laid the record out from the plan,
    // which started the slots of vars, lets and consts as hoisting leaves
    // them. The body's names become findable now, all at once, as nothing
    // runs before the functions below are made.
    if (envs.records[env].slots.size() != plan.layout.size())
        return interp.internal_error("an activation not laid out from its plan");
    envs.show_names(env, plan.layout, plan.layout.size());
    std::vector<Binding>& slots = envs.records[env].slots;
    for (const HoistedDeclaration& declaration : plan.per_call) {
        if (declaration.kind != HoistedDeclaration::Kind::Function) {
            slots[declaration.slot] =
                fresh_binding(JsValue::undefined(), declaration.kind == HoistedDeclaration::Kind::Let, false);
            continue;
        }
        const StmtFunctionDeclaration& node = *declaration.function;
        if (!declaration.code) declaration.code = shared_code(node);
        const std::uint32_t made = make_function_object(interp, declaration.code, FunctionForm::Normal, env, node.name,
                                                        node.is_generator, node.is_async, node.is_strict);
        // Records never move, and making a function binds nothing here.
        slots[declaration.slot] = fresh_binding(JsValue::function(made), true, true);
    }
    return {};
}

}  // namespace js
