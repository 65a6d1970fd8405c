#pragma once
// What the interpreter remembers about syntax nodes between their visits.
// None of it lives in the syntax tree, which stays the parser's output and
// can be shared: the flat form keeps each memo on the node made for the
// syntax node (flat_body.hpp).

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "interpreter/member_site.hpp"
#include "js/ast.hpp"

namespace js {

struct BlockPlan;
struct ClassCode;
struct CompiledCode;

// The memo of an identifier that the scope analysis left unresolved: the
// slot of the global record where the identifier was last found (or
// k_no_slot: found elsewhere, or the slot is too high to keep), the 12 bits
// of the name's hash that pick its bits in the interpreter's filters of
// record names, and the serial of the interpreter that found them. The slot
// is only a hint: the interpreter checks at every use that no record
// between the use and the global record holds the name.
class GlobalSlotMemo {
public:
    // Slots are kept in 20 bits beside the name's 12; a global record of a
    // million bindings is not worth a wider memo on every name node.
    static constexpr std::uint32_t k_no_slot = (std::uint32_t{1} << 20) - 1;

    // The slot (k_no_slot for none) and name bits remembered for
    // interpreter `owner` (never 0), if any.
    bool get(std::uint64_t owner, std::uint32_t& slot, std::uint32_t& name_bits) const noexcept {
        if (m_owner_low != static_cast<std::uint32_t>(owner) || m_owner_high != static_cast<std::uint32_t>(owner >> 32))
            return false;
        slot = m_packed & k_no_slot;
        name_bits = m_packed >> 20;
        return true;
    }
    // A slot at or above k_no_slot is kept as k_no_slot; of `name_bits`
    // only the low 12 are kept.
    void set(std::uint64_t owner, std::uint32_t slot, std::uint32_t name_bits) noexcept {
        m_owner_low = static_cast<std::uint32_t>(owner);
        m_owner_high = static_cast<std::uint32_t>(owner >> 32);
        m_packed = (slot < k_no_slot ? slot : k_no_slot) | (name_bits << 20);
    }

private:
    // The owner in two halves: with 4-byte alignment the memo packs beside
    // a node's other small fields.
    std::uint32_t m_owner_low = 0;
    std::uint32_t m_owner_high = 0;
    // The slot in the low 20 bits, the name bits in the high 12.
    std::uint32_t m_packed = 0;
};

// The memo of an object literal's name or string key: what the text
// resolved to as a property key (a key id and how to route it, or
// k_missing_key and the interner's size), for the interpreter `owner`
// whose ids they are.
class KeyMemo {
public:
    bool get(std::uint64_t owner, std::uint32_t& key, std::uint32_t& extra) const noexcept {
        if (m_owner != owner) return false;
        key = m_key;
        extra = m_extra;
        return true;
    }
    void set(std::uint64_t owner, std::uint32_t key, std::uint32_t extra) noexcept {
        m_owner = owner;
        m_key = key;
        m_extra = extra;
    }

private:
    std::uint64_t m_owner = 0;
    std::uint32_t m_key = 0;
    std::uint32_t m_extra = 0;
};

// What a list of statements run as a block declares: a lexical name (the
// block needs an environment record), a `using` resource (it needs a
// disposal scope).
namespace block_scope {
inline constexpr std::uint8_t k_lexical = 2;
inline constexpr std::uint8_t k_using = 4;
}  // namespace block_scope


}  // namespace js
