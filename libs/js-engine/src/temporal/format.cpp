// Temporal text output: digit writers and the text of each Temporal type.

#include "temporal/format.hpp"

#include <algorithm>
#include <cmath>

#include "temporal/duration_arithmetic.hpp"
#include "temporal/iso_calendar.hpp"

namespace js {

namespace {

// The decimal digits of `value`, zero-padded to at least `min_width`.
void append_decimal(std::string& out, Uint128 value, std::size_t min_width) {
    // The largest 128-bit value has 39 digits, so the buffer always suffices.
    char digits[40];
    std::size_t count = 0;
    // The body runs at least once, so 0 still produces a digit. Digits are collected lowest first
    // and written out in reverse after the padding: 7 with a width of 3 gives "007". Values wider
    // than `min_width` are not cut.
    do {
        digits[count++] = static_cast<char>('0' + static_cast<int>(value % 10));
        value /= 10;
    } while (value != 0);
    for (std::size_t i = count; i < min_width; ++i) out += '0';
    while (count > 0) out += digits[--count];
}

// A negative value is written as "00", since casting it to the unsigned type would turn it into an
// enormous number.
void append_two(std::string& out, std::int64_t value) {
    append_decimal(out, value < 0 ? 0 : static_cast<Uint128>(value), 2);
}

// Years 0..9999 as four digits, others signed with at least six.
void append_year(std::string& out, std::int32_t year) {
    if (year >= 0 && year <= 9999) {
        append_decimal(out, static_cast<Uint128>(year), 4);
        return;
    }
    // Outside four digits the sign is mandatory, even for positive years: 12345 becomes "+012345"
    // and −5 becomes "-000005".
    out += year < 0 ? '-' : '+';
    append_decimal(out, abs128(year), 6);
}

void append_date(std::string& out, IsoDate date) {
    append_year(out, date.year);
    out += '-';
    append_two(out, date.month);
    out += '-';
    append_two(out, date.day);
}

// `fraction_ns` must lie in 0..999,999,999. A set count yields exactly that many digits, zeros
// included, and a count of 0 writes nothing, not even the point. Without a count, trailing zeros
// are dropped and a zero fraction vanishes.
void append_fraction(std::string& out, std::int32_t fraction_ns, FractionDigits digits) {
    if (digits.count && *digits.count == 0) return;
    if (!digits.count && fraction_ns == 0) return;
    std::string nine;
    // Padding to nine digits keeps the leading zeros that give each digit its place: 1,500,000 ns
    // becomes "001500000", then ".001" with a count of 3 or ".0015" without one.
    append_decimal(nine, static_cast<Uint128>(fraction_ns), 9);
    if (digits.count) {
        // Digits are cut off, not rounded, so a caller that wants rounding has to do it
        // beforehand. The minimum keeps resize from lengthening the text with null characters.
        nine.resize(std::min<std::size_t>(*digits.count, nine.size()));
    } else {
        // The fraction is not zero here, so a non-zero digit is always found.
        nine.erase(nine.find_last_not_of('0') + 1);
    }
    out += '.';
    out += nine;
}

// The hour is 128 bits wide because format_offset_getter passes a quotient of nanoseconds. It is
// padded to two digits but may take more.
void append_time(std::string& out, Uint128 hour, std::int64_t minute, std::int64_t second, std::int32_t fraction_ns,
                 SecondsPrecision precision) {
    append_decimal(out, hour, 2);
    out += ':';
    append_two(out, minute);
    // Minute precision drops seconds and fraction even when they are not zero, so the caller must
    // have rounded them away or checked them first.
    if (precision.kind == SecondsPrecision::Kind::Minute) return;
    out += ':';
    append_two(out, second);
    append_fraction(out, fraction_ns,
                    precision.kind == SecondsPrecision::Kind::Digits ? FractionDigits::exactly(precision.digits)
                                                                      : FractionDigits::automatic());
}

// With each part in 0..999 the sum peaks at 999,999,999, which fits 32 bits and the nine digits
// append_fraction writes.
std::int32_t fraction_of(const IsoTime& time) {
    return std::int32_t{time.millisecond} * 1'000'000 + std::int32_t{time.microsecond} * 1'000 + time.nanosecond;
}

void append_iso_time(std::string& out, const IsoTime& time, SecondsPrecision precision) {
    append_time(out, static_cast<Uint128>(time.hour < 0 ? 0 : time.hour), time.minute, time.second,
                fraction_of(time), precision);
}

// The offset of a zone in minutes: 0 for UTC.
std::int32_t zone_offset_minutes(TimeZone zone) {
    // For UTC the stored `offset_minutes` is not consulted.
    return zone.kind == TimeZoneKind::Utc ? 0 : zone.offset_minutes;
}

// On overflow the signs of the operands choose the limit. Neither operand can be zero in that
// case, so the sign test is sufficient.
Int128 saturating_mul(Int128 a, Int128 b) {
    if (const std::optional<Int128> product = checked_mul(a, b)) return *product;
    return (a < 0) != (b < 0) ? k_int128_min : k_int128_max;
}

}  // namespace

std::string format_iso_date(IsoDate date, std::string_view annotation) {
    std::string out;
    append_date(out, date);
    out += annotation;
    return out;
}

std::string format_fraction_digits(std::int32_t fraction_ns, FractionDigits digits) {
    std::string out;
    append_fraction(out, fraction_ns, digits);
    return out;
}

std::string format_time_string(std::int64_t hour, std::int64_t minute, std::int64_t second, std::int32_t fraction_ns,
                               SecondsPrecision precision) {
    std::string out;
    append_time(out, static_cast<Uint128>(hour < 0 ? 0 : hour), minute, second, fraction_ns, precision);
    return out;
}

std::string format_time_string(const IsoTime& time, SecondsPrecision precision) {
    std::string out;
    append_iso_time(out, time, precision);
    return out;
}

std::string format_offset_string(std::int32_t offset_minutes) {
    // The sign is taken from the whole offset and the digits from its magnitude, so −30 gives
    // "-00:30" and −90 gives "-01:30". Zero counts as positive: "+00:00".
    std::string out(1, offset_minutes < 0 ? '-' : '+');
    const Uint128 minutes = abs128(offset_minutes);
    append_decimal(out, minutes / 60, 2);
    out += ':';
    append_decimal(out, minutes % 60, 2);
    return out;
}

std::string format_offset_getter(Int128 offset_ns) {
    std::string out(1, offset_ns < 0 ? '-' : '+');
    const Uint128 ns = abs128(offset_ns);
    const auto second = static_cast<std::int64_t>(ns / k_ns_per_second % 60);
    const auto fraction = static_cast<std::int32_t>(ns % k_ns_per_second);
    // Seconds appear as soon as either part is non-zero, because a fraction needs the seconds
    // field before it: 5,400,500,000,000 ns gives "+01:30:00.5", while exactly 90 minutes gives
    // "+01:30".
    const SecondsPrecision precision =
        second == 0 && fraction == 0 ? SecondsPrecision::minute() : SecondsPrecision::automatic();
    append_time(out, ns / k_ns_per_hour, static_cast<std::int64_t>(ns / k_ns_per_minute % 60), second, fraction,
                precision);
    return out;
}

std::string format_plain_date_time_string(const IsoDateTime& date_time, FractionDigits digits,
                                          std::string_view annotation) {
    std::string out;
    append_date(out, date_time.date);
    out += 'T';
    append_iso_time(out, date_time.time, SecondsPrecision::from(digits));
    out += annotation;
    return out;
}

std::string format_year_month_string(IsoDate date, std::string_view annotation) {
    std::string out;
    append_year(out, date.year);
    out += '-';
    append_two(out, date.month);
    // The day is written only along with an annotation: "2024-03" alone, but year, month and day
    // when an annotation follows.
    if (!annotation.empty()) {
        out += '-';
        append_two(out, date.day);
    }
    out += annotation;
    return out;
}

std::string format_month_day_string(IsoDate date, std::string_view annotation) {
    // With an annotation the year is written too; without one the text is just month and day, as
    // in "03-07".
    if (!annotation.empty()) return format_iso_date(date, annotation);
    std::string out;
    append_two(out, date.month);
    out += '-';
    append_two(out, date.day);
    return out;
}

// The fields must already be in UTC, because the 'Z' is appended without any conversion.
std::string format_instant_utc_string(const IsoDateTime& date_time, SecondsPrecision precision) {
    std::string out;
    append_date(out, date_time.date);
    out += 'T';
    append_iso_time(out, date_time.time, precision);
    out += 'Z';
    return out;
}

// `local` must already be shifted into `zone`, as format_zoned_date_time does; the zone is used
// here only for text. The order of the suffixes is fixed: offset, bracketed zone, then calendar
// annotation.
std::string format_zoned_date_time_string(const IsoDateTime& local, SecondsPrecision precision, TimeZone zone,
                                          ShowOffset offset, ShowTimeZoneName zone_name,
                                          std::string_view annotation) {
    std::string out;
    append_date(out, local.date);
    out += 'T';
    append_iso_time(out, local.time, precision);
    if (offset == ShowOffset::Auto) out += format_offset_string(zone_offset_minutes(zone));
    if (zone_name.show) {
        out += '[';
        if (zone_name.critical) out += '!';
        // A UTC zone shows its name in the brackets but a numeric offset before them, as in
        // "+00:00[UTC]".
        out += zone.kind == TimeZoneKind::Utc ? std::string("UTC") : format_offset_string(zone.offset_minutes);
        out += ']';
    }
    out += annotation;
    return out;
}

std::string format_duration_string(const DurationRecord& d, FractionDigits digits) {
    const double fields[] = {d.years, d.months,  d.weeks,        d.days,         d.hours,
                             d.minutes, d.seconds, d.milliseconds, d.microseconds, d.nanoseconds};
    // The first non-zero field gives the sign of the whole text, and all parts are then written as
    // magnitudes. This relies on the non-zero fields sharing one sign.
    bool negative = false;
    for (const double field : fields) {
        if (field != 0) {
            negative = field < 0;
            break;
        }
    }
    // |field| is integral and far below 2^127, so the conversion is exact.
    const auto append_field = [](std::string& out, double value, char designator) {
        if (value == 0) return;
        append_decimal(out, abs128(int128_from_double(value)), 1);
        out += designator;
    };
    std::string out = negative ? "-P" : "P";
    append_field(out, d.years, 'Y');
    append_field(out, d.months, 'M');
    append_field(out, d.weeks, 'W');
    append_field(out, d.days, 'D');
    std::string time;
    append_field(time, d.hours, 'H');
    append_field(time, d.minutes, 'M');

    // Seconds and the three smaller fields merge into one nanosecond total, so 1 second and 1500
    // milliseconds print as "2.5S". The arithmetic saturates, so extreme fields cannot overflow
    // it.
    Int128 total = saturating_mul(int128_from_double(d.seconds), k_ns_per_second);
    total = saturating_add(total, saturating_mul(int128_from_double(d.milliseconds), 1'000'000));
    total = saturating_add(total, saturating_mul(int128_from_double(d.microseconds), 1'000));
    total = saturating_add(total, int128_from_double(d.nanoseconds));
    // The first six entries of `fields` run from years to minutes, so this test depends on the
    // order of that array.
    const bool larger_fields_zero = std::all_of(fields, fields + 6, [](double field) { return field == 0; });
    // A seconds part is written when digits were requested, when the total is not zero, or when
    // nothing else would be printed. One day gives "P1D", or "P1DT0.00S" with a count of 2, and an
    // empty duration gives "PT0S".
    if (digits.count || total != 0 || larger_fields_zero) {
        const Uint128 ns = abs128(total);
        append_decimal(time, ns / k_ns_per_second, 1);
        append_fraction(time, static_cast<std::int32_t>(ns % k_ns_per_second), digits);
        time += 'S';
    }
    // The 'T' may only stand before a time part, which is why that part is built in a separate
    // string first.
    if (!time.empty()) {
        out += 'T';
        out += time;
    }
    return out;
}

// Failure carries only a message, leaving the kind of error to the caller. The messages are string
// literals, so the returned views stay valid.
std::expected<FractionDigits, std::string_view> duration_to_string_digits(
    FractionDigits digits, std::optional<std::string_view> smallest_unit) {
    if (!smallest_unit) return digits;
    const std::string_view unit = *smallest_unit;
    if (unit == "hour" || unit == "hours" || unit == "minute" || unit == "minutes")
        return std::unexpected(std::string_view("smallestUnit must be a sub-minute unit for Temporal.Duration.toString"));
    if (unit == "second" || unit == "seconds" || unit == "millisecond" || unit == "milliseconds" ||
        unit == "microsecond" || unit == "microseconds")
        return std::unexpected(
            std::string_view("rounded Temporal.Duration.toString (smallestUnit) is not yet implemented"));
    if (unit == "nanosecond" || unit == "nanoseconds") return FractionDigits::exactly(9);
    return std::unexpected(std::string_view("invalid smallestUnit"));
}

std::optional<ToStringRounding> to_string_rounding(std::optional<TemporalUnit> smallest_unit,
                                                   FractionDigits digits) {
    // A smallest unit overrides the digits entirely. Units other than these five give none.
    if (smallest_unit) {
        switch (*smallest_unit) {
        case TemporalUnit::Minute: return ToStringRounding{SecondsPrecision::minute(), TemporalUnit::Minute, 1};
        case TemporalUnit::Second: return ToStringRounding{SecondsPrecision::exactly(0), TemporalUnit::Second, 1};
        case TemporalUnit::Millisecond:
            return ToStringRounding{SecondsPrecision::exactly(3), TemporalUnit::Millisecond, 1};
        case TemporalUnit::Microsecond:
            return ToStringRounding{SecondsPrecision::exactly(6), TemporalUnit::Microsecond, 1};
        case TemporalUnit::Nanosecond:
            return ToStringRounding{SecondsPrecision::exactly(9), TemporalUnit::Nanosecond, 1};
        default: return std::nullopt;
        }
    }
    if (!digits.count) return ToStringRounding{SecondsPrecision::automatic(), TemporalUnit::Nanosecond, 1};
    // Capping at 9 keeps the index into `k_powers` from going negative below.
    const std::uint8_t n = std::min<std::uint8_t>(*digits.count, 9);
    constexpr std::int64_t k_powers[] = {1, 10, 100};
    if (n == 0) return ToStringRounding{SecondsPrecision::exactly(0), TemporalUnit::Second, 1};
    // The increment is the weight of the last printed digit, expressed in the next finer named
    // unit: 2 digits round to 10 milliseconds, 5 to 10 microseconds and 7 to 100 nanoseconds.
    if (n <= 3) return ToStringRounding{SecondsPrecision::exactly(n), TemporalUnit::Millisecond, k_powers[3 - n]};
    if (n <= 6) return ToStringRounding{SecondsPrecision::exactly(n), TemporalUnit::Microsecond, k_powers[6 - n]};
    return ToStringRounding{SecondsPrecision::exactly(n), TemporalUnit::Nanosecond, k_powers[9 - n]};
}

std::string format_instant(Int128 epoch_ns, const ToStringRounding& rounding, RoundingMode mode,
                           std::optional<TimeZone> zone) {
    // Rounding comes before the split into date and time so that a carry reaches every field:
    // 23:59:59.9996 rounded up to milliseconds prints as midnight of the next day.
    const Int128 rounded = round_epoch_ns_to_increment(epoch_ns, rounding.increment, rounding.unit, mode);
    if (!zone) return format_instant_utc_string(epoch_ns_to_utc_date_time(rounded), rounding.precision);
    const IsoDateTime local = epoch_ns_to_iso_date_time(rounded, zone_offset_minutes(*zone));
    // Given a zone, the text ends in its numeric offset instead of 'Z', with no bracketed name.
    return format_zoned_date_time_string(local, rounding.precision, *zone, ShowOffset::Auto,
                                         ShowTimeZoneName{false, false}, "");
}

std::string format_zoned_date_time(const ZonedDateTimeRecord& zoned, const ToStringRounding& rounding,
                                   RoundingMode mode, ShowCalendar calendar, ShowOffset offset,
                                   ShowTimeZoneName zone_name) {
    // Rounding acts on the exact time, not the local fields. Zone offsets are whole minutes and
    // every increment from to_string_rounding divides a minute, so the local time lands on a
    // multiple of the increment too.
    const Int128 rounded = round_epoch_ns_to_increment(zoned.epoch_ns, rounding.increment, rounding.unit, mode);
    const IsoDateTime local = epoch_ns_to_iso_date_time(rounded, zone_offset_minutes(zoned.time_zone));
    return format_zoned_date_time_string(local, rounding.precision, zoned.time_zone, offset, zone_name,
                                         calendar_annotation(calendar));
}

}  // namespace js
