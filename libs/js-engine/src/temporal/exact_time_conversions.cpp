// Conversions to Instant and ZonedDateTime, and the interpretation of a
// wall-clock date-time with an offset.
//
// Failure order on the ZonedDateTime bag road: the calendar property, the
// time zone, the offset text, the raw date fields, the time fields (read
// and converted), the options, the required fields (day before year), the
// conversions of day and year, month and monthCode, regulation (date before
// time), the offset's form, then the offset option. On the string road:
// the parse, the zone annotation, the calendar annotation, the options, the
// offset's form, the offset option.

#include "temporal/exact_time_conversions.hpp"

#include <optional>
#include <span>
#include <string>

#include "temporal/bag_readers.hpp"
#include "temporal/fields.hpp"
#include "temporal/grammar.hpp"
#include "temporal/iso_calendar.hpp"
#include "temporal/option_readers.hpp"
#include "temporal/temporal_objects.hpp"
#include "temporal/time_zone.hpp"
#include "temporal/zoned_date_time_fields.hpp"

namespace js {

namespace {

// A form without a year takes year 0, and one without a time takes midnight. Month and day of a
// real date fit the eight-bit fields.
IsoDateTime date_time_of(const IsoParseRecord& record) {
    const IsoDate date{record.year.value_or(0), static_cast<std::int8_t>(record.month),
                       static_cast<std::int8_t>(record.day)};
    return IsoDateTime{date, record.time.value_or(IsoTime{})};
}

// The span points at the by-value parameter, which lives until the parse has returned.
std::optional<IsoParseRecord> parse_form(std::string_view text, IsoStringForm form) {
    return parse_temporal_iso_string(text, std::span(&form, 1));
}

// Gathers everything from the bag first, builds the local date and time from it, and leaves the
// step from wall clock to epoch nanoseconds to interpret_iso_date_time_offset.
JsExpected<ZonedDateTimeRecord> zoned_date_time_from_bag(Interpreter& interp, const JsValue& bag,
                                                         const JsValue& options) {
    // Called for its check alone; the result is not kept, because the rest of the function works
    // on ISO fields only.
    JS_TRY(get_temporal_calendar_with_iso_default(interp, bag));
    const JsValue zone_value = JS_TRY(interp.get_v(bag, "timeZone"));
    // A missing timeZone fails at once, before the other fields are read, whereas a missing day or
    // year is reported only after the options.
    if (zone_value.is_undefined()) return type_error("missing required Temporal field: timeZone");
    const TimeZone zone = JS_TRY(to_temporal_time_zone(interp, zone_value));
    std::optional<std::string> offset_text;
    const JsValue offset_value = JS_TRY(interp.get_v(bag, "offset"));
    // Only the text is taken here. Its form is tested after regulation, so a bag with both a
    // malformed offset and no day reports the day.
    if (!offset_value.is_undefined()) offset_text = JS_TRY(interp.to_string(offset_value)).str();

    // The date fields are converted only after the options were read.
    const JsValue day = JS_TRY(interp.get_v(bag, "day"));
    const JsValue month = JS_TRY(interp.get_v(bag, "month"));
    const JsValue month_code = JS_TRY(interp.get_v(bag, "monthCode"));
    const JsValue year = JS_TRY(interp.get_v(bag, "year"));
    const ZonedTimeFields time = JS_TRY(read_zoned_time_fields(interp, bag));
    // Reject is the default offset option, so an offset that contradicts the zone is an error
    // unless the caller chose otherwise.
    const ZonedDateTimeOptions read = JS_TRY(get_zoned_date_time_options(interp, options, OffsetOption::Reject));

    if (day.is_undefined()) return type_error("missing required Temporal field: day");
    if (year.is_undefined()) return type_error("missing required Temporal field: year");
    const std::int32_t day_number = int32_from_double(JS_TRY(to_positive_temporal_field(interp, day)));
    const std::int32_t year_number = int32_from_double(JS_TRY(to_temporal_integer(interp, year)));
    // Empty only when the bag gives neither a month nor a monthCode; a conversion failure has
    // already returned by then.
    const std::optional<std::int32_t> month_number = JS_TRY(month_from_month_code(interp, month, month_code));
    if (!month_number) return type_error("missing required Temporal field: month or monthCode");

    // The overflow option decides about dates that do not exist: 31 April becomes 30 April under
    // constrain and yields no date under reject.
    const std::optional<IsoDate> date = regulate_iso_date(year_number, *month_number, day_number, read.overflow);
    if (!date) return invalid_iso_date_error();
    // Time fields absent from the bag are taken from the empty IsoTime, that is midnight.
    const IsoTime local_time = JS_TRY(regulate_zoned_time_fields(time, IsoTime{}, read.overflow));

    GivenOffset given;
    if (offset_text) {
        const std::optional<Int128> offset_ns = parse_utc_offset(*offset_text);
        if (!offset_ns) return invalid_offset_error();
        // An offset from a bag has to equal the zone's to the nanosecond, while the string road
        // asks for a comparison by minutes.
        given = GivenOffset{OffsetBehaviour::Option, *offset_ns, OffsetMatching::Exact};
    }
    const Int128 epoch_ns =
        JS_TRY(interpret_iso_date_time_offset(IsoDateTime{*date, local_time}, given, zone, read.offset));
    return ZonedDateTimeRecord{epoch_ns, zone};
}

JsExpected<ZonedDateTimeRecord> zoned_date_time_from_string(Interpreter& interp, std::string_view text,
                                                            const JsValue& options) {
    const std::optional<IsoParseRecord> record = parse_form(text, IsoStringForm::ZonedDateTime);
    if (!record) return range_error("invalid ISO 8601 ZonedDateTime string");
    // A string without a zone annotation ends in the same error as one with an unknown zone,
    // because both leave this empty.
    const std::optional<TimeZone> zone = record->time_zone ? parse_time_zone_id(*record->time_zone) : std::nullopt;
    if (!zone) return range_error("unsupported or invalid time zone in ZonedDateTime string");
    if (record->calendar && !is_iso8601_calendar_id(*record->calendar))
        return range_error("unsupported calendar in ZonedDateTime string");
    // Read only after the string has passed its checks, so a bad string throws before any option
    // getter can run.
    const ZonedDateTimeOptions read = JS_TRY(get_zoned_date_time_options(interp, options, OffsetOption::Reject));

    GivenOffset given;
    // With a UTC designator the wall clock already is the exact time. The zone is merely carried
    // into the record, and the offset option has no effect.
    if (record->utc_designator) {
        given.behaviour = OffsetBehaviour::Exact;
    } else if (record->offset) {
        const std::optional<Int128> offset_ns = parse_utc_offset(*record->offset);
        if (!offset_ns) return invalid_zoned_date_time_offset_error();
        given = GivenOffset{OffsetBehaviour::Option, *offset_ns, OffsetMatching::Minutes};
    }
    const Int128 epoch_ns = JS_TRY(interpret_iso_date_time_offset(date_time_of(*record), given, *zone, read.offset));
    return ZonedDateTimeRecord{epoch_ns, *zone};
}

}  // namespace

// Turns a wall-clock reading into epoch nanoseconds by subtracting an offset, and decides whether
// that offset is the zone's or the given one. 12:00 at +02:00 is 10:00 UTC.
JsExpected<Int128> interpret_iso_date_time_offset(const IsoDateTime& date_time, const GivenOffset& given,
                                                  TimeZone zone, OffsetOption option) {
    const Int128 wall = iso_date_time_to_epoch_ns(date_time);
    // The offset depends on the zone alone and not on the date-time, so a wall time has exactly
    // one reading in its zone.
    const Int128 zone_offset = time_zone_offset_ns(zone);
    switch (given.behaviour) {
    // Despite its name, zoned_date_time_range_error hands the value back when it is in range and
    // gives an error only otherwise.
    case OffsetBehaviour::Wall: return zoned_date_time_range_error(wall - zone_offset);
    case OffsetBehaviour::Exact: return zoned_date_time_range_error(wall);
    case OffsetBehaviour::Option: break;
    }
    // The given offset wins without being compared with the zone's, so the resulting exact time
    // may show a different wall clock in that zone.
    if (option == OffsetOption::Use) return zoned_date_time_range_error(wall - given.offset_ns);
    // The zone's reading of the wall clock is tested for range before the
    // offsets are compared.
    const Int128 candidate = JS_TRY(zoned_date_time_range_error(wall - zone_offset));
    // Every option left but Reject ends in the zone's own reading. For a preferred offset nothing
    // is lost: one equal to the zone's gives the same instant, and any other yields to the zone.
    if (option != OffsetOption::Reject) return candidate;
    const bool matches = given.matching == OffsetMatching::Minutes
                             ? floor_div(given.offset_ns, k_ns_per_minute) == zone_offset / k_ns_per_minute
                             : given.offset_ns == zone_offset;
    if (!matches) return range_error("the supplied offset does not match the time zone");
    return candidate;
}

// Instants and zoned date-times give their stored nanoseconds directly; everything else has to
// pass through an ISO string.
JsExpected<Int128> to_temporal_instant(Interpreter& interp, const JsValue& item) {
    if (const std::optional<TemporalRecord> record = temporal_record_of(interp, item)) {
        if (record->kind() == TemporalKind::Instant) return record->as<InstantRecord>().epoch_ns;
        if (record->kind() == TemporalKind::ZonedDateTime) return record->as<ZonedDateTimeRecord>().epoch_ns;
    }
    // Other objects, Temporal objects of other kinds included, are read
    // through their string form.
    const JsValue primitive = JS_TRY(interp.to_primitive(item, PrimitiveHint::String));
    if (!primitive.is_string()) return type_error("cannot convert value to a Temporal.Instant");
    const std::optional<IsoParseRecord> record = parse_form(primitive.as_string().view(), IsoStringForm::Instant);
    if (!record) return range_error("invalid ISO 8601 Instant string");
    Int128 offset_ns = 0;
    // The string must fix the instant itself, by a UTC designator (offset 0) or a numeric offset.
    // A zone annotation alone is not enough.
    if (!record->utc_designator) {
        const std::optional<Int128> parsed = record->offset ? parse_utc_offset(*record->offset) : std::nullopt;
        if (!parsed) return invalid_instant_offset_error();
        offset_ns = *parsed;
    }
    // The offset is taken off before the range test, so a wall time just past the limit is
    // accepted when its exact time lies within it.
    const Int128 epoch_ns = iso_date_time_to_epoch_ns(date_time_of(*record)) - offset_ns;
    // Both ends of the range belong to it.
    if (epoch_ns < -k_epoch_ns_limit || epoch_ns > k_epoch_ns_limit)
        return range_error("Instant is outside the supported range");
    return epoch_ns;
}

JsExpected<ZonedDateTimeRecord> to_temporal_zoned_date_time(Interpreter& interp, const JsValue& item,
                                                            const JsValue& options) {
    if (const std::optional<TemporalRecord> record = temporal_record_of(interp, item);
        record && record->kind() == TemporalKind::ZonedDateTime) {
        // The options do not alter the copied record, but they are still read, so an invalid
        // option throws here as it does for a bag or a string.
        JS_TRY(get_zoned_date_time_options(interp, options, OffsetOption::Reject));
        return record->as<ZonedDateTimeRecord>();
    }
    // Temporal objects of other kinds come this way too and are read as bags. Among primitives
    // only strings are accepted, with no conversion tried first.
    if (item.is_object()) return zoned_date_time_from_bag(interp, item, options);
    if (item.is_string()) return zoned_date_time_from_string(interp, item.as_string().view(), options);
    return type_error("cannot convert value to a Temporal.ZonedDateTime");
}

}  // namespace js
