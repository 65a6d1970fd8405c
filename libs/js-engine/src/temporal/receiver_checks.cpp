// Temporal receiver checks: the object's slot, then the kind of the record
// it names.

#include "temporal/receiver_checks.hpp"

#include <string>

namespace js {

namespace {

// The payload of a record of `kind`, or the TypeError naming the type.
template <class T>
JsExpected<T> payload_of(const Interpreter& interp, const JsValue& value, TemporalKind kind,
                         std::string_view type_name) {
    // JS_TRY passes an internal fault straight on, while a null pointer means only that the value
    // is of the wrong kind. The two outcomes stay apart: script sees the TypeError just for the
    // second.
    const TemporalRecord* record = JS_TRY(temporal_record_of(interp, value, kind));
    if (record == nullptr) return type_error("receiver is not a Temporal." + std::string(type_name));
    return record->as<T>();
}

}  // namespace

// There are three outcomes: a record pointer, null for a value that is not of the wanted kind, and
// an error for an object whose slot cannot be resolved. Callers must test for null as well as for
// the error.
JsExpected<const TemporalRecord*> temporal_record_of(const Interpreter& interp, const JsValue& value,
                                                     TemporalKind kind) {
    if (!value.is_object()) return nullptr;
    const auto* slot = interp.objects.kind_if<ObjectKind::Temporal>(value.as_object());
    if (slot == nullptr) return nullptr;
    // Valid indices run from 0 to size - 1, so with three records an index of 3 is already
    // refused. The test must precede the subscript below.
    if (slot->index >= interp.temporal_table.size())
        return Interpreter::internal_error("a Temporal object names no record");
    const TemporalRecord& record = interp.temporal_table[slot->index];
    return record.kind() == kind ? &record : nullptr;
}

JsExpected<IsoDate> this_plain_date(const Interpreter& interp, const JsValue& this_value) {
    return payload_of<IsoDate>(interp, this_value, TemporalKind::PlainDate, "PlainDate");
}

JsExpected<IsoTime> this_plain_time(const Interpreter& interp, const JsValue& this_value) {
    return payload_of<IsoTime>(interp, this_value, TemporalKind::PlainTime, "PlainTime");
}

JsExpected<IsoDateTime> this_plain_date_time(const Interpreter& interp, const JsValue& this_value) {
    return payload_of<IsoDateTime>(interp, this_value, TemporalKind::PlainDateTime, "PlainDateTime");
}

// The payload has the same C++ type as that of a PlainDate or PlainMonthDay, so the kind tag alone
// tells them apart. Passing another kind here would compile and then refuse every genuine
// year-month.
JsExpected<IsoDate> this_plain_year_month(const Interpreter& interp, const JsValue& this_value) {
    return payload_of<IsoDate>(interp, this_value, TemporalKind::PlainYearMonth, "PlainYearMonth");
}

JsExpected<IsoDate> this_plain_month_day(const Interpreter& interp, const JsValue& this_value) {
    return payload_of<IsoDate>(interp, this_value, TemporalKind::PlainMonthDay, "PlainMonthDay");
}

JsExpected<DurationRecord> this_duration(const Interpreter& interp, const JsValue& this_value) {
    return payload_of<DurationRecord>(interp, this_value, TemporalKind::Duration, "Duration");
}

// The payload is unwrapped here, so callers get the bare count of nanoseconds and not the record.
JsExpected<Int128> this_instant(const Interpreter& interp, const JsValue& this_value) {
    const InstantRecord instant = JS_TRY(payload_of<InstantRecord>(interp, this_value, TemporalKind::Instant, "Instant"));
    return instant.epoch_ns;
}

JsExpected<ZonedDateTimeRecord> this_zoned_date_time(const Interpreter& interp, const JsValue& this_value) {
    return payload_of<ZonedDateTimeRecord>(interp, this_value, TemporalKind::ZonedDateTime, "ZonedDateTime");
}

}  // namespace js
