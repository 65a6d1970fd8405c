#pragma once
// The internal slots of a promise object: its state, its result, and what
// waits on it while it is pending.
//
// A promise is its object: these slots live in the object's kind, so that a
// link of a chain (a promise and the reaction that waits on it) is one
// object record and one kind block, which the collector reads once. The
// reactions are plain records of ids that the interpreter gives their
// meaning (interpreter/promise.cpp); most promises get one, which is kept in
// place, and only a promise with more allocates for them.

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "js/value.hpp"

namespace js {

enum class PromiseState : std::uint8_t { Pending = 0, Fulfilled = 1, Rejected = 2 };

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

// The continuation of an await: the suspended frame (an index into the
// stepper's frames) that the awaited promise's settlement resumes. An async
// generator's also says what it waited for; an async function's frame
// always waits at an await. It is no function: no script can reach it, so
// none is made.
struct AwaitingFrame {
    std::uint32_t frame = 0;
    bool async_generator = false;
    AsyncGeneratorWait wait = AsyncGeneratorWait::Await;
};

// Which combinator an element serves; 3 is never made.
enum class CombinatorElementKind : std::uint8_t {
    AllSettledFulfilled = 0,
    AllSettledRejected = 1,
    All = 2,
    Any = 4,
    Race = 5,
};

inline constexpr std::uint32_t k_no_reaction_handler = std::numeric_limits<std::uint32_t>::max();

// The targets of a reaction (PromiseReaction below), at namespace scope so
// that their defaults serve the variant that holds them.

// The handlers given to the intrinsic `then` and the promise it answered,
// an intrinsic one whose resolving functions no script reaches: settled as
// they would settle it. A handler that was not a function
// (k_no_reaction_handler) passes the settlement through.
struct ThenReaction {
    ObjId derived = 0;
    std::uint32_t on_fulfilled = k_no_reaction_handler;
    std::uint32_t on_rejected = k_no_reaction_handler;
};
// The same through a capability of another constructor: its record in the
// interpreter's table of capability reactions.
struct ThenCapabilityReaction {
    std::uint32_t record = 0;
};
// A promise resolved with the settled one, whose resolving functions no
// script holds: it takes the same settlement, as those functions would hand
// it over.
struct AdoptReaction {
    ObjId promise = 0;
};
// An element of Promise.all, allSettled, any or race over intrinsic
// promises: what its element functions, or the combined promise's own
// resolving functions, would do with the settlement, without making them or
// the promise `then` would answer, which nothing reaches.
struct ElementReaction {
    std::uint32_t combinator = 0;
    std::uint32_t element = 0;
    CombinatorElementKind kind = CombinatorElementKind::All;
};

// One registration on a promise, for both ways it can settle; the
// settlement turns it into one job of the matching kind. Twelve bytes of
// ids and a tag, so that a chain's link costs no allocation of its own.
struct PromiseReaction {
    static constexpr std::uint32_t k_none = k_no_reaction_handler;
    using Then = ThenReaction;
    using ThenCapability = ThenCapabilityReaction;
    using Adopt = AdoptReaction;
    using Element = ElementReaction;

    std::variant<Then, ThenCapability, AwaitingFrame, Adopt, Element> target;
};

static_assert(sizeof(PromiseReaction) == 16, "a reaction is kept in place in its promise and in its job");

// The slots, in the promise object's kind. Settling moves `state` once out
// of Pending and empties the reactions.
struct PromiseSlots {
    // Undefined while pending; then the value or the reason.
    JsValue result;
    // Registered while pending, in order: the first here, the others in
    // `more`, made for the second.
    PromiseReaction first;
    std::unique_ptr<std::vector<PromiseReaction>> more;
    PromiseState state = PromiseState::Pending;
    bool has_first = false;
    // A reaction was registered (then, await, a combinator): a rejection,
    // before or after, has a handler.
    bool handled = false;

    std::size_t reaction_count() const { return !has_first ? 0 : more ? 1 + more->size() : 1; }
    void add_reaction(PromiseReaction reaction) {
        if (!has_first) {
            first = reaction;
            has_first = true;
            return;
        }
        if (!more) more = std::make_unique<std::vector<PromiseReaction>>();
        more->push_back(reaction);
    }
    // Calls f(reaction) for each, in registration order.
    template <class F>
    void for_each_reaction(F&& f) const {
        if (!has_first) return;
        f(first);
        if (more)
            for (const PromiseReaction& reaction : *more) f(reaction);
    }
    void clear_reactions() {
        has_first = false;
        more.reset();
    }
};

}  // namespace js
