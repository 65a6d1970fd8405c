// Property bags as scripts see them: field reads and conversions, the bag
// calendar and the time-zone arguments.

#include "temporal/bag_readers.hpp"

#include "temporal/temporal_objects.hpp"

namespace js {

// The conversion can run script and fail; its error is returned before the number is looked at.
JsExpected<double> to_temporal_integer(Interpreter& interp, const JsValue& value) {
    return temporal_integer_from_number(JS_TRY(interp.to_number(value)));
}

JsExpected<double> to_positive_temporal_field(Interpreter& interp, const JsValue& value) {
    return positive_temporal_field_from_number(JS_TRY(interp.to_number(value)));
}

JsExpected<double> to_duration_field_integer(Interpreter& interp, const JsValue& value) {
    return duration_field_integer_from_number(JS_TRY(interp.to_number(value)));
}

JsExpected<std::optional<double>> to_temporal_field_integer(Interpreter& interp, const JsValue& bag,
                                                            std::string_view name, bool& any_present) {
    const JsValue value = JS_TRY(interp.get_v(bag, name));
    if (value.is_undefined()) return std::optional<double>();
    // Set before the conversion, so the flag is true even when that fails. It is never cleared, so
    // one flag can be carried through a series of reads and tells whether any of them found a
    // value.
    any_present = true;
    return std::optional<double>(JS_TRY(to_temporal_integer(interp, value)));
}

JsExpected<std::optional<double>> to_duration_field(Interpreter& interp, const JsValue& bag, std::string_view name,
                                                    bool& any_present) {
    const JsValue value = JS_TRY(interp.get_v(bag, name));
    if (value.is_undefined()) return std::optional<double>();
    any_present = true;
    return std::optional<double>(JS_TRY(to_duration_field_integer(interp, value)));
}

// The order of the span is the order in which script sees its getters and conversions run, so the
// caller has to list the fields in the order it wants observed.
JsExpected<TemporalFields> prepare_temporal_fields(Interpreter& interp, const JsValue& bag,
                                                   std::span<const TemporalFieldCode> fields) {
    TemporalFields result;
    for (const TemporalFieldCode code : fields) {
        const TemporalFieldInfo& info = field_info(code);
        const JsValue value = JS_TRY(interp.get_v(bag, info.property));
        // An absent field is not an error here: the result keeps its initial state for that field,
        // and the caller decides whether it was required.
        if (value.is_undefined()) continue;
        // Text always lands in month_code, whichever field is being read, so no other field may
        // use this conversion.
        if (info.conversion == FieldConversion::Text) {
            result.month_code = JS_TRY(interp.to_string(value)).str();
            continue;
        }
        // ToNumber runs first, as it can call script; the rule for this particular field is
        // applied to the plain number afterwards.
        const double number = JS_TRY(interp.to_number(value));
        *numeric_field(result, code) = JS_TRY(convert_field_number(code, number));
    }
    return result;
}

JsExpected<void> get_temporal_calendar_with_iso_default(Interpreter& interp, const JsValue& item) {
    if (temporal_kind_of(interp, item)) return {};
    const JsValue calendar = JS_TRY(interp.get_v(item, "calendar"));
    if (calendar.is_undefined()) return {};
    // The text is only checked and no calendar is returned: success tells the caller to go on with
    // the ISO calendar.
    if (calendar.is_string()) return check_bag_calendar_text(calendar.as_string().view());
    return bag_calendar_type_error();
}

// Takes no interpreter because nothing is converted: an object with a toString method is refused
// like any other non-string.
JsExpected<TimeZone> to_temporal_time_zone_id(const JsValue& value) {
    if (!value.is_string()) return time_zone_type_error();
    return time_zone_from_id_text(value.as_string().view());
}

JsExpected<TimeZone> to_temporal_time_zone(Interpreter& interp, const JsValue& value) {
    // The kind is tested before the record is read as a ZonedDateTimeRecord. This has to come
    // before the string test, which would turn the object away.
    if (const std::optional<TemporalRecord> record = temporal_record_of(interp, value);
        record && record->kind() == TemporalKind::ZonedDateTime)
        return record->as<ZonedDateTimeRecord>().time_zone;
    if (!value.is_string()) return time_zone_type_error();
    return time_zone_from_text(value.as_string().view());
}

JsExpected<void> check_with_argument(Interpreter& interp, const JsValue& like) {
    if (!like.is_object()) return type_error("with() requires an object");
    if (temporal_kind_of(interp, like)) return type_error("with() does not accept a Temporal object");
    // "calendar" is read first, and a value found there ends the loop before "timeZone" is read.
    for (const std::string_view name : {"calendar", "timeZone"}) {
        const JsValue value = JS_TRY(interp.get_v(like, name));
        // Only undefined counts as absent, so a null is refused as well.
        if (!value.is_undefined()) return type_error("with() does not accept a calendar or timeZone property");
    }
    return {};
}

}  // namespace js
