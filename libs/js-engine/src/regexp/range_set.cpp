// Code-point range sets: normal form, union, difference, intersection,
// complement and the image under simple case folding.

#include "regexp/range_set.hpp"

#include <algorithm>
#include <limits>

#include "js/unicode.hpp"

namespace js {

namespace {

// Builds, combines and queries lists of inclusive code-point ranges. normalize sorts and merges
// raw ranges; union_of and case_fold gather unordered pieces and finish through it. complement and
// intersection instead walk their operands once, so they rely on those being in normal form
// already, and difference is composed of the two. Operands are left unchanged.
constexpr std::uint32_t k_u32_max = std::numeric_limits<std::uint32_t>::max();

// x + 1 without wrapping: the largest value stays, so a range ending there
// absorbs every later one.
constexpr std::uint32_t succ(std::uint32_t x) { return x == k_u32_max ? x : x + 1; }

}  // namespace

RangeSet RangeSet::normalize(std::vector<CodePointRange> list) {
    std::erase_if(list, [](const CodePointRange& r) { return r.hi < r.lo; });
    std::ranges::sort(list, [](const CodePointRange& a, const CodePointRange& b) {
        return a.lo != b.lo ? a.lo < b.lo : a.hi < b.hi;
    });
    RangeSet out;
    for (const CodePointRange& r : list) {
        // Touching ranges merge too: {1,3} then {4,6} passes as 4 <= succ(3) and becomes {1,6}.
        if (!out.m_ranges.empty() && r.lo <= succ(out.m_ranges.back().hi)) {
            // The maximum matters when the later range lies inside the earlier: {1,9} then {2,3}
            // must keep 9.
            out.m_ranges.back().hi = std::max(out.m_ranges.back().hi, r.hi);
        } else {
            out.m_ranges.push_back(r);
        }
    }
    return out;
}

RangeSet RangeSet::from_range(std::uint32_t lo, std::uint32_t hi) {
    RangeSet out;
    if (lo <= hi) out.m_ranges.push_back({lo, hi});
    return out;
}

RangeSet RangeSet::union_of(const RangeSet& a, const RangeSet& b) {
    std::vector<CodePointRange> list;
    list.reserve(a.m_ranges.size() + b.m_ranges.size());
    list.insert(list.end(), a.m_ranges.begin(), a.m_ranges.end());
    list.insert(list.end(), b.m_ranges.begin(), b.m_ranges.end());
    return normalize(std::move(list));
}

RangeSet RangeSet::complement(const RangeSet& s) {
    RangeSet out;
    out.m_ranges.reserve(s.m_ranges.size() + 1);
    // 64 bits wide, so that one past a range ending at the largest 32-bit value does not wrap to
    // 0.
    std::uint64_t next = 0;
    for (const CodePointRange& r : s.m_ranges) {
        if (next < r.lo) out.m_ranges.push_back({static_cast<std::uint32_t>(next), r.lo - 1});
        next = std::uint64_t{r.hi} + 1;
    }
    if (next <= k_max_code_point) out.m_ranges.push_back({static_cast<std::uint32_t>(next), k_max_code_point});
    return out;
}

RangeSet RangeSet::intersection(const RangeSet& a, const RangeSet& b) {
    RangeSet out;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.m_ranges.size() && j < b.m_ranges.size()) {
        const CodePointRange& x = a.m_ranges[i];
        const CodePointRange& y = b.m_ranges[j];
        const std::uint32_t lo = std::max(x.lo, y.lo);
        const std::uint32_t hi = std::min(x.hi, y.hi);
        if (lo <= hi) out.m_ranges.push_back({lo, hi});
        // Drop whichever range ends first, since the other may still overlap its successor. The
        // pieces come out sorted and apart, so no normalize is needed.
        if (x.hi < y.hi) {
            ++i;
        } else {
            ++j;
        }
    }
    return out;
}

RangeSet RangeSet::difference(const RangeSet& a, const RangeSet& b) {
    if (a.empty()) return {};
    return intersection(a, complement(b));
}

RangeSet RangeSet::case_fold(const RangeSet& s) {
    std::vector<CodePointRange> list;
    for (const CodePointRange& r : s.m_ranges) {
        std::uint32_t cur = r.lo;
        bool past_end = false;
        // Copies the gaps between folding sources and swaps each source for its target:
        // {0x40,0x43} yields 0x40 and 0x61 to 0x63.
        for (const CaseFoldPair& pair : unicode_case_fold_range(r.lo, r.hi)) {
            if (pair.source > cur) list.push_back({cur, pair.source - 1});
            list.push_back({pair.target, pair.target});
            // succ stays put at the largest value, so without this flag the tail below would add
            // that folded source back.
            past_end = pair.source == k_u32_max;
            cur = succ(pair.source);
        }
        if (!past_end && cur <= r.hi) list.push_back({cur, r.hi});
    }
    return normalize(std::move(list));
}

bool RangeSet::contains(std::uint32_t cp) const noexcept {
    // Finds the first range starting above cp; only the one before it can hold cp.
    const auto it = std::ranges::upper_bound(m_ranges, cp, {}, &CodePointRange::lo);
    return it != m_ranges.begin() && cp <= std::prev(it)->hi;
}

}  // namespace js
