// The calendar and clock field getters of the plain Temporal types.

#include "temporal/calendar_getters.hpp"

#include <string>

#include "temporal/iso_calendar.hpp"
#include "temporal/temporal_objects.hpp"

namespace js {

// Computes one field from a full ISO date. It answers whatever field it is asked for; which fields
// a type shows is settled by the getter lists in the header.
JsValue iso_date_field(IsoDate date, DateField field) {
    switch (field) {
    case DateField::CalendarId: return JsValue::string(std::string_view("iso8601"));
    case DateField::Era: return JsValue::undefined();
    case DateField::Year: return JsValue::number(date.year);
    case DateField::Month: return JsValue::number(date.month);
    case DateField::MonthCode: {
        // Two digits are always written: month 7 gives '0' and '7', so "M07", and month 12 gives
        // "M12". The arithmetic holds only for months below 100.
        const std::string code = {'M', static_cast<char>('0' + date.month / 10), static_cast<char>('0' + date.month % 10)};
        return JsValue::string(std::string_view(code));
    }
    case DateField::Day: return JsValue::number(date.day);
    case DateField::DayOfWeek: return JsValue::number(iso_day_of_week(date));
    case DateField::DayOfYear: return JsValue::number(iso_day_of_year(date));
    // Around New Year the week can belong to another year: 2021-01-01 lies in week 53 of 2020. The
    // week is therefore meaningful only together with YearOfWeek.
    case DateField::WeekOfYear: return JsValue::number(iso_week_of_year(date).week);
    case DateField::YearOfWeek: return JsValue::number(iso_week_of_year(date).year);
    case DateField::DaysInWeek: return JsValue::number(7);
    case DateField::DaysInMonth:
        return JsValue::number(iso_days_in_month(date.year, static_cast<std::uint8_t>(date.month)));
    case DateField::DaysInYear: return JsValue::number(is_iso_leap_year(date.year) ? 366 : 365);
    case DateField::MonthsInYear: return JsValue::number(12);
    case DateField::InLeapYear: return JsValue::boolean(is_iso_leap_year(date.year));
    }
    // Reached only by a number that is no enumerator; each field listed in the enum returns from
    // the switch.
    return JsValue::undefined();
}

JsValue iso_time_field(const IsoTime& time, TimeField field) {
    switch (field) {
    case TimeField::Hour: return JsValue::number(time.hour);
    case TimeField::Minute: return JsValue::number(time.minute);
    case TimeField::Second: return JsValue::number(time.second);
    case TimeField::Millisecond: return JsValue::number(time.millisecond);
    case TimeField::Microsecond: return JsValue::number(time.microsecond);
    case TimeField::Nanosecond: return JsValue::number(time.nanosecond);
    }
    return JsValue::undefined();
}

namespace {

// The getter macro wants a receiver function that yields a date, but a date-time's record holds
// both halves. This checks the receiver, passes its error on and picks the date.
JsExpected<IsoDate> date_of_plain_date_time(const Interpreter& interp, const JsValue& this_value) {
    return JS_TRY(this_plain_date_time(interp, this_value)).date;
}

// The counterpart for the clock half, for use with the time getter macro.
JsExpected<IsoTime> time_of_plain_date_time(const Interpreter& interp, const JsValue& this_value) {
    return JS_TRY(this_plain_date_time(interp, this_value)).time;
}

}  // namespace

// Defines one native. The receiver function checks `this` and yields the date; if it fails, JS_TRY
// returns its error and no field is computed. The arguments are left unnamed because they are
// ignored.
#define VARN_DEFINE_DATE_GETTER(receiver, native, field)                                       \
    JsResult native(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {       \
        return iso_date_field(JS_TRY(receiver(interp, this_value)), DateField::field);         \
    }
#define VARN_DEFINE_TIME_GETTER(receiver, native, field)                                       \
    JsResult native(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {       \
        return iso_time_field(JS_TRY(receiver(interp, this_value)), TimeField::field);         \
    }

// The lists in the header call their macro with two arguments, native and field. Each of these
// wrappers supplies the third, the receiver function for its type.
#define VARN_PLAIN_DATE_GETTER(native, field) VARN_DEFINE_DATE_GETTER(this_plain_date, native, field)
#define VARN_PLAIN_DATE_TIME_DATE_GETTER(native, field) VARN_DEFINE_DATE_GETTER(date_of_plain_date_time, native, field)
#define VARN_PLAIN_DATE_TIME_TIME_GETTER(native, field) VARN_DEFINE_TIME_GETTER(time_of_plain_date_time, native, field)
// The receiver yields a whole date, reference day included, and iso_date_field would answer Day.
// Only the absence of Day from the year-month list keeps it hidden; the month-day list does the
// same for the year.
#define VARN_PLAIN_YEAR_MONTH_GETTER(native, field) VARN_DEFINE_DATE_GETTER(this_plain_year_month, native, field)
#define VARN_PLAIN_MONTH_DAY_GETTER(native, field) VARN_DEFINE_DATE_GETTER(this_plain_month_day, native, field)
#define VARN_PLAIN_TIME_GETTER(native, field) VARN_DEFINE_TIME_GETTER(this_plain_time, native, field)

// The same lists declare the natives in the header, so an entry added there is declared and
// defined together. X(plain_date_year, Year) becomes a function plain_date_year that answers
// DateField::Year.
VARN_PLAIN_DATE_GETTERS(VARN_PLAIN_DATE_GETTER)
VARN_PLAIN_DATE_TIME_DATE_GETTERS(VARN_PLAIN_DATE_TIME_DATE_GETTER)
VARN_PLAIN_DATE_TIME_TIME_GETTERS(VARN_PLAIN_DATE_TIME_TIME_GETTER)
VARN_PLAIN_YEAR_MONTH_GETTERS(VARN_PLAIN_YEAR_MONTH_GETTER)
VARN_PLAIN_MONTH_DAY_GETTERS(VARN_PLAIN_MONTH_DAY_GETTER)
VARN_PLAIN_TIME_GETTERS(VARN_PLAIN_TIME_GETTER)

}  // namespace js
