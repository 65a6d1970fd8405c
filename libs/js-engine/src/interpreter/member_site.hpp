#pragma once
// The cache of one named member site (`o.name` read, written, called or
// stepped), kept by the interpreter beside the site's flat node: the syntax
// tree holds no run's state.
//
// What the name is as a key, then where the key was last found, by the
// receiver's shape. An own hit is a shape compare and a slot load. A hit up
// the prototype chain is checked once whatever its depth: the receiver's
// shape and link, then the store's prototype epoch, which rises at any
// change to a record the cache relies on (every link from the receiver's
// prototype to the holder is watched). A site whose receivers vary keeps
// the spot (depth and position) alone, checked link by link as before.
//
// Every word belongs to the interpreter of `owner`: a body run again by
// another interpreter starts afresh. Ids stay valid: a watched record that
// is freed raises the epoch.

#include <cstdint>

#include "js/value.hpp"

namespace js {

struct MemberSite {
    static constexpr std::uintptr_t k_no_shape = ~std::uintptr_t{0};
    // Shapes a site takes before it is taken as one of many shapes, and
    // keeps its spot only.
    static constexpr std::uint8_t k_max_fills = 8;

    // The interpreter serial that filled the site; 0 before any.
    std::uint64_t owner = 0;
    // The name's key id and route (Interpreter::k_named_route, ...), or
    // k_missing_key and the interner's size when it was found missing.
    std::uint32_t key = 0;
    std::uint32_t route = 0;
    // Where the key was last found, from any receiver: links up from it,
    // and the position in the holder's table (ObjectStore::named_at).
    std::uint32_t depth = 0;
    std::uint32_t pos = 0;
    bool has_spot = false;
    std::uint8_t fills = 0;
    // The name is long enough that hashing it costs steps: set with `key`,
    // so that a hit need not read the name's length from the syntax tree.
    bool long_name = false;
    // The receiver's PropertyTable::shape_token() of the last fill, and
    // where the key was for it: depth 0, its own slot at `shape_pos`; else
    // `holder` (`shape_depth` links up from the receiver, whose link was
    // `prototype`) at `shape_pos`, under prototype epoch `epoch`.
    std::uintptr_t shape = k_no_shape;
    std::uint32_t shape_depth = 0;
    std::uint32_t shape_pos = 0;
    ObjId prototype = 0;
    ObjId holder = 0;
    std::uint64_t epoch = 0;
};

}  // namespace js
