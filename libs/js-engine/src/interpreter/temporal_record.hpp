#pragma once
// Temporal records: the immutable value behind every Temporal object.
//
// A Temporal object's slot holds the index of its record in the
// interpreter's Temporal table; a record is never changed (the collector
// frees it with its object), so it is copied out whole when read. The calendar is always ISO 8601
// and is not stored. Fields are kept in their stored widths; arithmetic
// widens them before use.

#include <cstdint>
#include <string>
#include <variant>

#include "js/engine_error.hpp"
#include "runtime/int128.hpp"

namespace js {

enum class TemporalKind : std::uint16_t {
    PlainDate = 0,
    PlainTime = 1,
    PlainDateTime = 2,
    PlainYearMonth = 3,
    PlainMonthDay = 4,
    Duration = 5,
    Instant = 6,
    ZonedDateTime = 7,
};

// A proleptic Gregorian date, astronomical years (year 0 exists). In every
// stored record month is 1..12 and day 1..the month's length.
struct IsoDate {
    std::int32_t year = 1970;
    std::int8_t month = 1;
    std::int8_t day = 1;
    friend bool operator==(const IsoDate&, const IsoDate&) = default;
};

struct IsoTime {
    std::int8_t hour = 0;
    std::int8_t minute = 0;
    std::int8_t second = 0;
    std::int16_t millisecond = 0;
    std::int16_t microsecond = 0;
    std::int16_t nanosecond = 0;
    friend bool operator==(const IsoTime&, const IsoTime&) = default;
};

struct IsoDateTime {
    IsoDate date;
    IsoTime time;
    friend bool operator==(const IsoDateTime&, const IsoDateTime&) = default;
};

// Ten integral double fields; every stored record is a valid duration.
struct DurationRecord {
    double years = 0;
    double months = 0;
    double weeks = 0;
    double days = 0;
    double hours = 0;
    double minutes = 0;
    double seconds = 0;
    double milliseconds = 0;
    double microseconds = 0;
    double nanoseconds = 0;
};

// Epoch nanoseconds within ±8.64 × 10^21.
struct InstantRecord {
    Int128 epoch_ns = 0;
};

enum class TimeZoneKind : std::uint32_t { Utc = 0, FixedOffset = 1 };

struct TimeZone {
    TimeZoneKind kind = TimeZoneKind::Utc;
    // Minutes added to UTC to get local time, −1439..1439; meaningful only
    // for a fixed offset.
    std::int32_t offset_minutes = 0;

    // Two UTC zones are the same whatever their offset field holds.
    friend bool operator==(const TimeZone& a, const TimeZone& b) {
        if (a.kind != b.kind) return false;
        return a.kind == TimeZoneKind::Utc || a.offset_minutes == b.offset_minutes;
    }
};

struct ZonedDateTimeRecord {
    Int128 epoch_ns = 0;
    TimeZone time_zone;
};

// A record: its kind and the payload of that kind. A PlainYearMonth keeps a
// whole date whose day is the reference day; a PlainMonthDay one whose year
// is the reference year. Built only through the makers below, so the kind
// and the payload always agree.
class TemporalRecord {
public:
    using Payload = std::variant<IsoDate, IsoTime, IsoDateTime, DurationRecord, InstantRecord, ZonedDateTimeRecord>;

    static TemporalRecord plain_date(IsoDate date) { return {TemporalKind::PlainDate, date}; }
    static TemporalRecord plain_time(IsoTime time) { return {TemporalKind::PlainTime, time}; }
    static TemporalRecord plain_date_time(IsoDateTime date_time) { return {TemporalKind::PlainDateTime, date_time}; }
    static TemporalRecord plain_year_month(IsoDate date) { return {TemporalKind::PlainYearMonth, date}; }
    static TemporalRecord plain_month_day(IsoDate date) { return {TemporalKind::PlainMonthDay, date}; }
    static TemporalRecord duration(DurationRecord duration) { return {TemporalKind::Duration, duration}; }
    static TemporalRecord instant(InstantRecord instant) { return {TemporalKind::Instant, instant}; }
    static TemporalRecord zoned_date_time(ZonedDateTimeRecord zoned) { return {TemporalKind::ZonedDateTime, zoned}; }

    TemporalKind kind() const { return m_kind; }
    const Payload& payload() const { return m_payload; }

    // The payload of a record of a kind that holds `T`; a mismatch is a
    // caller bug (receiver checks test the kind first).
    template <class T>
    const T& as() const {
        return std::get<T>(m_payload);
    }

private:
    TemporalRecord(TemporalKind kind, Payload payload) : m_kind(kind), m_payload(payload) {}

    TemporalKind m_kind;
    Payload m_payload;
};

// The Temporal limit of instants and zoned date-times, both ends included.
inline constexpr Int128 k_epoch_ns_limit = static_cast<Int128>(8'640'000'000'000) * 1'000'000'000;

// Shared RangeError makers of the Temporal natives.

// The epoch nanoseconds unchanged when within the limit.
inline JsExpected<Int128> zoned_date_time_range_error(Int128 epoch_ns) {
    if (epoch_ns < -k_epoch_ns_limit || epoch_ns > k_epoch_ns_limit)
        return range_error("ZonedDateTime is outside the supported range");
    return epoch_ns;
}
inline std::unexpected<EngineError> epoch_nanoseconds_range_error() {
    return range_error("epochNanoseconds is outside the supported range");
}
inline std::unexpected<EngineError> invalid_iso_date_error() { return range_error("invalid ISO date"); }
inline std::unexpected<EngineError> invalid_time_error() { return range_error("invalid time"); }
inline std::unexpected<EngineError> invalid_offset_error() { return range_error("invalid offset"); }
inline std::unexpected<EngineError> invalid_month_code_error() { return range_error("invalid monthCode"); }
inline std::unexpected<EngineError> invalid_instant_offset_error() {
    return range_error("invalid UTC offset in Instant string");
}
inline std::unexpected<EngineError> invalid_zoned_date_time_offset_error() {
    return range_error("invalid UTC offset in ZonedDateTime string");
}

}  // namespace js
