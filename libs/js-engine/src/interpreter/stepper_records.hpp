#pragma once
// The records of the resumable stepper: a StepperFrame holds one generator,
// async function or async generator activation as a stack of cursors
// instead of native call frames, so that it can stop in the middle of a
// statement list and continue from a later job.
//
// Cursors hold the flat nodes they walk (flat_body.hpp), kept alive by the
// frame's flat form: a frame keeps working after the code that created it
// has returned, and pushing a loop body costs no copy of it.
//
// Frames, disposal lists and disposable-stack records live in side tables
// of the interpreter, by index; the collector frees one once nothing that
// names it (a generator object, a continuation, a cursor, running code) is
// reachable.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "interpreter/control_flow.hpp"
#include "interpreter/promise_records.hpp"
#include "js/ast.hpp"
#include "js/engine_error.hpp"
#include "js/value.hpp"
#include "runtime/env_store.hpp"

namespace js {

struct CompiledCode;
struct FlatBody;
struct FlatExpr;
struct FlatStmt;

// A list of statement nodes a cursor walks, and the labels of a loop,
// switch or labelled statement (outermost first).
using FlatStmtList = std::span<const FlatStmt* const>;
using FlatLabels = std::span<const std::string* const>;

// An abrupt completion waiting to travel down a frame's cursor stack, or
// (Kind::Normal) nothing. Owns its label, unlike a StmtCompletion, so it
// can wait across suspensions. Abrupt holds a thrown exception only: a
// Fatal error ends the run at once and never waits here.
struct PendingCompletion {
    using Kind = CompletionKind;

    Kind kind = Kind::Normal;
    // Abrupt: the exception, a script value or a native error.
    std::optional<Exception> exception;
    // Break and Continue: the label written, if any.
    std::optional<std::string> label;
    // Return: the value.
    JsValue value;

    static PendingCompletion none() { return {}; }
    static PendingCompletion thrown(Exception exception) {
        PendingCompletion c;
        c.kind = Kind::Abrupt;
        c.exception = std::move(exception);
        return c;
    }
    static PendingCompletion returned(JsValue value) {
        PendingCompletion c;
        c.kind = Kind::Return;
        c.value = std::move(value);
        return c;
    }
    bool is_none() const { return kind == Kind::Normal; }
    bool is_thrown() const { return kind == Kind::Abrupt; }
    bool is_fatal() const { return false; }
    const std::string* written_label() const { return label ? &*label : nullptr; }
};

enum class ResumeKind : std::uint8_t { Next = 0, Return = 1, Throw = 2 };

// What a frame is resumed with.
struct ResumeCompletion {
    ResumeKind kind = ResumeKind::Next;
    JsValue value;
};

// One queued next/return/throw of an async generator and the promise
// returned for it.
struct AsyncGeneratorRequest {
    ResumeCompletion completion;
    PromiseCapability capability;
};

enum class DisposalHint : std::uint8_t { SyncDispose = 0, AsyncDispose = 1 };

// One registered `using`, `await using` or disposable-stack entry. `method`
// is a function value, or undefined for an `await using` of null or
// undefined.
struct DisposableResource {
    JsValue value;
    JsValue method;
    DisposalHint hint = DisposalHint::SyncDispose;
};

// A DisposableStack or AsyncDisposableStack: its resource list (an index
// into the interpreter's disposal lists) and state.
struct DisposableStackData {
    std::uint32_t list = 0;
    bool disposed = false;
    bool async = false;
};

// Where a finished `yield*` delivers its result.
struct DelegateTarget {
    enum class Kind : std::uint8_t { Discard, Declare, Assign, Return };

