#pragma once
// The records behind promises beside the promise objects' own slots
// (runtime/promise_slots.hpp): the capability triple every
// promise-producing operation passes around, the reactions registered
// through one, and the shared state of the combinators. The function-table
// kinds that close over these are here too, so that the function table can
// hold them without knowing the promise machinery.
//
// Records are addressed by 32-bit indices into side tables of the
// interpreter; a record stays while a promise object, a function, a job or
// running code names it, and the collector frees it after.

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "js/value.hpp"
#include "runtime/promise_slots.hpp"

namespace js {

// A promise with its pair of settling functions. The functions are held as
// function indices: a capability exists only once both are known to be
// functions.
struct PromiseCapability {
    JsValue promise;
    std::uint32_t resolve = 0;
    std::uint32_t reject = 0;
};

// A reaction registered through a capability of a constructor other than
// the intrinsic Promise (a subclass's then): the handlers given to `then`
// and the capability of the promise it answered. Absent handlers (not
// functions) pass the settlement through.
struct CapabilityReaction {
    PromiseCapability capability;
    std::optional<std::uint32_t> on_fulfilled;
    std::optional<std::uint32_t> on_rejected;
};

// What the executor of a constructed capability received; undefined until
// it is called.
struct CapabilityExecutorRecord {
    JsValue resolve;
    JsValue reject;
};

// The shared state of one Promise.all, allSettled, any or race call (race
// keeps only its capability). `remaining` starts at 1 so that elements settled while the iterable is still being
// walked cannot finish the combinator early; the walk's end takes that 1
// back.
struct CombinatorRecord {
    std::vector<JsValue> values;
    PromiseCapability capability;
    std::uint32_t remaining = 1;
};

// --- Function-table kinds ----------------------------------------------------
// Each owns the ordinary object `object` that carries its own properties.

// A resolve or reject function of the promise object `promise`; the pair
// shares `flag`.
struct PromiseResolvingFunction {
    ObjId promise = 0;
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
