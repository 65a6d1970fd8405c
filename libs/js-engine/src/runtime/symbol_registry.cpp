// The Symbol.for registry: two seeded hash indexes over the same pairs.

#include "base/every_run_code.hpp"
#include "runtime/symbol_registry.hpp"

namespace js {

VARN_EVERY_RUN SymbolRegistry::SymbolRegistry() : SymbolRegistry(HashSeed::random()) {}

SymbolRegistry::SymbolRegistry(HashSeed seed)
    : m_symbols(0, detail::RegistryTextHash{seed}), m_keys(0, detail::RegistryIdHash{seed.k0 ^ seed.k1}) {}

std::optional<SymbolId> SymbolRegistry::find(std::string_view key) const {
    // The transparent hash and equality let a view be looked up without building a std::string.
    auto found = m_symbols.find(key);
    if (found == m_symbols.end()) return std::nullopt;
    return found->second;
}

const JsString* SymbolRegistry::key_of(SymbolId symbol) const {
    auto found = m_keys.find(symbol);
    // The pointer survives later adds, since a rehash does not move the map's elements.
    return found == m_keys.end() ? nullptr : &found->second;
}

void SymbolRegistry::add(const JsString& key, SymbolId symbol) {
    // emplace keeps an existing entry, so registering a key twice would leave the two maps
    // disagreeing.
    m_symbols.emplace(std::string(key.view()), symbol);
    m_keys.emplace(symbol, key);
}

}  // namespace js
