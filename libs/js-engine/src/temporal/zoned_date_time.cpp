// Temporal.ZonedDateTime: statics, getters, field replacement and
// conversions.

#include "temporal/zoned_date_time.hpp"

#include <optional>
#include <string>

#include "temporal/bag_readers.hpp"
#include "temporal/calendar_getters.hpp"
#include "temporal/exact_time_conversions.hpp"
#include "temporal/fields.hpp"
#include "temporal/format.hpp"
#include "temporal/grammar.hpp"
#include "temporal/instant.hpp"
#include "temporal/iso_calendar.hpp"
#include "temporal/temporal_conversions.hpp"
#include "temporal/temporal_objects.hpp"
#include "temporal/time_zone.hpp"
#include "temporal/zoned_date_time_fields.hpp"

namespace js {

namespace {

// The receiver check and the shift to the zone's wall clock sit together here; the two helpers
// below take the date or time half of its answer. A failed check passes through them unchanged, so
// a caller must leave early on it.
JsExpected<IsoDateTime> local_of_receiver(const Interpreter& interp, const JsValue& this_value) {
    return local_date_time(JS_TRY(this_zoned_date_time(interp, this_value)));
}

JsExpected<IsoDate> local_date_of_receiver(const Interpreter& interp, const JsValue& this_value) {
    return JS_TRY(local_of_receiver(interp, this_value)).date;
}

JsExpected<IsoTime> local_time_of_receiver(const Interpreter& interp, const JsValue& this_value) {
    return JS_TRY(local_of_receiver(interp, this_value)).time;
}

// A new ZonedDateTime at the exact time a local date-time names in `zone`,
// when that lies within the limits.
JsResult zoned_date_time_at_local(Interpreter& interp, const IsoDateTime& local, TimeZone zone) {
    // The limits apply to the exact time, so the test has to follow the subtraction of the offset.
    // At +02:00, a local 00:30 on 1 January is 22:30 on 31 December in UTC.
    const Int128 epoch_ns = JS_TRY(zoned_date_time_range_error(exact_time_of_local(local, zone)));
    return create_zoned_date_time_object(interp, epoch_ns, zone);
}

// The text of the direction argument of getTimeZoneTransition.
JsExpected<std::string> transition_direction(Interpreter& interp, const JsValue& value) {
    // One message serves two kinds of error: an undefined argument is a TypeError, while an object
    // whose direction property is undefined is a RangeError. Scripts can tell the two apart by the
    // error type, so keep them separate.
    constexpr const char* k_missing = "getTimeZoneTransition requires a direction";
    if (value.is_undefined()) return type_error(k_missing);
    if (value.is_string()) return value.as_string().str();
    if (!value.is_object())
        return type_error("getTimeZoneTransition direction must be a string or an options object");
    // The property read and the string conversion can both run script code and fail, and either
    // failure ends the call. The text is returned as it stands; the caller decides whether it
    // names a direction.
    const JsValue direction = JS_TRY(interp.get_v(value, "direction"));
    if (direction.is_undefined()) return range_error(k_missing);
    return JS_TRY(interp.to_string(direction)).str();
}

}  // namespace

// --- Statics -----------------------------------------------------------------

JsResult zoned_date_time_from(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    // The options argument goes to the conversion together with the value. A new object is created
    // from the resulting record even when the argument is a ZonedDateTime already.
    const ZonedDateTimeRecord zoned =
        JS_TRY(to_temporal_zoned_date_time(interp, argument(args, 0), argument(args, 1)));
    return create_zoned_date_time_object(interp, zoned.epoch_ns, zoned.time_zone);
}

JsResult zoned_date_time_compare(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    // The first argument is converted completely before the second is touched, so when both are
    // bad the first one's error is reported. Undefined is passed for the options, since the
    // arguments of compare carry none.
    const ZonedDateTimeRecord one =
        JS_TRY(to_temporal_zoned_date_time(interp, argument(args, 0), JsValue::undefined()));
    const ZonedDateTimeRecord two =
        JS_TRY(to_temporal_zoned_date_time(interp, argument(args, 1), JsValue::undefined()));
    // The zones play no part in the ordering: 12:00 in UTC and 14:00 at +02:00 on the same date
    // compare as 0, although equals calls them different.
    return JsValue::number(sign_of(one.epoch_ns - two.epoch_ns));
}

// --- Getters -----------------------------------------------------------------

#define VARN_DEFINE_ZONED_DATE_GETTER(native, field)                                           \
    JsResult native(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {       \
        return iso_date_field(JS_TRY(local_date_of_receiver(interp, this_value)), DateField::field); \
    }
// The same shape as the date getter, but on the time half of the local date-time. The receiver is
// converted to the wall clock on each call, so no local fields need to be kept in step with the
// exact time.
#define VARN_DEFINE_ZONED_TIME_GETTER(native, field)                                           \
    JsResult native(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {       \
        return iso_time_field(JS_TRY(local_time_of_receiver(interp, this_value)), TimeField::field); \
    }
// The header expands these same lists for its declarations. A getter added to a list is therefore
// declared and defined together, but its field must exist in DateField or TimeField to match the
// list it joins.
VARN_ZONED_DATE_TIME_DATE_GETTERS(VARN_DEFINE_ZONED_DATE_GETTER)
VARN_ZONED_DATE_TIME_TIME_GETTERS(VARN_DEFINE_ZONED_TIME_GETTER)
#undef VARN_DEFINE_ZONED_DATE_GETTER
#undef VARN_DEFINE_ZONED_TIME_GETTER

JsResult zoned_date_time_time_zone_id(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const TimeZone zone = JS_TRY(this_zoned_date_time(interp, this_value)).time_zone;
    // The test is on the kind and not on a zero offset, so a fixed zone with offset 0 is still
    // named by its offset and not as UTC.
    if (zone.kind == TimeZoneKind::Utc) return JsValue::string(std::string_view("UTC"));
    return JsValue::string(std::string_view(format_offset_string(zone.offset_minutes)));
}

JsResult zoned_date_time_epoch_milliseconds(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return epoch_milliseconds_value(JS_TRY(this_zoned_date_time(interp, this_value)).epoch_ns);
}

JsResult zoned_date_time_epoch_nanoseconds(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return epoch_nanoseconds_value(JS_TRY(this_zoned_date_time(interp, this_value)).epoch_ns);
}

JsResult zoned_date_time_hours_in_day(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const ZonedDateTimeRecord zoned = JS_TRY(this_zoned_date_time(interp, this_value));
    // The exact times of this local midnight and the next; with a fixed
    // zone the offsets cancel.
    const IsoDate today = local_date_time(zoned).date;
    // A default IsoTime stands for midnight. Neither end goes through the range test, so a day
    // that touches the limits is not refused by this getter for that reason.
    const Int128 start = exact_time_of_local(IsoDateTime{today, IsoTime{}}, zoned.time_zone);
    // The next day comes from balance_iso_date because adding 1 to the day field would break at a
    // month end: 31 January must become 1 February.
    const Int128 end = exact_time_of_local(IsoDateTime{balance_iso_date(today, 1), IsoTime{}}, zoned.time_zone);
    // The difference is taken in 128-bit integers and only then turned into a double:
    // 86,400,000,000,000 ns divided by 3.6e12 ns per hour gives 24.
    return JsValue::number(int128_to_double(end - start) / 3.6e12);
}

JsResult zoned_date_time_offset_nanoseconds(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const TimeZone zone = JS_TRY(this_zoned_date_time(interp, this_value)).time_zone;
    // UTC has no offset minutes and so counts as 0 here. A zone at +05:30 has 330 minutes, which
    // gives 19,800,000,000,000, small enough to be exact as a double.
    return JsValue::number(int128_to_double(time_zone_offset_ns(zone)));
}

JsResult zoned_date_time_offset(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const TimeZone zone = JS_TRY(this_zoned_date_time(interp, this_value)).time_zone;
    // UTC gets no special case, unlike in the time zone id: its zero offset goes through the same
    // formatter as a fixed zone's.
    return JsValue::string(std::string_view(format_offset_getter(time_zone_offset_ns(zone))));
}

// --- Methods -----------------------------------------------------------------

JsResult zoned_date_time_with(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    // Replacement works in stages: refuse unsuitable arguments, read the fields, read the options,
    // merge with the current local fields, regulate, and then turn the wall clock back into an
    // exact time. Reads and conversions can run script code, so their order can be observed and
    // should not be changed casually.
    const ZonedDateTimeRecord zoned = JS_TRY(this_zoned_date_time(interp, this_value));
    const JsValue fields = argument(args, 0);
    if (!fields.is_object()) return type_error("with() requires an object");
    // Temporal objects are refused before a property is read from them. Otherwise their getters
    // would supply date or time fields, and they would pass as plain field bags.
    if (temporal_kind_of(interp, fields)) return type_error("with() does not accept a Temporal object");
    // Both properties are looked up even though they are not wanted, because a value other than
    // undefined in either is an error. A null therefore counts as given and is refused.
    for (const char* refused : {"calendar", "timeZone"}) {
        const JsValue value = JS_TRY(interp.get_v(fields, refused));
        if (!value.is_undefined()) return type_error("with() does not accept a calendar or timeZone property");
    }
    // These current wall-clock fields stand in for whatever the argument leaves out.
    const IsoDateTime local = local_date_time(zoned);

    // Date fields and the offset are read now and converted only after the
    // options; the time fields are converted as they are read.
    const JsValue year = JS_TRY(interp.get_v(fields, "year"));
    const JsValue month = JS_TRY(interp.get_v(fields, "month"));
    const JsValue month_code = JS_TRY(interp.get_v(fields, "monthCode"));
    const JsValue day = JS_TRY(interp.get_v(fields, "day"));
    const JsValue offset = JS_TRY(interp.get_v(fields, "offset"));
    const ZonedTimeFields time = JS_TRY(read_zoned_time_fields(interp, fields));
    // The test comes after all the reads, so the getters of an otherwise useless object have run
    // by the time it is refused. An offset alone is enough to pass.
    if (year.is_undefined() && month.is_undefined() && month_code.is_undefined() && day.is_undefined() &&
        offset.is_undefined() && !time.any_present)
        return type_error("with() requires at least one recognized field");
    // Prefer is handed over as the offset choice of this method; the value that comes back in
    // read.offset decides how a disagreeing offset is handled below.
    const ZonedDateTimeOptions read =
        JS_TRY(get_zoned_date_time_options(interp, argument(args, 1), OffsetOption::Prefer));

    // Missing fields keep their local value. Conversion runs year, day, then month, so with
    // several bad fields the year's error is the one reported.
    const std::int32_t year_number =
        year.is_undefined() ? local.date.year : int32_from_double(JS_TRY(to_temporal_integer(interp, year)));
    const std::int32_t day_number =
        day.is_undefined() ? local.date.day : int32_from_double(JS_TRY(to_positive_temporal_field(interp, day)));
    // The month and its code are resolved together, since either may name the month; when no month
    // comes back, the local one stays.
    const std::int32_t month_number =
        JS_TRY(month_from_month_code(interp, month, month_code)).value_or(local.date.month);
    // The merged date is regulated as a whole, because a kept field can clash with a new one.
    // Changing 31 January to month 2 gives the last day of February when constraining, and no date
    // when rejecting.
    const std::optional<IsoDate> date = regulate_iso_date(year_number, month_number, day_number, read.overflow);
    if (!date) return invalid_iso_date_error();
    const IsoTime new_time = JS_TRY(regulate_zoned_time_fields(time, local.time, read.overflow));

    // Without an offset property the zone's own offset is used, so it agrees with the zone by
    // construction. A given offset replaces it but never the zone: the result is created in
    // zoned.time_zone either way.
    Int128 offset_ns = time_zone_offset_ns(zoned.time_zone);
    if (!offset.is_undefined()) {
        const JsString text = JS_TRY(interp.to_string(offset));
        const std::optional<Int128> parsed = parse_utc_offset(text.view());
        if (!parsed) return invalid_offset_error();
        offset_ns = *parsed;
    }
    // The given offset may differ from the zone's, for example +01:00 for a zone at +02:00. The
    // wall clock, both offsets and the option are therefore resolved together instead of
    // subtracting one offset directly.
    const GivenOffset given{OffsetBehaviour::Option, offset_ns, OffsetMatching::Minutes};
    const Int128 epoch_ns =
        JS_TRY(interpret_iso_date_time_offset(IsoDateTime{*date, new_time}, given, zoned.time_zone, read.offset));
    return create_zoned_date_time_object(interp, epoch_ns, zoned.time_zone);
}

JsResult zoned_date_time_with_plain_time(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const ZonedDateTimeRecord zoned = JS_TRY(this_zoned_date_time(interp, this_value));
    const JsValue time_like = argument(args, 0);
    // A missing argument means midnight, which gives the same result as startOfDay. The test is
    // for undefined alone, so null goes on to the conversion like any other value.
    const IsoTime time =
        time_like.is_undefined() ? IsoTime{} : JS_TRY(to_temporal_time(interp, time_like, JsValue::undefined()));
    return zoned_date_time_at_local(interp, IsoDateTime{local_date_time(zoned).date, time}, zoned.time_zone);
}

JsResult zoned_date_time_with_time_zone(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const ZonedDateTimeRecord zoned = JS_TRY(this_zoned_date_time(interp, this_value));
    // The exact time is kept and the wall clock changes: 12:00 in UTC reads 14:00 once the zone is
    // +02:00. As the exact time does not move, no new range test is made.
    const TimeZone zone = JS_TRY(to_temporal_time_zone(interp, argument(args, 0)));
    return create_zoned_date_time_object(interp, zoned.epoch_ns, zone);
}

JsResult zoned_date_time_with_calendar(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const ZonedDateTimeRecord zoned = JS_TRY(this_zoned_date_time(interp, this_value));
    const JsValue calendar = argument(args, 0);
    // No conversion to string is attempted: a value of another type is a TypeError, an unknown
    // name a RangeError. The calendar is checked and then dropped, as the new object is built from
    // the exact time and zone alone.
    if (!calendar.is_string()) return type_error("calendar must be a string");
    if (!is_iso8601_calendar_id(calendar.as_string().view())) return range_error("unknown Temporal calendar");
    return create_zoned_date_time_object(interp, zoned.epoch_ns, zoned.time_zone);
}

JsResult zoned_date_time_equals(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const ZonedDateTimeRecord zoned = JS_TRY(this_zoned_date_time(interp, this_value));
    const ZonedDateTimeRecord other =
        JS_TRY(to_temporal_zoned_date_time(interp, argument(args, 0), JsValue::undefined()));
    // Both parts must match, so the same instant seen in two different zones is not equal.
    return JsValue::boolean(zoned.epoch_ns == other.epoch_ns && zoned.time_zone == other.time_zone);
}

JsResult zoned_date_time_start_of_day(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const ZonedDateTimeRecord zoned = JS_TRY(this_zoned_date_time(interp, this_value));
    // The range test still applies, because local midnight can lie before the lower limit when the
    // receiver itself does not.
    return zoned_date_time_at_local(interp, IsoDateTime{local_date_time(zoned).date, IsoTime{}}, zoned.time_zone);
}

JsResult zoned_date_time_get_time_zone_transition(Interpreter& interp, JsValue this_value,
                                                  std::span<const JsValue> args) {
    // The record is not needed; the call is made for its receiver check, which must fail before
    // the direction argument is read.
    JS_TRY(this_zoned_date_time(interp, this_value));
    const std::string direction = JS_TRY(transition_direction(interp, argument(args, 0)));
    // The comparison is exact, so a different letter case or surrounding spaces are refused.
    if (direction != "next" && direction != "previous")
        return range_error("direction must be \"next\" or \"previous\"");
    return JsValue::null();
}

JsResult zoned_date_time_to_instant(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    // The zone is dropped and the exact time passed on unshifted, whereas the three plain
    // conversions below go through the local wall clock.
    return create_instant_object(interp, JS_TRY(this_zoned_date_time(interp, this_value)).epoch_ns);
}

JsResult zoned_date_time_to_plain_date(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return create_plain_date_object(interp, JS_TRY(local_date_of_receiver(interp, this_value)));
}

JsResult zoned_date_time_to_plain_time(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return create_plain_time_object(interp, JS_TRY(local_time_of_receiver(interp, this_value)));
}

JsResult zoned_date_time_to_plain_date_time(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return create_plain_date_time_object(interp, JS_TRY(local_of_receiver(interp, this_value)));
}

}  // namespace js
