// console: every method writes one line of the run's console: its
// arguments' display texts joined by one space, after the substitutions of
// a format string (%s %d %i %f %j %o %O %c %%) when the first argument is a
// string. queueMicrotask appends a call job to the run's job queue.

#include "builtins/console.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "builtins/global_number.hpp"
#include "builtins/json.hpp"
#include "interpreter/display.hpp"
#include "interpreter/promise.hpp"
#include "interpreter/realm_support.hpp"
#include "runtime/bigint_work.hpp"
#include "base/every_run_code.hpp"

namespace js {

namespace {

// The message JSON.stringify refuses a cyclic value with: %j writes
// "[Circular]" for it.
constexpr std::string_view k_circular_json_message = "Converting circular structure to JSON";

// A display's silent work (links, holes, slots and keys stepped over, at
// most a set amount per byte of its limit): each unit about a link read in
// cache, eight a step.
constexpr std::uint64_t k_silent_work_per_step = 8;

// One console line as it is built. A line longer than the console's room
// is dropped whole (the first such line is replaced by the truncation
// notice), so it is built only until it passes that room: displaying more
// would change nothing the run shows. (The conversions a format asks for
// still run, since they may run the script's own code.) The bytes
// displayed, the BigInt digits worked out and the display's silent work
// are paid for: a BigInt that is a whole argument before its digits are
// made, BigInts inside arrays and objects (at most a few fit one display)
// once shown.
class ConsoleLine {
public:
    ConsoleLine(Interpreter& interp, std::size_t room) : m_interp(interp), m_room(room) {}

    bool full() const { return m_line.size() > m_room; }
    // Bytes still worth adding: one past the room marks the line too long.
    std::size_t left() const { return m_room + 1 - std::min(m_line.size(), m_room + 1); }

    void add(std::string_view text) { m_line.append(text.substr(0, left())); }

    // The text of one value: like every displayed value it stops at
    // k_display_limit bytes, on a character boundary, and then "…" ends it.
    void add_value_text(std::string_view text) {
        if (text.size() <= k_display_limit) {
            add(text);
            return;
        }
        add(utf8_prefix(text, k_display_limit));
        add(k_display_cut_mark);
    }

    JsExpected<void> add_display(const JsValue& value, DisplayPlace place,
                                 std::uint64_t depth_limit = k_display_depth, bool hidden_keys = false) {
        if (full()) return {};
        JS_TRY(pay_for_digits(value));
        DisplayOptions options;
        options.place = place;
        options.depth_limit = depth_limit;
        options.hidden_keys = hidden_keys;
        options.limit = left();
        DisplayCost cost;
        m_line += display_value(m_interp, value, options, cost);
        if (!value.is_bigint()) m_cost.bigint_work += cost.bigint_work;
        m_cost.silent_work += cost.silent_work;
        return {};
    }

    JsExpected<void> pay_for_digits(const JsValue& value) {
        if (!value.is_bigint()) return {};
        return m_interp.charge_work(bigint_text_work(value.as_bigint().mag.size(), 10), k_bigint_work_per_step);
    }

