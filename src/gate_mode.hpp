#pragma once
// The hook's gate mode. One byte, ordered from least to most strict: the
// order is what `HookPolicy::tighten` compares when two layers both name a
// mode, so the enumerators must stay in this order.

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/text.hpp"

namespace varn {

class GateMode {
public:
    enum Value : std::uint8_t { RideAlong, Guardrails, Containment };

    constexpr GateMode(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    // Trims Unicode white space, lowers ASCII letters, then maps the names
    // and their aliases. Anything else, the empty text included, is no mode.
    static std::optional<GateMode> parse(std::string_view text) {
        std::string word = json::ascii_lower(json::trim_unicode(text));
        if (word == "log" || word == "observe" || word == "ridealong" || word == "ride-along" || word == "ride_along")
            return RideAlong;
        if (word == "guard" || word == "guardrails") return Guardrails;
        if (word == "contain" || word == "containment" || word == "lockdown") return Containment;
        return std::nullopt;
    }

    constexpr std::string_view as_str() const { return k_names[m_value]; }

    static constexpr GateMode stricter(GateMode a, GateMode b) { return a.m_value >= b.m_value ? a : b; }

private:
    static constexpr std::array<std::string_view, 3> k_names{"ride-along", "guardrails", "containment"};
    Value m_value;
};

}  // namespace varn
