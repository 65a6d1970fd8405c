#pragma once
// The records behind promises: one PromiseRecord per promise in the
// interpreter's promise table, the reactions waiting on it, the capability
// triple every promise-producing operation passes around, and the shared
// state of the combinators. The function-table kinds that close over these
// records are here too, so that the function table can hold them without
// knowing the promise machinery.
//
// Everything is addressed by 32-bit indices into side tables of the
// interpreter; a record stays while a promise object, a function, a job or
// running code names it, and the collector frees it after.

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "js/value.hpp"

namespace js {

// A promise with its pair of settling functions. The functions are held as
// function indices: a capability exists only once both are known to be
// functions.
struct PromiseCapability {
    JsValue promise;
    std::uint32_t resolve = 0;
    std::uint32_t reject = 0;
};

enum class ReactionKind : std::uint8_t { Fulfill = 0, Reject = 1 };

// What an async generator waits for when its awaited promise settles.
enum class AsyncGeneratorWait : std::uint8_t {
    // An await in the body: its value resumes the body, a rejection is
    // thrown there.
    Await,
    // A yielded value: it settles the head request.
    Yield,
    // The value of return(v) at a suspended yield: the generator returns it
    // there (a rejection is thrown there instead).
    ReturnAtYield,
    // The value of return(v) before the start or after the end: it settles
    // the head request as the final result.
    ReturnWhenDone,
};

// The continuation of an await: the suspended frame that the awaited
// promise's settlement resumes. An async generator's also says what it
// waited for; an async function's frame always waits at an await. It is
// no function: no script can reach it, so none is made.
struct AwaitingFrame {
    std::uint32_t frame = 0;
    bool async_generator = false;
    AsyncGeneratorWait wait = AsyncGeneratorWait::Await;
};

// The reactions registered together on a promise, one for each way it can
// settle, by what the settlement goes to. Waiting on a pending promise,
// they are kept as one pair; the settlement turns the pair into one job of
// the matching kind.
struct PromiseReactions {
    // The handlers given to `then`, and the promise `then` answered: its
    // capability, or, for an intrinsic promise whose resolving functions no
    // script could reach, its record, settled as they would settle it. An
    // absent handler (one that was not a function) passes the settlement
    // through to it.
    struct Then {
        std::variant<PromiseCapability, std::uint32_t> derived;
        std::optional<std::uint32_t> on_fulfilled;
        std::optional<std::uint32_t> on_rejected;
    };
    // A promise resolved with the settled one, whose resolving functions no
    // script holds: it takes the same settlement, as those functions would
    // hand it over.
    struct Adopt {
        std::uint32_t promise = 0;
    };

    std::variant<Then, AwaitingFrame, Adopt> target;
};

enum class PromiseState : std::uint8_t { Pending = 0, Fulfilled = 1, Rejected = 2 };

// A promise's state. Settling moves it once out of Pending and empties its
// reactions.
struct PromiseRecord {
    // Registered while pending, in order.
    std::vector<PromiseReactions> reactions;
    // Undefined while pending; then the value or the reason.
    JsValue result;
    PromiseState state = PromiseState::Pending;
    // A reaction was registered (then, await, a combinator): a rejection,
    // before or after, has a handler.
    bool handled = false;
};

// What the executor of a constructed capability received; undefined until
// it is called.
struct CapabilityExecutorRecord {
    JsValue resolve;
    JsValue reject;
};

// Which combinator an element function serves; 3 is never made.
enum class CombinatorElementKind : std::uint8_t {
    AllSettledFulfilled = 0,
    AllSettledRejected = 1,
    All = 2,
    Any = 4,
};

// The shared state of one Promise.all, allSettled or any call. `remaining`
// starts at 1 so that elements settled while the iterable is still being
// walked cannot finish the combinator early; the walk's end takes that 1
// back.
struct CombinatorRecord {
    std::vector<JsValue> values;
    PromiseCapability capability;
    std::uint32_t remaining = 1;
};

// --- Function-table kinds ----------------------------------------------------
// Each owns the ordinary object `object` that carries its own properties.

// A resolve or reject function of one promise; the pair shares `flag`.
struct PromiseResolvingFunction {
    std::uint32_t promise = 0;
    std::uint32_t flag = 0;
    ObjId object = 0;
    bool is_reject = false;
};

// Records one element's settlement in a combinator.
struct CombinatorElementFunction {
    std::uint32_t combinator = 0;
    std::uint32_t element = 0;
    std::uint32_t flag = 0;
    ObjId object = 0;
    CombinatorElementKind element_kind = CombinatorElementKind::All;
};

// The executor that a constructed capability hands its constructor.
struct CapabilityExecutorFunction {
    std::uint32_t slot = 0;
    ObjId object = 0;
};

// thenFinally (`is_catch` false) or catchFinally of Promise.prototype.finally.
struct FinallyHandlerFunction {
    std::uint32_t on_finally = 0;
    std::uint32_t constructor = 0;
    ObjId object = 0;
    bool is_catch = false;
};

// Lets `await using` call a synchronous dispose method: calls it with the
// resource as `this` and answers a promise of its outcome.
struct AsyncDisposeWrapperFunction {
    std::uint32_t method = 0;
    ObjId object = 0;
};

}  // namespace js
