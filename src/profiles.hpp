#pragma once
// Capabilities (the gate's unit of permission), capability sets, and the
// three fixed profiles with the rule that picks one from a caller identity.
//
// A capability's text name is its only external form: refusal reasons, the
// operator policy file and the hook policy files all spell it out. Sets are
// ordered by capability value, so printing and "first missing" are stable.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "caller_identity.hpp"

namespace varn {

class Capability {
public:
    // Values are stored and compared as bytes; the order is the set order.
    enum Value : std::uint8_t { FsRead, FsWrite, ProcExec, NetOutbound, SecretsRead, SandboxRun, WorkflowAct };
    static constexpr std::size_t k_count = 7;

    constexpr Capability(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    // Exact, case-sensitive comparison with the seven names; nothing is trimmed.
    static std::optional<Capability> parse(std::string_view text);
    constexpr std::string_view as_str() const { return k_names[m_value]; }

    static constexpr std::array<Capability, k_count> all() {
        return {FsRead, FsWrite, ProcExec, NetOutbound, SecretsRead, SandboxRun, WorkflowAct};
    }

private:
    static constexpr std::array<std::string_view, k_count> k_names{
        "fs.read", "fs.write", "proc.exec", "net.outbound", "secrets.read", "sandbox.run", "workflow.act"};
    Value m_value;
};

// A set of capabilities, iterated in value order. One bit per capability.
class CapabilitySet {
public:
    constexpr CapabilitySet() = default;
    constexpr CapabilitySet(std::initializer_list<Capability> caps) {
        for (Capability c : caps) insert(c);
    }
    static constexpr CapabilitySet of(std::span<const Capability> caps) {
        CapabilitySet set;
        for (Capability c : caps) set.insert(c);
        return set;
    }

    constexpr void insert(Capability c) { m_bits = static_cast<std::uint8_t>(m_bits | bit(c)); }
    constexpr bool contains(Capability c) const { return (m_bits & bit(c)) != 0; }
    constexpr bool empty() const { return m_bits == 0; }
    constexpr std::size_t size() const { return static_cast<std::size_t>(std::popcount(m_bits)); }

    friend constexpr CapabilitySet operator&(CapabilitySet a, CapabilitySet b) { return from_bits(a.m_bits & b.m_bits); }
    friend constexpr CapabilitySet operator|(CapabilitySet a, CapabilitySet b) { return from_bits(a.m_bits | b.m_bits); }
    friend constexpr bool operator==(CapabilitySet, CapabilitySet) = default;

    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Capability;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Capability;
        constexpr iterator() = default;
        constexpr Capability operator*() const { return static_cast<Capability::Value>(std::countr_zero(m_rest)); }
        constexpr iterator& operator++() {
            m_rest = static_cast<std::uint8_t>(m_rest & (m_rest - 1));
            return *this;
        }
        constexpr iterator operator++(int) {
            iterator old = *this;
            ++*this;
            return old;
        }
        friend constexpr bool operator==(iterator, iterator) = default;

    private:
        friend class CapabilitySet;
        constexpr explicit iterator(std::uint8_t rest) : m_rest(rest) {}
        std::uint8_t m_rest = 0;
    };
    constexpr iterator begin() const { return iterator(m_bits); }
    constexpr iterator end() const { return iterator(0); }

    std::vector<Capability> to_vector() const { return {begin(), end()}; }

private:
    static constexpr std::uint8_t bit(Capability c) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(c)); }
    static constexpr CapabilitySet from_bits(unsigned bits) {
        CapabilitySet set;
        set.m_bits = static_cast<std::uint8_t>(bits);
        return set;
    }
    std::uint8_t m_bits = 0;
};

// A fixed, named capability set with a level (higher means more power). The
// three profiles are constants that live for the whole run: callers hold
// references or pointers to them, never copies.
struct Profile {
    std::string_view name;
    std::string_view description;
    std::span<const Capability> capabilities;  // in the order the listing prints
    std::uint8_t level;

    constexpr Profile(std::string_view name_, std::string_view description_, std::span<const Capability> capabilities_,
                      std::uint8_t level_)
        : name(name_), description(description_), capabilities(capabilities_), level(level_) {}
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

    CapabilitySet capability_set() const { return CapabilitySet::of(capabilities); }

    static const Profile& reviewer();
    static const Profile& builder();
    static const Profile& ops();
    // The profile used when none is named: reviewer.
    static const Profile& default_profile() { return reviewer(); }
    // reviewer, builder, ops: the order of every listing.
    static std::span<const Profile* const> all();

    // Trims Unicode white space, lowers ASCII A-Z, then compares exactly with
    // the three names. Null when nothing matches; the caller decides what an
    // unknown name means.
    static const Profile* parse(std::string_view text);

    // The strongest profile that an identity names; naming none gives the
    // default profile, never a refusal. The deployment ceiling is the caller's.
    static const Profile& for_claims(const CallerIdentity& identity);
};

// Whether the identity names `name` (a profile or an operator role): by a
// scope equal to the name or to "varn:" + name, or by a piece of the
// comma-separated "groups" or "roles" claim equal to either form.
bool claims_name_profile(const CallerIdentity& identity, std::string_view name);

// The claim test alone: `claim` exists and one of its comma-separated pieces
// (untrimmed, case-sensitive; empty pieces match nothing) equals `name` or
// "varn:" + name.
bool claim_names(const CallerIdentity& identity, std::string_view claim, std::string_view name);

}  // namespace varn
