// Temporal objects: reading the Temporal table through an object's slot,
// the receiver checks, and the creators.

#include "temporal/temporal_objects.hpp"

#include <limits>
#include <string>

#include "runtime/invariant.hpp"
#include "temporal/duration_arithmetic.hpp"
#include "temporal/iso_calendar.hpp"

namespace js {

namespace {

// Turns script values into Temporal payloads and payloads into script objects; the table holds the
// data and an object carries only an index. Readers go through record_of, which answers null for a
// value that is no Temporal object, and the receiver checks add a comparison of kinds and a
// TypeError. Creators that have a range test run it first, then all meet in
// append_temporal_object, which charges the object limit, stores the record and links a new object
// to it. The two year bounds serve the year-month check.
constexpr std::int64_t k_min_year_month_year = -271'821;
constexpr std::int64_t k_max_year_month_year = 275'760;

// The record a payload-bearing object names. A slot whose index the table
// never handed out is a broken invariant, not script input.
const TemporalRecord* record_of(const Interpreter& interp, const JsValue& value) {
    // as_object() is called only once the value is known to be an object; primitives end here with
    // null.
    if (!value.is_object()) return nullptr;
    const auto* slot = interp.objects.kind_if<ObjectKind::Temporal>(value.as_object());
    if (!slot) return nullptr;
    if (slot->index >= interp.temporal_table.size()) invariant_failure("Temporal object index outside the table");
    // This points into the table itself, so callers copy what they need before anything can be
    // appended.
    return &interp.temporal_table[slot->index];
}

// The payload of `this` when it is a Temporal object of `kind`.
template <class Payload>
JsExpected<Payload> receiver_payload(const Interpreter& interp, const JsValue& this_value, TemporalKind kind,
                                     const char* type_name) {
    const TemporalRecord* record = record_of(interp, this_value);
    // The null test comes first because kind() reads through the pointer. Comparing kinds is
    // essential: PlainDate, PlainYearMonth and PlainMonthDay all carry an IsoDate, so the payload
    // type alone could not tell them apart.
    if (!record || record->kind() != kind) return type_error(std::string("receiver is not a ") + type_name);
    return record->as<Payload>();
}

// The object of a record that passed its check. The object limit is tested
// before anything is appended, as every allocation the run pays for is.
JsResult append_temporal_object(Interpreter& interp, TemporalRecord record) {
    // With a limit of 100, the call that finds 99 objects goes on and the one that finds 100
    // fails. The error is fatal, unlike the range errors of the creators.
    if (interp.objects_created() >= interp.object_limit) return fatal_error(std::string(k_allocation_limit_message));
    // Read before the record is moved into the table on the next line.
    const TemporalType type = temporal_type_of(record.kind());
    const std::uint32_t index = interp.temporal_table.add(std::move(record));
    const ObjId object =
        interp.objects.alloc_object(interp.intrinsics.temporal_prototypes[static_cast<std::size_t>(type)]);
    // This links the object to its record; until then record_of would not recognise it as a
    // Temporal object.
    interp.objects.set_kind(object, ObjectKind{ObjectKind::Temporal{index}});
    return JsValue::object(object);
}

}  // namespace

TemporalType temporal_type_of(TemporalKind kind) {
    // Cases are matched by name instead of by a cast, so the two enums may number their members
    // differently. A new kind needs a case here, or creating its first object ends in the
    // invariant failure below.
    switch (kind) {
    case TemporalKind::PlainDate: return TemporalType::PlainDate;
    case TemporalKind::PlainTime: return TemporalType::PlainTime;
    case TemporalKind::PlainDateTime: return TemporalType::PlainDateTime;
    case TemporalKind::PlainYearMonth: return TemporalType::PlainYearMonth;
    case TemporalKind::PlainMonthDay: return TemporalType::PlainMonthDay;
    case TemporalKind::Duration: return TemporalType::Duration;
    case TemporalKind::Instant: return TemporalType::Instant;
    case TemporalKind::ZonedDateTime: return TemporalType::ZonedDateTime;
    }
    invariant_failure("unknown Temporal kind");
}

std::optional<TemporalRecord> temporal_record_of(const Interpreter& interp, const JsValue& value) {
    // The copy stays usable whatever is appended to the table later.
    if (const TemporalRecord* record = record_of(interp, value)) return *record;
    return std::nullopt;
}

std::optional<TemporalKind> temporal_kind_of(const Interpreter& interp, const JsValue& value) {
    if (const TemporalRecord* record = record_of(interp, value)) return record->kind();
    return std::nullopt;
}

JsExpected<IsoDate> this_plain_date(const Interpreter& interp, const JsValue& this_value) {
    return receiver_payload<IsoDate>(interp, this_value, TemporalKind::PlainDate, "Temporal.PlainDate");
}

JsExpected<IsoTime> this_plain_time(const Interpreter& interp, const JsValue& this_value) {
    return receiver_payload<IsoTime>(interp, this_value, TemporalKind::PlainTime, "Temporal.PlainTime");
}

JsExpected<IsoDateTime> this_plain_date_time(const Interpreter& interp, const JsValue& this_value) {
    return receiver_payload<IsoDateTime>(interp, this_value, TemporalKind::PlainDateTime, "Temporal.PlainDateTime");
}

JsExpected<IsoDate> this_plain_year_month(const Interpreter& interp, const JsValue& this_value) {
    return receiver_payload<IsoDate>(interp, this_value, TemporalKind::PlainYearMonth, "Temporal.PlainYearMonth");
}

JsExpected<IsoDate> this_plain_month_day(const Interpreter& interp, const JsValue& this_value) {
    return receiver_payload<IsoDate>(interp, this_value, TemporalKind::PlainMonthDay, "Temporal.PlainMonthDay");
}

JsExpected<DurationRecord> this_duration(const Interpreter& interp, const JsValue& this_value) {
    return receiver_payload<DurationRecord>(interp, this_value, TemporalKind::Duration, "Temporal.Duration");
}

JsExpected<Int128> this_instant(const Interpreter& interp, const JsValue& this_value) {
    // Unwraps the record so that callers get the bare nanosecond count. Temporal allows 8.64e21 ns
    // on either side of the epoch, more than 64 bits can hold, hence Int128.
    const InstantRecord instant =
        JS_TRY(receiver_payload<InstantRecord>(interp, this_value, TemporalKind::Instant, "Temporal.Instant"));
    return instant.epoch_ns;
}

JsExpected<ZonedDateTimeRecord> this_zoned_date_time(const Interpreter& interp, const JsValue& this_value) {
    return receiver_payload<ZonedDateTimeRecord>(interp, this_value, TemporalKind::ZonedDateTime,
                                                 "Temporal.ZonedDateTime");
}

JsExpected<IsoDate> check_iso_date_within_limits(IsoDate date) {
    if (!iso_date_within_limits(date)) return range_error("date is outside the representable Temporal range");
    return date;
}

bool iso_year_month_within_limits(std::int64_t year, std::int64_t month) {
    // Years outside the bounds fail at once, and the month matters only in the two edge years:
    // -271821 accepts 4 but not 3, and 275760 accepts 9 but not 10. In any year between them the
    // month is not looked at, so this is no test that it lies in 1 to 12.
    if (year < k_min_year_month_year || year > k_max_year_month_year) return false;
    if (year == k_min_year_month_year && month < 4) return false;
    if (year == k_max_year_month_year && month > 9) return false;
    return true;
}

JsResult create_plain_date_object(Interpreter& interp, IsoDate date) {
    // Only the failure matters here; the date handed back is the one passed in.
    JS_TRY(check_iso_date_within_limits(date));
    return append_temporal_object(interp, TemporalRecord::plain_date(date));
}

JsResult create_plain_time_object(Interpreter& interp, IsoTime time) {
    return append_temporal_object(interp, TemporalRecord::plain_time(time));
}

JsResult create_plain_date_time_object(Interpreter& interp, const IsoDateTime& date_time) {
    // Date and time are tested together, since at the edge of the range the time of day can
    // decide.
    if (!iso_date_time_within_limits(date_time))
        return range_error("date-time is outside the representable Temporal range");
    return append_temporal_object(interp, TemporalRecord::plain_date_time(date_time));
}

JsResult create_plain_year_month_object(Interpreter& interp, IsoDate date) {
    // The day is stored but not tested. Day 1 of -271821-04 is therefore accepted, although the
    // earliest PlainDate is -271821-04-19; the plain date check would refuse that month.
    if (!iso_year_month_within_limits(date.year, date.month))
        return range_error("year-month is outside the representable Temporal range");
    return append_temporal_object(interp, TemporalRecord::plain_year_month(date));
}

JsResult create_plain_month_day_object(Interpreter& interp, IsoDate date) {
    // The full date is tested, so the reference year counts too, not just the month and day.
    if (!iso_date_within_limits(date)) return range_error("month-day is outside the representable Temporal range");
    return append_temporal_object(interp, TemporalRecord::plain_month_day(date));
}

JsResult create_duration_object(Interpreter& interp, const DurationRecord& duration) {
    if (!is_valid_duration(duration)) return range_error("invalid Temporal.Duration");
    return append_temporal_object(interp, TemporalRecord::duration(duration));
}

JsResult create_instant_object(Interpreter& interp, Int128 epoch_ns) {
    return append_temporal_object(interp, TemporalRecord::instant(InstantRecord{epoch_ns}));
}

JsResult create_zoned_date_time_object(Interpreter& interp, Int128 epoch_ns, TimeZone time_zone) {
    // Only the epoch value and the zone are stored; local date and time fields have to be derived
    // from the two.
    return append_temporal_object(interp, TemporalRecord::zoned_date_time(ZonedDateTimeRecord{epoch_ns, time_zone}));
}

}  // namespace js
