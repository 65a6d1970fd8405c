/*
 * Tests the arithmetic on ten-field duration records with tables of literal cases. Days and
 * smaller fields fold into one 128-bit count of nanoseconds, the count is rounded to a multiple of
 * a unit, and balancing splits it back into fields from a chosen largest unit down. Records are
 * mostly compared bit by bit, because a zero field has to come out as +0 and == would let −0 pass.
 * The limit behind many cases is a total below 2^53 seconds, and rounding a time duration past it
 * gives an empty optional.
 */
#include "temporal/duration_arithmetic.hpp"
#include "same_double.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <string>

namespace js {
namespace {


// Date fields must be given and time fields default to zero, so a row names little more than what
// it tests. The values go into DurationRecord by position, so the parameter order has to match the
// order of its fields. Nothing is checked here, which lets rows carry NaN, infinities and mixed
// signs.
DurationRecord record(double y, double mo, double w, double d, double h = 0, double mi = 0, double s = 0,
                      double ms = 0, double us = 0, double ns = 0) {
    return DurationRecord{y, mo, w, d, h, mi, s, ms, us, ns};
}

// An empty optional becomes "none", which no number prints as, so a missing result and a wrong one
// both read clearly in a failed comparison.
std::string text(std::optional<Int128> value) { return value ? int128_to_string(*value) : "none"; }

// Years, months and weeks are each bounded below 2^32 in magnitude, while days and smaller fields
// are bounded together by their sum, below 2^53 = 9007199254740992 seconds. 104249991374 days are
// 9007199254713600 s, 27392 s short of that, so one more day goes past it.
TEST(DurationArithmetic, Validity) {
    struct Row {
        const char* name;
        DurationRecord duration;
        bool valid;
    };
    // Limits come in pairs, the last accepted value beside the first refused one. 9007199254740991
    // s plus 999999999 ns is one nanosecond under 2^53 s, and a further nanosecond reaches it.
    const Row rows[] = {
        {"years 2^32 - 1", record(4294967295.0, 0, 0, 0), true},
        {"years 2^32", record(4294967296.0, 0, 0, 0), false},
        {"years -2^32", record(-4294967296.0, 0, 0, 0), false},
        {"months 2^32 - 1", record(0, 4294967295.0, 0, 0), true},
        {"months 2^32", record(0, 4294967296.0, 0, 0), false},
        {"weeks 2^32 - 1", record(0, 0, -4294967295.0, 0), true},
        {"weeks 2^32", record(0, 0, 4294967296.0, 0), false},
        {"mixed signs", record(1, 0, 0, -1), false},
        {"mixed signs late", record(0, 0, 0, 0, 1, 0, 0, 0, 0, -1), false},
        {"one sign", record(1, 0, 0, 0, 5), true},
        {"all zero", record(0, 0, 0, 0), true},
        {"signed zeros", record(-0.0, 0, -0.0, 0, 0, -0.0, 0, 0, 0, 0), true},
        {"days at the limit", record(0, 0, 0, 104249991374.0), true},
        {"days past the limit", record(0, 0, 0, 104249991375.0), false},
        {"negative days past the limit", record(0, 0, 0, -104249991375.0), false},
        {"seconds and nanoseconds at the limit", record(0, 0, 0, 0, 0, 0, 9007199254740991.0, 0, 0, 999999999), true},
        {"one nanosecond more", record(0, 0, 0, 0, 0, 0, 9007199254740991.0, 0, 0, 1000000000), false},
        {"NaN", record(0, 0, 0, 0, k_nan), false},
        {"infinite", record(0, 0, 0, 0, 0, 0, 0, 0, 0, -k_inf), false},
        {"product overflows 128 bits", record(0, 0, 0, 0, 1e300), false},
        {"sum overflows 128 bits", record(0, 0, 0, 0, 0, 0, 0, 1e31, 1e32, 0), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(is_valid_duration(row.duration), row.valid);
    }
}

// The answer is the largest unit whose field is not zero, whatever its sign: 3 weeks and 2 hours
// give Week. NaN compares unequal to zero, so a NaN in minutes still gives Minute.
TEST(DurationArithmetic, DefaultLargestUnit) {
    EXPECT_EQ(default_largest_unit(record(0, 0, 0, 0, 0, 0, 0, 0, 0, 5)), TemporalUnit::Nanosecond);
    EXPECT_EQ(default_largest_unit(record(0, 0, 0, 0, 0, 0, 0, 0, 1)), TemporalUnit::Microsecond);
    EXPECT_EQ(default_largest_unit(record(0, 0, 3, 0, 2)), TemporalUnit::Week);
    EXPECT_EQ(default_largest_unit(record(0, 0, 0, 0, 0, k_nan)), TemporalUnit::Minute);
    EXPECT_EQ(default_largest_unit(record(-1, 0, 0, 0)), TemporalUnit::Year);
}

// Folding moves days into the time count at 24 hours each and leaves zero days in the date part.
// The first record gives 86400 + 3600 + 60 + 1 = 90061 s and 1001001 ns. Days and time may have
// opposite signs here, unlike in is_valid_duration: the last case is 9007199254713600 −
// 9007199254740991 = −27391 s, and its expected text is that number followed by nine zeros.
TEST(DurationArithmetic, TimeDurationFromFields) {
    std::optional<InternalDuration> folded = time_duration_from_fields(record(1, 2, 3, 1, 1, 1, 1, 1, 1, 1));
    // Fatal, because the lines below dereference the optional.
    ASSERT_TRUE(folded.has_value());
    EXPECT_EQ(folded->date, (DateDuration{1, 2, 3, 0}));
    EXPECT_EQ(text(folded->time), "90061001001001");
    EXPECT_EQ(text(time_duration_from_fields(record(0, 0, 0, -2, -1))->time), "-176400000000000");
    // Days alone past the limit, time alone past it, and calendar fields
    // that are not valid.
    EXPECT_FALSE(time_duration_from_fields(record(0, 0, 0, 104249991375.0)).has_value());
    // 2^53 seconds is the first whole second past the limit.
    EXPECT_FALSE(time_duration_from_fields(record(0, 0, 0, 0, 0, 0, 9007199254740992.0)).has_value());
    // The time is zero here, so the refusal comes from the years field alone: calendar fields are
    // checked although they add nothing to the time.
    EXPECT_FALSE(time_duration_from_fields(record(4294967296.0, 0, 0, 0)).has_value());
    EXPECT_FALSE(time_duration_from_fields(record(0, 0, 0, 0, 1e300)).has_value());
    // Days and time that cancel are fine even when each is large.
    EXPECT_EQ(text(time_duration_from_fields(record(0, 0, 0, 104249991374.0, 0, 0, -9007199254740991.0))->time),
              std::to_string(104249991374LL * 86400 - 9007199254740991LL) + "000000000");
}

// Compares bit patterns, so 0.0 and −0.0 differ although == calls them equal.
bool same(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// One count is split with each largest unit in turn, and what would belong to larger fields stays
// in that unit: 90061 s is 1 day 1 h 1 min 1 s, or 25 h 1 min 1 s, or 1501 min 1 s. Year gives the
// same fields as Day, so a time count never carries further than days.
TEST(DurationArithmetic, BalanceTimeDuration) {
    const Int128 t = 90'061'001'001'001;
    struct Row {
        TemporalUnit largest;
        DurationRecord expected;
    };
    const Row rows[] = {
        {TemporalUnit::Day, record(0, 0, 0, 1, 1, 1, 1, 1, 1, 1)},
        {TemporalUnit::Year, record(0, 0, 0, 1, 1, 1, 1, 1, 1, 1)},
        {TemporalUnit::Hour, record(0, 0, 0, 0, 25, 1, 1, 1, 1, 1)},
        {TemporalUnit::Minute, record(0, 0, 0, 0, 0, 1501, 1, 1, 1, 1)},
        {TemporalUnit::Second, record(0, 0, 0, 0, 0, 0, 90061, 1, 1, 1)},
        {TemporalUnit::Millisecond, record(0, 0, 0, 0, 0, 0, 0, 90061001, 1, 1)},
        {TemporalUnit::Microsecond, record(0, 0, 0, 0, 0, 0, 0, 0, 90061001001, 1)},
        {TemporalUnit::Nanosecond, record(0, 0, 0, 0, 0, 0, 0, 0, 0, 90061001001001)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(temporal_unit_name(row.largest)));
        // The negative pass reuses the rows, so splitting has to truncate toward zero: −25 h is −1
        // day −1 h, not −2 days +23 h.
        for (int sign : {1, -1}) {
            const DurationRecord got = balance_time_duration({}, t * sign, row.largest);
            // Copied out in field order so that the index in the trace identifies the field, from
            // 0 for years to 9 for nanoseconds.
            const double fields[10] = {got.years,   got.months,  got.weeks,        got.days,         got.hours,
                                       got.minutes, got.seconds, got.milliseconds, got.microseconds, got.nanoseconds};
            const DurationRecord& e = row.expected;
            const double wanted[10] = {e.years,   e.months,  e.weeks,        e.days,         e.hours,
                                       e.minutes, e.seconds, e.milliseconds, e.microseconds, e.nanoseconds};
            for (int i = 0; i < 10; ++i) {
                SCOPED_TRACE(i);
                // Negated fields, but a zero field is +0 either way.
                const double expected = wanted[i] == 0 ? 0.0 : wanted[i] * sign;
                // Without the zero test above, 0 * −1 would give −0.0 and same() would reject the
                // +0 that balancing returns.
                EXPECT_TRUE(same(fields[i], expected)) << fields[i] << " vs " << expected;
            }
        }
    }
    // The date part is kept; balanced days are added to the given days.
    const DurationRecord with_date = balance_time_duration({1, 2, 3, 4}, Int128{36} * k_ns_per_hour, TemporalUnit::Week);
    // 36 hours carry one day, so 4 days become 5 with 12 hours left. Although the largest unit is
    // Week, weeks stay 3: days are not gathered into weeks.
    EXPECT_EQ(with_date.years, 1);
    EXPECT_EQ(with_date.months, 2);
    EXPECT_EQ(with_date.weeks, 3);
    EXPECT_EQ(with_date.days, 5);
    EXPECT_EQ(with_date.hours, 12);
}

// Whole-second results of rounding −2.5, −1.5, −1.2, 1.2, 1.5 and 2.5 s to
// one second under each mode.
struct ModeRow {
    RoundingMode mode;
    // Whole seconds, each for the input at the same index of k_inputs_ms.
    int results[6];
};
// The .5 values are ties with an odd or an even whole part, which sets HalfEven apart from the
// other half modes. The 1.2 values are not ties, so the half modes all agree on them and the
// directed modes differ.
constexpr Int128 k_inputs_ms[6] = {-2500, -1500, -1200, 1200, 1500, 2500};

// A duration is rounded by its magnitude, so Expand and Trunc mean away from zero and toward it:
// −1.2 s gives −2 s and −1 s. Ceil and Floor keep their direction on the number line and give −1 s
// and −2 s.
TEST(DurationArithmetic, RoundTimeDurationByMagnitude) {
    const ModeRow rows[] = {
        {RoundingMode::Ceil, {-2, -1, -1, 2, 2, 3}},       {RoundingMode::Floor, {-3, -2, -2, 1, 1, 2}},
        {RoundingMode::Expand, {-3, -2, -2, 2, 2, 3}},     {RoundingMode::Trunc, {-2, -1, -1, 1, 1, 2}},
        {RoundingMode::HalfCeil, {-2, -1, -1, 1, 2, 3}},   {RoundingMode::HalfFloor, {-3, -2, -1, 1, 1, 2}},
        {RoundingMode::HalfExpand, {-3, -2, -1, 1, 2, 3}}, {RoundingMode::HalfTrunc, {-2, -1, -1, 1, 1, 2}},
        {RoundingMode::HalfEven, {-2, -2, -1, 1, 2, 2}},
    };
    for (const ModeRow& row : rows) {
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(std::string(rounding_mode_name(row.mode)) + " " + int128_to_string(k_inputs_ms[i]) + " ms");
            const Int128 input = k_inputs_ms[i] * 1'000'000;
            EXPECT_EQ(text(round_time_duration_to_increment(input, 1, TemporalUnit::Second, row.mode)),
                      int128_to_string(Int128{row.results[i]} * 1'000'000'000));
            // The same table holds with a negative divisor, so its sign has no effect. The result
            // is the rounded multiple and not the quotient: −2.5 s under HalfEven gives
            // −2000000000.
            EXPECT_EQ(text(apply_rounding_mode(input, -1'000'000'000, row.mode)),
                      int128_to_string(Int128{row.results[i]} * 1'000'000'000));
        }
    }
    EXPECT_EQ(text(round_time_duration_to_increment(7, 1, TemporalUnit::Week, RoundingMode::Trunc)), "none");
    EXPECT_EQ(text(round_time_duration_to_increment(7, 1, TemporalUnit::Year, RoundingMode::Trunc)), "none");
    // Rounding up past the limit answers nothing; down stays within it.
    EXPECT_EQ(text(round_time_duration_to_increment(MAX_TIME_DURATION, 1, TemporalUnit::Second, RoundingMode::Ceil)),
              "none");
    EXPECT_EQ(text(round_time_duration_to_increment(-MAX_TIME_DURATION, 1, TemporalUnit::Second, RoundingMode::Floor)),
              "none");
    // The maximum is one nanosecond short of 2^53 s, so Trunc drops 999999999 ns and lands on 2^53
    // − 1 seconds, while Ceil would land on 2^53 s, which is already too large.
    EXPECT_EQ(text(round_time_duration_to_increment(MAX_TIME_DURATION, 1, TemporalUnit::Second, RoundingMode::Trunc)),
              "9007199254740991000000000");
    // Increments of days, and a zero divisor taken as one.
    EXPECT_EQ(text(round_time_duration_to_increment(Int128{5} * k_ns_per_day, 2, TemporalUnit::Day,
                                                    RoundingMode::HalfEven)),
              int128_to_string(Int128{4} * k_ns_per_day));
    // Every integer is a multiple of one, so even Expand leaves −17 as it is.
    EXPECT_EQ(text(apply_rounding_mode(-17, 0, RoundingMode::Expand)), "-17");
}

// An epoch time is a point on a line, so zero has no special role: Expand acts as Ceil, Trunc as
// Floor, HalfExpand as HalfCeil and HalfTrunc as HalfFloor. −1.2 s under Trunc therefore gives −2
// s, where a duration gives −1 s. The other five rows equal those of the duration table.
TEST(DurationArithmetic, RoundEpochNanosecondsOnTheNumberLine) {
    const ModeRow rows[] = {
        {RoundingMode::Ceil, {-2, -1, -1, 2, 2, 3}},       {RoundingMode::Floor, {-3, -2, -2, 1, 1, 2}},
        {RoundingMode::Expand, {-2, -1, -1, 2, 2, 3}},     {RoundingMode::Trunc, {-3, -2, -2, 1, 1, 2}},
        {RoundingMode::HalfCeil, {-2, -1, -1, 1, 2, 3}},   {RoundingMode::HalfFloor, {-3, -2, -1, 1, 1, 2}},
        {RoundingMode::HalfExpand, {-2, -1, -1, 1, 2, 3}}, {RoundingMode::HalfTrunc, {-3, -2, -1, 1, 1, 2}},
        {RoundingMode::HalfEven, {-2, -2, -1, 1, 2, 2}},
    };
    for (const ModeRow& row : rows) {
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(std::string(rounding_mode_name(row.mode)) + " " + int128_to_string(k_inputs_ms[i]) + " ms");
            EXPECT_EQ(int128_to_string(
                          round_epoch_ns_to_increment(k_inputs_ms[i] * 1'000'000, 1, TemporalUnit::Second, row.mode)),
                      int128_to_string(Int128{row.results[i]} * 1'000'000'000));
        }
    }
    // −500 ns is halfway between −1000 and 0. HalfExpand takes the later point and HalfTrunc the
    // earlier one.
    EXPECT_EQ(int128_to_string(round_epoch_ns_to_increment(-500, 1, TemporalUnit::Microsecond, RoundingMode::HalfExpand)),
              "0");
    EXPECT_EQ(int128_to_string(round_epoch_ns_to_increment(-500, 1, TemporalUnit::Microsecond, RoundingMode::HalfTrunc)),
              "-1000");
    EXPECT_EQ(int128_to_string(round_epoch_ns_to_increment(-1, 1, TemporalUnit::Microsecond, RoundingMode::Trunc)),
              "-1000");
    // Units without a length count as one nanosecond.
    EXPECT_EQ(int128_to_string(round_epoch_ns_to_increment(-7, 1, TemporalUnit::Week, RoundingMode::Ceil)), "-7");
    // The limit is a whole number of days, so rounding up from one nanosecond below reaches it
    // exactly and does not overshoot.
    EXPECT_EQ(int128_to_string(round_epoch_ns_to_increment(k_epoch_ns_limit - 1, 1, TemporalUnit::Day,
                                                           RoundingMode::Ceil)),
              int128_to_string(k_epoch_ns_limit));
}

// The ten fields in order, for comparing records bit for bit.
std::array<double, 10> fields_of(const DurationRecord& d) {
    return {d.years, d.months, d.weeks, d.days, d.hours, d.minutes, d.seconds, d.milliseconds, d.microseconds,
            d.nanoseconds};
}

// Differences are not fatal, so one bad record reports each field that differs, with its index in
// the trace.
void expect_same_record(const DurationRecord& got, const DurationRecord& expected) {
    const std::array<double, 10> a = fields_of(got);
    const std::array<double, 10> b = fields_of(expected);
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(same(a[i], b[i])) << a[i] << " vs " << b[i];
    }
}

// Negation cannot be a plain sign flip, which would turn zero fields into −0 and fail the bitwise
// comparison. The sign is −1, 0 or 1 and no magnitude: 2 years give 1, and zeros of either sign
// give 0.
TEST(DurationArithmetic, NegationAndSign) {
    // Zero fields, −0 included, come out +0.
    expect_same_record(negate_duration_record(record(0, -0.0, 0, 3, 0, 0, 0, 0, 0, 1)),
                       record(0, 0, 0, -3, 0, 0, 0, 0, 0, -1));
    expect_same_record(negate_duration_record(record(-0.0, 0, 0, 0)), record(0, 0, 0, 0));
    struct Row {
        DurationRecord duration;
        int sign;
    };
    const Row rows[] = {
        {record(0, 0, 0, 0), 0},
        {record(-0.0, -0.0, 0, 0, 0, 0, 0, 0, 0, -0.0), 0},
        {record(0, 0, 0, 0, -3, -5), -1},
        {record(0, 0, 0, 0, 0, 0, 0, 0, 0, 1), 1},
        {record(2, 0, 0, 0), 1},
    };
    for (const Row& row : rows) EXPECT_EQ(duration_record_sign(row.duration), row.sign);
}

// Years, months and weeks are left out of the count, so the three fives of the first record change
// nothing. The largest record is about 9e24 ns, beyond 64-bit integers and the exact integer range
// of a double, so the sum needs 128 bits.
TEST(DurationArithmetic, DayTimeNanoseconds) {
    EXPECT_EQ(int128_to_string(day_time_nanoseconds(record(5, 5, 5, 1, 1, 1, 1, 1, 1, 1))), "90061001001001");
    EXPECT_EQ(int128_to_string(day_time_nanoseconds(record(0, 0, 0, -1, -23))),
              int128_to_string(-Int128{47} * k_ns_per_hour));
    // The largest valid record stays exact.
    EXPECT_EQ(day_time_nanoseconds(record(0, 0, 0, 0, 0, 0, 9007199254740991.0, 0, 0, 999999999)), MAX_TIME_DURATION);
}

TEST(DurationArithmetic, DifferenceToDurationRecord) {
    // 26 h and 5 ns balance to 1 day 2 h 5 ns, and that day joins the 3 of the date part to make
    // 4.
    const InternalDuration difference{{1, 2, 0, 3}, Int128{26} * k_ns_per_hour + 5};
    expect_same_record(difference_to_duration_record(difference, TemporalUnit::Year, DifferenceOperation::Until),
                       record(1, 2, 0, 4, 2, 0, 0, 0, 0, 5));
    // since negates every field; zero fields stay +0.
    expect_same_record(difference_to_duration_record(difference, TemporalUnit::Year, DifferenceOperation::Since),
                       record(-1, -2, 0, -4, -2, 0, 0, 0, 0, -5));
    expect_same_record(difference_to_duration_record(InternalDuration{{}, Int128{90} * k_ns_per_minute},
                                                     TemporalUnit::Minute, DifferenceOperation::Since),
                       record(0, 0, 0, 0, 0, -90));
    // A zero difference is where a plain sign flip would show up as −0 in the fields.
    expect_same_record(difference_to_duration_record(InternalDuration{}, TemporalUnit::Day, DifferenceOperation::Since),
                       record(0, 0, 0, 0));
}

// The count is rounded to the smallest unit and the rounded count is then split from the largest
// unit down. Splitting first would leave a rounded-up remainder with no way to carry into larger
// fields.
TEST(DurationArithmetic, RoundTimeDurationToFields) {
    const Int128 hours36 = Int128{36} * k_ns_per_hour;
    struct Row {
        const char* name;
        Int128 time;
        std::int64_t increment;
        TemporalUnit smallest;
        TemporalUnit largest;
        RoundingMode mode;
        DurationRecord expected;
    };
    // 36 h is a tie at 1.5 days, so halfEven gives 2 and halfTrunc 1. 5 days are 2.5 steps of 2
    // days; halfEven takes 2 steps, hence 4 days. In the last row 1 day 8 min is 1448 min, between
    // 1440 and 1455, and 8 is more than half of 15, so it goes up.
    const Row rows[] = {
        {"36 h to days, halfEven", hours36, 1, TemporalUnit::Day, TemporalUnit::Day, RoundingMode::HalfEven,
         record(0, 0, 0, 2)},
        {"36 h to days, halfTrunc", hours36, 1, TemporalUnit::Day, TemporalUnit::Day, RoundingMode::HalfTrunc,
         record(0, 0, 0, 1)},
        {"-36 h to days, floor", -hours36, 1, TemporalUnit::Day, TemporalUnit::Day, RoundingMode::Floor,
         record(0, 0, 0, -2)},
        {"5 days to 2 days, halfEven", Int128{5} * k_ns_per_day, 2, TemporalUnit::Day, TemporalUnit::Day,
         RoundingMode::HalfEven, record(0, 0, 0, 4)},
        {"25 h balanced to a day", Int128{25} * k_ns_per_hour, 1, TemporalUnit::Nanosecond, TemporalUnit::Day,
         RoundingMode::HalfExpand, record(0, 0, 0, 1, 1)},
        {"90 min to hours, kept as hours", Int128{90} * k_ns_per_minute, 1, TemporalUnit::Hour, TemporalUnit::Hour,
         RoundingMode::HalfExpand, record(0, 0, 0, 0, 2)},
        {"1 day to 15 minutes, largest minute", k_ns_per_day + 8 * k_ns_per_minute, 15, TemporalUnit::Minute,
         TemporalUnit::Minute, RoundingMode::HalfExpand, record(0, 0, 0, 0, 0, 1455)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::optional<DurationRecord> got =
            round_time_duration_to_fields(row.time, row.increment, row.smallest, row.largest, row.mode);
        // Fatal, since an empty result must not be dereferenced; a failure ends the whole test and
        // not just this row.
        ASSERT_TRUE(got.has_value());
        expect_same_record(*got, row.expected);
    }
    // Rounding up past the largest time duration has no result.
    EXPECT_FALSE(round_time_duration_to_fields(MAX_TIME_DURATION, 1, TemporalUnit::Day, TemporalUnit::Day,
                                               RoundingMode::Ceil)
                     .has_value());
    EXPECT_FALSE(round_time_duration_to_fields(MAX_TIME_DURATION, 1, TemporalUnit::Hour, TemporalUnit::Day,
                                               RoundingMode::Expand)
                     .has_value());
}

}  // namespace
}  // namespace js
