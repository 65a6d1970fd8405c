// The interpreter context: creation, symbols, error objects, the
// uncaught-error text and the console bound.

#include "interpreter/interpreter.hpp"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <utility>

#include "base/every_run_code.hpp"
#include "interpreter/collector.hpp"
#include "interpreter/cpu_limit_setting.hpp"
#include "interpreter/functions.hpp"
#include "interpreter/realm_setup.hpp"
#include "js/run_stop.hpp"

namespace js {

namespace {

std::uint64_t next_interpreter_serial() {
    // Serials start at 1: 0 marks a memo no interpreter wrote.
    static std::atomic<std::uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

VARN_EVERY_RUN
Interpreter::Interpreter(RealmSetup setup) : envs(EnvRecord::new_global().first), m_serial(next_interpreter_serial()) {
    objects.interner().set_limit(Interner::k_default_limit);
    install_function_materialiser(*this);
    collection_mode = collection_mode_now();
    m_allocation_stride = collection_stride_now();
    if (setup == RealmSetup::Full) setup_realm(*this);
}

std::unexpected<EngineError> Interpreter::internal_error(std::string_view what) {
    return fatal_error("internal error: " + std::string(what));
}

// --- Symbols ----------------------------------------------------------------------

VARN_EVERY_RUN SymbolId Interpreter::new_symbol(std::optional<JsString> description) {
    symbols.push_back(std::move(description));
    return static_cast<SymbolId>(symbols.size() - 1);
}

// --- Errors and console -------------------------------------------------------------

JsExpected<ObjId> Interpreter::make_error_object(ErrorKind kind, std::optional<std::string_view> message) {
    ObjId id = objects.alloc_object(intrinsics.error_prototypes[static_cast<std::size_t>(kind)]);
    objects.set_kind(id, ObjectKind{ObjectKind::Error{}});
    if (message) {
        StoreResult<void> defined =
            objects.define_property(id, "message", Property::data(JsValue::string(*message), true, false, true));
        if (!defined) return std::unexpected(object_error_completion(defined.error()));
    }
    return id;
}

JsResult Interpreter::thrown_value(const EngineError& error) {
    const EngineError::Thrown* thrown = error.thrown_if();
    if (!thrown) return JsValue::undefined();
    if (const Exception::Value* value = thrown->exception.value_if()) return value->value;
    const Exception::Native& native = *thrown->exception.native_if();
    ObjId id = JS_TRY(make_error_object(native.kind, native.message));
    return JsValue::object(id);
}

namespace {

std::uint64_t thread_cpu_ns() {
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return 0;
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
}

std::atomic<CpuLimitUse> g_cpu_limit_use{CpuLimitUse::AsGiven};
std::atomic<std::uint32_t> g_cpu_limit_divisor{1};

// The CPU limit a run takes, in milliseconds (above ~0 / 2'000'000: none).
std::uint64_t cpu_limit_taken_ms(std::uint64_t given_ms) {
    if (g_cpu_limit_use.load(std::memory_order_relaxed) == CpuLimitUse::Lifted) return ~std::uint64_t{0};
    return given_ms / g_cpu_limit_divisor.load(std::memory_order_relaxed);
}

}  // namespace

void set_cpu_limit_use(CpuLimitUse use) { g_cpu_limit_use.store(use, std::memory_order_relaxed); }
CpuLimitUse cpu_limit_use_now() { return g_cpu_limit_use.load(std::memory_order_relaxed); }
void set_cpu_limit_divisor(std::uint32_t divisor) {
    g_cpu_limit_divisor.store(std::max<std::uint32_t>(divisor, 1), std::memory_order_relaxed);
}
std::uint32_t cpu_limit_divisor_now() { return g_cpu_limit_divisor.load(std::memory_order_relaxed); }

VARN_EVERY_RUN void Interpreter::set_limits(const RunLimits& limits) {
    step_limit = limits.step_limit;
    object_limit = limits.object_limit;
    buffer_limit = limits.buffer_limit;
    const std::uint64_t cpu_limit_ms = cpu_limit_taken_ms(limits.cpu_limit_ms);
    const std::uint64_t limit_ns =
        cpu_limit_ms > ~std::uint64_t{0} / 2'000'000 ? ~std::uint64_t{0} / 2 : cpu_limit_ms * 1'000'000;
    m_cpu_deadline_ns = thread_cpu_ns() + limit_ns;
    m_cpu_watch.start(limit_ns);
    m_next_cpu_check = steps + k_cpu_check_steps;
    m_native_charges = 0;
    m_step_trigger.store(0, std::memory_order_relaxed);
}

bool Interpreter::cpu_time_exceeded() {
    m_next_cpu_check = steps + k_cpu_check_steps;
    m_native_charges = 0;
    m_step_trigger.store(0, std::memory_order_relaxed);
    return thread_cpu_ns() > m_cpu_deadline_ns;
}

JsExpected<void> Interpreter::finish_step_charge() {
    // Every step after a failed test runs the tests again: the run is ending.
    m_step_trigger.store(0, std::memory_order_relaxed);
    if (steps > step_limit) return fatal_error(std::string(k_step_limit_message));
    // Read at every test, not only with the clock: the stop zeroes the
    // trigger of every run it reaches so that the next test sees it.
    if (runs_stopped()) return fatal_error(std::string(k_runs_stopped_message));
    if (m_cpu_watch.exceeded() || (steps >= m_next_cpu_check && cpu_time_exceeded()))
        return fatal_error(std::string(k_cpu_limit_message));
    if (objects_created() > object_limit) return fatal_error(std::string(k_allocation_limit_message));
    if (memory::refused()) return fatal_error(std::string(k_allocation_limit_message));
    // All passed: the next step to test is the one past the step limit or
    // the clock's next reading, unless the store counts the object past the
    // object limit first: objects_created() > object_limit holds once the
    // store's counts pass object_baseline + object_limit.
    const std::uint64_t limit = step_limit;
    const std::uint64_t past_limit = limit == ~std::uint64_t{0} ? limit : limit + 1;
    m_step_trigger.store(std::min(past_limit, m_next_cpu_check), std::memory_order_relaxed);
    const std::uint64_t allowed =
        object_limit > ~std::uint64_t{0} - object_baseline ? ~std::uint64_t{0} : object_baseline + object_limit;
    objects.set_creation_alarm(allowed, &m_step_trigger);
    return {};
}

std::string Interpreter::render_uncaught(const EngineError& error) const {
    const EngineError::Thrown* thrown = error.thrown_if();
    const Exception::Value* value = thrown ? thrown->exception.value_if() : nullptr;
    if (!value || !(value->value.is_object() || value->value.is_function())) return render_uncaught_error(error);
    std::string text(uncaught_prefix(*thrown));
    if (!value->value.is_object() || value->value.as_object() >= objects.size() ||
        !objects.kind_if<ObjectKind::Error>(value->value.as_object())) {
        return text + display_value(value->value, true, 0);
    }
    // Read as stored, as the engine's own errors are: no getter runs.
    ObjId id = value->value.as_object();
    JsValue name = objects.get_plain_value(id, "name");
    JsValue message = objects.get_plain_value(id, "message");
    text += name.is_string() ? utf8_prefix(name.as_string().view(), k_display_limit) : std::string_view("Error");
    text += ": ";
    if (!message.is_undefined()) text += message.to_display_string(k_display_limit);
    return text;
}

void Interpreter::append_console_line(std::string line) {
    if (m_console_truncated) return;
    const std::size_t cost = line.size() + 1;  // the line and its end
    if (m_console_bytes + cost > k_console_limit) {
        console_lines.emplace_back(k_console_truncated_line);
        m_console_truncated = true;
        return;
    }
    m_console_bytes += cost;
    console_lines.push_back(std::move(line));
}

}  // namespace js
