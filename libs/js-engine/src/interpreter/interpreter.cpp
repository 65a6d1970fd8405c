// The interpreter context: creation, symbols, error objects, the
// uncaught-error text and the console bound.

#include "interpreter/interpreter.hpp"

#include <atomic>
#include <utility>

#include "realm/realm.hpp"

namespace js {

namespace {

std::uint64_t next_interpreter_serial() {
    // Serials start at 1: 0 marks a memo no interpreter wrote.
    static std::atomic<std::uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

Interpreter::Interpreter(RealmSetup setup) : envs(EnvRecord::new_global().first), m_serial(next_interpreter_serial()) {
    objects.interner().set_limit(Interner::k_default_limit);
    if (setup == RealmSetup::Full) setup_realm(*this);
}

std::unexpected<EngineError> Interpreter::internal_error(std::string_view what) {
    return fatal_error("internal error: " + std::string(what));
}

// --- Symbols ----------------------------------------------------------------------

SymbolId Interpreter::new_symbol(std::optional<JsString> description) {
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

std::string Interpreter::render_uncaught(const EngineError& error) const {
    const EngineError::Thrown* thrown = error.thrown_if();
    const Exception::Value* value = thrown ? thrown->exception.value_if() : nullptr;
    if (!value || !value->value.is_object() || value->value.as_object() >= objects.size() ||
        !objects.kind_if<ObjectKind::Error>(value->value.as_object())) {
        return render_uncaught_error(error);
    }
    // Read as stored, as the engine's own errors are: no getter runs.
    ObjId id = value->value.as_object();
    JsValue name = objects.get_plain_value(id, "name");
    JsValue message = objects.get_plain_value(id, "message");
    std::string text = "Uncaught ";
    text += name.is_string() ? name.as_string().view() : std::string_view("Error");
    text += ": ";
    if (!message.is_undefined()) text += message.to_display_string();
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
