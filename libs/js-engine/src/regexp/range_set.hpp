#pragma once
// Sets of Unicode code points as sorted lists of inclusive ranges: the one
// representation of character classes, class escapes and property classes.
//
// Every set this type hands out is in normal form: each range has lo <= hi,
// ranges are sorted by lo, and neighbours neither overlap nor touch. The
// operations cost a sort at most (normalize, union_of, case_fold) or one
// linear pass (complement, difference); they are paid once, when a pattern
// is compiled, and charge no steps.

#include <cstdint>
#include <span>
#include <vector>

namespace js {

inline constexpr std::uint32_t k_max_code_point = 0x10FFFF;

struct CodePointRange {
    std::uint32_t lo = 0;
    std::uint32_t hi = 0;

    friend bool operator==(const CodePointRange&, const CodePointRange&) = default;
};

class RangeSet {
public:
    RangeSet() = default;

    // The normal form of the union of the non-empty ranges of `list`, which
    // may be in any order, overlapping, touching or reversed (a reversed
    // range is empty and dropped).
    static RangeSet normalize(std::vector<CodePointRange> list);
    // {lo..hi}, or the empty set when hi < lo.
    static RangeSet from_range(std::uint32_t lo, std::uint32_t hi);
    // a ∪ b. (`union` itself is a keyword.)
    static RangeSet union_of(const RangeSet& a, const RangeSet& b);
    // a − b.
    static RangeSet difference(const RangeSet& a, const RangeSet& b);
    // a ∩ b.
    static RangeSet intersection(const RangeSet& a, const RangeSet& b);
    // Every code point of 0..0x10FFFF not in `s`.
    static RangeSet complement(const RangeSet& s);
    // The image of `s` under simple case folding: each code point with a
    // folding is replaced by its fold target, the others stay. Members of a
    // code point's case class are not added ({A} gives {a}, {a} stays {a}).
    static RangeSet case_fold(const RangeSet& s);

    // Binary search.
    bool contains(std::uint32_t cp) const noexcept;
    bool empty() const noexcept { return m_ranges.empty(); }
    std::span<const CodePointRange> ranges() const noexcept { return m_ranges; }

    friend bool operator==(const RangeSet&, const RangeSet&) = default;

private:
    std::vector<CodePointRange> m_ranges;
};

}  // namespace js
