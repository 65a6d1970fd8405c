#pragma once
// The field and option readers that a ZonedDateTime property bag and the
// argument of ZonedDateTime's `with` share: the time fields in clock order,
// month against monthCode with the code judged first, and the three
// options of a zoned conversion.
//
// Each read is one property get and each conversion one ToNumber or
// ToString, in the order each function states; the first error ends it.

#include <array>
#include <cstdint>
#include <optional>

#include "interpreter/interpreter.hpp"
#include "temporal/options.hpp"
#include "interpreter/temporal_record.hpp"

namespace js {

// What the offset and overflow options chose; disambiguation is read and
// validated but changes nothing with fixed zones.
struct ZonedDateTimeOptions {
    OffsetOption offset = OffsetOption::Reject;
    Overflow overflow = Overflow::Constrain;
};

// Reads "disambiguation", "offset" (`offset_fallback` when absent) and
// "overflow", in that order. The options value must be undefined or an
// object (TypeError "options must be an object or undefined").
JsExpected<ZonedDateTimeOptions> get_zoned_date_time_options(Interpreter& interp, const JsValue& options,
                                                             OffsetOption offset_fallback);

// hour, minute, second, millisecond, microsecond, nanosecond: each absent
// when undefined, else truncated by the Temporal integer conversion.
struct ZonedTimeFields {
    std::array<std::optional<double>, 6> values;
    bool any_present = false;
};

// The six properties read and converted in clock order.
JsExpected<ZonedTimeFields> read_zoned_time_fields(Interpreter& interp, const JsValue& bag);

// The fields as a time, absent ones taken from `fallback`, regulated by
// `overflow`; RangeError "invalid time" when reject refuses them.
JsExpected<IsoTime> regulate_zoned_time_fields(const ZonedTimeFields& fields, const IsoTime& fallback,
                                               Overflow overflow);

// The month named by raw "month" and "monthCode" values; none when both are
// undefined. A monthCode is converted to text and judged before the month
// is converted (RangeError "invalid monthCode", "invalid monthCode for the
// ISO 8601 calendar"); a month given with it must then name the same month
// ("month does not match monthCode"). A month alone is a positive integer,
// narrowed to 32 bits.
JsExpected<std::optional<std::int32_t>> month_from_month_code(Interpreter& interp, const JsValue& month,
                                                              const JsValue& month_code);

}  // namespace js
