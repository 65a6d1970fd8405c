#pragma once
// The records of the MCP initialize exchange. The client's records are only
// read (from_value), the server's only written (to_value); ImplementationInfo
// goes both ways. Reading follows json::read_record: object or array form,
// unknown keys ignored, null making an optional field absent, and the exact
// failure texts that reach the peer inside InvalidParams.

#include <expected>
#include <optional>
#include <string>

#include "json/json.hpp"

namespace mcp {

struct ImplementationInfo {
    std::string name;
    std::string version;

    static std::expected<ImplementationInfo, std::string> from_value(const json::JsonValue& value);
    json::JsonValue to_value() const;
    bool operator==(const ImplementationInfo&) const = default;
};

struct RootsCapability {
    bool list_changed = false;  // key `list_changed`, in snake case

    static std::expected<RootsCapability, std::string> from_value(const json::JsonValue& value);
    bool operator==(const RootsCapability&) const = default;
};

// No fields: only its presence in ClientCapabilities means something.
struct SamplingCapability {
    static std::expected<SamplingCapability, std::string> from_value(const json::JsonValue& value);
    bool operator==(const SamplingCapability&) const = default;
};

struct ClientCapabilities {
    std::optional<RootsCapability> roots;
    std::optional<SamplingCapability> sampling;
    std::optional<json::JsonValue> experimental;  // an object of free members, copied whole

    static std::expected<ClientCapabilities, std::string> from_value(const json::JsonValue& value);
    bool operator==(const ClientCapabilities&) const = default;
};

struct InitializeParams {
    std::string protocol_version;
    ClientCapabilities capabilities;
    ImplementationInfo client_info;

    // Any string is accepted as the version; whether it is supported is the
    // handler's decision.
    static std::expected<InitializeParams, std::string> from_value(const json::JsonValue& value);
    bool operator==(const InitializeParams&) const = default;
};

// Written under `tools` and `prompts`; the flag is always written.
struct ListChangedCapability {
    bool list_changed = false;
    json::JsonValue to_value() const;
    bool operator==(const ListChangedCapability&) const = default;
};

struct ResourcesCapability {
    bool list_changed = false;
    bool subscribe = false;
    json::JsonValue to_value() const;
    bool operator==(const ResourcesCapability&) const = default;
};

// Written as an empty object.
struct LoggingCapability {
    json::JsonValue to_value() const;
    bool operator==(const LoggingCapability&) const = default;
};

struct ServerCapabilities {
    std::optional<ListChangedCapability> tools;
    std::optional<ResourcesCapability> resources;
    std::optional<ListChangedCapability> prompts;
    std::optional<LoggingCapability> logging;
    std::optional<json::JsonValue> experimental;  // written as held

    // Absent members are left out; with none set, an empty object.
    json::JsonValue to_value() const;
    bool operator==(const ServerCapabilities&) const = default;
};

struct InitializeResult {
    std::string protocol_version;
    ServerCapabilities capabilities;
    ImplementationInfo server_info;
    std::optional<std::string> instructions;  // left out when absent

    json::JsonValue to_value() const;
    bool operator==(const InitializeResult&) const = default;
};

}  // namespace mcp
