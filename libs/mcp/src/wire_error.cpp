// Texts and JSON forms of the wire errors. The kind table below is the single
// source of names and codes; each kind's fields are listed once, in
// `fields_of`, and every text is built from those two.

#include "mcp/wire_error.hpp"

#include <array>
#include <limits>
#include <vector>

#include "json/text.hpp"

namespace mcp {
namespace {

// The name is both the prefix of diagnostic() and the "kind" member of the JSON form, which
// deserialize compares with its own literals. A changed name has to change there too.
struct KindRow {
    std::string_view name;
    std::int64_t code;
};

// Indexed by WireErrorKind. -32700, -32601, -32602 and -32603 are JSON-RPC's
// reserved codes; the others lie in its server-error range.
constexpr std::array<KindRow, std::variant_size_v<McpWireError::Detail>> k_kinds = {{
    {"Transport", -32000},
    {"MalformedFrame", -32700},
    {"UnsupportedVersion", -32001},
    {"HandshakeRefused", -32002},
    {"UnknownMethod", -32601},
    {"InvalidParams", -32602},
    {"InternalError", -32603},
}};

// The value points into the error that was passed to fields_of, so a Field must not outlive that
// error.
struct Field {
    std::string_view name;
    const std::string* value;
};

// The kind's fields in their declared order.
std::vector<Field> fields_of(const McpWireError& error) {
    using E = McpWireError;
    // With if constexpr only the matching branch is compiled for each kind, which lets the
    // branches name members that other kinds lack. The last branch takes InvalidParams by
    // elimination.
    return std::visit(
        [](const auto& k) -> std::vector<Field> {
            using T = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<T, E::Transport> || std::is_same_v<T, E::HandshakeRefused> ||
                          std::is_same_v<T, E::InternalError>)
                return {{"reason", &k.reason}};
            else if constexpr (std::is_same_v<T, E::MalformedFrame>)
                return {};
            else if constexpr (std::is_same_v<T, E::UnsupportedVersion>)
                return {{"peer", &k.peer}, {"supported_range", &k.supported_range}};
            else if constexpr (std::is_same_v<T, E::UnknownMethod>)
                return {{"name", &k.name}};
            else
                return {{"method", &k.method}, {"reason", &k.reason}};
        },
        error.detail);
}

// A string member of `object`, or none when missing or not a string.
std::optional<std::string> string_member(const json::JsonValue& object, std::string_view key) {
    // A missing member and one of another type look the same to callers. The string is copied, so
    // the result does not depend on the JSON value.
    const std::string* s = json::get_string(object, key);
    if (!s) return std::nullopt;
    return *s;
}

}  // namespace

// The enum value is used directly as an index, without a range check, so the enumerators and the
// rows of k_kinds must keep the same order.
std::string_view kind_name(WireErrorKind kind) { return k_kinds[static_cast<std::size_t>(kind)].name; }
std::int64_t code_of(WireErrorKind kind) { return k_kinds[static_cast<std::size_t>(kind)].code; }

// The mcp:: qualifier is needed because the member kind_name hides the free function of that name.
std::string_view McpWireError::kind_name() const { return mcp::kind_name(kind()); }
std::int64_t McpWireError::code() const { return code_of(kind()); }

// The short text, which leaves reasons out: Transport{"closed"} gives just "transport error",
// while display() gives "transport: closed". The last branch handles InternalError, and a new kind
// without a branch would silently get its text as well.
std::string McpWireError::message() const {
    using E = McpWireError;
    return std::visit(
        [](const auto& k) -> std::string {
            using T = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<T, E::Transport>) return "transport error";
            else if constexpr (std::is_same_v<T, E::MalformedFrame>) return "malformed frame";
            else if constexpr (std::is_same_v<T, E::UnsupportedVersion>)
                return "unsupported protocol version: " + json::debug_quote(k.peer);
            else if constexpr (std::is_same_v<T, E::HandshakeRefused>) return "handshake refused";
            else if constexpr (std::is_same_v<T, E::UnknownMethod>) return "unknown method: " + json::debug_quote(k.name);
            else if constexpr (std::is_same_v<T, E::InvalidParams>)
                return "invalid params for method " + json::debug_quote(k.method);
            else return "internal error";
        },
        detail);
}

// Adds what message() leaves out: the reason, or the supported range for a version mismatch.
std::string McpWireError::display() const {
    using E = McpWireError;
    return std::visit(
        [](const auto& k) -> std::string {
            using T = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<T, E::Transport>) return "transport: " + k.reason;
            else if constexpr (std::is_same_v<T, E::MalformedFrame>) return "malformed frame";
            else if constexpr (std::is_same_v<T, E::UnsupportedVersion>)
                return "unsupported protocol version " + json::debug_quote(k.peer) + " (supported: " + k.supported_range + ")";
            else if constexpr (std::is_same_v<T, E::HandshakeRefused>) return "handshake refused: " + k.reason;
            else if constexpr (std::is_same_v<T, E::UnknownMethod>) return "unknown method: " + json::debug_quote(k.name);
            else if constexpr (std::is_same_v<T, E::InvalidParams>)
                return "invalid params for " + json::debug_quote(k.method) + ": " + k.reason;
            else return "internal error: " + k.reason;
        },
        detail);
}

