// Conversions to the plain Temporal types and Duration, and the `from`
// statics built on them.
//
// Failure order on a bag road: the calendar property, each field read and
// converted in list order, the options, the required fields (day before
// year), month and monthCode, regulation (date before time), the range.
// On a string road: the parse, the calendar annotation, the options, the
// range.

#include "temporal/temporal_conversions.hpp"

#include <array>
#include <optional>
#include <string_view>

#include "temporal/bag_readers.hpp"
#include "temporal/duration_arithmetic.hpp"
#include "temporal/fields.hpp"
#include "temporal/grammar.hpp"
#include "runtime/int128.hpp"
#include "temporal/iso_calendar.hpp"
#include "temporal/option_readers.hpp"
#include "temporal/temporal_objects.hpp"

namespace js {

namespace {

// 1972 is a leap year, so 29 February exists in it and every month-day can be stored as a real
// date.
constexpr std::int32_t k_month_day_reference_year = 1972;

// The text of a string road; none for any other value.
std::optional<std::string_view> string_of(const JsValue& item) {
    // The view does not own its text, so the item must outlive every use of the result.
    if (!item.is_string()) return std::nullopt;
    return item.as_string().view();
}

// A parsed text whose calendar annotation, if any, names the ISO calendar.
JsExpected<IsoParseRecord> parse_iso_text(std::string_view text, IsoStringForm form, const char* no_match,
                                          const char* unsupported_calendar) {
    // The parser takes a list of accepted forms; the span of length one over the parameter offers
    // it just this form.
    std::optional<IsoParseRecord> record = parse_temporal_iso_string(text, std::span(&form, 1));
    if (!record) return range_error(no_match);
    // A text without an annotation passes. Callers read their options only after this returns, so
    // a bad text or calendar is reported before any option getter runs.
    if (record->calendar && !is_iso8601_calendar_id(*record->calendar)) return range_error(unsupported_calendar);
    return std::move(*record);
}

// The year is optional in a parsed record and becomes 0 when absent. The day is taken as parsed,
// which is why the year-month road overwrites it afterwards.
IsoDate date_of(const IsoParseRecord& record) {
    return IsoDate{record.year.value_or(0), static_cast<std::int8_t>(record.month), static_cast<std::int8_t>(record.day)};
}

// The six time fields of a bag, absent ones 0, regulated.
JsExpected<IsoTime> regulated_time(const TemporalFields& f, Overflow overflow) {
    // A bag of only hour 5 therefore becomes 05:00 with all smaller fields 0. Callers that need at
    // least one field must check that themselves, as to_temporal_time does.
    const auto field = [](const std::optional<double>& value) { return value ? int64_from_double(*value) : 0; };
    const std::optional<IsoTime> time = regulate_time(field(f.hour), field(f.minute), field(f.second),
                                                      field(f.millisecond), field(f.microsecond),
                                                      field(f.nanosecond), overflow);
    if (!time) return invalid_time_error();
    return *time;
}

// The date of a bag's fields: day and year required, month resolved, then
// regulated.
JsExpected<IsoDate> regulated_bag_date(const TemporalFields& f, Overflow overflow) {
    // The order of these checks decides the error: a bag holding only a month reports the missing
    // day, not the year. Both come before month resolution, so a bad monthCode is not reported
    // while a required field is absent.
    if (!f.day) return type_error("missing required Temporal field: day");
    if (!f.year) return type_error("missing required Temporal field: year");
    // The month must be settled first, because the last valid day depends on year and month. Under
    // Temporal's "constrain", 31 February 2023 becomes 28 February; under "reject" there is no
    // date and the error below follows.
    const std::int32_t month = JS_TRY(resolve_month_and_month_code(f.month, month_code_of(f)));
    const std::optional<IsoDate> date =
        regulate_iso_date(int32_from_double(*f.year), month, int32_from_double(*f.day), overflow);
    if (!date) return invalid_iso_date_error();
    return *date;
}

// The test works on whole months, since the reference day may itself lie outside the range of
// dates. In Temporal the earliest date is -271821-04-19, yet the year-month -271821-04 is valid
// although its day 1 falls before that date.
JsExpected<IsoDate> check_year_month_range(IsoDate date) {
    if (!iso_year_month_within_limits(date.year, date.month))
        return range_error("year-month is outside the representable Temporal range");
    return date;
}

}  // namespace

// The roads are tried in a fixed order: a Temporal record that can be copied, any other object as
// a property bag, a string, and a TypeError for the rest. Records must come first, because they
// are objects too and would otherwise be read through properties that script can change.
JsExpected<IsoDate> to_temporal_date(Interpreter& interp, const JsValue& item, const JsValue& options) {
    if (const std::optional<TemporalRecord> record = temporal_record_of(interp, item)) {
        if (record->kind() == TemporalKind::PlainDate) {
            // The answer is dropped because a stored date needs no regulation. The read stays,
            // since an invalid overflow option must throw and its getter must run whatever the
            // item is.
            JS_TRY(get_overflow_option(interp, options));
            return check_iso_date_within_limits(record->as<IsoDate>());
        }
        // Only the date half is kept: 2024-05-06T23:59 gives 2024-05-06, with no rounding to the
        // next day.
        if (record->kind() == TemporalKind::PlainDateTime) {
            JS_TRY(get_overflow_option(interp, options));
            return check_iso_date_within_limits(record->as<IsoDateTime>().date);
        }
    }
    // Temporal objects of the remaining kinds also arrive here and are read through their
    // properties like an ordinary bag.
    if (item.is_object()) {
        JS_TRY(get_temporal_calendar_with_iso_default(interp, item));
        const TemporalFields fields = JS_TRY(prepare_temporal_fields(interp, item, DATE_FIELDS));
        const Overflow overflow = JS_TRY(get_overflow_option(interp, options));
        // Regulation comes before the limits, so it is the adjusted date that must be
        // representable, not the raw fields.
        return check_iso_date_within_limits(JS_TRY(regulated_bag_date(fields, overflow)));
    }
    if (const std::optional<std::string_view> text = string_of(item)) {
        // The date-time form is parsed and the record's time is then ignored, so
        // "2024-05-06T10:00" yields 2024-05-06.
        const IsoParseRecord record = JS_TRY(parse_iso_text(*text, IsoStringForm::DateTime,
                                                            "invalid ISO 8601 date string",
                                                            "unsupported calendar in date string"));
        JS_TRY(get_overflow_option(interp, options));
        return check_iso_date_within_limits(date_of(record));
    }
    return type_error("cannot convert value to a Temporal.PlainDate");
}

// Follows the same order of roads as to_temporal_date, but has no range check at the end, since
// every time of day is representable.
JsExpected<IsoTime> to_temporal_time(Interpreter& interp, const JsValue& item, const JsValue& options) {
    if (const std::optional<TemporalRecord> record = temporal_record_of(interp, item)) {
        if (record->kind() == TemporalKind::PlainTime) {
            JS_TRY(get_overflow_option(interp, options));
            return record->as<IsoTime>();
        }
        // The date half is dropped; 2024-05-06T10:30 gives 10:30.
        if (record->kind() == TemporalKind::PlainDateTime) {
            JS_TRY(get_overflow_option(interp, options));
            return record->as<IsoDateTime>().time;
        }
    }
    if (item.is_object()) {
        // No calendar is read for a time; the fields in alphabetical order.
        bool any = false;
        // Only the six time fields are filled. That suffices, because regulated_time looks at no
        // others.
        TemporalFields f;
        f.hour = JS_TRY(to_temporal_field_integer(interp, item, "hour", any));
        f.microsecond = JS_TRY(to_temporal_field_integer(interp, item, "microsecond", any));
        f.millisecond = JS_TRY(to_temporal_field_integer(interp, item, "millisecond", any));
        f.minute = JS_TRY(to_temporal_field_integer(interp, item, "minute", any));
        f.nanosecond = JS_TRY(to_temporal_field_integer(interp, item, "nanosecond", any));
        f.second = JS_TRY(to_temporal_field_integer(interp, item, "second", any));
        // The flag is shared by all six reads above, so it tells an object with no time field from
        // one whose fields are zero. Without this check an empty object would quietly become
        // midnight. It precedes the options read, so such an object fails before any option getter
        // runs.
        if (!any) return type_error("time-like object has no recognized properties");
        const Overflow overflow = JS_TRY(get_overflow_option(interp, options));
        return regulated_time(f, overflow);
    }
    if (const std::optional<std::string_view> text = string_of(item)) {
        const IsoStringForm form = IsoStringForm::Time;
        const std::optional<IsoParseRecord> record = parse_temporal_iso_string(*text, std::span(&form, 1));
        // The parsed time is optional, so both a failed parse and a record without a time end in
        // the same error. This road does not go through parse_iso_text and compares no calendar
        // annotation.
        if (!record || !record->time) return range_error("invalid ISO 8601 time string");
        JS_TRY(get_overflow_option(interp, options));
        return *record->time;
    }
    return type_error("cannot convert value to a Temporal.PlainTime");
}

// Makes no range check of its own, unlike to_temporal_date; callers get the combined value as
// converted. A date and a date-time are both copied from their records, and any other object is
// read as a bag.
JsExpected<IsoDateTime> to_temporal_date_time(Interpreter& interp, const JsValue& item, const JsValue& options) {
    if (const std::optional<TemporalRecord> record = temporal_record_of(interp, item)) {
        if (record->kind() == TemporalKind::PlainDate) {
            JS_TRY(get_overflow_option(interp, options));
            // A date carries no time, so the default one, midnight, fills in: 2024-05-06 becomes
            // 2024-05-06T00:00.
            return IsoDateTime{record->as<IsoDate>(), IsoTime{}};
        }
        if (record->kind() == TemporalKind::PlainDateTime) {
            JS_TRY(get_overflow_option(interp, options));
            return record->as<IsoDateTime>();
        }
    }
    if (item.is_object()) {
        JS_TRY(get_temporal_calendar_with_iso_default(interp, item));
        const TemporalFields fields = JS_TRY(prepare_temporal_fields(interp, item, DATE_TIME_FIELDS));
        const Overflow overflow = JS_TRY(get_overflow_option(interp, options));
        // One overflow setting governs both halves. The date goes first, so a bag with an invalid
        // date and an invalid time reports the date.
        const IsoDate date = JS_TRY(regulated_bag_date(fields, overflow));
        const IsoTime time = JS_TRY(regulated_time(fields, overflow));
        return IsoDateTime{date, time};
    }
    if (const std::optional<std::string_view> text = string_of(item)) {
        const IsoParseRecord record = JS_TRY(parse_iso_text(*text, IsoStringForm::DateTime,
                                                            "invalid ISO 8601 date-time string",
                                                            "unsupported calendar in date-time string"));
        JS_TRY(get_overflow_option(interp, options));
        // A text holding only a date is accepted and gets midnight, matching the conversion of a
        // PlainDate record above.
        return IsoDateTime{date_of(record), record.time.value_or(IsoTime{})};
    }
    return type_error("cannot convert value to a Temporal.PlainDateTime");
}

// Only a PlainYearMonth is copied directly. A PlainDate or PlainDateTime takes the bag road, where
// its year and month are read as properties and its day is not carried over.
JsExpected<IsoDate> to_temporal_year_month(Interpreter& interp, const JsValue& item, const JsValue& options) {
    if (const std::optional<TemporalRecord> record = temporal_record_of(interp, item);
        record && record->kind() == TemporalKind::PlainYearMonth) {
        JS_TRY(get_overflow_option(interp, options));
        // The stored reference day is kept as it is, whereas the bag and string roads below set it
        // to 1.
        return record->as<IsoDate>();
    }
    if (item.is_object()) {
        JS_TRY(get_temporal_calendar_with_iso_default(interp, item));
        const TemporalFields f = JS_TRY(prepare_temporal_fields(interp, item, YEAR_MONTH_FIELDS));
        const Overflow overflow = JS_TRY(get_overflow_option(interp, options));
        if (!f.year) return type_error("missing required Temporal field: year");
        const std::int32_t month = JS_TRY(resolve_month_and_month_code(f.month, month_code_of(f)));
        // Day 1 exists in every month, so only the month can need adjusting or be refused here.
        const std::optional<IsoDate> date = regulate_iso_date(int32_from_double(*f.year), month, 1, overflow);
        if (!date) return invalid_iso_date_error();
        return check_year_month_range(*date);
    }
    if (const std::optional<std::string_view> text = string_of(item)) {
        const IsoParseRecord record = JS_TRY(parse_iso_text(*text, IsoStringForm::YearMonth,
                                                            "invalid ISO 8601 year-month string",
                                                            "unsupported calendar in year-month string"));
        JS_TRY(get_overflow_option(interp, options));
        IsoDate date = date_of(record);
        // A text may name a full date, so its day is replaced: "2024-05-17" gives the same value
        // as "2024-05". If the 17 stayed, equals and compare would tell the two apart, because
        // they count the reference day.
        date.day = 1;
        return check_year_month_range(date);
    }
    return type_error("cannot convert value to a Temporal.PlainYearMonth");
}

// Whichever of the bag and string roads is taken, the answer has the reference year; only a copied
// PlainMonthDay keeps the year stored in its record.
JsExpected<IsoDate> to_temporal_month_day(Interpreter& interp, const JsValue& item, const JsValue& options) {
    if (const std::optional<TemporalRecord> record = temporal_record_of(interp, item);
        record && record->kind() == TemporalKind::PlainMonthDay) {
        JS_TRY(get_overflow_option(interp, options));
        return record->as<IsoDate>();
    }
    if (item.is_object()) {
        JS_TRY(get_temporal_calendar_with_iso_default(interp, item));
        // The full date field list is used so that an optional year is read as well, though only
        // the day and the month are required.
        const TemporalFields f = JS_TRY(prepare_temporal_fields(interp, item, DATE_FIELDS));
        const Overflow overflow = JS_TRY(get_overflow_option(interp, options));
        if (!f.day) return type_error("missing required Temporal field: day");
        const std::int32_t month = JS_TRY(resolve_month_and_month_code(f.month, month_code_of(f)));
        // A given year only decides the month's length; the answer keeps
        // the reference year.
        const std::int32_t year = f.year ? int32_from_double(*f.year) : k_month_day_reference_year;
        // With "constrain", year 2023, month 2, day 29 is cut to 28 and answered as 1972-02-28.
        // Without a year the same fields are tested against 1972 and keep day 29.
        const std::optional<IsoDate> date = regulate_iso_date(year, month, int32_from_double(*f.day), overflow);
        if (!date) return invalid_iso_date_error();
        return IsoDate{k_month_day_reference_year, date->month, date->day};
    }
    if (const std::optional<std::string_view> text = string_of(item)) {
        const IsoParseRecord record = JS_TRY(parse_iso_text(*text, IsoStringForm::MonthDay,
                                                            "invalid ISO 8601 month-day string",
                                                            "unsupported calendar in month-day string"));
        JS_TRY(get_overflow_option(interp, options));
        // A year in the text is dropped: "2023-12-25" gives 1972-12-25. No regulation is needed,
        // since a month and day that exist in some year also exist in the leap year 1972.
        return IsoDate{k_month_day_reference_year, static_cast<std::int8_t>(record.month),
                       static_cast<std::int8_t>(record.day)};
    }
    return type_error("cannot convert value to a Temporal.PlainMonthDay");
}

// Takes no options, as a duration has no overflow setting. Bags and strings share the validity
// check at the end, while a Duration record is returned before it.
JsExpected<DurationRecord> to_temporal_duration(Interpreter& interp, const JsValue& item) {
    if (const std::optional<TemporalRecord> record = temporal_record_of(interp, item)) {
        // Any other Temporal kind is refused at once, unlike in the conversions above, where it
        // falls through to the bag road. None of its properties are read.
        if (record->kind() != TemporalKind::Duration) return type_error("expected a Temporal.Duration");
        return record->as<DurationRecord>();
    }
    DurationRecord duration;
    if (item.is_object()) {
        // The plural field names in alphabetical order, each read and
        // converted before the next.
        const std::pair<std::string_view, double DurationRecord::*> fields[] = {
            {"days", &DurationRecord::days},
            {"hours", &DurationRecord::hours},
            {"microseconds", &DurationRecord::microseconds},
            {"milliseconds", &DurationRecord::milliseconds},
            {"minutes", &DurationRecord::minutes},
            {"months", &DurationRecord::months},
            {"nanoseconds", &DurationRecord::nanoseconds},
            {"seconds", &DurationRecord::seconds},
            {"weeks", &DurationRecord::weeks},
            {"years", &DurationRecord::years},
        };
        bool any = false;
        // Each entry pairs a property name with the member it fills, so the order of the table is
        // the order in which script sees the reads. Moving an entry changes which getter runs or
        // throws first.
        for (const auto& [name, field] : fields) {
            const std::optional<double> value = JS_TRY(to_duration_field(interp, item, name, any));
            // An absent field leaves the member at its default, so the bag need not name all ten.
            if (value) duration.*field = *value;
        }
        if (!any) return type_error("duration-like object has no recognized properties");
    } else if (const std::optional<std::string_view> text = string_of(item)) {
        const std::optional<DurationRecord> parsed = parse_duration_string(*text);
        if (!parsed) return range_error("invalid ISO 8601 duration string");
        duration = *parsed;
    } else {
        return type_error("cannot convert value to a Temporal.Duration");
    }
    // The fields can each be acceptable and still not form a duration together: Temporal refuses
    // mixed signs, such as hours 1 with minutes -30. The check therefore has to wait until all of
    // them are filled.
    if (!is_valid_duration(duration)) return range_error("invalid duration");
    return duration;
}

// The conversion finishes, or returns its error, before the creator is called, so a failed `from`
// makes no object. A missing argument reads as undefined: no item ends in the conversion's
// TypeError, and no options means the default overflow. The other `from` statics below work the
// same way.
JsResult plain_date_from(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    return create_plain_date_object(interp, JS_TRY(to_temporal_date(interp, argument(args, 0), argument(args, 1))));
}

JsResult plain_time_from(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    return create_plain_time_object(interp, JS_TRY(to_temporal_time(interp, argument(args, 0), argument(args, 1))));
}

JsResult plain_date_time_from(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    return create_plain_date_time_object(interp,
                                         JS_TRY(to_temporal_date_time(interp, argument(args, 0), argument(args, 1))));
}

// The converted value is a whole date, reference day included, so `from` on an existing year-month
// passes its stored day on to the new object.
JsResult plain_year_month_from(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    return create_plain_year_month_object(
        interp, JS_TRY(to_temporal_year_month(interp, argument(args, 0), argument(args, 1))));
}

JsResult plain_month_day_from(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    return create_plain_month_day_object(interp,
                                         JS_TRY(to_temporal_month_day(interp, argument(args, 0), argument(args, 1))));
}

// Only the first argument is used; an options argument is neither read nor checked.
JsResult duration_from(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    return create_duration_object(interp, JS_TRY(to_temporal_duration(interp, argument(args, 0))));
}

}  // namespace js
