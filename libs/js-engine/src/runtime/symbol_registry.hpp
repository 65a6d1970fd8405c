#pragma once
// SymbolRegistry: the keys of Symbol.for and the symbols registered for
// them, one symbol per key for the life of a run.
//
// Lookups go both ways (key to symbol for Symbol.for, symbol to key for
// Symbol.keyFor and the weak collections) and are indexed: a run may
// register millions of keys, and a scan per call would make that quadratic.
// The keys are chosen by the script, so they are hashed under a per-registry
// random seed (runtime/keyed_hash.hpp).
//
// Single-threaded: the registry belongs to one interpreter.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "js/js_string.hpp"
#include "runtime/keyed_hash.hpp"
#include "runtime/property.hpp"

namespace js {

namespace detail {

struct RegistryTextHash {
    using is_transparent = void;
    HashSeed seed;
    std::size_t operator()(std::string_view text) const { return keyed_hash(seed, text); }
};
struct RegistryIdHash {
    std::uint64_t seed = 0;
    std::size_t operator()(std::uint32_t id) const { return keyed_hash_id(seed, id); }
};

}  // namespace detail

class SymbolRegistry {
public:
    SymbolRegistry();

    // The symbol registered for `key`, or none.
    std::optional<SymbolId> find(std::string_view key) const;
    // The key `symbol` was registered under, or none.
    const JsString* key_of(SymbolId symbol) const;
    bool contains(SymbolId symbol) const { return m_keys.contains(symbol); }
    // Registers `symbol` for `key`; the key is not yet registered (the
    // caller looked it up first) and the symbol not registered under another.
    void add(const JsString& key, SymbolId symbol);
    std::size_t size() const { return m_keys.size(); }

private:
    SymbolRegistry(HashSeed seed);

    std::unordered_map<std::string, SymbolId, detail::RegistryTextHash, std::equal_to<>> m_symbols;
    std::unordered_map<SymbolId, JsString, detail::RegistryIdHash> m_keys;
};

}  // namespace js
