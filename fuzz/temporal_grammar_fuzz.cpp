// Fuzz target for the Temporal string grammar: any byte string, through
// every form, the duration, offset and zone parsers. Besides staying inside
// the text, every answer must hold checked fields, and what the text
// writers make of an answer must parse back to the same values.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "temporal/duration_arithmetic.hpp"
#include "temporal/format.hpp"
#include "temporal/grammar.hpp"
#include "temporal/iso_calendar.hpp"

namespace {

// Traps instead of using assert, so a failed condition stops the fuzzer even in a build that
// defines NDEBUG.
void check(bool condition) {
    if (!condition) __builtin_trap();
}

// Seconds stop at 59, so a leap second written as 60 must not reach the record as 60.
void check_time(const js::IsoTime& t) {
    check(t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 59);
    check(t.millisecond >= 0 && t.millisecond <= 999 && t.microsecond >= 0 && t.microsecond <= 999);
    check(t.nanosecond >= 0 && t.nanosecond <= 999);
}

// Tests what holds for every record first, then what the one requested `form` promises, so the
// caller must have parsed with that form alone.
void check_iso_record(const js::IsoParseRecord& r, js::IsoStringForm form) {
    check(r.month >= 1 && r.month <= 12 && r.day >= 1 && r.day <= 31);
    if (r.year) {
        check(*r.year >= -999'999 && *r.year <= 999'999);
        // Only a record with a year can have its day checked against the month's real length;
        // without one, the 1 to 31 range above is all that is required.
        check(js::is_valid_iso_date(*r.year, r.month, r.day));
    }
    if (r.time) check_time(*r.time);
    // The offset is kept as text, so it must still be readable by the offset parser.
    if (r.offset) check(js::parse_utc_offset(*r.offset).has_value());
    if (r.utc_designator) check(!r.offset.has_value());
    if (form == js::IsoStringForm::Instant) check(r.time && (r.utc_designator || r.offset));
    if (form == js::IsoStringForm::ZonedDateTime) check(r.time_zone.has_value());
    if (form == js::IsoStringForm::Time) check(r.time.has_value());

    // A date-time written back reads as the same date and time.
    if (r.year && r.time) {
        // The narrowing casts lose nothing, because month and day were range-checked at the top.
        const js::IsoDateTime dt{js::IsoDate{*r.year, static_cast<std::int8_t>(r.month), static_cast<std::int8_t>(r.day)},
                                 *r.time};
        const std::string text = js::format_plain_date_time_string(dt, js::FractionDigits::automatic(), "");
        const js::IsoStringForm date_time = js::IsoStringForm::DateTime;
        const auto again = js::parse_temporal_iso_string(text, std::span(&date_time, 1));
        // Comparing whole times includes the nanoseconds, so automatic fraction digits may not
        // drop any non-zero part.
        check(again && again->year == r.year && again->month == r.month && again->day == r.day && again->time == r.time);
    }
}

// Every field must be a whole number, and the non-zero ones must share one sign: -1 hours with 5
// minutes sets `sign` to -1, then meets 1 and traps.
void check_duration(const js::DurationRecord& d) {
    const double fields[] = {d.years, d.months,  d.weeks,        d.days,         d.hours,
                             d.minutes, d.seconds, d.milliseconds, d.microseconds, d.nanoseconds};
    int sign = 0;
    for (const double f : fields) {
        check(!std::isnan(f) && std::trunc(f) == f);
        if (f == 0) {
            // Negative zero compares equal to 0, so only the sign bit reveals it.
            check(!std::signbit(f));
            continue;
        }
        const int s = f < 0 ? -1 : 1;
        check(sign == 0 || sign == s);
        sign = s;
    }
    check(std::fabs(d.milliseconds) < 1000 && std::fabs(d.microseconds) < 1000 && std::fabs(d.nanoseconds) < 1000);
    // The parser may accept a duration beyond the valid limits; only a valid one has to survive
    // being written and read back.
    if (!js::is_valid_duration(d)) return;

    // Written back, the text reads as the same duration, its sub-second
    // fields folded into the seconds.
    const auto again = js::parse_duration_string(js::format_duration_string(d, js::FractionDigits::automatic()));
    check(again.has_value());
    check(again->years == d.years && again->months == d.months && again->weeks == d.weeks && again->days == d.days);
    check(again->hours == d.hours && again->minutes == d.minutes);
    // Totals the four smallest fields, so 1 s with 500 ms equals 1.5 s: both give 1,500,000,000.
    // The sum is 128-bit because large second counts overflow 64 bits once scaled to nanoseconds.
    const auto sub_second_ns = [](const js::DurationRecord& x) {
        return js::int128_from_double(x.seconds) * 1'000'000'000 + js::int128_from_double(x.milliseconds) * 1'000'000 +
               js::int128_from_double(x.microseconds) * 1'000 + js::int128_from_double(x.nanoseconds);
    };
    check(sub_second_ns(*again) == sub_second_ns(d));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // Each form is tried alone, so that a record can be held to that form's own rules.
    for (const js::IsoStringForm form : js::k_time_zone_string_forms) {
        if (const auto record = js::parse_temporal_iso_string(text, std::span(&form, 1))) check_iso_record(*record, form);
    }
    (void)js::parse_temporal_iso_string(text, js::k_time_zone_string_forms);

    if (const auto duration = js::parse_duration_string(text)) check_duration(*duration);

    if (const auto ns = js::parse_utc_offset(text)) {
        check(*ns > -js::k_ns_per_day && *ns < js::k_ns_per_day);
        // A failed second parse also traps here, since an empty result never equals the engaged
        // `ns`.
        check(js::parse_utc_offset(js::format_offset_getter(*ns)) == ns);
    }

    if (const auto zone = js::parse_time_zone_id(text)) {
        if (zone->kind == js::TimeZoneKind::FixedOffset) {
            // A day has 1440 minutes, so the widest fixed offset is 23:59 either way.
            check(zone->offset_minutes > -1440 && zone->offset_minutes < 1440);
            const auto again = js::parse_time_zone_id(js::format_offset_string(zone->offset_minutes));
            check(again && again->kind == js::TimeZoneKind::FixedOffset &&
                  again->offset_minutes == zone->offset_minutes);
        } else {
            // An accepted zone that is not an offset must be exactly three bytes long; any longer
            // name accepted here traps.
            check(size == 3);
        }
    }
    return 0;
}
