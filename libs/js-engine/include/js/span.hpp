#pragma once
// A range of source text in Unicode code points, end exclusive. Every syntax
// node and every syntax error carries one.

#include <cstdint>

namespace js {

struct Span {
    std::uint32_t start = 0;
    std::uint32_t end = 0;

    friend bool operator==(const Span&, const Span&) = default;
};

}  // namespace js
