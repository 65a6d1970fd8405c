/*
 * Checks RangeSet, a set of code points kept as sorted, inclusive ranges that neither overlap nor
 * touch. Most inputs pass through normalize() first, since it establishes that form from arbitrary
 * lists, and the other operations are then checked to give results in the same form. Table tests
 * compare ranges as text, so a failing row shows its input and both results.
 */
#include "regexp/range_set.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace js {
namespace {

using Ranges = std::vector<CodePointRange>;

// Copies the set's ranges into a vector, which gives the tests an owned value they can compare and
// print.
Ranges ranges_of(const RangeSet& set) { return {set.ranges().begin(), set.ranges().end()}; }

// Writes ranges as text for readable failures: {{1, 3}, {9, 9}} becomes "(1,3)(9,9)", and no
// ranges give an empty text.
std::string show(const Ranges& ranges) {
    std::string out;
    for (const auto& r : ranges) out += "(" + std::to_string(r.lo) + "," + std::to_string(r.hi) + ")";
    return out;
}

// The largest value a bound can hold. Testing adjacency as hi + 1 would wrap to 0 here, so the row
// that uses it guards the merge step at this edge.
constexpr std::uint32_t k_u32_max = std::numeric_limits<std::uint32_t>::max();

TEST(RangeSet, Normalize) {
    struct Row {
        Ranges input;
        Ranges expected;
    };
    const Row rows[] = {
        // The reversed range is dropped; the adjacent ones merge.
        {{{5, 9}, {1, 3}, {4, 4}, {7, 2}}, {{1, 9}}},
        {{{1, 2}, {4, 5}}, {{1, 2}, {4, 5}}},
        {{}, {}},
        {{{3, 3}, {3, 3}, {2, 8}}, {{2, 8}}},
        // A range ending at the largest value absorbs every later one.
        {{{10, k_u32_max}, {20, 30}, {0, 5}}, {{0, 5}, {10, k_u32_max}}},
        // More than a handful, out of order.
        {{{90, 91}, {70, 71}, {50, 51}, {30, 31}, {10, 11}, {92, 95}, {72, 72}, {52, 53}, {32, 32}, {12, 12},
          {0, 0}, {1, 1}, {200, 100}, {60, 60}, {61, 69}, {40, 40}, {41, 41}, {20, 20}, {22, 22}, {21, 21},
          {80, 80}, {82, 82}},
         {{0, 1}, {10, 12}, {20, 22}, {30, 32}, {40, 41}, {50, 53}, {60, 72}, {80, 80}, {82, 82}, {90, 95}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(show(row.input));
        EXPECT_EQ(show(ranges_of(RangeSet::normalize(row.input))), show(row.expected));
    }
}

TEST(RangeSet, FromRange) {
    // Reversed bounds make an empty set, not an error.
    EXPECT_TRUE(RangeSet::from_range(0x61, 0x60).empty());
    EXPECT_EQ(ranges_of(RangeSet::from_range(0x61, 0x61)), (Ranges{{0x61, 0x61}}));
}

TEST(RangeSet, Complement) {
    struct Row {
        Ranges input;
        Ranges expected;
    };
    // The complement is taken within 0 to 0x10FFFF. In the last row the input touches both ends,
    // so only the gap 6 to 0x10FFFE remains and no empty range appears at either end.
    const Row rows[] = {
        {{{0x30, 0x39}}, {{0, 0x2F}, {0x3A, 0x10FFFF}}},
        {{{0, 0x10FFFF}}, {}},
        {{}, {{0, 0x10FFFF}}},
        {{{0, 5}, {0x10FFFF, 0x10FFFF}}, {{6, 0x10FFFE}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(show(row.input));
        EXPECT_EQ(show(ranges_of(RangeSet::complement(RangeSet::normalize(row.input)))), show(row.expected));
    }
}

TEST(RangeSet, DifferenceUnionIntersection) {
    const RangeSet upper = RangeSet::from_range(0x41, 0x5A);
    const RangeSet efg = RangeSet::from_range(0x45, 0x47);
    EXPECT_EQ(ranges_of(RangeSet::difference(upper, efg)), (Ranges{{0x41, 0x44}, {0x48, 0x5A}}));
    EXPECT_EQ(RangeSet::difference(upper, RangeSet{}), upper);
    EXPECT_TRUE(RangeSet::difference(RangeSet{}, upper).empty());
    EXPECT_TRUE(RangeSet::difference(efg, upper).empty());
    // 3 and 4 are neighbours, so the union must join the two ranges into one although they share
    // no member.
    EXPECT_EQ(ranges_of(RangeSet::union_of(RangeSet::from_range(1, 3), RangeSet::from_range(4, 9))),
              (Ranges{{1, 9}}));
    // One range may meet several of the other set: 20 to 30 overlaps 5 to 25 and also 28 to 45,
    // giving 20 to 25 and 28 to 30.
    const RangeSet a = RangeSet::normalize({{0, 10}, {20, 30}, {40, 50}});
    const RangeSet b = RangeSet::normalize({{5, 25}, {28, 45}});
    EXPECT_EQ(ranges_of(RangeSet::intersection(a, b)), (Ranges{{5, 10}, {20, 25}, {28, 30}, {40, 45}}));
}

TEST(RangeSet, CaseFold) {
    struct Row {
        Ranges input;
        Ranges expected;
    };
    // Folding replaces a code point by its folded form, so upper-case input leaves the set. The
    // results land out of order and must be normalized again: A and Z end up after the untouched
    // 0x5B to 0x5C.
    const Row rows[] = {
        {{{0x41, 0x5A}}, {{0x61, 0x7A}}},
        {{{0x61, 0x7A}}, {{0x61, 0x7A}}},
        {{{0x212A, 0x212A}}, {{0x6B, 0x6B}}},  // KELVIN SIGN
        // A and Z fold into the lower case; the rest of the range stays.
        {{{0x41, 0x41}, {0x5A, 0x5C}}, {{0x5B, 0x5C}, {0x61, 0x61}, {0x7A, 0x7A}}},
        {{{0x130, 0x130}}, {{0x130, 0x130}}},  // no simple folding
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(show(row.input));
        EXPECT_EQ(show(ranges_of(RangeSet::case_fold(RangeSet::normalize(row.input)))), show(row.expected));
    }
}

TEST(RangeSet, Contains) {
    // Probes both inclusive bounds, the values just outside them, a single-member range and the
    // empty set, the edges where a search over sorted ranges can go wrong.
    const RangeSet set = RangeSet::normalize({{10, 20}, {30, 30}});
    EXPECT_FALSE(set.contains(9));
    EXPECT_TRUE(set.contains(10));
    EXPECT_TRUE(set.contains(20));
    EXPECT_FALSE(set.contains(21));
    EXPECT_TRUE(set.contains(30));
    EXPECT_FALSE(set.contains(31));
    EXPECT_FALSE(RangeSet{}.contains(0));
}

}  // namespace
}  // namespace js
