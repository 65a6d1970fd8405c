// Differences of exact times in time units: the until direction, the
// spread from the largest unit down, the refusal past the largest time
// duration, and negation that never leaves a −0 field behind.

#include "temporal/exact_time_difference.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "temporal/duration_arithmetic.hpp"

namespace js {
namespace {

TEST(ExactTimeDifference, SpreadsFromTheLargestUnit) {
    const DifferenceSettings hours{TemporalUnit::Hour, TemporalUnit::Nanosecond, RoundingMode::Trunc, 1};
    const std::optional<DurationRecord> d = difference_exact_time(0, 3'661'000'000'001, hours);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->hours, 1);
    EXPECT_EQ(d->minutes, 1);
    EXPECT_EQ(d->seconds, 1);
    EXPECT_EQ(d->nanoseconds, 1);

    const DifferenceSettings seconds{TemporalUnit::Second, TemporalUnit::Second, RoundingMode::Floor, 1};
    const std::optional<DurationRecord> back = difference_exact_time(1'500'000'000, 0, seconds);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->seconds, -2);
}

TEST(ExactTimeDifference, RefusesARoundingPastTheLargestTimeDuration) {
    const DifferenceSettings exact{TemporalUnit::Second, TemporalUnit::Nanosecond, RoundingMode::Trunc, 1};
    EXPECT_TRUE(difference_exact_time(0, MAX_TIME_DURATION, exact));
    const DifferenceSettings up{TemporalUnit::Second, TemporalUnit::Second, RoundingMode::Ceil, 1};
    EXPECT_FALSE(difference_exact_time(0, MAX_TIME_DURATION, up));
}

TEST(ExactTimeDifference, NegationKeepsZerosPositive) {
    const DurationRecord d = negate_duration_record(DurationRecord{0, 0, 0, 0, 1, 0, -2, 0, 0, 0});
    EXPECT_EQ(d.hours, -1);
    EXPECT_EQ(d.seconds, 2);
    for (const double field : {d.years, d.months, d.weeks, d.days, d.minutes, d.milliseconds, d.microseconds,
                               d.nanoseconds})
        EXPECT_FALSE(std::signbit(field));
}

}  // namespace
}  // namespace js
