#pragma once
// Full Unicode case mapping of single code points, without regard to any
// locale. A full mapping may turn one code point into up to three (U+00DF
// uppercases to "SS", U+0130 lowercases to "i" and U+0307). Constant tables,
// no state: any thread may call these.

#include <array>
#include <cstdint>

namespace js {

struct FullCaseMapping {
    std::uint8_t length = 1;
    std::array<char32_t, 3> code_points{};
};

// The full uppercase mapping of `cp`; `cp` itself when it has none.
FullCaseMapping unicode_full_uppercase(char32_t cp) noexcept;

// The full lowercase mapping of `cp`; `cp` itself when it has none. U+03A3
// gives U+03C3: the end-of-word form U+03C2 depends on context and is the
// caller's to apply.
FullCaseMapping unicode_full_lowercase(char32_t cp) noexcept;

}  // namespace js
