#pragma once
// Unicode 17.0 character data for the lexer (ID_Start, ID_Continue) and the
// regular-expression engine (property escapes, case-insensitive matching).
// Every answer comes from constant tables compiled into the program: no
// locale, no operating-system call, no allocation, no state, so any thread
// may call these at any time. Names are UTF-8 and matched exactly
// (case-sensitive, no loose matching). Code points are 0 to 0x10FFFF; larger
// values have no property, the category Cn and the script Unknown.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace js {

// Bit n stands for General_Category number n: 0 Lu, 1 Ll, 2 Lt, 3 Lm, 4 Lo,
// 5 Mn, 6 Mc, 7 Me, 8 Nd, 9 Nl, 10 No, 11 Pc, 12 Pd, 13 Ps, 14 Pe, 15 Pi,
// 16 Pf, 17 Po, 18 Sm, 19 Sc, 20 Sk, 21 So, 22 Zs, 23 Zl, 24 Zp, 25 Cc,
// 26 Cf, 27 Cs, 28 Co, 29 Cn.
using GeneralCategoryMask = std::uint32_t;

// One simple case folding: `source` folds to `target`.
struct CaseFoldPair {
    std::uint32_t source = 0;
    std::uint32_t target = 0;

    friend bool operator==(const CaseFoldPair&, const CaseFoldPair&) = default;
};

// Binary properties are numbered 0 to 52 in the byte order of their long
// names; these are the ones the lexer asks for.
inline constexpr std::uint32_t k_prop_id_continue = 31;
inline constexpr std::uint32_t k_prop_id_start = 32;
// The ones the string builtins ask for (Final_Sigma, trim).
inline constexpr std::uint32_t k_prop_case_ignorable = 7;
inline constexpr std::uint32_t k_prop_cased = 8;
inline constexpr std::uint32_t k_prop_white_space = 50;

// Scripts are numbered 0 to 175 in the byte order of their long names.
inline constexpr std::uint32_t k_script_common = 25;
inline constexpr std::uint32_t k_script_inherited = 58;
inline constexpr std::uint32_t k_script_unknown = 168;

// The number of a binary property by long or short name ("ID_Start", "IDS").
std::optional<std::uint32_t> unicode_binary_property_index(std::string_view name) noexcept;

// Whether `cp` has binary property `property`; false for a number above 52.
bool unicode_has_binary_property(std::uint32_t property, std::uint32_t cp) noexcept;

// The categories a General_Category name stands for: one bit for a value
// ("Lu", "Uppercase_Letter"), several for a group ("L", "LC", "punct").
std::optional<GeneralCategoryMask> unicode_general_category_by_name(std::string_view name) noexcept;

// Whether the General_Category of `cp` is in `mask`.
bool unicode_general_category_in(std::uint32_t cp, GeneralCategoryMask mask) noexcept;

// The number of a Script (or Script_Extensions) value by long or short name.
std::optional<std::uint32_t> unicode_script_by_name(std::string_view name) noexcept;

// The Script of `cp`; k_script_unknown when it has none.
std::uint32_t unicode_script_of(std::uint32_t cp) noexcept;

// Whether `script` is among the Script_Extensions of `cp`.
bool unicode_script_extensions_has(std::uint32_t cp, std::uint32_t script) noexcept;

// The strings of a property of strings ("RGI_Emoji", ...), UTF-8, sorted
// byte-wise, never empty strings.
std::optional<std::span<const std::string_view>> unicode_string_property_by_name(
    std::string_view name) noexcept;

// The simple case folding of `cp`, or `cp` itself when it has none.
std::uint32_t unicode_simple_case_fold(std::uint32_t cp) noexcept;

// The folding pairs whose source lies in [first, last], by source; empty
// when first is above last. Closes a class range under case folding.
std::span<const CaseFoldPair> unicode_case_fold_range(std::uint32_t first, std::uint32_t last) noexcept;

// The folding pairs whose target is `cp`, by source: every code point that
// folds to `cp` (at most three); empty when none does.
std::span<const CaseFoldPair> unicode_fold_sources(std::uint32_t cp) noexcept;

}  // namespace js
