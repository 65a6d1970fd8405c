#pragma once
// Function objects and activations: the creation of script, bound and
// value-thunk functions, the activation of a script call (its environment,
// `this`, parameters and arguments object) and the run of a function body.
// Call dispatch itself is Interpreter::call_function (calls.cpp).

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "interpreter/interpreter.hpp"

namespace js {

// The code of a definition node, shared by every function made from it: a
// copy of its parameters and body, made on first use. `memo` is where the
// caller keeps it (its node's or plan's); a declaration without one (a
// program's, hoisted once) gets code of its own. A class's members take
// theirs from the class's code (make_class_code).
std::shared_ptr<const CompiledCode> shared_code(const ExprFunction& node, std::shared_ptr<const CompiledCode>& memo);
std::shared_ptr<const CompiledCode> shared_code(const StmtFunctionDeclaration& node,
                                                std::shared_ptr<const CompiledCode>* memo = nullptr);

// A new ScriptFunction with its function object, closing over `env` and the
// interpreter's current private-name scope. The object gets "length" (the
// parameters before the first default or rest), "name", and by kind
// "prototype" (plain and generator functions), "caller" and "arguments"
// (null, sloppy plain functions only), made when first observed. Cannot
// fail: a definition the object store refuses (the interned-key limit) is
// dropped.
std::uint32_t make_function_object(Interpreter& interp, std::shared_ptr<const CompiledCode> code, FunctionForm kind,
                                   EnvId env, std::string_view name, bool is_generator, bool is_async, bool strict);

// Installs the interpreter's materialiser in its object store; made once,
// before any function.
void install_function_materialiser(Interpreter& interp);

// Leaves the own properties of `function` (a new script function or
// builtin, whose object holds no property yet) to be made on first
// observation, counting its prototype object as made. false, changing
// nothing, for another kind of function or when the interner refused a key
// eager creation would intern: the caller then defines them itself.
bool defer_function_properties(Interpreter& interp, std::uint32_t function);

// The own "length" of a function the engine makes without a name (a
// resolving, combinator element, finally or capability executor function
// of promises, a value thunk, a proxy's revoker), which also has an own
// "name" of "": made when first observed, as a script function's are. None
// for any other kind.
std::optional<std::uint32_t> unnamed_function_length(const FunctionRecord& entry);

// Gives `function`, a new function of a kind unnamed_function_length knows
// whose object holds no property yet, its "length" and "name": deferred, or
// made now when the interner refuses to defer them.
JsExpected<void> give_unnamed_function_properties(Interpreter& interp, std::uint32_t function);

// SetFunctionName on a function object whose properties are pending: an
// empty pending name becomes `name`, nothing is made. false when the
// object's properties are made (the caller renames the "name" property).
bool rename_pending_function(Interpreter& interp, ObjId object, std::string_view name);

// The activation of an ordinary call of `function`: a new environment below
// its closure (a declarative one for arrows, a function environment with
// `this`, the home object and new.target otherwise), the parameters declared
// and bound one at a time in order (so a default sees the parameters to its
// left only), then the unmapped arguments object. Answers the environment;
// the body's declarations are hoisted into it later, by run_function_body.
// `plan` is the function's activation plan.
JsExpected<EnvId> function_declaration_instantiation(Interpreter& interp, const FunctionRecord::ScriptFunction& function,
                                                     const ActivationPlan& plan, JsValue&& this_value,
                                                     std::span<const JsValue> args, std::optional<JsValue>&& new_target);

// The activation of a generator or async call, made at the call; the body
// runs later. TypeError "not a generator function" for a function that is
// not a ScriptFunction.
JsExpected<EnvId> instantiate_function_activation(Interpreter& interp, std::uint32_t function, JsValue this_value,
                                                  std::span<const JsValue> args);

// Interpreter::call_function with arguments the caller keeps: a plain script
// function or a builtin reads them in place; any other kind gets a list
// copied from them. Same depth guard, dispatch and errors.
JsResult call_function_in_place(Interpreter& interp, std::uint32_t function, JsValue this_value,
                                std::span<const JsValue> args);

// Hoists `function`'s body declarations into its activation `env` and runs
// the body: a return gives its value, falling off the end undefined.
JsResult run_function_body(Interpreter& interp, const FunctionRecord::ScriptFunction& function,
                           const ActivationPlan& plan, EnvId env);

// Function.prototype.bind's function: "length" is the target's numeric
// "length" less the bound arguments (not below 0), "name" "bound " + the
// target's string "name"; both read without running getters. The name's
// bytes are charged as steps (a chain of binds copies ever longer names),
// so this fails only with the step limit or a name past the string limit.
JsExpected<std::uint32_t> make_bound_function(Interpreter& interp, std::uint32_t target, JsValue bound_this,
                                              std::vector<JsValue> bound_args);

// The text of any function: "function " + the function object's own "name"
// when that is a data property holding a string (read from the object
// itself: no getter, prototype or trap; else nothing) + "() { [native code]
// }". The engine keeps no source text, so script functions, classes, natives
// and bound functions all read this way. Function.prototype.toString
// answers it, and ToPrimitive turns a function into it.
JsExpected<JsString> function_source_text(const Interpreter& interp, std::uint32_t function);

// Charges `count` steps at once, for work that grows with its input; fails
// with the step-limit error when they pass the limit.
JsExpected<void> charge_bulk_steps(Interpreter& interp, std::uint64_t count);

// A function answering `value` (or throwing it, with `throws`), with
// "length" 0 and "name" "".
JsExpected<std::uint32_t> make_value_thunk(Interpreter& interp, JsValue value, bool throws);

}  // namespace js
