/*
 * Converts between JSON-RPC 2.0 text and typed frames. Both text decoders check the size, parse,
 * and end in decode_value, which sorts the object into a request, notification, response or
 * unknown-method message. decode_frame and decode_frame_value turn that last kind into an error,
 * while decode_message passes it on with its name and identifier. Encoding goes through
 * Frame::to_value, except for encode_error_answer, which can answer without an identifier.
 */
#include "mcp/frame.hpp"

#include <limits>

namespace mcp {
namespace {

std::unexpected<McpWireError> malformed() { return std::unexpected(McpWireError::malformed_frame()); }

// The "error" member of a response.
json::JsonValue error_object(const McpWireError& e) {
    return json::JsonValue{{"code", e.code()}, {"data", e.to_value()}, {"message", e.message()}};
}

}  // namespace

std::optional<RequestId> RequestId::from_value(const json::JsonValue& value) {
    if (value.is_string()) return RequestId(value.get<std::string>());
    if (value.is_number_unsigned()) {
        auto u = value.get<std::uint64_t>();
        // Checked before the cast: 9223372036854775808, one past the signed maximum, gives nullopt
        // instead of wrapping to a negative identifier.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return RequestId(static_cast<std::int64_t>(u));
    }
    if (value.is_number_integer()) return RequestId(value.get<std::int64_t>());
    return std::nullopt;  // null, booleans, fractions, exponents, out-of-range integers, containers
}

// Keeps the kind that from_value read, so the number 7 and the string "7" stay different
// identifiers on the way back.
json::JsonValue RequestId::to_value() const {
    if (const auto* n = std::get_if<std::int64_t>(&value)) return json::JsonValue(*n);
    return json::JsonValue(std::get<std::string>(value));
}

McpWireError unknown_method_error(std::string_view name) { return McpWireError::unknown_method(std::string(name)); }

namespace {

// The one decoder behind decode_frame_value and decode_message.
std::expected<DecodedMessage, McpWireError> decode_value(json::JsonValue value) {
    if (!value.is_object()) return malformed();
    const std::string* version = json::get_string(value, "jsonrpc");
    if (!version || *version != "2.0") return malformed();

    auto method_it = value.find("method");
    auto id_it = value.find("id");
    // With a method present, a null id counts as no id, so the message is taken as a notification.
    // A response does not use this flag: its null id fails in from_value below.
    const bool has_id = id_it != value.end() && !id_it->is_null();
    auto result_it = value.find("result");
    auto error_it = value.find("error");

    if (method_it != value.end()) {
        // A request or a notification, whatever else the object holds.
        if (!method_it->is_string()) return malformed();
        auto& name = method_it->get_ref<std::string&>();
        auto method = method_from_str(name);
        if (!method) {
            // Decided on before the identifier: one that cannot be read
            // still makes the refusal UnknownMethod, not MalformedFrame.
            if (!has_id) return UnknownMethodMessage{std::move(name), std::nullopt};
            auto id = RequestId::from_value(*id_it);
            if (!id) return std::unexpected(unknown_method_error(name));
            return UnknownMethodMessage{std::move(name), std::move(id)};
        }
        json::JsonValue params;
        // Absent params leave the default-made value. Their type is not checked here, so whoever
        // takes the frame must do it.
        if (auto p = value.find("params"); p != value.end()) params = std::move(*p);
        if (has_id) {
            auto id = RequestId::from_value(*id_it);
            if (!id) return malformed();
            return Frame::Request{std::move(*id), *method, std::move(params)};
        }
        // A known method without an id is accepted only if it is a notification; a request in this
        // form would have no identifier to answer to.
        if (!is_notification_method(*method)) return malformed();
        return Frame::Notification{*method, std::move(params)};
    }

    // Past this check at least one of the two members exists, which is what makes it valid to
    // dereference error_it once result is ruled out.
    if (result_it == value.end() && error_it == value.end()) return malformed();
    if (id_it == value.end()) return malformed();
    auto id = RequestId::from_value(*id_it);
    if (!id) return malformed();
    // When both members are present, result wins and error is not looked at.
    if (result_it != value.end()) return Frame::Response{std::move(*id), std::move(*result_it)};
    auto error = decode_error_object(*error_it);
    if (!error) return malformed();
    return Frame::Response{std::move(*id), std::unexpected(std::move(*error))};
}

}  // namespace

std::expected<Frame, McpWireError> decode_frame(std::string_view text) {
    // Measured before parsing, so an oversized text costs no parse. The caller gets the same
    // malformed-frame error as for broken JSON.
    if (text.size() > k_max_frame_bytes) return malformed();
    auto value = json::parse(text);
    if (!value) return malformed();
    return decode_frame_value(std::move(*value));
}

// For a value that is already parsed: k_max_frame_bytes is not applied here, so a caller that
// needs the limit checks the text itself.
std::expected<Frame, McpWireError> decode_frame_value(json::JsonValue value) {
    auto decoded = decode_value(std::move(value));
    if (!decoded) return std::unexpected(std::move(decoded).error());
    // The error keeps the method's name but drops the identifier; a caller that must answer under
    // that identifier needs decode_message.
    if (auto* unknown = std::get_if<UnknownMethodMessage>(&*decoded))
        return std::unexpected(unknown_method_error(unknown->name));
    return std::get<Frame>(std::move(*decoded));
}

std::expected<DecodedMessage, McpWireError> decode_message(std::string_view text) {
    if (text.size() > k_max_frame_bytes) return malformed();
    auto value = json::parse(text);
    if (!value) return malformed();
    return decode_value(std::move(*value));
}

json::JsonValue Frame::to_value() const {
    json::JsonValue out = json::JsonValue::object();
    out["jsonrpc"] = "2.0";
    if (const auto* r = std::get_if<Request>(&body)) {
        out["id"] = r->id.to_value();
        out["method"] = std::string(as_str(r->method));
        out["params"] = r->params;
    } else if (const auto* r = std::get_if<Response>(&body)) {
        out["id"] = r->id.to_value();
        if (r->outcome) {
            out["result"] = *r->outcome;
        } else {
            out["error"] = error_object(r->outcome.error());
        }
    } else {
        const auto& n = std::get<Notification>(body);
        out["method"] = std::string(as_str(n.method));
        out["params"] = n.params;
    }
    return out;
}

std::string encode_frame(const Frame& frame) { return json::to_compact(frame.to_value()); }

std::string encode_error_answer(const std::optional<RequestId>& id, const McpWireError& error) {
    json::JsonValue out = json::JsonValue::object();
    out["jsonrpc"] = "2.0";
    // The member is written even when no identifier is known, as null rather than left out.
    out["id"] = id ? id->to_value() : json::JsonValue(nullptr);
    out["error"] = error_object(error);
    return json::to_compact(out);
}

}  // namespace mcp
