#pragma once
// CompiledCode: a function definition's code as the interpreter runs it,
// made once per definition and shared by every function object made from
// it: the parameters and body (copied from the definition, so the code
// outlives the tree it came from), and what the interpreter works out from
// them at the first call and keeps for every later one.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "js/ast.hpp"

namespace js {

struct ActivationPlan;
class PrivateNameList;
struct FieldInitializer;
struct FlatBody;

struct CompiledCode : FunctionCode {
    explicit CompiledCode(FunctionCode code) : FunctionCode(std::move(code)) {}
    CompiledCode() = default;
    // The flat form points into this code's trees.
    CompiledCode(const CompiledCode&) = delete;
    CompiledCode& operator=(const CompiledCode&) = delete;

    // The most bindings an activation of this code has held, so that the
    // next one reserves its slots at once. A hint; any value is correct.
    mutable std::uint32_t binding_hint = 0;
    // The plan of the activations (the names they bind and the declarations
    // the body hoists); by whether the function is an arrow (which binds no
    // "arguments"), though one code is only ever one or the other.
    mutable std::shared_ptr<const ActivationPlan> activation_plans[2]{};
    // The flat form of the body.
    mutable std::shared_ptr<const FlatBody> flat_body;
    // Whether the body can suspend, by the stepper's own test (an await, a
    // yield, a `for await` or an `await using` outside nested functions),
    // worked out at the first async call: an async function whose body
    // cannot runs at once, as a plain call does, and settles its promise
    // with the outcome.
    enum class Suspends : std::uint8_t { Unknown, No, Yes };
    mutable Suspends suspends = Suspends::Unknown;
};

// What a class definition's members share across the definition's
// evaluations, made at its first: each evaluation makes fresh function
// objects around the same code.
struct ClassCode {
    // One member's: a method's or static block's code, or a field's
    // initialiser (none when the field has no initialiser). An accessor's
    // function is a function expression, which keeps its own.
    struct Member {
        std::shared_ptr<const CompiledCode> function;
        std::shared_ptr<const FieldInitializer> initializer;
        // The initialiser is an anonymous function or class, which takes
        // the field's name.
        bool names_function = false;
    };
    // The constructor method's code, or the empty code of a class without
    // one (default_constructor).
    std::shared_ptr<const CompiledCode> constructor;
    bool default_constructor = false;
    // One per member, in member order.
    std::vector<Member> members;
    // The private names the body declares; null when it declares none (its
    // evaluations then open no scope of their own).
    std::shared_ptr<const PrivateNameList> private_names;
};

}  // namespace js
