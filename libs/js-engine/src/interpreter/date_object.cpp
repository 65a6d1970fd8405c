// Date objects: the time value slot and the conversion of component
// arguments.

#include "interpreter/date_object.hpp"

#include <array>

namespace js {

// Reads and replaces the time value kept in a Date object's kind, and converts component arguments
// to numbers for date_from_numbers.
JsExpected<DateValue> this_time_value(const Interpreter& interp, const JsValue& value) {
    if (value.is_object()) {
        if (const auto* date = interp.objects.kind_if<ObjectKind::Date>(value.as_object())) return date->time;
    }
    return type_error(std::string(k_not_a_date_message));
}

JsExpected<double> date_from_components(Interpreter& interp, std::span<const JsValue> args) {
    // Year, month, day, hours, minutes, seconds, milliseconds.
    constexpr std::size_t k_component_count = 7;
    std::array<double, k_component_count> numbers{};
    const std::size_t count = args.size() < k_component_count ? args.size() : k_component_count;
    for (std::size_t i = 0; i < count; ++i) numbers[i] = JS_TRY(interp.to_number(args[i]));
    // The span covers just the arguments given, so a missing component stays distinguishable from
    // a zero.
    return date_from_numbers(std::span<const double>(numbers.data(), count));
}

JsExpected<DateValue> date_set_time_value(Interpreter& interp, const JsValue& this_value, double t) {
    // Called for its receiver test; the old time is dropped. It must come first, since as_object
    // below needs an object.
    JS_TRY(this_time_value(interp, this_value));
    const DateValue clipped = time_clip(t);
    interp.objects.set_kind(this_value.as_object(), ObjectKind{ObjectKind::Date{clipped}});
    return clipped;
}

}  // namespace js
