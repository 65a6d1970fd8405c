/*
 * Checks Temporal records, time zone equality and the range error makers directly in C++, with no
 * script or interpreter involved. Records are built through their factories and must report the
 * kind and give back the payload they were made from. Failed results go through one helper that
 * turns every outcome into a string, so a single comparison tells success, a wrong sort of error
 * and a wrong message apart.
 */
#include "interpreter/temporal_record.hpp"

#include <gtest/gtest.h>

#include <string>

namespace js {
namespace {

// The message of a thrown native RangeError, or a description of whatever
// else the result holds.
template <class T>
std::string range_error_message(const JsExpected<T>& result) {
    if (result) return "no error";
    const EngineError::Thrown* thrown = result.error().thrown_if();
    if (thrown == nullptr) return "not thrown";
    const Exception::Native* native = thrown->exception.native_if();
    // The kind is tested before the message, so an error of another kind cannot pass by having the
    // right text.
    if (native == nullptr || native->kind != ErrorKind::RangeError) return "not a RangeError";
    return native->message;
}

// A year-month holds a full IsoDate, so the payload type alone does not settle the kind.
TEST(TemporalRecord, KindsAndPayloads) {
    const TemporalRecord year_month = TemporalRecord::plain_year_month(IsoDate{2024, 2, 1});
    EXPECT_EQ(year_month.kind(), TemporalKind::PlainYearMonth);
    EXPECT_EQ(year_month.as<IsoDate>(), (IsoDate{2024, 2, 1}));
    const TemporalRecord zoned =
        TemporalRecord::zoned_date_time(ZonedDateTimeRecord{-5, TimeZone{TimeZoneKind::FixedOffset, 330}});
    EXPECT_EQ(zoned.kind(), TemporalKind::ZonedDateTime);
    EXPECT_EQ(zoned.as<ZonedDateTimeRecord>().time_zone.offset_minutes, 330);
    // The casts pin the enumerators' numbers, so reordering the enum fails here.
    EXPECT_EQ(static_cast<int>(TemporalRecord::duration({}).kind()), 5);
    EXPECT_EQ(static_cast<int>(TemporalRecord::instant({}).kind()), 6);
}

TEST(TemporalRecord, TimeZoneIdentity) {
    // Two UTC zones are one zone whatever their offset field holds.
    EXPECT_EQ((TimeZone{TimeZoneKind::Utc, 0}), (TimeZone{TimeZoneKind::Utc, 60}));
    EXPECT_EQ((TimeZone{TimeZoneKind::FixedOffset, -480}), (TimeZone{TimeZoneKind::FixedOffset, -480}));
    // A fixed offset of zero is still not UTC: the zone kind counts, not just the minutes.
    EXPECT_NE((TimeZone{TimeZoneKind::FixedOffset, 0}), (TimeZone{TimeZoneKind::Utc, 0}));
    EXPECT_NE((TimeZone{TimeZoneKind::FixedOffset, 60}), (TimeZone{TimeZoneKind::FixedOffset, 120}));
}

// The limit itself is accepted on both sides, and one nanosecond beyond it fails.
TEST(TemporalRecord, RangeErrorMakers) {
    EXPECT_EQ(zoned_date_time_range_error(k_epoch_ns_limit).value(), k_epoch_ns_limit);
    EXPECT_EQ(zoned_date_time_range_error(-k_epoch_ns_limit).value(), -k_epoch_ns_limit);
    EXPECT_EQ(range_error_message(zoned_date_time_range_error(k_epoch_ns_limit + 1)),
              "ZonedDateTime is outside the supported range");
    EXPECT_EQ(range_error_message(zoned_date_time_range_error(-k_epoch_ns_limit - 1)),
              "ZonedDateTime is outside the supported range");
    // The int is a placeholder result type; each row holds an error.
    struct Row {
        JsExpected<int> result;
        const char* message;
    };
    const Row rows[] = {
        {epoch_nanoseconds_range_error(), "epochNanoseconds is outside the supported range"},
        {invalid_iso_date_error(), "invalid ISO date"},
        {invalid_time_error(), "invalid time"},
        {invalid_offset_error(), "invalid offset"},
        {invalid_month_code_error(), "invalid monthCode"},
        {invalid_instant_offset_error(), "invalid UTC offset in Instant string"},
        {invalid_zoned_date_time_offset_error(), "invalid UTC offset in ZonedDateTime string"},
    };
    for (const Row& row : rows) EXPECT_EQ(range_error_message(row.result), row.message);
}

}  // namespace
}  // namespace js
