#pragma once
// The loop statements of ordinary code: while, do-while, for, for-in and
// for-of. A loop's completion value is always undefined.
//
// A `for` statement has one environment for the whole loop: every
// iteration and every closure made in the body share the bindings of its
// init (there are no per-iteration copies). A for-in or for-of iteration
// gets a fresh environment for its head's bindings.
//
// for-of over a string walks its code points and over an array its
// elements by index (appended elements are visited); neither consults
// @@iterator. Anything else is iterated through the protocol, and an
// iterator is closed on every exit but exhaustion and errors of its own
// `next`.

#include <optional>
#include <span>
#include <string>

#include "interpreter/interpreter.hpp"

namespace js {

// Whether a break or continue targets a statement with the label set
// `labels`: an unlabelled one always does, a labelled one when its label is
// in the set.
bool label_matches(const std::string* label, std::span<const std::string* const> labels);
// What the end of one body run means for a loop with the label set
// `labels`: none to go on, or the completion the loop ends with.
std::optional<StmtCompletion> after_loop_body(StmtCompletion body, std::span<const std::string* const> labels);

// How a for-in or for-of loop runs its body once in an iteration's record:
// the tree's statement by default (tree_body); a function body's flat form
// passes its own.
struct LoopBody {
    StmtCompletion (*run)(Interpreter& interp, const void* body, EnvId env) = nullptr;
    const void* body = nullptr;
};
LoopBody tree_body(const Stmt& body);
// The record a for-in or for-of head's expression runs in when the head
// declares `let` or `const` names: a record of its own where those names
// exist but cannot be read yet, whose scope ends with the expression (the
// caller releases it). None for any other head.
std::optional<EnvId> new_head_dead_zone(Interpreter& interp, std::optional<DeclKind> kind, const ForTarget& left,
                                        EnvId env);
StmtCompletion exec_for_in(Interpreter& interp, const StmtForIn& loop, std::span<const std::string* const> labels,
                           EnvId env, LoopBody body);
// Not for `for await`, which exec_loop refuses.
StmtCompletion exec_for_of(Interpreter& interp, const StmtForOf& loop, std::span<const std::string* const> labels,
                           EnvId env, LoopBody body);

bool is_loop(const Stmt& stmt);
// Runs a while, do-while, for, for-in or for-of statement with the labels
// written directly in front of it.
StmtCompletion exec_loop(Interpreter& interp, const Stmt& loop, std::span<const std::string* const> labels,
                         EnvId env);

// The init of a `for` statement in the loop's environment.
JsExpected<void> exec_for_init(Interpreter& interp, const ForInit& init, EnvId env);
// Binds one value of a for-in or for-of loop to its head in the iteration
// environment `env`; `kind` is none when the head declares nothing.
JsExpected<void> bind_loop_head_value(Interpreter& interp, std::optional<DeclKind> kind, const ForTarget& target,
                                      JsValue value, EnvId env);

}  // namespace js
