#pragma once
// Private names: the names a class body declares, and the scopes that give
// them identities at each evaluation of the class.
//
// A class's names are the same at every evaluation; only their identities
// are fresh. So the names are listed once per class definition
// (PrivateNameList, shared), and an evaluation's scope is the list, the
// identity of its first name (the others follow in list order) and the
// scope around it: a class made in a loop allocates no names.
//
// Scopes live in a side table of the environment store and the collector
// frees one once no function, frame or inner scope names it, so a loop that
// makes and drops classes holds only the scopes of the classes it keeps.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/keyed_hash.hpp"
#include "runtime/property.hpp"

namespace js {

using PrivateScopeId = std::uint32_t;

// One class body's private names, each once, in declaration order (a
// getter and its setter share one). A few are scanned; past that a hash
// index, under a seed of the list's own, finds each: a script chooses the
// names, and a class may declare a hundred thousand that each use looks up.
class PrivateNameList {
public:
    static constexpr std::size_t k_scanned_names = 8;

    // The names as declared, in order; one declared again (a setter after
    // its getter) keeps its first place.
    explicit PrivateNameList(const std::vector<std::string_view>& declared);
    PrivateNameList(const PrivateNameList&) = delete;
    PrivateNameList& operator=(const PrivateNameList&) = delete;

    std::size_t size() const { return m_names.size(); }
    const std::string& operator[](std::size_t index) const { return m_names[index]; }
    // The position of `name` in the list, if it is there.
    std::optional<std::uint32_t> index_of(std::string_view name) const {
        if (!m_index) {
            for (std::size_t i = 0; i < m_names.size(); ++i)
                if (m_names[i] == name) return static_cast<std::uint32_t>(i);
            return std::nullopt;
        }
        return indexed(name);
    }

private:
    struct Hash {
        using is_transparent = void;
        HashSeed seed;
        std::size_t operator()(std::string_view name) const { return keyed_hash(seed, name); }
    };
    using Index = std::unordered_map<std::string_view, std::uint32_t, Hash, std::equal_to<>>;

    std::optional<std::uint32_t> indexed(std::string_view name) const;

    std::vector<std::string> m_names;
    // Views of m_names, which never changes once the list is made.
    std::unique_ptr<const Index> m_index;
};

// One evaluation of a class body that declares private names: list entry i
// has identity `first + i`. Innermost scopes point outward.
struct PrivateNameScope {
    std::shared_ptr<const PrivateNameList> names;
    PrivateNameId first = 0;
    std::optional<PrivateScopeId> parent;
    // Unique in the process: a memo of what a name resolved to in this
    // scope (PrivateNameMemo) holds it, and an index the collector freed
    // and handed out again has another.
    std::uint64_t stamp = 0;
};

// What a private-name site resolved to last: the identity the name had in
// the scope of `stamp` (0: nothing yet). Kept on the site's flat node.
struct PrivateNameMemo {
    std::uint64_t stamp = 0;
    PrivateNameId id = 0;
};

}  // namespace js
