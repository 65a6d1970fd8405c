#pragma once
// Property bags as scripts see them: the readers that get a bag's
// properties, convert field values and constructor arguments, and turn a
// time-zone argument into a zone.
//
// Every property read is one Interpreter::get_v and every conversion one
// ToNumber or ToString, so getters, proxy traps and valueOf run; their
// order is observable and each function below states it. The first error
// ends the reader, and nothing is kept of what was read before it.

#include <optional>
#include <span>
#include <string_view>

#include "interpreter/interpreter.hpp"
#include "temporal/fields.hpp"
#include "interpreter/temporal_record.hpp"

namespace js {

// ToNumber, then a finite value truncated toward zero (−0.5 gives −0);
// RangeError "Temporal value must be a finite integer" otherwise.
JsExpected<double> to_temporal_integer(Interpreter& interp, const JsValue& value);
// As to_temporal_integer, then RangeError "Temporal field must be a
// positive integer" for a result ≤ 0.
JsExpected<double> to_positive_temporal_field(Interpreter& interp, const JsValue& value);
// ToNumber, then a finite integral value (−0 as +0); RangeError
// "Temporal.Duration field must be an integer" otherwise.
JsExpected<double> to_duration_field_integer(Interpreter& interp, const JsValue& value);

// The property `name` of the bag converted by to_temporal_integer; none
// when it is undefined. `any_present` is set when it is not.
JsExpected<std::optional<double>> to_temporal_field_integer(Interpreter& interp, const JsValue& bag,
                                                            std::string_view name, bool& any_present);
// The same with to_duration_field_integer.
JsExpected<std::optional<double>> to_duration_field(Interpreter& interp, const JsValue& bag, std::string_view name,
                                                    bool& any_present);

// The listed fields of a bag, each read and converted before the next is
// read: integers truncated, month and day positive, monthCode as text. No
// range is checked here.
JsExpected<TemporalFields> prepare_temporal_fields(Interpreter& interp, const JsValue& bag,
                                                   std::span<const TemporalFieldCode> fields);

// The "calendar" of a bag: nothing is read from a Temporal object;
// otherwise undefined and "iso8601" in any ASCII case pass, another string
// is RangeError "unsupported calendar" and any other value TypeError
// "calendar must be a string".
JsExpected<void> get_temporal_calendar_with_iso_default(Interpreter& interp, const JsValue& item);

// The ZonedDateTime constructor's zone: a string naming "UTC" or a numeric
// offset (no ISO date-time text).
JsExpected<TimeZone> to_temporal_time_zone_id(const JsValue& value);

// Every other zone argument: a ZonedDateTime's own zone (no property is
// read), or a string that is a zone identifier or an ISO text whose zone
// annotation, 'Z' or offset names the zone. TypeError "Temporal time zone
// must be a string" for any other value.
JsExpected<TimeZone> to_temporal_time_zone(Interpreter& interp, const JsValue& value);

// The argument checks that every plain type's with() makes before it reads
// fields: an object (not a function), not a Temporal object, and neither a
// "calendar" nor (then) a "timeZone" property that is not undefined.
JsExpected<void> check_with_argument(Interpreter& interp, const JsValue& like);

}  // namespace js
