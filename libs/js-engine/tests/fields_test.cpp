/*
 * Calls the field conversions directly from C++, without running a script: numbers, month with
 * monthCode, calendar names and time zone texts. Most tests walk a table whose rows hold either an
 * expected value or an error. Errors are first flattened by outcome() to one string, so kind and
 * message are compared together. The number tests go from the single conversions to the choice
 * between them by field code, and then to the narrowing that the month test relies on for its
 * extreme values.
 */
#include "temporal/fields.hpp"
#include "same_double.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace js {
namespace {


// "RangeError: text" for an error, "ok" otherwise.
template <class T>
std::string outcome(const JsExpected<T>& result) {
    // The value itself is not touched, so the template also serves JsExpected<void>.
    if (result) return "ok";
    const auto* thrown = result.error().thrown_if();
    // An error may hold no thrown exception, and a thrown exception may not be a native error.
    // Both give a text that no row expects, so the test fails with a message instead of following
    // a null pointer. The first check must stay first, as the second one dereferences thrown.
    if (thrown == nullptr || thrown->exception.native_if() == nullptr) return "not a native error";
    const Exception::Native& native = *thrown->exception.native_if();
    return std::string(error_kind_name(native.kind)) + ": " + native.message;
}

TEST(TemporalFields, FieldTablesFollowReadOrder) {
    const auto names = [](std::span<const TemporalFieldCode> list) {
        std::string out;
        // Each name is followed by a space, hence the one at the end of the expected strings.
        for (const TemporalFieldCode code : list) out += std::string(field_info(code).property) + " ";
        return out;
    };
    EXPECT_EQ(names(DATE_FIELDS), "day month monthCode year ");
    EXPECT_EQ(names(DATE_TIME_FIELDS),
              "day hour microsecond millisecond minute month monthCode nanosecond second year ");
    EXPECT_EQ(names(YEAR_MONTH_FIELDS), "month monthCode year ");
    TemporalFields fields;
    for (const TemporalFieldCode code : DATE_TIME_FIELDS) {
        std::optional<double>* slot = numeric_field(fields, code);
        // monthCode is text and has no numeric slot, so a null pointer is right for that code and
        // wrong for every other one in the table.
        EXPECT_EQ(slot == nullptr, code == TemporalFieldCode::MonthCode);
        if (slot != nullptr) *slot = static_cast<double>(static_cast<int>(code));
    }
    // Each slot was filled with the number of its own code, so a code mapped to the wrong slot
    // shows up here. An empty optional does not equal 0, so the year must really have been
    // written.
    EXPECT_EQ(fields.year, 0);
    EXPECT_EQ(fields.day, 3);
    EXPECT_EQ(fields.nanosecond, 9);
}

TEST(TemporalFields, NumberConversions) {
    constexpr const char* k_finite = "RangeError: Temporal value must be a finite integer";
    constexpr const char* k_positive = "RangeError: Temporal field must be a positive integer";
    constexpr const char* k_duration = "RangeError: Temporal.Duration field must be an integer";
    enum class Kind { Integer, Positive, Duration };
    struct Row {
        Kind kind;
        double value;
        double expected;  // when accepted
        const char* error;
    };
    const Row rows[] = {
        {Kind::Integer, 2024.9, 2024, nullptr},
        {Kind::Integer, -2024.9, -2024, nullptr},
        {Kind::Integer, 1e300, 1e300, nullptr},
        {Kind::Integer, k_inf, 0, k_finite},
        {Kind::Integer, -k_inf, 0, k_finite},
        {Kind::Integer, k_nan, 0, k_finite},
        {Kind::Positive, 3, 3, nullptr},
        {Kind::Positive, 1.9, 1, nullptr},
        {Kind::Positive, 0, 0, k_positive},
        {Kind::Positive, 0.5, 0, k_positive},
        {Kind::Positive, 0.9, 0, k_positive},
        {Kind::Positive, -0.0, 0, k_positive},
        {Kind::Positive, -3, 0, k_positive},
        {Kind::Positive, k_inf, 0, k_finite},
        {Kind::Duration, 3, 3, nullptr},
        {Kind::Duration, 2.0, 2, nullptr},
        {Kind::Duration, -7, -7, nullptr},
        {Kind::Duration, 1.5, 0, k_duration},
        {Kind::Duration, k_nan, 0, k_duration},
        {Kind::Duration, k_inf, 0, k_duration},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(static_cast<int>(row.kind)) + " " + std::to_string(row.value));
        const JsExpected<double> got = row.kind == Kind::Integer    ? temporal_integer_from_number(row.value)
                                       : row.kind == Kind::Positive ? positive_temporal_field_from_number(row.value)
                                                                    : duration_field_integer_from_number(row.value);
        if (row.error != nullptr) {
            EXPECT_EQ(outcome(got), row.error);
        } else {
            ASSERT_TRUE(got.has_value()) << outcome(got);
            // This comparison treats −0 and +0 as equal, which is why the sign of zero is checked
            // separately after the loop.
            EXPECT_EQ(*got, row.expected);
        }
    }
    // −0.5 truncates to −0; a duration field's −0 becomes +0.
    EXPECT_TRUE(std::signbit(*temporal_integer_from_number(-0.5)));
    EXPECT_FALSE(std::signbit(*duration_field_integer_from_number(-0.0)));
    EXPECT_EQ(outcome(convert_field_number(TemporalFieldCode::Day, 0.5)), k_positive);
    // The field code picks the rule: a day must be positive, while an hour is only cut to an
    // integer, so −0.5 becomes a zero and passes.
    EXPECT_EQ(*convert_field_number(TemporalFieldCode::Hour, -0.5), 0);
}

