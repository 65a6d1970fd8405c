#pragma once
// The records of tools/list and tools/call and their JSON forms. ToolInfo and
// ListToolsResult are only written, CallToolParams only read; CallToolResult,
// ToolContent and ResourceReference go both ways. Reading follows the same
// mapping rules and failure texts as the initialize records.

#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "json/json.hpp"

namespace mcp {

// One entry of a tool list.
struct ToolInfo {
    std::string name;
    std::optional<std::string> description;  // left out when absent
    json::JsonValue input_schema;             // key `inputSchema`, written as held

    json::JsonValue to_value() const;
    bool operator==(const ToolInfo&) const = default;
};

struct ListToolsResult {
    std::vector<ToolInfo> tools;             // an empty list is written as []
    std::optional<std::string> next_cursor;  // key `nextCursor`, left out when absent

    json::JsonValue to_value() const;
    bool operator==(const ListToolsResult&) const = default;
};

// The params of tools/call. `arguments` is held unchanged (null stays null);
// a missing one becomes an empty object.
struct CallToolParams {
    std::string name;
    json::JsonValue arguments = json::JsonValue::object();

    static std::expected<CallToolParams, std::string> from_value(const json::JsonValue& value);
    bool operator==(const CallToolParams&) const = default;
};

// The resource a resource content item carries. Whether it holds `text` or
// `blob` is the producer's business; nothing checks that exactly one is set.
struct ResourceReference {
    std::string uri;
    std::optional<std::string> mime_type;  // key `mimeType`
    std::optional<std::string> text;
    std::optional<std::string> blob;

    static std::expected<ResourceReference, std::string> from_value(const json::JsonValue& value);
    json::JsonValue to_value() const;
    bool operator==(const ResourceReference&) const = default;
};

// One content item of a tool result, tagged by its `type` member.
struct ToolContent {
    struct Text {
        std::string text;
        bool operator==(const Text&) const = default;
    };
    struct Image {
        std::string data;
        std::string mime_type;  // key `mimeType`
        bool operator==(const Image&) const = default;
    };
    struct Resource {
        ResourceReference resource;
        bool operator==(const Resource&) const = default;
    };

    std::variant<Text, Image, Resource> item;

    static ToolContent text(std::string text) { return ToolContent{Text{std::move(text)}}; }
    static ToolContent image(std::string data, std::string mime_type) {
        return ToolContent{Image{std::move(data), std::move(mime_type)}};
    }
    static ToolContent resource(ResourceReference resource) { return ToolContent{Resource{std::move(resource)}}; }

    static std::expected<ToolContent, std::string> from_value(const json::JsonValue& value);
    json::JsonValue to_value() const;
    bool operator==(const ToolContent&) const = default;
};

struct CallToolResult {
    std::vector<ToolContent> content;  // always written, [] when empty
    std::optional<bool> is_error;      // key `isError`, left out when absent

    static std::expected<CallToolResult, std::string> from_value(const json::JsonValue& value);
    json::JsonValue to_value() const;
    bool operator==(const CallToolResult&) const = default;
};

}  // namespace mcp
