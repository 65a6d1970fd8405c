#pragma once
// The loop statements of ordinary code: while, do-while, for, for-in and
// for-of. A loop's completion value is always undefined.
//
// A `for` statement's init runs in a record of the loop's own. When it
// declares `let` names, each iteration has bindings of its own: a closure
// made in one iteration keeps that iteration's values. The copy is made
// only once something that outlives the pass (a closure, a class, a
// suspended frame) has captured the record; until then nothing could tell
// a copy from the record itself, so a loop that makes no closure runs in
// one record throughout. A for-in or for-of iteration gets a fresh
// environment for its head's bindings.
//
// for-of over a string walks its code points and over an array its
// elements by index (appended elements are visited); neither consults
// @@iterator. Anything else is iterated through the protocol, and an
// iterator is closed on every exit but exhaustion and errors of its own
// `next`.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "interpreter/interpreter.hpp"
#include "interpreter/sub_expressions.hpp"

namespace js {

struct FlatStmt;

// What the end of one body run means for a loop with the label set
// `labels`: none to go on, or the completion the loop ends with.
std::optional<StmtCompletion> after_loop_body(StmtCompletion body, std::span<const std::string* const> labels);
// The passes of a while, do-while or for loop with the label set `labels`:
// the truth of `before()` and `after()` tells around each run of `body()`
// whether the loop goes on; `no_test` stands for a side without a test.
inline constexpr auto no_test = []() -> JsResult { return JsValue::boolean(true); };
[[gnu::always_inline]] inline bool goes_on(const JsValue& test) {
    // Most tests are comparisons.
    return test.is_bool() ? test.as_bool() : to_boolean(test);
}
template <class Before, class Body, class After>
[[gnu::always_inline]] inline StmtCompletion run_passes(Before before, Body body, After after,
                                                        std::span<const std::string* const> labels) {
    for (;;) {
        if (!goes_on(JS_TRY_COMPLETION(before()))) return StmtCompletion::normal();
        StmtCompletion completion = body();
        if (!completion.is_normal())
            if (std::optional<StmtCompletion> end = after_loop_body(std::move(completion), labels)) return *end;
        if (!goes_on(JS_TRY_COMPLETION(after()))) return StmtCompletion::normal();
    }
}

// The record a for-in or for-of head's expression runs in when the head
// declares `let` or `const` names: a record of its own where those names
// exist but cannot be read yet, whose scope ends with the expression (the
// caller releases it). None for any other head.
std::optional<EnvId> new_head_dead_zone(Interpreter& interp, std::optional<DeclKind> kind, const ForTarget& left,
                                        EnvId env, std::shared_ptr<const BlockPlan>& plan);
// A for-in or for-of head's expression, `evaluate(record)`, run in the
// head's dead zone when it has one.
template <class Evaluate>
JsResult in_head_scope(Interpreter& interp, std::optional<DeclKind> kind, const ForTarget& left, EnvId env,
                       std::shared_ptr<const BlockPlan>& plan, Evaluate evaluate) {
    const std::optional<EnvId> tdz_env = new_head_dead_zone(interp, kind, left, env, plan);
    if (!tdz_env) return evaluate(env);
    const EnvReleaseGuard release(interp.envs, *tdz_env);
    return evaluate(*tdz_env);
}
// The keys a for-in loop visits over `value` when it is no string (whose
// keys are its code-point indices): none for other primitives.
JsExpected<std::vector<JsString>> for_in_key_list(Interpreter& interp, const JsValue& value);
// Ends a for-of loop over an iterator with `end`, closing the iterator
// first: a closing error replaces a normal end, never a thrown one.
StmtCompletion close_iterator_and_end(Interpreter& interp, const JsValue& iterator, StmtCompletion end);
// A break or continue completion to `label` (none: the nearest loop or
// switch).
inline StmtCompletion jump_completion(StmtCompletion::Kind kind, const std::optional<std::string>& label) {
    StmtCompletion completion;
    completion.kind = kind;
    completion.label = label ? &*label : nullptr;
    return completion;
}

// The flat rules of for-in and for-of (not `for await`, which only an
// async body's stepper runs): the node's `first` is the head's expression,
// `operands` the head target's operands, `body` the body, `labels` the
// loop's labels.
StmtCompletion exec_for_in(Interpreter& interp, const FlatStmt& node, EnvId env);
StmtCompletion exec_for_of(Interpreter& interp, const FlatStmt& node, EnvId env);

bool is_loop(const Stmt& stmt);

// The init of a `for` statement in the loop's environment, its
// expressions evaluated by `sub`; `plan` keeps the plan of a lexical
// head's record.
JsExpected<void> exec_for_init(Interpreter& interp, const ForInit& init, EnvId env, const SubExpressions& sub,
                               std::shared_ptr<const BlockPlan>& plan);
// Whether the head of `loop` declares `let` names, which each iteration
// copies.
bool has_per_iteration_bindings(const StmtFor& loop);
// The record a `for` loop's next pass runs in, taken after the init and
// after each body run (before the update): a copy of `env` when the loop
// has per-iteration bindings and `env` was captured, `env` otherwise.
inline EnvId next_iteration_env(Interpreter& interp, bool per_iteration, EnvId env) {
    if (!per_iteration || !interp.envs.is_captured(env)) [[likely]]
        return env;
    return interp.envs.new_copy(env);
}

// The record of a `for` loop's current pass, released when the loop is
// left unless captured.
class ForLoopEnv {
public:
    ForLoopEnv(Interpreter& interp, const StmtFor& loop, EnvId parent)
        : m_interp(interp), m_env(interp.envs.new_declarative_env(parent)),
          m_per_iteration(has_per_iteration_bindings(loop)) {}
    ForLoopEnv(const ForLoopEnv&) = delete;
    ForLoopEnv& operator=(const ForLoopEnv&) = delete;
    // A record given up for a copy was captured, and so is never released.
    ~ForLoopEnv() { m_interp.envs.release(m_env); }

    EnvId env() const { return m_env; }
    void next_iteration() { m_env = next_iteration_env(m_interp, m_per_iteration, m_env); }

private:
    Interpreter& m_interp;
    EnvId m_env;
    bool m_per_iteration;
};

// Binds one value of a for-in or for-of loop to its head in the iteration
// environment `env`; `kind` is none when the head declares nothing. The
// target's sub-expressions are evaluated by `sub`; `plan` keeps the plan of
// a lexical head's record.
JsExpected<void> bind_loop_head_value(Interpreter& interp, std::optional<DeclKind> kind, const ForTarget& target,
                                      JsValue value, EnvId env, const SubExpressions& sub,
                                      std::shared_ptr<const BlockPlan>& plan);

}  // namespace js
