// The realm step of Temporal, driven by one table per type.
//
// Each type's table lists its statics, getters and methods in definition
// order; the order of a table is the order of the object's own keys, which
// scripts see. A member is registered here when its native exists, in its
// place in the full order given above each table. Where two keys share a
// native (toJSON and toLocaleString, era and eraYear), each key still gets
// a function object of its own, named by its key.

#include "base/every_run_code.hpp"
#include "temporal/temporal_setup.hpp"

#include <array>
#include <span>
#include <string_view>
#include <utility>

#include "interpreter/construct.hpp"
#include "interpreter/realm_support.hpp"
#include "runtime/invariant.hpp"
#include "temporal/calendar_getters.hpp"
#include "temporal/duration_methods.hpp"
#include "temporal/instant.hpp"
#include "temporal/plain_date_methods.hpp"
#include "temporal/plain_date_time.hpp"
#include "temporal/plain_month_day_methods.hpp"
#include "temporal/plain_time.hpp"
#include "temporal/plain_year_month_methods.hpp"
#include "temporal/temporal_constructors.hpp"
#include "temporal/temporal_conversions.hpp"
#include "temporal/temporal_now.hpp"
#include "temporal/temporal_text.hpp"
#include "temporal/zoned_date_time.hpp"
#include "temporal/zoned_date_time_arithmetic.hpp"