// Years, months and days reach the validity tests as saturated 32-bit
// integers: an enormous value must not wrap into a plausible one.
TEST(TemporalFields, NarrowingToThirtyTwoBits) {
    // 4294967297 is 2^32 + 1 and would wrap to 1, a believable month or day; it has to become
    // INT32_MAX. NaN becomes 0.
    const std::pair<double, std::int32_t> rows[] = {
        {2024.9, 2024},       {-2.7, -2},         {k_nan, 0},         {4294967297.0, INT32_MAX},
        {1e300, INT32_MAX},   {-1e300, INT32_MIN}, {k_inf, INT32_MAX}, {-2147483648.5, INT32_MIN},
    };
    for (const auto& [value, expected] : rows) EXPECT_EQ(int32_from_double(value), expected) << value;
}

// A code that is well formed but not in the ISO calendar (M13, M05L, even M00L) gets a different
// message from a malformed one, and M00 counts as malformed. A month beside a code is cut first,
// so 3.7 agrees with M03. A month alone is narrowed but not checked against 1 to 12: 13 and −5
// come back as they are, and 1e12 as INT32_MAX.
TEST(TemporalFields, MonthAndMonthCode) {
    struct Row {
        std::optional<double> month;
        std::optional<std::string_view> code;
        std::optional<std::int32_t> expected;
        const char* error;
    };
    constexpr const char* k_invalid = "RangeError: invalid monthCode";
    constexpr const char* k_iso = "RangeError: invalid monthCode for the ISO 8601 calendar";
    const Row rows[] = {
        {std::nullopt, "M01", 1, nullptr},
        {std::nullopt, "M12", 12, nullptr},
        {3, "M03", 3, nullptr},
        {3.7, "M03", 3, nullptr},
        {std::nullopt, "M13", std::nullopt, k_iso},
        {std::nullopt, "M99", std::nullopt, k_iso},
        {std::nullopt, "M05L", std::nullopt, k_iso},
        {std::nullopt, "M00L", std::nullopt, k_iso},
        {std::nullopt, "M00", std::nullopt, k_invalid},
        {std::nullopt, "m01", std::nullopt, k_invalid},
        {std::nullopt, "M1", std::nullopt, k_invalid},
        {std::nullopt, "M01X", std::nullopt, k_invalid},
        {std::nullopt, "M001", std::nullopt, k_invalid},
        {std::nullopt, "3", std::nullopt, k_invalid},
        {std::nullopt, "", std::nullopt, k_invalid},
        {4, "M03", std::nullopt, "RangeError: month does not match monthCode"},
        {k_nan, "M01", std::nullopt, "RangeError: month does not match monthCode"},
        // Judged before the month is compared.
        {4, "M13", std::nullopt, k_iso},
        {13, std::nullopt, 13, nullptr},
        {-5, std::nullopt, -5, nullptr},
        {k_nan, std::nullopt, 0, nullptr},
        {1e12, std::nullopt, INT32_MAX, nullptr},
        {-k_inf, std::nullopt, INT32_MIN, nullptr},
        {std::nullopt, std::nullopt, std::nullopt, "TypeError: missing required Temporal field: month or monthCode"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.code.value_or("(no code)")) + " month " +
                     (row.month ? std::to_string(*row.month) : "(none)"));
        const JsExpected<std::int32_t> got = resolve_month_and_month_code(row.month, row.code);
        if (row.error != nullptr) {
            EXPECT_EQ(outcome(got), row.error);
        } else {
            ASSERT_TRUE(got.has_value()) << outcome(got);
            EXPECT_EQ(*got, *row.expected);
        }
    }
}

