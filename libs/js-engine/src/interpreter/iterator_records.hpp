#pragma once
// The state behind the engine's hand-stepped iterators: Iterator.from
// wrappers, Iterator helpers (map, filter, take, drop, flatMap), concat
// objects and zip objects. Each lives in a table of the interpreter,
// addressed by the 32-bit index its object's kind holds, and freed by the
// collector with its object.
//
// Stepping one of these objects calls script code, which may make further
// such objects. The natives therefore copy what they need out of a record,
// call, and look the record up again by the index they kept (which keeps
// the record meanwhile).

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "js/value.hpp"
#include "runtime/property.hpp"

namespace js {

// An iterator with the `next` it had when it was opened. The method is kept
// as read, callable or not; the stepping reports that. Each user keeps its
// own done state.
struct IteratorRecord {
    JsValue iterator;
    JsValue next_method;
};

// The helper kinds, by their fixed numbers.
enum class HelperKind : std::uint8_t { Map = 0, Filter = 1, Take = 2, Drop = 3, FlatMap = 4 };

// One Iterator helper object.
struct IteratorHelperRecord {
    IteratorRecord underlying;
    // The mapper or predicate; undefined for take and drop.
    JsValue callback;
    // flatMap: the inner iterator being flattened.
    std::optional<IteratorRecord> inner;
    // map, filter, flatMap: successful callback calls so far; take, drop:
    // the remaining limit (an integer or +Infinity).
    double counter = 0;
    bool done = false;
    // A `next` step of this helper is in progress.
    bool running = false;
    HelperKind kind = HelperKind::Map;
};

// One Iterator.concat object.
struct ConcatRecord {
    // Each item with the @@iterator method read when concat was called.
    std::vector<std::pair<JsValue, JsValue>> iterables;
    // The iterator of the item being read.
    std::optional<IteratorRecord> inner;
    // The next item to open.
    std::uint64_t next_index = 0;
    bool done = false;
    bool running = false;
};

enum class ZipMode : std::uint8_t { Shortest = 0, Longest = 1, Strict = 2 };
enum class ZipState : std::uint8_t { NotStarted = 0, Suspended = 1, Running = 2, Completed = 3 };

// One Iterator.zip or Iterator.zipKeyed object.
struct ZipRecord {
    // One entry per input; emptied only in longest mode, once the input
    // reported done.
    std::vector<std::optional<IteratorRecord>> iterators;
    // Positions of the inputs still open, ascending.
    std::vector<std::uint64_t> open;
    // One value per input, used in longest mode.
    std::vector<JsValue> padding;
    // zipKeyed: one key per input. Empty for zip, which makes rows arrays.
    std::vector<PropertyKey> keys;
    ZipMode mode = ZipMode::Shortest;
    ZipState state = ZipState::NotStarted;
};

}  // namespace js
