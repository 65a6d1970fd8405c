// Readers shared by the ZonedDateTime bag conversion and `with`.

#include "temporal/zoned_date_time_fields.hpp"

#include <string_view>

#include "temporal/bag_readers.hpp"
#include "temporal/fields.hpp"
#include "runtime/int128.hpp"
#include "temporal/iso_calendar.hpp"
#include "temporal/option_readers.hpp"

namespace js {

namespace {

// Turns the raw values of a bag into option choices, a clock time and a month. The time takes two
// steps: read_zoned_time_fields gathers optional numbers through property gets, then
// regulate_zoned_time_fields fills the gaps from a fallback time and applies the overflow choice.
// This name table, the values array and the defaults share one index order, hour first and
// nanosecond last, so a change to one must be made to the others.
constexpr std::string_view k_time_field_names[] = {"hour",        "minute",      "second",
                                                    "millisecond", "microsecond", "nanosecond"};

}  // namespace

JsExpected<ZonedDateTimeOptions> get_zoned_date_time_options(Interpreter& interp, const JsValue& options,
                                                             OffsetOption offset_fallback) {
    // The result is dropped, but the read must stay ahead of offset: a getter on the options
    // object can observe the order.
    JS_TRY(get_disambiguation_option(interp, options));
    ZonedDateTimeOptions read;
    read.offset = JS_TRY(get_offset_option(interp, options, offset_fallback));
    read.overflow = JS_TRY(get_overflow_option(interp, options));
    return read;
}

JsExpected<ZonedTimeFields> read_zoned_time_fields(Interpreter& interp, const JsValue& bag) {
    ZonedTimeFields fields;
    for (std::size_t i = 0; i < fields.values.size(); ++i)
        fields.values[i] = JS_TRY(to_temporal_field_integer(interp, bag, k_time_field_names[i], fields.any_present));
    return fields;
}

JsExpected<IsoTime> regulate_zoned_time_fields(const ZonedTimeFields& fields, const IsoTime& fallback,
                                               Overflow overflow) {
    const std::int64_t defaults[] = {fallback.hour,        fallback.minute,      fallback.second,
                                     fallback.millisecond, fallback.microsecond, fallback.nanosecond};
    std::int64_t values[6];
    // With only minute given as 30 and a fallback of 10:15:20, the values become 10, 30, 20 and
    // the fallback's smaller units.
    for (std::size_t i = 0; i < 6; ++i)
        values[i] = fields.values[i] ? int64_from_double(*fields.values[i]) : defaults[i];
    const std::optional<IsoTime> time =
        regulate_time(values[0], values[1], values[2], values[3], values[4], values[5], overflow);
    if (!time) return invalid_time_error();
    return *time;
}

JsExpected<std::optional<std::int32_t>> month_from_month_code(Interpreter& interp, const JsValue& month,
                                                              const JsValue& month_code) {
    if (!month_code.is_undefined()) {
        const JsString code_text = JS_TRY(interp.to_string(month_code));
        // No month is passed here, so the code is judged on its own; the match is tested below.
        const std::int32_t code_month = JS_TRY(resolve_month_and_month_code(std::nullopt, code_text.view()));
        if (!month.is_undefined()) {
            const double number = JS_TRY(to_positive_temporal_field(interp, month));
            // Compared as 64-bit integers, before any narrowing: a month of 4294967299 (2^32 + 3)
            // must not pass as month 3.
            if (int64_from_double(number) != code_month) return range_error("month does not match monthCode");
        }
        return std::optional<std::int32_t>(code_month);
    }
    if (month.is_undefined()) return std::optional<std::int32_t>();
    return std::optional<std::int32_t>(int32_from_double(JS_TRY(to_positive_temporal_field(interp, month))));
}

}  // namespace js
