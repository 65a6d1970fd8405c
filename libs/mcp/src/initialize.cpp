/*
 * Converts the records of the initialize exchange between JSON and typed values: the client's side
 * is read here, the server's answer is written, and ImplementationInfo goes both ways. Each reader
 * hands json::read_record a table of fields whose store entries write straight into the record
 * being built, and passes its error text back unchanged. Nested records are reached by using their
 * own from_value as the field's reader, and their own to_value when writing.
 */
#include "mcp/initialize.hpp"

#include "record_fields.hpp"

namespace mcp {

using detail::store;
using json::Presence;

std::expected<ImplementationInfo, std::string> ImplementationInfo::from_value(const json::JsonValue& value) {
    ImplementationInfo out;
    // Each store keeps a reference to a member of `out`, so `out` has to be declared before the
    // table and stay in place until read_record returns.
    const json::FieldSpec fields[] = {
        {"name", Presence::Required, store(out.name, json::read_string)},
        {"version", Presence::Required, store(out.version, json::read_string)},
    };
    // `out` may be partly filled when a later field fails; returning the error here drops it, so
    // callers get a complete record or none.
    if (auto r = json::read_record(value, "ImplementationInfo", fields); !r) return std::unexpected(r.error());
    return out;
}

json::JsonValue ImplementationInfo::to_value() const { return {{"name", name}, {"version", version}}; }

std::expected<RootsCapability, std::string> RootsCapability::from_value(const json::JsonValue& value) {
    RootsCapability out;
    const json::FieldSpec fields[] = {
        {"list_changed", Presence::Defaulted, store(out.list_changed, json::read_bool)},
    };
    if (auto r = json::read_record(value, "RootsCapability", fields); !r) return std::unexpected(r.error());
    return out;
}

std::expected<SamplingCapability, std::string> SamplingCapability::from_value(const json::JsonValue& value) {
    // With no fields to store, the call matters only for its verdict on the value itself.
    if (auto r = json::read_record(value, "SamplingCapability", {}); !r) return std::unexpected(r.error());
    return SamplingCapability{};
}

std::expected<ClientCapabilities, std::string> ClientCapabilities::from_value(const json::JsonValue& value) {
    ClientCapabilities out;
    // A nested from_value fits where json::read_string does, as both take a JsonValue and return
    // an expected; store moves the result into the member or passes the error text on.
    const json::FieldSpec fields[] = {
        {"roots", Presence::Optional, store(out.roots, RootsCapability::from_value)},
        {"sampling", Presence::Optional, store(out.sampling, SamplingCapability::from_value)},
        {"experimental", Presence::Optional, store(out.experimental, json::read_map)},
    };
    if (auto r = json::read_record(value, "ClientCapabilities", fields); !r) return std::unexpected(r.error());
    return out;
}

std::expected<InitializeParams, std::string> InitializeParams::from_value(const json::JsonValue& value) {
    InitializeParams out;
    // The version is taken as any string: whether it is supported is not decided here, so an
    // unknown one still parses.
    const json::FieldSpec fields[] = {
        {"protocolVersion", Presence::Required, store(out.protocol_version, json::read_string)},
        {"capabilities", Presence::Required, store(out.capabilities, ClientCapabilities::from_value)},
        {"clientInfo", Presence::Required, store(out.client_info, ImplementationInfo::from_value)},
    };
    if (auto r = json::read_record(value, "InitializeParams", fields); !r) return std::unexpected(r.error());
    return out;
}

json::JsonValue ListChangedCapability::to_value() const { return {{"list_changed", list_changed}}; }

json::JsonValue ResourcesCapability::to_value() const {
    return {{"list_changed", list_changed}, {"subscribe", subscribe}};
}

json::JsonValue LoggingCapability::to_value() const { return json::JsonValue::object(); }

json::JsonValue ServerCapabilities::to_value() const {
    // Starting from an object makes a server without capabilities write {}. An unset member leaves
    // no key at all, and with only logging set the result is {"logging": {}}.
    json::JsonValue out = json::JsonValue::object();
    if (tools) out["tools"] = tools->to_value();
    if (resources) out["resources"] = resources->to_value();
    if (prompts) out["prompts"] = prompts->to_value();
    if (logging) out["logging"] = logging->to_value();
    if (experimental) out["experimental"] = *experimental;
    return out;
}

json::JsonValue InitializeResult::to_value() const {
    json::JsonValue out = json::JsonValue::object();
    out["protocolVersion"] = protocol_version;
    // Written even when no capability is set; only the instructions may be missing from the
    // result.
    out["capabilities"] = capabilities.to_value();
    out["serverInfo"] = server_info.to_value();
    if (instructions) out["instructions"] = *instructions;
    return out;
}

}  // namespace mcp
