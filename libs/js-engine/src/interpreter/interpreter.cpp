// The interpreter context: creation, call dispatch, builtin function objects,
// symbols, error objects, the uncaught-error text and the console bound.

#include "interpreter/interpreter.hpp"

#include <utility>

#include "interpreter/async_calls.hpp"

namespace js {

Interpreter::Interpreter() : envs(EnvRecord::new_global().first) {
    objects.interner().set_limit(Interner::k_default_limit);
}

std::unexpected<EngineError> Interpreter::internal_error(std::string_view what) {
    return fatal_error("internal error: " + std::string(what));
}

// --- Functions ------------------------------------------------------------------

JsExpected<const FunctionRecord*> Interpreter::function_record(std::uint32_t function) const {
    if (function >= functions.size()) [[unlikely]]
        return internal_error("function index outside the function table");
    return &functions[function];
}

JsExpected<ObjId> Interpreter::function_object(std::uint32_t function) const {
    const FunctionRecord* record = JS_TRY(function_record(function));
    return record->object();
}

std::optional<ObjId> Interpreter::callable_proxy_of(std::uint32_t function) const {
    if (function >= functions.size()) return std::nullopt;
    if (const auto* proxy = std::get_if<FunctionRecord::CallableProxy>(&functions[function].payload)) return proxy->proxy;
    return std::nullopt;
}

JsResult Interpreter::call_function(std::uint32_t function, JsValue this_value, std::vector<JsValue> args,
                                    std::optional<JsValue> new_target) {
    JS_TRY(enter_call());
    // A copy: the call may append to the table.
    JsExpected<const FunctionRecord*> found = function_record(function);
    if (!found) {
        leave_call();
        return std::unexpected(std::move(found).error());
    }
    const FunctionRecord record = **found;
    new_target.reset();  // no kind built so far uses it
    JsResult result = JsValue::undefined();
    if (const auto* builtin = std::get_if<FunctionRecord::Builtin>(&record.payload)) {
        result = builtin->native(*this, std::move(this_value), std::span<const JsValue>(args));
    } else if (const auto* proxy = std::get_if<FunctionRecord::CallableProxy>(&record.payload)) {
        result = [&]() -> JsResult {
            std::optional<std::pair<JsValue, JsValue>> parts = objects.proxy_parts(proxy->proxy);
            if (!parts) return type_error("Cannot perform 'apply' on a proxy that has been revoked");
            auto& [target, handler] = *parts;
            std::optional<std::uint32_t> trap = JS_TRY(get_method_trap(handler, "apply"));
            if (!trap) {
                if (!target.is_function()) return type_error("proxy target is not callable");
                return call_function(target.as_function(), std::move(this_value), std::move(args));
            }
            ElementSlots slots;
            slots.reserve(args.size());
            for (JsValue& arg : args) slots.emplace_back(std::move(arg));
            ObjId array = objects.alloc_array(intrinsics.array_prototype, std::move(slots));
            std::vector<JsValue> trap_args;
            trap_args.reserve(3);
            trap_args.push_back(std::move(target));
            trap_args.push_back(std::move(this_value));
            trap_args.push_back(JsValue::object(array));
            return call_function(*trap, std::move(handler), std::move(trap_args));
        }();
    } else {
        result = call_async_kind(*this, record, std::move(this_value), std::move(args));
    }
    leave_call();
    return result;
}

JsExpected<std::uint32_t> Interpreter::make_native_function(NativeFn native, std::string_view name,
                                                            std::uint32_t length) {
    ObjId object = objects.alloc_object(intrinsics.function_prototype);
    auto index = static_cast<std::uint32_t>(functions.size());
    functions.push_back(FunctionRecord{FunctionRecord::Builtin{native, object, false}});
    StoreResult<void> defined =
        objects.define_property(object, "length", Property::data(JsValue::number(length), false, false, true));
    if (defined) defined = objects.define_property(object, "name", Property::data(JsValue::string(name), false, false, true));
    if (!defined) return std::unexpected(object_error_completion(defined.error()));
    return index;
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