namespace js {

namespace {

using realm::Attributes;
using realm::NativeSpec;

struct GetterSpec {
    std::string_view name;
    NativeFn fn;
};

struct TypeTable {
    TemporalType type;
    // The constructor's name; the prototype's tag is "Temporal." + name.
    std::string_view name;
    std::string_view tag;
    std::uint32_t length;
    // What a call without `new` does; `new` is built by construct().
    NativeFn call;
    std::span<const NativeSpec> statics;
    std::span<const GetterSpec> getters;
    std::span<const NativeSpec> methods;
};

// --- PlainDate ---------------------------------------------------------------
// Statics: from (1), compare (2).
// Getters: calendarId, era, eraYear, year, month, monthCode, day, dayOfWeek,
// dayOfYear, weekOfYear, yearOfWeek, daysInWeek, daysInMonth, daysInYear,
// monthsInYear, inLeapYear.
// Methods: toString (0), toJSON (0), toLocaleString (0), valueOf (0),
// equals (1), add (1), subtract (1), until (1), since (1), with (1),
// withCalendar (1); then, defined right after PlainDateTime,
// toPlainDateTime (0) and toZonedDateTime (1) (k_plain_date_late_methods).
constexpr NativeSpec k_plain_date_statics[] = {
    {"from", plain_date_from, 1},
    {"compare", plain_date_compare, 2},
};
constexpr GetterSpec k_plain_date_getters[] = {
    {"calendarId", plain_date_calendar_id},   {"era", plain_date_era},
    {"eraYear", plain_date_era},              {"year", plain_date_year},
    {"month", plain_date_month},              {"monthCode", plain_date_month_code},
    {"day", plain_date_day},                  {"dayOfWeek", plain_date_day_of_week},
    {"dayOfYear", plain_date_day_of_year},    {"weekOfYear", plain_date_week_of_year},
    {"yearOfWeek", plain_date_year_of_week},  {"daysInWeek", plain_date_days_in_week},
    {"daysInMonth", plain_date_days_in_month}, {"daysInYear", plain_date_days_in_year},
    {"monthsInYear", plain_date_months_in_year}, {"inLeapYear", plain_date_in_leap_year},
};
constexpr NativeSpec k_plain_date_methods[] = {
    {"toString", plain_date_to_string, 0},
    {"toJSON", plain_date_to_json, 0},
    {"toLocaleString", plain_date_to_json, 0},
    {"valueOf", plain_date_value_of, 0},
    {"equals", plain_date_equals, 1},
    {"add", plain_date_add, 1},
    {"subtract", plain_date_subtract, 1},
    {"until", plain_date_until, 1},
    {"since", plain_date_since, 1},
    {"with", plain_date_with, 1},
    {"withCalendar", plain_date_with_calendar, 1},
};
constexpr NativeSpec k_plain_date_late_methods[] = {
    {"toPlainDateTime", plain_date_to_plain_date_time, 0},
    {"toZonedDateTime", plain_date_to_zoned_date_time, 1},
};

// --- Duration ----------------------------------------------------------------
// Statics: from (1), compare (2).
// Getters: years, months, weeks, days, hours, minutes, seconds,
// milliseconds, microseconds, nanoseconds, sign, blank.
// Methods: with (1), add (1), subtract (1), negated (0), abs (0), round (1),
// total (1), toString (0), toJSON (0), toLocaleString (0), valueOf (0).
constexpr NativeSpec k_duration_statics[] = {
    {"from", duration_from, 1},
    {"compare", duration_compare, 2},
};
constexpr GetterSpec k_duration_getters[] = {
    {"years", duration_years},
    {"months", duration_months},
    {"weeks", duration_weeks},
    {"days", duration_days},
    {"hours", duration_hours},
    {"minutes", duration_minutes},
    {"seconds", duration_seconds},
    {"milliseconds", duration_milliseconds},
    {"microseconds", duration_microseconds},
    {"nanoseconds", duration_nanoseconds},
    {"sign", duration_sign},
    {"blank", duration_blank},
};
constexpr NativeSpec k_duration_methods[] = {
    {"with", duration_with, 1},
    {"add", duration_add, 1},
    {"subtract", duration_subtract, 1},
    {"negated", duration_negated, 0},
    {"abs", duration_abs, 0},
    {"round", duration_round, 1},
    {"total", duration_total, 1},
    {"toString", duration_to_string, 0},
    {"toJSON", duration_to_json, 0},
    {"toLocaleString", duration_to_json, 0},
    {"valueOf", duration_value_of, 0},
};

// --- PlainTime ---------------------------------------------------------------
// Statics: from (1), compare (2).
// Getters: hour, minute, second, millisecond, microsecond, nanosecond.
// Methods: add (1), subtract (1), until (1), since (1), round (1), with (1),
// equals (1), toString (0), toJSON (0), toLocaleString (0), valueOf (0).
constexpr NativeSpec k_plain_time_statics[] = {
    {"from", plain_time_from, 1},
    {"compare", plain_time_compare, 2},
};
constexpr GetterSpec k_plain_time_getters[] = {
    {"hour", plain_time_hour},
    {"minute", plain_time_minute},
    {"second", plain_time_second},
    {"millisecond", plain_time_millisecond},
    {"microsecond", plain_time_microsecond},
    {"nanosecond", plain_time_nanosecond},
};
constexpr NativeSpec k_plain_time_methods[] = {
    {"add", plain_time_add, 1},
    {"subtract", plain_time_subtract, 1},
    {"until", plain_time_until, 1},
    {"since", plain_time_since, 1},
    {"round", plain_time_round, 1},
    {"with", plain_time_with, 1},
    {"equals", plain_time_equals, 1},
    {"toString", plain_time_to_string, 0},
    {"toJSON", plain_time_to_json, 0},
    {"toLocaleString", plain_time_to_json, 0},
    {"valueOf", plain_time_value_of, 0},
};

// --- PlainDateTime -----------------------------------------------------------
// Statics: from (1), compare (2).
// Getters: calendarId, era, eraYear, year, month, monthCode, day, hour,
// minute, second, millisecond, microsecond, nanosecond, dayOfWeek,
// dayOfYear, weekOfYear, yearOfWeek, daysInWeek, daysInMonth, daysInYear,
// monthsInYear, inLeapYear.
// Methods: add (1), subtract (1), until (1), since (1), round (1), with (1),
// withPlainTime (0), withCalendar (1), equals (1), toString (0), toJSON (0),
// toLocaleString (0), valueOf (0), toPlainDate (0), toPlainTime (0),
// toZonedDateTime (1).
constexpr NativeSpec k_plain_date_time_statics[] = {
    {"from", plain_date_time_from, 1},
    {"compare", plain_date_time_compare, 2},
};
constexpr GetterSpec k_plain_date_time_getters[] = {
    {"calendarId", plain_date_time_calendar_id},
    {"era", plain_date_time_era},
    {"eraYear", plain_date_time_era},
    {"year", plain_date_time_year},
    {"month", plain_date_time_month},
    {"monthCode", plain_date_time_month_code},
    {"day", plain_date_time_day},
    {"hour", plain_date_time_hour},
    {"minute", plain_date_time_minute},
    {"second", plain_date_time_second},
    {"millisecond", plain_date_time_millisecond},
    {"microsecond", plain_date_time_microsecond},
    {"nanosecond", plain_date_time_nanosecond},
    {"dayOfWeek", plain_date_time_day_of_week},
    {"dayOfYear", plain_date_time_day_of_year},
    {"weekOfYear", plain_date_time_week_of_year},
    {"yearOfWeek", plain_date_time_year_of_week},
    {"daysInWeek", plain_date_time_days_in_week},
    {"daysInMonth", plain_date_time_days_in_month},
    {"daysInYear", plain_date_time_days_in_year},
    {"monthsInYear", plain_date_time_months_in_year},
    {"inLeapYear", plain_date_time_in_leap_year},
};
constexpr NativeSpec k_plain_date_time_methods[] = {
    {"add", plain_date_time_add, 1},
    {"subtract", plain_date_time_subtract, 1},
    {"until", plain_date_time_until, 1},
    {"since", plain_date_time_since, 1},
    {"round", plain_date_time_round, 1},
    {"with", plain_date_time_with, 1},
    {"withPlainTime", plain_date_time_with_plain_time, 0},
    {"withCalendar", plain_date_time_with_calendar, 1},
    {"equals", plain_date_time_equals, 1},
    {"toString", plain_date_time_to_string, 0},
    {"toJSON", plain_date_time_to_json, 0},
    {"toLocaleString", plain_date_time_to_json, 0},
    {"valueOf", plain_date_time_value_of, 0},
    {"toPlainDate", plain_date_time_to_plain_date, 0},
    {"toPlainTime", plain_date_time_to_plain_time, 0},
    {"toZonedDateTime", plain_date_time_to_zoned_date_time, 1},
};

// --- PlainYearMonth ----------------------------------------------------------
// Statics: from (1), compare (2).
// Getters: calendarId, era, eraYear, year, month, monthCode, daysInMonth,
// daysInYear, monthsInYear, inLeapYear.
// Methods: with (1), add (1), subtract (1), until (1), since (1), equals (1),
// toString (0), toJSON (0), toLocaleString (0), valueOf (0), toPlainDate (1).
constexpr NativeSpec k_plain_year_month_statics[] = {
    {"from", plain_year_month_from, 1},
    {"compare", plain_year_month_compare, 2},
};
constexpr GetterSpec k_plain_year_month_getters[] = {
    {"calendarId", plain_year_month_calendar_id},
    {"era", plain_year_month_era},
    {"eraYear", plain_year_month_era},
    {"year", plain_year_month_year},
    {"month", plain_year_month_month},
    {"monthCode", plain_year_month_month_code},
    {"daysInMonth", plain_year_month_days_in_month},
    {"daysInYear", plain_year_month_days_in_year},
    {"monthsInYear", plain_year_month_months_in_year},
    {"inLeapYear", plain_year_month_in_leap_year},
};
constexpr NativeSpec k_plain_year_month_methods[] = {
    {"with", plain_year_month_with, 1},
    {"add", plain_year_month_add, 1},
    {"subtract", plain_year_month_subtract, 1},
    {"until", plain_year_month_until, 1},
    {"since", plain_year_month_since, 1},
    {"equals", plain_year_month_equals, 1},
    {"toString", plain_year_month_to_string, 0},
    {"toJSON", plain_year_month_to_json, 0},
    {"toLocaleString", plain_year_month_to_json, 0},
    {"valueOf", plain_year_month_value_of, 0},
    {"toPlainDate", plain_year_month_to_plain_date, 1},
};

// --- PlainMonthDay -----------------------------------------------------------
// Statics: from (1); no compare.
// Getters: calendarId, monthCode, day.
// Methods: with (1), equals (1), toString (0), toJSON (0),
// toLocaleString (0), valueOf (0), toPlainDate (1).
constexpr NativeSpec k_plain_month_day_statics[] = {
    {"from", plain_month_day_from, 1},
};
constexpr GetterSpec k_plain_month_day_getters[] = {
    {"calendarId", plain_month_day_calendar_id},
    {"monthCode", plain_month_day_month_code},
    {"day", plain_month_day_day},
};
constexpr NativeSpec k_plain_month_day_methods[] = {
    {"with", plain_month_day_with, 1},
    {"equals", plain_month_day_equals, 1},
    {"toString", plain_month_day_to_string, 0},
    {"toJSON", plain_month_day_to_json, 0},
    {"toLocaleString", plain_month_day_to_json, 0},
    {"valueOf", plain_month_day_value_of, 0},
    {"toPlainDate", plain_month_day_to_plain_date, 1},
};

// --- Instant -----------------------------------------------------------------
// Statics: from (1), fromEpochMilliseconds (1), fromEpochNanoseconds (1),
// compare (2).
// Getters: epochMilliseconds, epochNanoseconds.
// Methods: add (1), subtract (1), until (1), since (1), round (1),
// equals (1), toString (0), toJSON (0), toLocaleString (0), valueOf (0),
// toZonedDateTimeISO (1).
constexpr NativeSpec k_instant_statics[] = {
    {"from", instant_from, 1},
    {"fromEpochMilliseconds", instant_from_epoch_milliseconds, 1},
    {"fromEpochNanoseconds", instant_from_epoch_nanoseconds, 1},
    {"compare", instant_compare, 2},
};
constexpr GetterSpec k_instant_getters[] = {
    {"epochMilliseconds", instant_epoch_milliseconds},
    {"epochNanoseconds", instant_epoch_nanoseconds},
};
constexpr NativeSpec k_instant_methods[] = {
    {"add", instant_add, 1},
    {"subtract", instant_subtract, 1},
    {"until", instant_until, 1},
    {"since", instant_since, 1},
    {"round", instant_round, 1},
    {"equals", instant_equals, 1},
    {"toString", instant_to_string, 0},
    {"toJSON", instant_to_json, 0},
    {"toLocaleString", instant_to_json, 0},
    {"valueOf", instant_value_of, 0},
    {"toZonedDateTimeISO", instant_to_zoned_date_time_iso, 1},
};

// --- ZonedDateTime -----------------------------------------------------------
// Statics: from (1), compare (2).
// Getters: calendarId, timeZoneId, era, eraYear, year, month, monthCode,
// day, hour, minute, second, millisecond, microsecond, nanosecond,
// epochMilliseconds, epochNanoseconds, dayOfWeek, dayOfYear, weekOfYear,
// yearOfWeek, hoursInDay, daysInWeek, daysInMonth, daysInYear, monthsInYear,
// inLeapYear, offsetNanoseconds, offset.
// Methods: with (1), withPlainTime (0), withTimeZone (1), withCalendar (1),
// add (1), subtract (1), until (1), since (1), round (1), equals (1),
// toString (0), toLocaleString (0), toJSON (0), valueOf (0), startOfDay (0),
// getTimeZoneTransition (1), toInstant (0), toPlainDate (0),
// toPlainTime (0), toPlainDateTime (0).
constexpr NativeSpec k_zoned_date_time_statics[] = {
    {"from", zoned_date_time_from, 1},
    {"compare", zoned_date_time_compare, 2},
};
constexpr GetterSpec k_zoned_date_time_getters[] = {
    {"calendarId", zoned_date_time_calendar_id},
    {"timeZoneId", zoned_date_time_time_zone_id},
    {"era", zoned_date_time_era},
    {"eraYear", zoned_date_time_era},
    {"year", zoned_date_time_year},
    {"month", zoned_date_time_month},
    {"monthCode", zoned_date_time_month_code},
    {"day", zoned_date_time_day},
    {"hour", zoned_date_time_hour},
    {"minute", zoned_date_time_minute},
    {"second", zoned_date_time_second},
    {"millisecond", zoned_date_time_millisecond},
    {"microsecond", zoned_date_time_microsecond},
    {"nanosecond", zoned_date_time_nanosecond},
    {"epochMilliseconds", zoned_date_time_epoch_milliseconds},
    {"epochNanoseconds", zoned_date_time_epoch_nanoseconds},
    {"dayOfWeek", zoned_date_time_day_of_week},
    {"dayOfYear", zoned_date_time_day_of_year},
    {"weekOfYear", zoned_date_time_week_of_year},
    {"yearOfWeek", zoned_date_time_year_of_week},
    {"hoursInDay", zoned_date_time_hours_in_day},
    {"daysInWeek", zoned_date_time_days_in_week},
    {"daysInMonth", zoned_date_time_days_in_month},
    {"daysInYear", zoned_date_time_days_in_year},
    {"monthsInYear", zoned_date_time_months_in_year},
    {"inLeapYear", zoned_date_time_in_leap_year},
    {"offsetNanoseconds", zoned_date_time_offset_nanoseconds},
    {"offset", zoned_date_time_offset},
};
constexpr NativeSpec k_zoned_date_time_methods[] = {
    {"with", zoned_date_time_with, 1},
    {"withPlainTime", zoned_date_time_with_plain_time, 0},
    {"withTimeZone", zoned_date_time_with_time_zone, 1},
    {"withCalendar", zoned_date_time_with_calendar, 1},
    {"add", zoned_date_time_add, 1},
    {"subtract", zoned_date_time_subtract, 1},
    {"until", zoned_date_time_until, 1},
    {"since", zoned_date_time_since, 1},
    {"round", zoned_date_time_round, 1},
    {"equals", zoned_date_time_equals, 1},
    {"toString", zoned_date_time_to_string, 0},
    {"toLocaleString", zoned_date_time_to_json, 0},
    {"toJSON", zoned_date_time_to_json, 0},
    {"valueOf", zoned_date_time_value_of, 0},
    {"startOfDay", zoned_date_time_start_of_day, 0},
    {"getTimeZoneTransition", zoned_date_time_get_time_zone_transition, 1},
    {"toInstant", zoned_date_time_to_instant, 0},
    {"toPlainDate", zoned_date_time_to_plain_date, 0},
    {"toPlainTime", zoned_date_time_to_plain_time, 0},
    {"toPlainDateTime", zoned_date_time_to_plain_date_time, 0},
};

// --- Temporal.Now ------------------------------------------------------------
// Functions, all of length 0: instant, timeZoneId, zonedDateTimeISO,
// plainDateTimeISO, plainDateISO, plainTimeISO.
constexpr NativeSpec k_now_functions[] = {
    {"instant", now_instant, 0},
    {"timeZoneId", now_time_zone_id, 0},
    {"zonedDateTimeISO", now_zoned_date_time_iso, 0},
    {"plainDateTimeISO", now_plain_date_time_iso, 0},
    {"plainDateISO", now_plain_date_iso, 0},
    {"plainTimeISO", now_plain_time_iso, 0},
};

// The types in the order of their intrinsic slots and of their definition.
constexpr TypeTable k_types[] = {
    {TemporalType::PlainDate, "PlainDate", "Temporal.PlainDate", 3, plain_date_constructor, k_plain_date_statics,
     k_plain_date_getters, k_plain_date_methods},
    {TemporalType::Duration, "Duration", "Temporal.Duration", 0, duration_constructor, k_duration_statics,
     k_duration_getters, k_duration_methods},
    {TemporalType::PlainTime, "PlainTime", "Temporal.PlainTime", 0, plain_time_constructor, k_plain_time_statics,
     k_plain_time_getters, k_plain_time_methods},
    {TemporalType::PlainDateTime, "PlainDateTime", "Temporal.PlainDateTime", 3, plain_date_time_constructor,
     k_plain_date_time_statics, k_plain_date_time_getters, k_plain_date_time_methods},
    {TemporalType::PlainYearMonth, "PlainYearMonth", "Temporal.PlainYearMonth", 2, plain_year_month_constructor,
     k_plain_year_month_statics, k_plain_year_month_getters, k_plain_year_month_methods},
    {TemporalType::PlainMonthDay, "PlainMonthDay", "Temporal.PlainMonthDay", 2, plain_month_day_constructor,
     k_plain_month_day_statics, k_plain_month_day_getters, k_plain_month_day_methods},
    {TemporalType::Instant, "Instant", "Temporal.Instant", 1, instant_constructor, k_instant_statics,
     k_instant_getters, k_instant_methods},
    {TemporalType::ZonedDateTime, "ZonedDateTime", "Temporal.ZonedDateTime", 2, zoned_date_time_constructor,
     k_zoned_date_time_statics, k_zoned_date_time_getters, k_zoned_date_time_methods},
};

ObjId prototype_slot(const Interpreter& interp, TemporalType type) {
    const Intrinsics::ObjectSlot& slot = interp.intrinsics.temporal_prototypes[static_cast<std::size_t>(type)];
    if (!slot) invariant_failure("Temporal prototype made before its members");
    return *slot;
}

template <TemporalType type>
JsResult construct_type(Interpreter& interp, std::uint32_t, std::span<const JsValue> args, std::uint32_t new_target) {
    return construct_temporal(interp, type, args, new_target);
}

template <std::size_t... types>
constexpr std::array<ConstructNative, sizeof...(types)> construct_table(std::index_sequence<types...>) {
    return {&construct_type<static_cast<TemporalType>(types)>...};
}

// The construction of each type, by TemporalType.
constexpr std::array<ConstructNative, k_temporal_type_count> k_constructs =
    construct_table(std::make_index_sequence<k_temporal_type_count>());

// One type: its constructor (recorded in its slot and registered for `new`)
// linked with the prototype, the statics, the tag, then the getters and the
// methods.
std::uint32_t define_type(Interpreter& interp, const TypeTable& table) {
    const ObjId prototype = prototype_slot(interp, table.type);
    const std::uint32_t constructor = realm::make_native(interp, table.call, table.name, table.length);
    interp.intrinsics.temporal_constructors[static_cast<std::size_t>(table.type)] = constructor;
    register_builtin_construct(interp, constructor, k_constructs[static_cast<std::size_t>(table.type)]);
    const ObjId constructor_object = realm::function_object_of(interp, constructor);
    realm::define_value(interp, constructor_object, "prototype", JsValue::object(prototype), Attributes::C);
    realm::define_value(interp, prototype, "constructor", JsValue::function(constructor), Attributes::WC);
    realm::define_methods(interp, constructor_object, table.statics);
    realm::define_symbol_value(interp, prototype, WellKnownSymbol::ToStringTag, JsValue::string(table.tag),
                               Attributes::C);
    for (const GetterSpec& getter : table.getters) realm::define_getter(interp, prototype, getter.name, getter.fn);
    realm::define_methods(interp, prototype, table.methods);
    return constructor;
}

}  // namespace

VARN_EVERY_RUN void setup_temporal(Interpreter& interp) {
    std::array<std::uint32_t, k_temporal_type_count> constructors{};
    for (const TypeTable& table : k_types) {
        constructors[static_cast<std::size_t>(table.type)] = define_type(interp, table);
        // PlainDate's conversions to the types defined after it close its
        // prototype, right after PlainDateTime.
        if (table.type == TemporalType::PlainDateTime)
            realm::define_methods(interp, prototype_slot(interp, TemporalType::PlainDate), k_plain_date_late_methods);
    }

    const ObjId temporal = realm::make_plain_object(interp, interp.intrinsics.object_prototype);
    realm::define_symbol_value(interp, temporal, WellKnownSymbol::ToStringTag, JsValue::string(std::string_view("Temporal")),
                               Attributes::C);
    for (const TypeTable& table : k_types)
        realm::define_value(interp, temporal, table.name,
                            JsValue::function(constructors[static_cast<std::size_t>(table.type)]), Attributes::WC);

    const ObjId now = realm::make_plain_object(interp, interp.intrinsics.object_prototype);
    realm::define_symbol_value(interp, now, WellKnownSymbol::ToStringTag, JsValue::string(std::string_view("Temporal.Now")),
                               Attributes::C);
    realm::define_methods(interp, now, k_now_functions);
    realm::define_value(interp, temporal, "Now", JsValue::object(now), Attributes::WC);

    realm::declare_global(interp, "Temporal", JsValue::object(temporal));
}

}  // namespace js
