// Date called as a function, Date.now, Date.UTC, Date.parse, and the
// registration of the Date family.

#include "builtins/date.hpp"

#include <iterator>
#include <string_view>
#include <utility>

#include "interpreter/realm_support.hpp"
#include "base/every_run_code.hpp"
#include "interpreter/date_object.hpp"

namespace js {

// Answers Date called as a function and the statics now, UTC and parse from the interpreter's
// clock and the shared date helpers, and builds the Date family in the realm. The natives keep no
// state of their own: each reads clock_ms or its arguments and returns a string or a number, not a
// Date object. init_date ties them together: it settles the prototype, makes the constructor,
// links the two, fills in methods and statics, and declares the global last.
JsResult date_call(Interpreter& interp, JsValue, std::span<const JsValue>) {
    // The arguments are ignored: a call always writes the clock's time.
    return JsValue::string(date_to_string(time_clip(interp.clock_ms)));
}

// Reads the same clock through the same time_clip as date_call, so the number and the text agree
// as long as clock_ms does not change.
JsResult date_now(Interpreter& interp, JsValue, std::span<const JsValue>) {
    return JsValue::number(time_clip(interp.clock_ms));
}

// A component whose conversion throws leaves through JS_TRY before anything is clipped.
JsResult date_utc(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    return JsValue::number(time_clip(JS_TRY(date_from_components(interp, args))));
}

// The conversion to a string may throw, which ends the call. A missing argument reads as
// undefined, so Date.parse() parses the text "undefined". The string is kept in a local because
// the parser works on a view into it.
JsResult date_parse(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    const JsString text = JS_TRY(interp.to_string(argument(args, 0)));
    return JsValue::number(parse_date_iso_string(text.view()));
}

VARN_EVERY_RUN void init_date(Interpreter& interp) {
    // Registration order; each row is its own function object, also where
    // two rows share a native.
    static constexpr realm::NativeSpec k_methods[] = {
        {"getTime", date_get_time, 0},
        {"valueOf", date_get_time, 0},
        {"toISOString", date_to_iso_string, 0},
        {"toJSON", date_to_json, 1},
        {"getUTCFullYear", date_get_full_year, 0},
        {"getUTCMonth", date_get_month, 0},
        {"getUTCDate", date_get_date, 0},
        {"getUTCDay", date_get_day, 0},
        {"getUTCHours", date_get_hours, 0},
        {"getUTCMinutes", date_get_minutes, 0},
        {"getUTCSeconds", date_get_seconds, 0},
        {"getUTCMilliseconds", date_get_milliseconds, 0},
        {"getFullYear", date_get_full_year, 0},
        {"getMonth", date_get_month, 0},
        {"getDate", date_get_date, 0},
        {"getDay", date_get_day, 0},
        {"getHours", date_get_hours, 0},
        {"getMinutes", date_get_minutes, 0},
        {"getSeconds", date_get_seconds, 0},
        {"getMilliseconds", date_get_milliseconds, 0},
        {"getTimezoneOffset", date_get_timezone_offset, 0},
        {"toString", date_to_string_native, 0},
        {"toDateString", date_to_date_string_native, 0},
        {"toTimeString", date_to_time_string_native, 0},
        {"toUTCString", date_to_utc_string_native, 0},
        {"toLocaleString", date_to_string_native, 0},
        {"toLocaleDateString", date_to_date_string_native, 0},
        {"toLocaleTimeString", date_to_time_string_native, 0},
        {"setTime", date_set_time, 1},
        {"setMilliseconds", date_set_milliseconds, 1},
        {"setUTCMilliseconds", date_set_milliseconds, 1},
        {"setSeconds", date_set_seconds, 2},
        {"setUTCSeconds", date_set_seconds, 2},
        {"setMinutes", date_set_minutes, 3},
        {"setUTCMinutes", date_set_minutes, 3},
        {"setHours", date_set_hours, 4},
        {"setUTCHours", date_set_hours, 4},
        {"setDate", date_set_date, 1},
        {"setUTCDate", date_set_date, 1},
        {"setMonth", date_set_month, 2},
        {"setUTCMonth", date_set_month, 2},
        {"setFullYear", date_set_full_year, 3},
        {"setUTCFullYear", date_set_full_year, 3},
    };
    // Stops the build when a row is dropped or added by accident; change the number together with
    // the table.
    static_assert(std::size(k_methods) == 43);

    Intrinsics& in = interp.intrinsics;
    // The set-up may have made the prototype already; it holds no time
    // value, so the methods refuse it as their this value.
    if (!in.date_prototype) in.date_prototype = realm::make_plain_object(interp, in.object_prototype);
    const ObjId prototype = *in.date_prototype;
    // "constructor" is the prototype's first own key, before the methods.
    const std::uint32_t constructor = realm::make_native(interp, date_call, "Date", 7);
    // The slot and the global hold the function's index, while properties are defined on its
    // object, hence the lookup that follows.
    in.date_constructor = constructor;
    const ObjId constructor_object = realm::function_object_of(interp, constructor);
    // Attribute C leaves out writable, so assigning to Date.prototype does not replace it, whereas
    // the "constructor" link back is WC and can be overwritten.
    realm::define_value(interp, constructor_object, "prototype", JsValue::object(prototype), realm::Attributes::C);
    realm::define_value(interp, prototype, "constructor", JsValue::function(constructor), realm::Attributes::WC);
    realm::define_methods(interp, prototype, k_methods);
    // Made by hand because its key is a symbol and the table rows are keyed by text; the string
    // here is only the function's name.
    const std::uint32_t to_primitive = realm::make_native(interp, date_to_primitive, "[Symbol.toPrimitive]", 1);
    realm::define_symbol_value(interp, prototype, WellKnownSymbol::ToPrimitive, JsValue::function(to_primitive),
                               realm::Attributes::WC);
    // The last column is the function's length: UTC reports 7, like the constructor.
    static constexpr realm::NativeSpec k_statics[] = {
        {"now", date_now, 0},
        {"UTC", date_utc, 7},
        {"parse", date_parse, 1},
    };
    realm::define_methods(interp, constructor_object, k_statics);
    realm::declare_global(interp, "Date", JsValue::function(constructor));
}

}  // namespace js