    JsExpected<void> append_to_console() {
        JS_TRY(m_interp.charge_work(m_line.size(), k_bytes_per_step));
        JS_TRY(m_interp.charge_work(m_cost.bigint_work, k_bigint_work_per_step));
        JS_TRY(m_interp.charge_work(m_cost.silent_work, k_silent_work_per_step));
        m_interp.append_console_line(std::move(m_line));
        return {};
    }

private:
    Interpreter& m_interp;
    std::size_t m_room;
    std::string m_line;
    DisplayCost m_cost;
};

// Whether %s shows an object by its display rather than by its own
// conversion: it has no Symbol.toPrimitive method, and its toString, if
// any, is one a builtin prototype holds (the holder's constructor is a
// builtin). Only data properties are read: nothing runs.
JsExpected<bool> has_builtin_to_string(Interpreter& interp, ObjId id) {
    const ObjectStore& store = interp.objects;
    if (const auto* proxy = store.kind_if<ObjectKind::Proxy>(id)) {
        // The target answers for its proxy, whose traps are not asked.
        if (!proxy->target || !proxy->target->is_object()) return true;
        id = proxy->target->as_object();
        if (store.kind_if<ObjectKind::Proxy>(id)) return true;
    }
    const PropertyLookup to_primitive = store.find_symbol_property(id, interp.symbol(WellKnownSymbol::ToPrimitive));
    if (const PropertyLookup::Data* data = to_primitive.data_if(); data && data->value.is_function()) return false;
    JS_TRY(interp.charge_walk(to_primitive.hops));
    const JsValue to_string = JS_TRY(interp.plain_value_in_chain(id, "toString"));
    if (!to_string.is_function()) return true;
    if (store.has_own_property(id, "toString")) return false;
    std::optional<ObjId> holder = store.record(id).prototype;
    std::uint64_t hops = 0;
    while (holder && !store.has_own_property(*holder, "toString")) {
        holder = store.record(*holder).prototype;
        ++hops;
    }
    JS_TRY(interp.charge_walk(hops));
    if (!holder) return true;
    const std::optional<JsValue> constructor = store.get_own_value(*holder, "constructor");
    return constructor && constructor->is_function() &&
           interp.functions[constructor->as_function()].as<FunctionRecord::Builtin>() != nullptr;
}

// %s: a string as it is, a number or BigInt as written, an object whose
// text conversion is a builtin's by its display one level deep, anything
// else converted to text (which may run the object's own toString).
JsExpected<void> add_string_of(Interpreter& interp, ConsoleLine& line, const JsValue& value) {
    switch (value.kind()) {
    case JsValue::Kind::Str: line.add_value_text(value.as_string().view()); return {};
    case JsValue::Kind::Number: line.add(display_number(value.as_number())); return {};
    case JsValue::Kind::BigInt:
    case JsValue::Kind::Symbol: return line.add_display(value, DisplayPlace::Top);
    case JsValue::Kind::Object:
        if (JS_TRY(has_builtin_to_string(interp, value.as_object()))) return line.add_display(value, DisplayPlace::Inner, 1);
        break;
    default: break;
    }
    const JsString text = JS_TRY(interp.to_string(value));
    line.add_value_text(text.view());
    return {};
}

// %d, %i and %f: the number Number(), parseInt() or parseFloat() makes of
// the value; a BigInt as itself for %d and %i, a symbol as NaN.
JsExpected<void> add_number_of(Interpreter& interp, ConsoleLine& line, const JsValue& value, char conversion) {
    if (value.is_symbol()) {
        line.add("NaN");
        return {};
    }
    if (value.is_bigint() && conversion != 'f') return line.add_display(value, DisplayPlace::Top);
    const JsValue args[] = {value};
    double number = 0;
    if (conversion == 'd') {
        number = JS_TRY(interp.to_number(value));
    } else {
        const JsValue parsed = JS_TRY(conversion == 'i' ? parse_int_native(interp, JsValue::undefined(), args)
                                                         : parse_float_native(interp, JsValue::undefined(), args));
        number = parsed.as_number();
    }
    line.add(display_number(number));
    return {};
}

// %j: JSON.stringify's text, "undefined" for none, "[Circular]" for a
// value that holds itself.
JsExpected<void> add_json_of(Interpreter& interp, ConsoleLine& line, const JsValue& value) {
    const JsValue args[] = {value};
    JsResult json = json_stringify_native(interp, JsValue::undefined(), args);
    if (!json) {
        const EngineError::Thrown* thrown = json.error().thrown_if();
        const Exception::Native* native = thrown ? thrown->exception.native_if() : nullptr;
        if (!native || native->kind != ErrorKind::TypeError || native->message != k_circular_json_message)
            return std::unexpected(std::move(json).error());
        line.add("[Circular]");
        return {};
    }
    line.add_value_text(json->is_string() ? json->as_string().view() : std::string_view("undefined"));
    return {};
}

// The format string's text with each placeholder replaced by the text of
// the next argument, as long as arguments remain; answers the index of the
// first argument it did not use. A placeholder left without an argument,
// or not one of the known letters, stays as it is; "%%" is one "%".
JsExpected<std::size_t> add_formatted(Interpreter& interp, ConsoleLine& line, std::span<const JsValue> args) {
    const std::string_view format = args[0].as_string().view();
    JS_TRY(interp.charge_work(format.size(), k_bytes_per_step));
    // The format string is a value too: the text it writes of itself stops
    // at the bound of one value, while its placeholders further on still
    // take their arguments (whose conversions may run the script's code).
    std::size_t own_room = k_display_limit;
    bool own_cut = false;
    auto literal = [&](std::string_view piece) {
        if (own_cut) return;
        if (piece.size() <= own_room) {
            line.add(piece);
            own_room -= piece.size();
            return;
        }
        line.add(utf8_prefix(piece, own_room));
        line.add(k_display_cut_mark);
        own_cut = true;
    };
    std::size_t used = 0;  // the last argument used
    std::size_t last = 0;  // the first byte of the format not yet added
    for (std::size_t i = 0; i + 1 < format.size(); ++i) {
        i = format.find('%', i);
        if (i == std::string_view::npos || i + 1 >= format.size()) break;
        const char next = format[++i];
        if (used + 1 == args.size()) {
            if (next == '%') {
                literal(format.substr(last, i - last));
                last = i + 1;
            }
            continue;
        }
        if (next == '%') {
            literal(format.substr(last, i - last));
            last = i + 1;
            continue;
        }
        if (std::string_view("sjdOoifc").find(next) == std::string_view::npos) continue;
        literal(format.substr(last, i - 1 - last));
        last = i + 1;
        const JsValue& value = args[++used];
        switch (next) {
        case 's': JS_TRY(add_string_of(interp, line, value)); break;
        case 'j': JS_TRY(add_json_of(interp, line, value)); break;
        case 'O': JS_TRY(line.add_display(value, DisplayPlace::Inner)); break;
        case 'o': JS_TRY(line.add_display(value, DisplayPlace::Inner, k_display_depth, true)); break;
        case 'c': break;  // CSS for a browser's console: nothing to write
        default: JS_TRY(add_number_of(interp, line, value, next)); break;
        }
    }
    if (last == 0) return 0;
    literal(format.substr(last));
    return used + 1;
}

}  // namespace

JsResult console_log(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    // Once the output is truncated every line is dropped: none is built.
    ConsoleLine line(interp, interp.console_room().value_or(0));
    std::size_t next = 0;
    if (args.size() > 1 && args[0].is_string()) next = JS_TRY(add_formatted(interp, line, args));
    for (std::size_t i = next; i < args.size() && !line.full(); ++i) {
        if (i > next || next > 0) line.add(" ");
        if (args[i].is_string()) {
            line.add_value_text(args[i].as_string().view());
        } else {
            JS_TRY(line.add_display(args[i], DisplayPlace::Top));
        }
    }
    JS_TRY(line.append_to_console());
    return JsValue::undefined();
}

JsResult queue_microtask(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    if (args.empty() || !args[0].is_function()) return type_error("queueMicrotask argument is not a function");
    JS_TRY(queue_job(interp, Job{Job::Call{args[0].as_function(), JsValue::undefined()}}));
    return JsValue::undefined();
}

VARN_EVERY_RUN void init_console(Interpreter& interp) {
    // No prototype at all; five functions, one native.
    const ObjId console = realm::make_plain_object(interp, std::nullopt);
    for (std::string_view method : {"log", "info", "warn", "error", "debug"}) {
        const std::uint32_t function = realm::make_native(interp, console_log, method, 0);
        realm::define_value(interp, console, method, JsValue::function(function));
    }
    realm::declare_global(interp, "console", JsValue::object(console));
    realm::declare_global(interp, "queueMicrotask",
                          JsValue::function(realm::make_native(interp, queue_microtask, "queueMicrotask", 1)));
}

}  // namespace js