    Kind kind = Kind::Discard;
    // Declare and Assign: the name; Declare: the declaration's kind.
    std::string name;
    DeclKind decl_kind = DeclKind::Var;
};

// --- Cursors ----------------------------------------------------------------
// A loop, switch or try cursor holds its statement's node, whose labels are
// those written in front of it.

struct StatementListCursor {
    EnvId env = 0;
    std::size_t position = 0;
    // The disposal scope this list owns: disposed when the list is popped.
    std::optional<std::uint32_t> disposal_scope;
    // Where `using` declarations run from this list register: its own
    // scope, or for a lowered list the scope of the list that held the
    // lowered statement, so that its resource is disposed with that list.
    std::optional<std::uint32_t> registration_scope;
    FlatStmtList statements;
    FlatLabels labels;
    // Records made for this list alone (0: none): its own block record and
    // the iteration or catch record made just for it. Released when the list
    // is popped, so a loop that suspends in its body does not keep a record
    // per pass; a function made in them has captured them.
    EnvId owned_env = 0;
    EnvId owned_outer = 0;
};

// `while` and `do ... while`.
struct WhileLoopCursor {
    EnvId env = 0;
    const FlatStmt* node = nullptr;
};

struct ForLoopCursor {
    bool update_due = false;
    // The head declares `let` names: see next_iteration_env.
    bool per_iteration = false;
    // The record of the current pass.
    EnvId env = 0;
    const FlatStmt* node = nullptr;
};

struct ForInLoopCursor {
    EnvId env = 0;
    std::size_t next_index = 0;
    const FlatStmt* node = nullptr;
    std::vector<JsValue> keys;
};

// Marks the break target of a `switch`; its cases run in a list above it.
struct SwitchTargetCursor {
    const FlatStmt* node = nullptr;
};

enum class TryPhase : std::uint8_t { Block = 0, Catch = 1, Finally = 2 };

struct TryStatementCursor {
    TryPhase phase = TryPhase::Block;
    EnvId env = 0;
    // The completion that entered the finally block.
    std::optional<PendingCompletion> saved;
    const FlatStmt* node = nullptr;
};

// How a yield* drives its inner iterator: a generator's synchronous
// protocol; in an async generator, an async iterator whose results are
// awaited, or a synchronous one wrapped so that each of its values is
// awaited (and a rejected one closes it).
enum class DelegateMode : std::uint8_t { Sync, Async, FromSync };

// What an async delegation waits for across an await: nothing; the result
// of the call forwarded to an async iterator; the value of a synchronous
// result; or, closing an iterator that has no `throw`, the result of its
// `return`.
enum class DelegateAwait : std::uint8_t { None, Result, Value, Closing };

struct YieldDelegateCursor {
    EnvId env = 0;
    JsValue iterator;
    DelegateTarget target;
    // The resumption waiting to be forwarded to the inner iterator.
    std::optional<ResumeCompletion> received;
    DelegateMode mode = DelegateMode::Sync;
    DelegateAwait awaiting = DelegateAwait::None;
    // While awaiting: the kind of the completion forwarded, and for a Value
    // whether the synchronous result said done.
    ResumeKind forwarded = ResumeKind::Next;
    bool done = false;
    // The settled value of the await, delivered at the resumption.
    std::optional<JsValue> settled;
};

struct ForOfLoopCursor {
    EnvId env = 0;
    const FlatStmt* node = nullptr;
    JsValue iterator;
};

struct ForAwaitLoopCursor {
    // 0: call `next`; 1: the awaited result is in "%fares" (for a wrapped
    // synchronous iterator, the awaited value); 2: leaving the loop, the
    // awaited result of the iterator's `return` is in "%fares".
    std::uint8_t phase = 0;
    // The iterator is synchronous: each value is awaited, a rejected one
    // and every abrupt exit from the body close it.
    bool from_sync = false;
    // From a synchronous iterator: whether the result whose value is being
    // awaited said done.
    bool sync_done = false;
    // The record the loop was entered in: each iteration's record sits
    // right below it, as the scope analysis lays the loop out.
    EnvId env = 0;
    // A record of its own holding "%fares", beside the chain the body sees.
    EnvId fares_env = 0;
    const FlatStmt* node = nullptr;
    JsValue iterator;
    // Phase 2: the completion that left the loop (none: a break that ends
    // it), passed on once the iterator is closed.
    PendingCompletion closing;
};

// Disposes a scope's resources one per step, last first, awaiting the
// asynchronous results; carries the completion that left the scope.
struct AsyncDisposalCursor {
    bool needs_await = false;
    bool has_awaited = false;
    bool awaiting_result = false;
    // Holds the internal binding "%dispres".
    EnvId env = 0;
    std::size_t remaining = 0;
    // None stands for a normal completion.
    PendingCompletion completion;
    std::vector<DisposableResource> resources;
};

// In tag order.
using StatementCursor =
    std::variant<StatementListCursor, WhileLoopCursor, ForLoopCursor, ForInLoopCursor, SwitchTargetCursor,
                 TryStatementCursor, YieldDelegateCursor, ForOfLoopCursor, ForAwaitLoopCursor, AsyncDisposalCursor>;

enum class FrameState : std::uint8_t { NotStarted = 0, Suspended = 1, Running = 2, Completed = 3 };

// One resumable activation.
struct StepperFrame {
    // The last element is the top.
    std::vector<StatementCursor> cursors;
    // Present (possibly empty) only for async generators; boxed, so that the
    // frames of async functions, which a wide fan of pending calls holds by
    // the hundred thousand, stay small.
    std::unique_ptr<std::deque<AsyncGeneratorRequest>> requests;
    // Present only for async functions: the promise object the call
    // returned, which the frame's end settles.
    std::optional<ObjId> promise;
    // The activation environment, parameters bound.
    std::optional<EnvId> env;
    PendingCompletion pending;
    std::uint32_t function_index = 0;
    // Written at every suspension: an await (true) or a yield.
    bool suspended_at_await = false;
    // An async generator's yield* hands on its inner iterator's value as
    // it is: the yield is not awaited again (set with such a suspension,
    // cleared by the async generator's driver).
    bool yield_unawaited = false;
    FrameState state = FrameState::NotStarted;
    // The function whose body the first resumption installs (none: the
    // frame starts with an empty list).
    std::shared_ptr<const CompiledCode> code;
    // The flat form of that body, which the cursors' nodes belong to.
    std::shared_ptr<const FlatBody> flat;
    // The private-name scope of the function, installed around every run so
    // that private names resolve the same wherever the frame is resumed.
    std::optional<PrivateScopeId> private_scope;
};

}  // namespace js
