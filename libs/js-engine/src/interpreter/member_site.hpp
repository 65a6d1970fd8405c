#pragma once
// The cache of one named member site (`o.name` read, written, called or
// stepped), kept by the interpreter beside the site's flat node: the syntax
// tree holds no run's state.
//
// What the name is as a key, then where the key was found, for each of a
// few receiver shapes: a site reached by objects of several kinds (tasks or
// constraints of a few classes behind one call) keeps one entry per shape.
// An own hit is a shape compare and a slot load. A hit up the prototype
// chain is checked once whatever its depth: the receiver's shape and link,
// then the store's prototype epoch, which rises at any change to a record
// the cache relies on (every link from the receiver's prototype to the
// holder is watched). A site whose receivers vary past its entries keeps
// the spot (depth and position) of the last find, checked link by link.
//
// Every word belongs to the interpreter of `owner`: a body run again by
// another interpreter starts afresh. Ids stay valid: a watched record that
// is freed raises the epoch; shapes live as long as the run.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "js/value.hpp"

namespace js {

// Where the key was for receivers of one shape (PropertyTable::
// shape_token()): depth 0, their own slot at `pos`; else `holder` (`depth`
// links up from the receiver, whose link was `prototype`) at `pos`, under
// prototype epoch `epoch`.
//
// An add entry (`pos` k_add_pos) says instead that receivers of the shape
// lack the key and that their chain, from `prototype` to its end `depth`
// links up (`holder`, at least one link), holds no property of it under
// `epoch`: a write adds the key. A read meeting the entry finds no key at
// k_add_pos in `holder` and goes its general way, so it costs reads nothing.
struct MemberShapeEntry {
    static constexpr std::uintptr_t k_no_shape = ~std::uintptr_t{0};
    static constexpr std::uint32_t k_add_pos = ~std::uint32_t{0};

    std::uintptr_t shape = k_no_shape;
    std::uint32_t depth = 0;
    std::uint32_t pos = 0;
    ObjId prototype = 0;
    ObjId holder = 0;
    std::uint64_t epoch = 0;
};

struct MemberSite {
    static constexpr std::uintptr_t k_no_shape = MemberShapeEntry::k_no_shape;
    // Shapes a site tells apart: enough for the few kinds of receiver a
    // polymorphic call sees, few enough that a miss costs little to find.
    static constexpr std::size_t k_shapes = 4;
    // New shapes a site takes before it is taken as one of many shapes and
    // keeps the entries it has.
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
    // The entries by shape; an unused one holds k_no_shape, which no table
    // answers. Filled in order, so the first shape seen is checked first.
    // Most sites only ever see one shape: the others are made when a
    // second one comes.
    MemberShapeEntry first{};
    std::unique_ptr<std::array<MemberShapeEntry, k_shapes - 1>> more;

    // The entry for receivers of shape `token`, or null.
    [[gnu::always_inline]] const MemberShapeEntry* entry_for(std::uintptr_t token) const {
        if (first.shape == token) return &first;
        if (more) [[unlikely]]
            for (const MemberShapeEntry& entry : *more)
                if (entry.shape == token) return &entry;
        return nullptr;
    }
    [[gnu::always_inline]] MemberShapeEntry* entry_for(std::uintptr_t token) {
        return const_cast<MemberShapeEntry*>(std::as_const(*this).entry_for(token));
    }
    // The entry to fill for receivers of shape `token`: its own, else a
    // free one, or the oldest fill's once all are taken; null once the
    // site has taken its share of shapes (it then keeps the entries it
    // has) or when the entries past the first cannot be made.
    MemberShapeEntry* entry_to_fill(std::uintptr_t token) {
        if (MemberShapeEntry* entry = entry_for(token)) return entry;
        if (fills == k_max_fills) return nullptr;
        MemberShapeEntry* entry = entry_at(fills % k_shapes);
        if (entry) ++fills;
        return entry;
    }
    // The `index`th entry, made with the others past the first when first
    // asked for; null when they cannot be made (the site then keeps the
    // shapes it has).
    MemberShapeEntry* entry_at(std::size_t index) {
        if (index == 0) return &first;
        if (!more) more.reset(new (std::nothrow) std::array<MemberShapeEntry, k_shapes - 1>{});
        return more ? &(*more)[index - 1] : nullptr;
    }
};

}  // namespace js