// Letter case is ignored, but nothing is trimmed: one trailing space makes the name unsupported.
TEST(TemporalFields, BagCalendarText) {
    EXPECT_EQ(outcome(check_bag_calendar_text("iso8601")), "ok");
    EXPECT_EQ(outcome(check_bag_calendar_text("ISO8601")), "ok");
    EXPECT_EQ(outcome(check_bag_calendar_text("Iso8601")), "ok");
    EXPECT_EQ(outcome(check_bag_calendar_text("gregory")), "RangeError: unsupported calendar");
    EXPECT_EQ(outcome(check_bag_calendar_text("iso8601 ")), "RangeError: unsupported calendar");
    EXPECT_EQ(outcome(JsExpected<void>(bag_calendar_type_error())), "TypeError: calendar must be a string");
}

// A text may be a zone identifier or a date or time string that carries a zone. In such a string
// the bracketed zone wins over 'Z' and over the offset: 00:00Z[-05:00] gives −300 minutes. Offsets
// are held in whole minutes, +05:30 being 5 × 60 + 30 = 330, and one with seconds is refused.
TEST(TemporalFields, TimeZoneTexts) {
    constexpr const char* k_unsupported =
        "RangeError: unsupported or invalid Temporal time zone (only \"UTC\" and numeric offsets are supported)";
    const TimeZone utc{TimeZoneKind::Utc, 0};
    auto fixed = [](std::int32_t minutes) { return TimeZone{TimeZoneKind::FixedOffset, minutes}; };
    struct Row {
        const char* text;
        std::optional<TimeZone> zone;  // none: refused as unsupported
    };
    const Row rows[] = {
        {"UTC", utc},
        {"utc", utc},
        {"+05:30", fixed(330)},
        {"-0800", fixed(-480)},
        {"+05", fixed(300)},
        {"2020-01-01T00:00Z", utc},
        {"2020-01-01T00:00+01:00", fixed(60)},
        {"2020-01-01T00:00+01:00[UTC]", utc},
        {"2020-01-01T00:00Z[-05:00]", fixed(-300)},
        {"12:00-0130", fixed(-90)},
        {"2020-01-01T00:00+01:00:30", std::nullopt},
        {"2020-01-01", std::nullopt},
        {"Europe/Paris", std::nullopt},
        {"2020-01-01T00:00[Europe/Paris]", std::nullopt},
        {"GMT", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const JsExpected<TimeZone> got = time_zone_from_text(row.text);
        if (!row.zone) {
            EXPECT_EQ(outcome(got), k_unsupported);
            continue;
        }
        ASSERT_TRUE(got.has_value()) << outcome(got);
        // The kind is compared as well as the minutes, since UTC and a fixed offset of 0 would
        // otherwise look the same.
        EXPECT_EQ(got->kind, row.zone->kind);
        EXPECT_EQ(got->offset_minutes, row.zone->offset_minutes);
    }
    // The constructor's zone takes identifiers only.
    ASSERT_TRUE(time_zone_from_id_text("+05:30").has_value());
    EXPECT_EQ(time_zone_from_id_text("+05:30")->offset_minutes, 330);
    // time_zone_from_text accepts this same text as UTC in the table above, so the two functions
    // are not interchangeable.
    EXPECT_EQ(outcome(time_zone_from_id_text("2020-01-01T00:00Z")), k_unsupported);
    EXPECT_EQ(outcome(JsExpected<TimeZone>(time_zone_type_error())), "TypeError: Temporal time zone must be a string");
}

}  // namespace
}  // namespace js
