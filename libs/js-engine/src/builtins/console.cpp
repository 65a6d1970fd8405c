// console: every method writes its arguments' display texts, joined by one
// space, as one line of the run's console. queueMicrotask appends a call
// job to the run's job queue.

#include "builtins/console.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "realm/realm_support.hpp"
#include "runtime/bigint_work.hpp"
#include "runtime/every_run_code.hpp"

namespace js {

JsResult console_log(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    // A line longer than the console's room is dropped whole (the first such
    // line is replaced by the truncation notice), so it is built only until
    // it passes that room: displaying more would change nothing the run
    // shows. Once the output is truncated no line is built at all. The
    // bytes displayed and the BigInt digits worked out are paid for: an
    // argument that is a BigInt before its digits are made, BigInts inside
    // arrays and objects (at most a few fit one display) once shown.
    const std::optional<std::size_t> room = interp.console_room();
    std::string line;
    std::uint64_t nested_work = 0;
    for (std::size_t i = 0; room && i < args.size(); ++i) {
        if (line.size() > *room) break;
        if (i > 0) line += ' ';
        const std::size_t left = *room - std::min(line.size(), *room);
        std::uint64_t work = 0;
        if (args[i].is_bigint())
            JS_TRY(interp.charge_work(bigint_text_work(args[i].as_bigint().mag.size(), 10), k_bigint_work_per_step));
        line += interp.display_value(args[i], true, 0, left + 1, work);
        if (!args[i].is_bigint()) nested_work += work;
    }
    JS_TRY(interp.charge_work(line.size(), k_bytes_per_step));
    JS_TRY(interp.charge_work(nested_work, k_bigint_work_per_step));
    interp.append_console_line(std::move(line));
    return JsValue::undefined();
}

JsResult queue_microtask(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    if (args.empty() || !args[0].is_function()) return type_error("queueMicrotask argument is not a function");
    interp.jobs.push_back(Job{Job::Call{args[0].as_function(), JsValue::undefined(), {}}});
    return JsValue::undefined();
}

VARN_EVERY_RUN void init_console(Interpreter& interp) {
    // No prototype at all; five bare functions, one native.
    const ObjId console = realm::make_plain_object(interp, std::nullopt);
    for (std::string_view method : {"log", "info", "warn", "error", "debug"})
        realm::define_value(interp, console, method, JsValue::function(realm::make_bare_native(interp, console_log)));
    realm::declare_global(interp, "console", JsValue::object(console));
    realm::declare_global(interp, "queueMicrotask", JsValue::function(realm::make_bare_native(interp, queue_microtask)));
}

}  // namespace js
