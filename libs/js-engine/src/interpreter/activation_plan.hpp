#pragma once
// The plan of a function code's activations, made once per code (at its
// first call) and shared by every closure of it and every call: the names
// an activation binds, in slot order, and the declarations its body hoists,
// in the order hoisting makes them. A call then neither walks the body's
// statement tree nor, when its parameters are plain names, compares one
// name: the activation takes all its names in one step and every binding is
// written by position.
//
// The slot order is the one the scope analysis counts: "arguments" first
// (not for arrows), then the parameters' names (first occurrence), then the
// names hoisting adds, each name once, in the order of first declaration.

#include <cstdint>
#include <memory>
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
};

// One parameter: the names it binds, a run of ActivationPlan::parameter_names.
struct PlannedParameter {
    std::uint32_t first_name = 0;
    std::uint32_t name_count = 0;
    // The slot of its name, when it is a plain name.
    std::uint32_t slot = 0;
};

struct ActivationPlan {
    bool is_arrow = false;
    // Every parameter is a plain name without default: no code runs while
    // the parameters bind, so nothing can see the activation before its
    // body starts, and it takes all its names at once.
    bool simple_parameters = true;
    // A parameter binds "arguments": it takes that slot and there is no
    // arguments object.
    bool binds_arguments = false;
    // A statement of the body declares a `using` resource: the body runs in
    // a disposal scope of its own.
    bool declares_using = false;
    // Every name of the activation, in slot order.
    BindingLayout layout;
    std::vector<std::string_view> parameter_names;  // parameter by parameter, repeats kept
    std::vector<PlannedParameter> parameters;
    std::vector<HoistedDeclaration> hoisted;
};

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
// layout, in source order.
struct BlockPlan {
    struct Lexical {
        std::uint32_t slot = 0;
        bool is_mutable = true;
    };
    BindingLayout layout;
    std::vector<Lexical> lexical;
    std::vector<const StmtFunctionDeclaration*> functions;
};

// The plan of the block `statements` memoised in `memo`. Views the
// statements, and lives as long as they do.
const BlockPlan& block_plan(std::shared_ptr<const BlockPlan>& memo, std::span<const Stmt> statements);

// Gives the new, empty block record `env` every binding of `plan`.
JsExpected<void> instantiate_planned_block(Interpreter& interp, const BlockPlan& plan, EnvId env);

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
// function_declaration_instantiation made: by position when the record
// holds exactly the plan's names, else by name (the records of parameters
// bound one at a time, which is what a default may observe).
JsExpected<void> hoist_activation_declarations(Interpreter& interp, const FunctionRecord::ScriptFunction& function,
                                               EnvId env);
// The same with the function's plan, which the caller holds.
JsExpected<void> hoist_activation_declarations(Interpreter& interp, const ActivationPlan& plan, EnvId env);

}  // namespace js