std::string McpWireError::diagnostic() const {
    std::string out(kind_name());
    auto fields = fields_of(*this);
    // A kind without fields is just its name, with no braces: "MalformedFrame".
    if (fields.empty()) return out;
    out += " { ";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // The separator goes before every field but the first, giving the shape UnsupportedVersion
        // { peer: ..., supported_range: ... }.
        if (i) out += ", ";
        out += fields[i].name;
        out += ": ";
        out += json::debug_quote(*fields[i].value);
    }
    out += " }";
    return out;
}

json::JsonValue McpWireError::to_value() const {
    json::JsonValue out = json::JsonValue::object();
    out["kind"] = std::string(kind_name());
    // Member names come from fields_of and must match the keys deserialize looks up.
    // Transport{"closed"} becomes {"kind": "Transport", "reason": "closed"}.
    for (const auto& f : fields_of(*this)) out[std::string(f.name)] = *f.value;
    return out;
}

// Reverses to_value. The result is none when the kind is unknown or one of its fields is missing
// or not a string, so {"kind": "Transport", "reason": 5} is refused; members the kind does not use
// are ignored.
std::optional<McpWireError> McpWireError::deserialize(const json::JsonValue& value) {
    auto kind = string_member(value, "kind");
    if (!kind) return std::nullopt;
    auto field = [&](std::string_view key) { return string_member(value, key); };
    if (*kind == "Transport") {
        auto reason = field("reason");
        if (!reason) return std::nullopt;
        return Transport{std::move(*reason)};
    }
    // Has no fields, so the kind alone is enough.
    if (*kind == "MalformedFrame") return MalformedFrame{};
    if (*kind == "UnsupportedVersion") {
        auto peer = field("peer");
        auto range = field("supported_range");
        if (!peer || !range) return std::nullopt;
        return UnsupportedVersion{std::move(*peer), std::move(*range)};
    }
    if (*kind == "HandshakeRefused") {
        auto reason = field("reason");
        if (!reason) return std::nullopt;
        return HandshakeRefused{std::move(*reason)};
    }
    if (*kind == "UnknownMethod") {
        auto name = field("name");
        if (!name) return std::nullopt;
        return UnknownMethod{std::move(*name)};
    }
    if (*kind == "InvalidParams") {
        auto method = field("method");
        auto reason = field("reason");
        if (!method || !reason) return std::nullopt;
        return InvalidParams{std::move(*method), std::move(*reason)};
    }
    if (*kind == "InternalError") {
        auto reason = field("reason");
        if (!reason) return std::nullopt;
        return InternalError{std::move(*reason)};
    }
    return std::nullopt;
}

// Prefers the structured "data" member, which restores every field, and falls back to the numeric
// code and message, which can fill only some of them.
std::optional<McpWireError> decode_error_object(const json::JsonValue& error) {
    if (!error.is_object()) return std::nullopt;
    if (auto data = error.find("data"); data != error.end()) {
        // Data that does not decode is not an error in itself; the code below still gets its
        // chance.
        if (auto decoded = McpWireError::deserialize(*data)) return decoded;
    }
    auto code_it = error.find("code");
    if (code_it == error.end()) return std::nullopt;
    std::int64_t code = 0;
    // Unsigned values are handled first so that one above the int64 maximum, such as
    // 9223372036854775808, yields none instead of being converted to a wrong code.
    if (code_it->is_number_unsigned()) {
        auto u = code_it->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        code = static_cast<std::int64_t>(u);
    } else if (code_it->is_number_integer()) {
        code = code_it->get<std::int64_t>();
    } else {
        return std::nullopt;  // not a number, or one with a fraction or exponent
    }
    // A missing or non-string message becomes empty text and does not stop the decoding.
    std::string message = string_member(error, "message").value_or(std::string());
    // These literals repeat the codes in k_kinds and must be kept in step with them.
    switch (code) {
    case -32700: return McpWireError::MalformedFrame{};
    case -32603: return McpWireError::InternalError{std::move(message)};
    // The code does not tell which method was meant, so method stays empty and the whole message
    // becomes the reason.
    case -32602: return McpWireError::InvalidParams{std::string(), std::move(message)};
    case -32601: return McpWireError::UnknownMethod{std::move(message)};
    case -32002: return McpWireError::HandshakeRefused{std::move(message)};
    // The message text lands in peer, and the supported range stays empty because nothing here
    // supplies it.
    case -32001: return McpWireError::UnsupportedVersion{std::move(message), std::string()};
    case -32000: return McpWireError::Transport{std::move(message)};
    // Keeps an unlisted code readable: -32050 with message "busy" becomes the reason "peer error
    // code -32050: busy".
    default: return McpWireError::InternalError{"peer error code " + std::to_string(code) + ": " + message};
    }
}

// The inner error brings its own prefix, so a Transport holding McpWireError::Transport{"closed"}
// reads "transport error: transport: closed".
std::string ServeError::display() const {
    if (const auto* t = std::get_if<Transport>(&detail)) return "transport error: " + t->error.display();
    return "protocol error: " + std::get<Protocol>(detail).reason;
}

// Nests the inner error's diagnostic() in parentheses, so its kind and quoted fields remain
// visible.
std::string ServeError::diagnostic() const {
    if (const auto* t = std::get_if<Transport>(&detail)) return "Transport(" + t->error.diagnostic() + ")";
    return "Protocol { reason: " + json::debug_quote(std::get<Protocol>(detail).reason) + " }";
}

}  // namespace mcp
