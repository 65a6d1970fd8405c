#pragma once
// The property-key interner and the canonical array-index test.
//
// Every string property key of a run is stored once, here, and named by a
// 32-bit key id; object records key their property maps by that id, so a
// key's text is hashed once per operation and records compare integers.
// Ids are handed out from 0 in order of first interning and never removed:
// the interner only grows, up to its limit, until the interpreter is
// dropped. Reads (`lookup`) never insert, so probing keys that no object
// holds costs no memory and cannot reach the limit.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "js/engine_error.hpp"
#include "js/js_string.hpp"
#include "runtime/keyed_hash.hpp"

namespace js {

using KeyId = std::uint32_t;

// The Fatal message of a refused new key.
inline constexpr std::string_view k_interned_key_limit_message =
    "interned-key limit exceeded \xE2\x80\x94 execution aborted (excessive distinct property keys)";

class Interner {
public:
    // The interpreter's limit on distinct keys per run. Each key costs its
    // text plus a few dozen bytes, so this bounds the interner near 300 MiB.
    static constexpr std::size_t k_default_limit = 0x400000;

    explicit Interner(HashSeed seed = {}) : m_seed(seed) {}

    // The id of `text`, interning it when new. A new key beyond the limit is
    // refused with the Fatal interned-key error and changes nothing.
    JsExpected<KeyId> intern(std::string_view text);
    // The same, sharing the text of `text` instead of copying it.
    JsExpected<KeyId> intern(const JsString& text);

    // The id of `text` if it was ever interned; never inserts.
    std::optional<KeyId> lookup(std::string_view text) const {
        KeyId id = lookup_id(text);
        if (id == k_no_key) return std::nullopt;
        return id;
    }

    // The text of an id this interner issued; any other id is an internal
    // invariant violation that ends the run. The reference stays valid
    // until the next new key is interned.
    const JsString& resolve(KeyId id) const;

    std::size_t size() const { return m_names.size(); }
    std::size_t limit() const { return m_limit; }
    // Written once by the interpreter before any script runs. Ids must fit
    // in 32 bits with one value to spare.
    void set_limit(std::size_t limit) { m_limit = limit < k_no_key ? limit : k_no_key; }

private:
    // Ids stay below the limit, so this value is never an id. (The optional
    // answers are built inline: returned from a call they would pass
    // through memory on every probe.)
    static constexpr KeyId k_no_key = 0xFFFFFFFF;

    KeyId lookup_id(std::string_view text) const;
    // The id recently found for the very bytes at text.data(), confirmed by
    // comparing the text; k_no_key when there is none.
    KeyId recent(std::string_view text) const {
        const Recent& entry = m_recent[recent_slot(text)];
        if (entry.id != k_no_key && entry.data == text.data() && entry.size == text.size() &&
            m_names[entry.id].view() == text)
            return entry.id;
        return k_no_key;
    }
    void remember(std::string_view text, KeyId id) const { m_recent[recent_slot(text)] = Recent{text.data(), text.size(), id}; }
    static std::size_t recent_slot(std::string_view text) {
        const auto address = reinterpret_cast<std::uintptr_t>(text.data());
        return ((address >> 3) ^ (address >> 11) ^ text.size()) & (k_recent_count - 1);
    }
    // `id_plus_one` 0 marks an empty slot; `tag` is the high half of the
    // key's hash, compared before the text.
    struct Slot {
        std::uint32_t tag = 0;
        std::uint32_t id_plus_one = 0;
    };

    KeyId find(std::string_view text, std::uint64_t hash) const;
    JsExpected<KeyId> insert(JsString text, std::uint64_t hash);
    void grow();

    // The keys last asked for, by the address and length of the text: the
    // same name of the syntax tree, or the same script string, is asked for
    // again and again, and a hit skips the keyed hash. Only a shortcut: a
    // hit is confirmed against the interned text, so a text that now lives
    // where another lived is simply a miss.
    struct Recent {
        const char* data = nullptr;
        std::size_t size = 0;
        KeyId id = k_no_key;
    };
    static constexpr std::size_t k_recent_count = 64;
    mutable std::array<Recent, k_recent_count> m_recent{};

    std::vector<JsString> m_names;  // id n at position n
    std::vector<Slot> m_ids;        // open addressing over m_names, power-of-two size
    std::size_t m_limit = k_default_limit;
    HashSeed m_seed;
};

// The index of a canonical array-index key: the decimal text, without sign,
// spaces, fraction, exponent or leading zeros, of an integer from 0 to
// 4,294,967,294. Any other text answers none. Inline: every keyed access to
// an array asks it.
inline std::optional<std::uint32_t> parse_array_index(std::string_view text) {
    // 4294967294 has ten digits; longer text cannot be an index.
    if (text.empty() || text.size() > 10) return std::nullopt;
    if (text.size() > 1 && text[0] == '0') return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        auto digit = static_cast<unsigned char>(c - '0');
        if (digit > 9) return std::nullopt;
        value = value * 10 + digit;
    }
    if (value >= 0xFFFFFFFFULL) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

}  // namespace js
