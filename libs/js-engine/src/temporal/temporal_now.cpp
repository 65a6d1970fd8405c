// Temporal.Now over the interpreter's fixed clock.

#include "temporal/temporal_now.hpp"

#include "temporal/bag_readers.hpp"
#include "temporal/temporal_objects.hpp"
#include "temporal/time_zone.hpp"

namespace js {

namespace {

// Answers the Temporal.Now natives by pairing the interpreter's clock with a zone read from the
// first script argument. The zone is settled before anything is created, so a refused argument
// leaves through JS_TRY with no object made. The plain variants share one conversion to local
// fields and keep the whole, the date or the time.
JsExpected<TimeZone> now_time_zone_argument(Interpreter& interp, std::span<const JsValue> args) {
    if (args.empty() || args[0].is_undefined()) return TimeZone{TimeZoneKind::Utc, 0};
    return to_temporal_time_zone(interp, args[0]);
}

JsExpected<IsoDateTime> now_local_date_time(Interpreter& interp, std::span<const JsValue> args) {
    return local_date_time(interp.clock_epoch_ns, JS_TRY(now_time_zone_argument(interp, args)));
}

}  // namespace

JsResult now_instant(Interpreter& interp, JsValue, std::span<const JsValue>) {
    // An instant is independent of any zone, so script arguments are ignored.
    return create_instant_object(interp, interp.clock_epoch_ns);
}

JsResult now_time_zone_id(Interpreter&, JsValue, std::span<const JsValue>) {
    return JsValue::string(std::string_view("UTC"));
}

JsResult now_zoned_date_time_iso(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    const TimeZone zone = JS_TRY(now_time_zone_argument(interp, args));
    // The zone travels beside the clock value without shifting it.
    return create_zoned_date_time_object(interp, interp.clock_epoch_ns, zone);
}

JsResult now_plain_date_time_iso(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    return create_plain_date_time_object(interp, JS_TRY(now_local_date_time(interp, args)));
}

JsResult now_plain_date_iso(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    // Only the date half reaches the creator, which still checks its range.
    return create_plain_date_object(interp, JS_TRY(now_local_date_time(interp, args)).date);
}

JsResult now_plain_time_iso(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    return create_plain_time_object(interp, JS_TRY(now_local_date_time(interp, args)).time);
}

}  // namespace js
