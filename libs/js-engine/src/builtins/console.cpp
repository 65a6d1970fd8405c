// console: every method writes its arguments' display texts, joined by one
// space, as one line of the run's console. queueMicrotask appends a call
// job to the run's job queue.

#include "builtins/console.hpp"

#include <string>

#include "realm/realm_support.hpp"

namespace js {

JsResult console_log(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    std::string line;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // A line past the console bound is cut when appended: displaying
        // the remaining arguments would only cost time and memory.
        if (line.size() > k_console_limit) break;
        if (i > 0) line += ' ';
        line += interp.display_value(args[i], true, 0);
    }
    interp.append_console_line(std::move(line));
    return JsValue::undefined();
}

JsResult queue_microtask(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    if (args.empty() || !args[0].is_function()) return type_error("queueMicrotask argument is not a function");
    interp.jobs.push_back(Job{Job::Call{args[0].as_function(), JsValue::undefined(), {}}});
    return JsValue::undefined();
}

void init_console(Interpreter& interp) {
    // No prototype at all; five bare functions, one native.
    const ObjId console = realm::make_plain_object(interp, std::nullopt);
    for (std::string_view method : {"log", "info", "warn", "error", "debug"})
        realm::define_value(interp, console, method, JsValue::function(realm::make_bare_native(interp, console_log)));
    realm::declare_global(interp, "console", JsValue::object(console));
    realm::declare_global(interp, "queueMicrotask", JsValue::function(realm::make_bare_native(interp, queue_microtask)));
}

}  // namespace js
