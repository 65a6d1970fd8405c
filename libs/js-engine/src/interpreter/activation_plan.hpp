#pragma once
// The plan of a function code's activations, made once per code (at its
// first call) and shared by every closure of it and every call: the names
// an activation binds, in slot order, and the declarations its body hoists,
// in the order hoisting makes them. A call then neither walks the body's
// statement tree nor declares a name: the activation's slots are made in one
// step, started as hoisting leaves them, every binding is written by
// position, and only the functions the body declares are made per call.
//
// The slot order is the one the scope analysis counts: "arguments" first
// (not for arrows), then the parameters' names (first occurrence), then the
// names hoisting adds, each name once, in the order of first declaration.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "interpreter/function_record.hpp"
#include "js/ast.hpp"
#include "js/engine_error.hpp"
#include "runtime/env_store.hpp"

namespace js {

class Interpreter;

// One declaration hoisting makes in an activation.
struct HoistedDeclaration {
    enum class Kind : std::uint8_t {
        // A var name: declared (initialised to undefined) unless the
        // activation already binds it, which keeps its value.
        Var,
        // let and class: replaces the binding with an uninitialised mutable
        // one.
        Let,
        // const, using and await using: an uninitialised immutable one.
        Const,
        // A function declaration: a new function object, replacing the
        // binding with an initialised mutable one.
        Function,
    };

