/*
 * Checks the option parsing and resolving functions on plain C++ values, with no interpreter or
 * script involved. Text and numbers go in, and an empty optional or an error message comes back
 * for input that is refused. Names are checked by round trip over whole enums, while the other
 * rules use tables of rows, each traced by its text, value or name. The last test takes options
 * that are already read and resolves them into final difference settings. The tests share no state
 * and can run in any order.
 */
#include "temporal/options.hpp"
#include "same_double.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace js {
namespace {


// The loop casts indexes to units, so it relies on the enumerators running from 0 without gaps up
// to k_temporal_unit_count. Singular and plural names must both lead back to the same unit.
TEST(TemporalOptions, UnitNames) {
    for (std::size_t i = 0; i < k_temporal_unit_count; ++i) {
        const auto unit = static_cast<TemporalUnit>(i);
        SCOPED_TRACE(std::string(temporal_unit_name(unit)));
        EXPECT_EQ(temporal_unit_from_name(unit_info(unit).singular), unit);
        EXPECT_EQ(temporal_unit_from_name(unit_info(unit).plural), unit);
    }
    EXPECT_EQ(temporal_unit_from_name("days"), TemporalUnit::Day);
    EXPECT_FALSE(temporal_unit_from_name("Day").has_value());
    EXPECT_FALSE(temporal_unit_from_name("auto").has_value());
    EXPECT_FALSE(temporal_unit_from_name("").has_value());
    // A day is taken as 24 hours: 86,400 seconds times 1,000,000,000 nanoseconds.
    EXPECT_EQ(unit_length_ns(TemporalUnit::Day), 86'400'000'000'000);
    EXPECT_EQ(unit_length_ns(TemporalUnit::Microsecond), 1'000);
    EXPECT_EQ(larger_unit(TemporalUnit::Hour, TemporalUnit::Month), TemporalUnit::Month);
}

TEST(TemporalOptions, UnitOptionText) {
    struct Row {
        const char* text;
        AutoAllowed auto_allowed;
        UnitGroup group;
        // Compared only when error is null; in the failing rows it is a placeholder.
        std::optional<TemporalUnit> unit;  // none: auto
        const char* error;                 // null: accepted
    };
    const Row rows[] = {
        {"auto", AutoAllowed::Yes, UnitGroup::Any, std::nullopt, nullptr},
        {"auto", AutoAllowed::No, UnitGroup::Any, std::nullopt, "'auto' is not a valid unit for this option"},
        {"days", AutoAllowed::No, UnitGroup::Date, TemporalUnit::Day, nullptr},
        {"Day", AutoAllowed::No, UnitGroup::Any, std::nullopt, "invalid Temporal unit"},
        {"hours", AutoAllowed::Yes, UnitGroup::Date, std::nullopt, "Temporal unit is not allowed for this operation"},
        {"day", AutoAllowed::Yes, UnitGroup::Time, std::nullopt, "Temporal unit is not allowed for this operation"},
        {"nanosecond", AutoAllowed::Yes, UnitGroup::Time, TemporalUnit::Nanosecond, nullptr},
        {"years", AutoAllowed::No, UnitGroup::Any, TemporalUnit::Year, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        auto got = unit_option_from_text(row.text, row.auto_allowed, row.group);
        if (row.error != nullptr) {
            // Has to be an ASSERT, since error() may not be read from a result that holds a value.
            ASSERT_FALSE(got.has_value());
            EXPECT_EQ(got.error(), row.error);
        } else {
            ASSERT_TRUE(got.has_value());
            // The result holds an optional in turn: an accepted 'auto' is a present result with an
            // empty unit inside, which is different from a refusal.
            EXPECT_EQ(*got, row.unit);
        }
    }
}

TEST(TemporalOptions, RoundingModes) {
    for (std::size_t i = 0; i < k_rounding_mode_count; ++i) {
        const auto mode = static_cast<RoundingMode>(i);
        EXPECT_EQ(parse_rounding_mode(rounding_mode_name(mode)), mode);
    }
    EXPECT_FALSE(parse_rounding_mode("HalfEven").has_value());
    EXPECT_FALSE(parse_rounding_mode("half-even").has_value());
    // Negation keeps rounding consistent when the sign of a value flips: floor(-1.5) is -2, which
    // is -ceil(1.5). So floor and ceil swap, as do their half forms.
    EXPECT_EQ(negate_rounding_mode(RoundingMode::Floor), RoundingMode::Ceil);
    EXPECT_EQ(negate_rounding_mode(RoundingMode::Ceil), RoundingMode::Floor);
    EXPECT_EQ(negate_rounding_mode(RoundingMode::HalfCeil), RoundingMode::HalfFloor);
    EXPECT_EQ(negate_rounding_mode(RoundingMode::HalfFloor), RoundingMode::HalfCeil);
    // These modes treat positive and negative values alike, so a change of sign needs no other
    // mode.
    for (RoundingMode kept : {RoundingMode::Expand, RoundingMode::Trunc, RoundingMode::HalfExpand,
                              RoundingMode::HalfTrunc, RoundingMode::HalfEven})
        EXPECT_EQ(negate_rounding_mode(kept), kept);
}

TEST(TemporalOptions, SimpleOptionTexts) {
    EXPECT_EQ(parse_overflow("constrain"), Overflow::Constrain);
    EXPECT_EQ(parse_overflow("reject"), Overflow::Reject);
    EXPECT_FALSE(parse_overflow("Reject").has_value());
    EXPECT_EQ(parse_disambiguation("later"), Disambiguation::Later);
    EXPECT_FALSE(parse_disambiguation("latest").has_value());
    EXPECT_EQ(parse_offset_option("ignore"), OffsetOption::Ignore);
    EXPECT_FALSE(parse_offset_option("").has_value());
    struct Row {
        const char* text;
        const char* annotation;
    };
    for (const Row& row : {Row{"auto", ""}, Row{"never", ""}, Row{"always", "[u-ca=iso8601]"},
                           Row{"critical", "[!u-ca=iso8601]"}}) {
        SCOPED_TRACE(row.text);
        std::optional<ShowCalendar> show = parse_show_calendar(row.text);
        ASSERT_TRUE(show.has_value());
        EXPECT_EQ(calendar_annotation(*show), row.annotation);
    }
    EXPECT_FALSE(parse_show_calendar("ALWAYS").has_value());
    // The extra parentheses keep the preprocessor from splitting the braced value at its comma
    // into two macro arguments. The first flag is show and the second is critical.
    EXPECT_EQ(parse_show_time_zone_name("auto"), (ShowTimeZoneName{true, false}));
    EXPECT_EQ(parse_show_time_zone_name("never"), (ShowTimeZoneName{false, false}));
    EXPECT_EQ(parse_show_time_zone_name("critical"), (ShowTimeZoneName{true, true}));
    EXPECT_FALSE(parse_show_time_zone_name("always").has_value());
}

TEST(TemporalOptions, NumericOptions) {
    struct Row {
        double value;
        std::optional<std::int64_t> increment;
    };
    // The fraction is dropped only for values from 1 to 1e9: 2.5 gives 2, but 0.99 and 1e9 + 0.5
    // are refused, the latter although it would cut down to 1e9.
    for (const Row& row : {Row{2.5, 2}, Row{1.9, 1}, Row{1, 1}, Row{1e9, 1'000'000'000}, Row{1e9 + 0.5, std::nullopt},
                           Row{1e9 + 1, std::nullopt}, Row{0, std::nullopt}, Row{0.99, std::nullopt},
                           Row{k_nan, std::nullopt}, Row{k_inf, std::nullopt}, Row{-k_inf, std::nullopt}}) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(rounding_increment_from_number(row.value), row.increment);
    }
    struct DigitsRow {
        double value;
        std::optional<std::uint8_t> digits;
    };
    // Both ends are tested with fractions: 9.7 gives 9, while -0.5 is refused and doesn't become
    // 0.
    for (const DigitsRow& row : {DigitsRow{9.7, 9}, DigitsRow{0, 0}, DigitsRow{3, 3}, DigitsRow{-0.5, std::nullopt},
                                 DigitsRow{10, std::nullopt}, DigitsRow{k_nan, std::nullopt},
                                 DigitsRow{k_inf, std::nullopt}}) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(fractional_second_digits_from_number(row.value), row.digits);
    }
}

TEST(TemporalOptions, DifferenceSettings) {
    struct Row {
        const char* name;
        // Its values are listed as largest unit, increment, mode, smallest unit, whereas expected
        // lists largest, smallest, mode, increment. Keep the two orders apart when adding a row.
        DifferenceOptions read;
        DifferenceOperation operation;
        TemporalUnit fallback_smallest;
        TemporalUnit default_largest;
        DifferenceSettings expected;
        const char* error;
    };
    using U = TemporalUnit;
    using M = RoundingMode;
    constexpr auto since = DifferenceOperation::Since;
    constexpr auto until = DifferenceOperation::Until;
    const char* k_order = "largestUnit cannot be smaller than smallestUnit";
    const char* k_increment = "roundingIncrement must evenly divide and be below the smallestUnit maximum";
    // Empty read options resolve to trunc and an increment of 1. Rows that expect an error leave
    // expected empty, as it isn't compared. An explicit largest unit below the smallest is an
    // error, while a missing one is raised to match, as with smallest year over a default of day.
    const Row rows[] = {
        {"defaults of PlainTime", {}, until, U::Nanosecond, U::Hour, {U::Hour, U::Nanosecond, M::Trunc, 1}, nullptr},
        {"since negates floor", {std::nullopt, 1, M::Floor, std::nullopt}, since, U::Nanosecond, U::Hour,
         {U::Hour, U::Nanosecond, M::Ceil, 1}, nullptr},
        {"since keeps halfEven", {std::nullopt, 1, M::HalfEven, std::nullopt}, since, U::Nanosecond, U::Hour,
         {U::Hour, U::Nanosecond, M::HalfEven, 1}, nullptr},
        {"minutes by 7", {std::nullopt, 7, M::Trunc, U::Minute}, until, U::Nanosecond, U::Hour, {}, k_increment},
        {"minutes by 15", {std::nullopt, 15, M::Trunc, U::Minute}, until, U::Nanosecond, U::Hour,
         {U::Hour, U::Minute, M::Trunc, 15}, nullptr},
        {"hours by 24", {std::nullopt, 24, M::Trunc, U::Hour}, until, U::Nanosecond, U::Hour, {}, k_increment},
        {"hours by 12", {std::nullopt, 12, M::Trunc, U::Hour}, until, U::Nanosecond, U::Hour,
         {U::Hour, U::Hour, M::Trunc, 12}, nullptr},
        {"days by 1e9 on PlainDate", {std::nullopt, 1'000'000'000, M::Trunc, U::Day}, until, U::Day, U::Day,
         {U::Day, U::Day, M::Trunc, 1'000'000'000}, nullptr},
        {"largest second, smallest hour", {U::Second, 1, M::Trunc, U::Hour}, until, U::Nanosecond, U::Hour, {},
         k_order},
        {"auto largest follows smallest year", {std::nullopt, 1, M::Trunc, U::Year}, until, U::Day, U::Day,
         {U::Year, U::Year, M::Trunc, 1}, nullptr},
        {"PlainYearMonth defaults", {}, since, U::Month, U::Year, {U::Year, U::Month, M::Trunc, 1}, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto got = resolve_difference_settings(row.read, row.operation, row.fallback_smallest, row.default_largest);
        if (row.error != nullptr) {
            ASSERT_FALSE(got.has_value());
            EXPECT_EQ(got.error(), row.error);
        } else {
            // The streamed error() is evaluated only when the assertion fails, which is when the
            // result holds an error.
            ASSERT_TRUE(got.has_value()) << got.error();
            EXPECT_EQ(*got, row.expected);
        }
    }
}

}  // namespace
}  // namespace js
