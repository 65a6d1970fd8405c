// The property-key interner: an append-only table of key texts with a
// seeded open-addressing index, and the canonical array-index test.

#include "base/every_run_code.hpp"
#include "runtime/interner.hpp"

#include <string>

#include "runtime/invariant.hpp"

namespace js {

namespace {

// Slot positions come from the low bits of the hash, so keys that share a probe run usually still
// differ in this half and skip the text comparison.
inline std::uint32_t tag_of(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }

}  // namespace

// Probes linearly from the hash's low bits. An empty slot proves absence because slots are never
// vacated, and the loop ends because `insert` keeps at least half of them empty.
VARN_EVERY_RUN KeyId Interner::find(std::string_view text, std::uint64_t hash) const {
    if (m_ids.empty()) return k_no_key;
    std::size_t mask = m_ids.size() - 1;
    std::uint32_t tag = tag_of(hash);
    for (std::size_t i = static_cast<std::size_t>(hash) & mask;; i = (i + 1) & mask) {
        const Slot& slot = m_ids[i];
        if (slot.id_plus_one == 0) return k_no_key;
        if (slot.tag == tag && m_names[slot.id_plus_one - 1].view() == text) return slot.id_plus_one - 1;
    }
}

VARN_EVERY_RUN void Interner::grow() {
    // Stays a power of two so that `capacity - 1` works as a mask. With 64 slots, the 33rd key
    // needs 66 and doubles the table to 128.
    std::size_t capacity = m_ids.empty() ? 64 : m_ids.size() * 2;
    std::vector<Slot> slots(capacity);
    std::size_t mask = capacity - 1;
    for (KeyId id = 0; id < m_names.size(); ++id) {
        // A slot keeps only the high half of the hash, so the low bits that choose the new
        // position are computed again from the text.
        std::uint64_t hash = keyed_hash(m_seed, m_names[id].view());
        std::size_t i = static_cast<std::size_t>(hash) & mask;
        while (slots[i].id_plus_one != 0) i = (i + 1) & mask;
        slots[i] = Slot{tag_of(hash), id + 1};
    }
    m_ids = std::move(slots);
}

// The caller must have missed with `find` first: nothing here checks for duplicates, and a second
// copy would get its own id.
VARN_EVERY_RUN JsExpected<KeyId> Interner::insert(JsString text, std::uint64_t hash) {
    if (m_names.size() >= m_limit) return fatal_error(std::string(k_interned_key_limit_message));
    // Load factor at most one half keeps probe runs short.
    if ((m_names.size() + 1) * 2 > m_ids.size()) grow();
    KeyId id = static_cast<KeyId>(m_names.size());
    m_names.push_back(std::move(text));
    // Taken after `grow`, which may have changed the table size.
    std::size_t mask = m_ids.size() - 1;
    std::size_t i = static_cast<std::size_t>(hash) & mask;
    while (m_ids[i].id_plus_one != 0) i = (i + 1) & mask;
    m_ids[i] = Slot{tag_of(hash), id + 1};
    return id;
}

VARN_EVERY_RUN JsExpected<KeyId> Interner::intern(std::string_view text) {
    if (KeyId id = recent(text); id != k_no_key) return id;
    std::uint64_t hash = keyed_hash(m_seed, text);
    if (KeyId id = find(text, hash); id != k_no_key) {
        remember(text, id);
        return id;
    }
    JsString stored(text);
    if (stored.view() != text) {
        // Text that is not valid UTF-8 cannot come from a script string;
        // storing its repaired form would make the key unfindable.
        invariant_failure("property key is not valid UTF-8");
    }
    return insert(std::move(stored), hash);
}

VARN_EVERY_RUN JsExpected<KeyId> Interner::intern(const JsString& text) {
    if (KeyId id = recent(text.view()); id != k_no_key) return id;
    std::uint64_t hash = keyed_hash(m_seed, text.view());
    if (KeyId id = find(text.view(), hash); id != k_no_key) {
        remember(text.view(), id);
        return id;
    }
    return insert(text, hash);
}

// Although const, this writes the mutable `m_recent` on a hit in the index. Absent keys are not
// remembered, so each probe for one hashes again.
VARN_EVERY_RUN KeyId Interner::lookup_id(std::string_view text) const {
    if (KeyId id = recent(text); id != k_no_key) return id;
    const KeyId id = find(text, keyed_hash(m_seed, text));
    if (id != k_no_key) remember(text, id);
    return id;
}

const JsString& Interner::resolve(KeyId id) const {
    // Ids are dense, so this one bound covers every unissued id, `k_no_key` included.
    if (id >= m_names.size()) {
        invariant_failure("key id " + std::to_string(id) + " was never interned");
    }
    return m_names[id];
}

}  // namespace js