    Kind kind = Kind::Var;
    // No earlier declaration of the activation (arguments, parameter or
    // hoisted) has the name: a var declares it.
    bool first = false;
    std::uint32_t slot = 0;
    std::string_view name;
    const StmtFunctionDeclaration* function = nullptr;  // Function only
    // Function only: the declaration's shared code, taken at the first call
    // that hoists it, so later calls make their function without a lookup.
    mutable std::shared_ptr<const CompiledCode> code;
};

// One parameter: the names it binds, a run of ActivationPlan::parameter_names.
struct PlannedParameter {
    std::uint32_t first_name = 0;
    std::uint32_t name_count = 0;
    // The slot of its name, when it is a plain name.
    std::uint32_t slot = 0;
    // How many of the layout's names are findable once this parameter's
    // names are: "arguments", its own and those of the parameters before it.
    std::uint32_t visible = 0;
};

struct ActivationPlan {
    bool is_arrow = false;
    // Every parameter is a plain name without default: no code runs while
    // the parameters bind, so nothing can see the activation before its
    // body starts, and its names are all findable at once. Otherwise the
    // activation is still laid out whole, but a name becomes findable only
    // when its parameter binds (a default sees the parameters to its left
    // and, through the chain, what is outside), and the body's names when
    // the body is hoisted.
    bool simple_parameters = true;
    // A parameter binds "arguments": it takes that slot and there is no
    // arguments object.
    bool binds_arguments = false;
    // The last parameter is a rest parameter.
    bool ends_with_rest = false;
    // Plain-name parameters without rest, and no arguments object to make
    // (an arrow, a parameter binds "arguments", or the code never names
    // it): a call binds its parameters by position and does nothing else.
    bool plain_parameters = false;
    // A statement of the body declares a `using` resource: the body runs in
    // a disposal scope of its own.
    bool declares_using = false;
    // The body's hoisting has work per call: per_call is not empty, or the
    // body's names are still to become findable.
    bool hoists_per_call = false;
    // Every call reads the flags above, the parameters and the layout's
    // cache: kept together at the plan's start so that a call touches few
    // of its lines.
    std::vector<PlannedParameter> parameters;
    // Every name of the activation, in slot order, each slot starting as
    // hoisting leaves it when no parameter binds it: a var initialised to
    // undefined, let and class in their dead zone, const immutable too, a
    // function's slot initialised (its function comes per call).
    BindingLayout layout;
    std::vector<std::string_view> parameter_names;  // parameter by parameter, repeats kept
    // The slot of each of parameter_names, so that a pattern binds by slot.
    std::vector<std::uint32_t> parameter_slots;
    // What hoisting declares, in order: the whole account, of which a call
    // makes only per_call.
    std::vector<HoistedDeclaration> hoisted;
    // The declarations hoisting still makes per call, after the parameters
    // bind, in order: every function, and a let, const or class whose name
    // a parameter binds too (only "arguments" can be so).
    std::vector<HoistedDeclaration> per_call;
};

// Binds the first `named` of `plan`'s plain parameters by position in
// `slots`: the argument given, undefined for one missing. Each is written,
// since a repeated name binds its last parameter's.
[[gnu::always_inline]] inline void bind_by_position(const ActivationPlan& plan, std::size_t named, Binding* slots,
                                                    std::span<const JsValue> args) {
    const std::size_t given = std::min(named, args.size());
    const PlannedParameter* const parameters = plan.parameters.data();
    for (std::size_t i = 0; i < given; ++i) {
        Binding& binding = slots[parameters[i].slot];
        // The copy made in place: an assignment's temporary costs more
        // than the call's other work per argument.
        std::destroy_at(&binding.value);
        std::construct_at(&binding.value, args[i]);
        binding.initialized = true;
    }
    for (std::size_t i = given; i < named; ++i) {
        Binding& binding = slots[parameters[i].slot];
        binding.value = JsValue::undefined();
        binding.initialized = true;
    }
}

// Makes and memoises the plan of `code`; activation_plan's first call.
const ActivationPlan& make_activation_plan(const CompiledCode& code, bool is_arrow);

// The plan of `code` for a function that is (or is not) an arrow. Views the
// code's trees, and lives as long as the code.
inline const ActivationPlan& activation_plan(const CompiledCode& code, bool is_arrow) {
    if (const std::shared_ptr<const ActivationPlan>& memo = code.activation_plans[is_arrow ? 1 : 0]) return *memo;
    return make_activation_plan(code, is_arrow);
}

// The record of a block that declares lexically: its names, laid out at once
// when the block runs, and which of their slots start in the temporal dead
// zone and how. Function declarations are still made by name, after the
// layout, in source order, each from code the plan keeps.
struct BlockPlan {
    struct Lexical {
        std::uint32_t slot = 0;
        bool is_mutable = true;
    };
    struct Function {
        const StmtFunctionDeclaration* declaration = nullptr;
        // The declaration's shared code, taken at its first making.
        mutable std::shared_ptr<const CompiledCode> code;
    };
    BindingLayout layout;
    std::vector<Lexical> lexical;
    std::vector<Function> functions;
    // Every binding is as the layout makes it (no function), so a record
    // laid out from it is complete.
    bool laid_out_whole = false;
};

// The plan of the block `statements` memoised in `memo`. Views the
// statements, and lives as long as they do.
const BlockPlan& block_plan(std::shared_ptr<const BlockPlan>& memo, std::span<const Stmt> statements);
// The same for the one record of a switch statement's cases.
const BlockPlan& switch_plan(std::shared_ptr<const BlockPlan>& memo, const StmtSwitch& statement);

// Gives the new, empty block record `env` every binding of `plan`.
JsExpected<void> instantiate_planned_block(Interpreter& interp, const BlockPlan& plan, EnvId env);
// The same for a record already laid out from `plan.layout` (see
// new_planned_block): the flags and functions the layout does not make.
JsExpected<void> finish_planned_block(Interpreter& interp, const BlockPlan& plan, EnvId env);
inline JsExpected<void> complete_planned_block(Interpreter& interp, const BlockPlan& plan, EnvId env) {
    if (plan.laid_out_whole) return {};
    return finish_planned_block(interp, plan, env);
}
// A new block record below `env` laid out from `plan`, for
// complete_planned_block to finish: a released record whose slots the
// layout names already is taken without remaking them, as an activation is.
inline EnvId new_planned_block(EnvStore& envs, const BlockPlan& plan, EnvId env) {
    return envs.new_declarative_env(env, plan.layout, 0);
}

// The plan of the record a loop's lexical head binds: the names of
// `declarators` (a for head) or of `pattern` (a for-in or for-of head),
// each uninitialised, mutable for `let` only. No functions. Memoised in
// `memo`; views the patterns, and lives as long as they do.
const BlockPlan& declarators_plan(std::shared_ptr<const BlockPlan>& memo, DeclKind kind,
                                  std::span<const Declarator> declarators);
const BlockPlan& pattern_plan(std::shared_ptr<const BlockPlan>& memo, DeclKind kind, const Pattern& pattern);

// Gives `env` the bindings of `plan`, which has no functions, at once:
// false, doing nothing, when the record holds bindings already (or is
// outside the store), for the caller to declare them by name.
bool lay_out_lexical(Interpreter& interp, const BlockPlan& plan, EnvId env);

// Hoists `function`'s body declarations into its activation `env`, which
// function_declaration_instantiation laid out from the plan: the body's
// names become findable, and the declarations a call still makes (see
// ActivationPlan::per_call) are made by position.
JsExpected<void> hoist_activation_declarations(Interpreter& interp, const FunctionRecord::ScriptFunction& function,
                                               EnvId env);
// The same with the function's plan, which the caller holds.
JsExpected<void> hoist_activation_declarations(Interpreter& interp, const ActivationPlan& plan, EnvId env);

}  // namespace js
