/*
 * Converts tool listings, call parameters and call results between JSON values and typed structs.
 * Each from_value fills a local result through a table of json::FieldSpec entries, whose readers
 * write into that result's members, and hands it out only when reading reports no error; a failure
 * comes back as a string in std::expected. CallToolResult reads its list through ToolContent,
 * which reads an embedded resource through ResourceReference. The to_value methods nest the same
 * way in the other direction and leave unset optional members out.
 */
#include "mcp/tools.hpp"

#include <algorithm>
#include <cstddef>
#include <span>

#include "json/record.hpp"
#include "record_fields.hpp"

namespace mcp {
namespace {

using detail::store;
using json::Presence;

// Reading a content list reserves at most this many items up front, so a
// peer's array length alone cannot make us allocate much.
constexpr std::size_t k_max_content_reserve = 10'922;

std::expected<std::string, std::string> read_required_text(const json::JsonValue& value) { return json::read_string(value); }

// The fields of one ToolContent variant, read from an object (the tagged
// item itself; its `type` member is not a field of any variant and is
// therefore ignored like any unknown key) or from the elements that follow
// the tag in the array form.
struct VariantShape {
    // Used only in the text of a length error.
    std::string_view name;       // "ToolContent::Text"
    std::size_t field_count;
};

// Needs a non-empty array with the tag at index 0, which ToolContent::from_value ensures; with an
// empty one the subtraction below would wrap around.
std::expected<void, std::string> read_variant_array(const json::JsonValue& array, const VariantShape& shape,
                                                    std::span<const json::FieldSpec> fields) {
    const std::size_t count = array.size() - 1;  // elements after the tag
    auto elements = [](std::size_t n) { return std::to_string(n) + (n == 1 ? " element" : " elements"); };
    // Fields are read in order, so a bad earlier element is reported before
    // a missing later one.
    for (std::size_t f = 0; f < fields.size(); ++f) {
        // For ["image", "abc"] count is 1: "abc" is read as data, then f = 1 stops here with
        // "struct variant ToolContent::Image with 2 elements" as the expected length.
        if (f >= count) {
            return std::unexpected(json::invalid_length(
                count, "struct variant " + std::string(shape.name) + " with " + elements(shape.field_count)));
        }
        // The tag sits at index 0, so field f is element f + 1.
        if (auto r = fields[f].read(array[f + 1]); !r) return r;
    }
    // Surplus elements are refused, unlike unknown keys in the object form: ["text", "a", "b"] has
    // count 2 against one field.
    if (count > shape.field_count) return std::unexpected(json::invalid_length(count, elements(shape.field_count) + " in sequence"));
    return {};
}

}  // namespace

json::JsonValue ToolInfo::to_value() const {
    json::JsonValue out = json::JsonValue::object();
    out["name"] = name;
    // An unset description leaves the key out instead of writing null.
    if (description) out["description"] = *description;
    out["inputSchema"] = input_schema;
    return out;
}

json::JsonValue ListToolsResult::to_value() const {
    json::JsonValue list = json::JsonValue::array();
    for (const auto& t : tools) list.push_back(t.to_value());
    json::JsonValue out = json::JsonValue::object();
    out["tools"] = std::move(list);
    // The key appears only when a cursor is set.
    if (next_cursor) out["nextCursor"] = *next_cursor;
    return out;
}

std::expected<CallToolParams, std::string> CallToolParams::from_value(const json::JsonValue& value) {
    CallToolParams out;
    // The readers made by store write into out, so out has to be declared first and outlive the
    // table.
    const json::FieldSpec fields[] = {
        {"name", Presence::Required, store(out.name, json::read_string)},
        {"arguments", Presence::Defaulted, store(out.arguments, detail::read_any)},
    };
    if (auto r = json::read_record(value, "CallToolParams", fields); !r) return std::unexpected(r.error());
    return out;
}

// Only uri is required. Text and blob are independent here: neither, one or both may be set. This
// function also serves as the field reader for the resource variant of ToolContent.
std::expected<ResourceReference, std::string> ResourceReference::from_value(const json::JsonValue& value) {
    ResourceReference out;
    const json::FieldSpec fields[] = {
        {"uri", Presence::Required, store(out.uri, json::read_string)},
        {"mimeType", Presence::Optional, store(out.mime_type, json::read_string)},
        {"text", Presence::Optional, store(out.text, json::read_string)},
        {"blob", Presence::Optional, store(out.blob, json::read_string)},
    };
    if (auto r = json::read_record(value, "ResourceReference", fields); !r) return std::unexpected(r.error());
    return out;
}

json::JsonValue ResourceReference::to_value() const {
    json::JsonValue out = json::JsonValue::object();
    out["uri"] = uri;
    if (mime_type) out["mimeType"] = *mime_type;
    if (text) out["text"] = *text;
    if (blob) out["blob"] = *blob;
    return out;
}

// Accepts a tagged object or an array led by its tag, so {"type": "text", "text": "hi"} and
// ["text", "hi"] give the same Text. The tag is checked first, because it decides which field
// table applies.
std::expected<ToolContent, std::string> ToolContent::from_value(const json::JsonValue& value) {
    const json::JsonValue* tag = nullptr;
    if (value.is_object()) {
        auto it = value.find("type");
        if (it == value.end()) return std::unexpected(json::missing_field("type"));
        tag = &*it;
    } else if (value.is_array()) {
        // Besides reporting the missing tag, this keeps value[0] and the size arithmetic in
        // read_variant_array within bounds.
        if (value.empty()) return std::unexpected(json::missing_field("type"));
        tag = &value[0];
    } else {
        return std::unexpected(json::invalid_type(value, "internally tagged enum ToolContent"));
    }
    if (!tag->is_string()) return std::unexpected(json::invalid_type(*tag, "variant identifier"));
    // A reference into value, not a copy; value outlives every use of it here.
    const auto& name = tag->get_ref<const std::string&>();

    // Object form: read_record on the item itself; `type` is an unknown key
    // to every variant and so is skipped.
    auto read = [&](std::string_view variant, std::span<const json::FieldSpec> fields) -> std::expected<void, std::string> {
        if (value.is_object()) return json::read_record(value, variant, fields);
        return read_variant_array(value, VariantShape{variant, fields.size()}, fields);
    };

    if (name == "text") {
        Text out;
        const json::FieldSpec fields[] = {{"text", Presence::Required, store(out.text, read_required_text)}};
        if (auto r = read("ToolContent::Text", fields); !r) return std::unexpected(r.error());
        return ToolContent{std::move(out)};
    }
    if (name == "image") {
        Image out;
        // The order of this table is the element order of the array form: data first, then
        // mimeType.
        const json::FieldSpec fields[] = {
            {"data", Presence::Required, store(out.data, read_required_text)},
            {"mimeType", Presence::Required, store(out.mime_type, read_required_text)},
        };
        if (auto r = read("ToolContent::Image", fields); !r) return std::unexpected(r.error());
        return ToolContent{std::move(out)};
    }
    if (name == "resource") {
        Resource out;
        const json::FieldSpec fields[] = {
            {"resource", Presence::Required, store(out.resource, ResourceReference::from_value)},
        };
        if (auto r = read("ToolContent::Resource", fields); !r) return std::unexpected(r.error());
        return ToolContent{std::move(out)};
    }
    return std::unexpected(json::unknown_variant(name, {"text", "image", "resource"}));
}

// Writes the object form whichever form was read, so content that arrived as ["text", "hi"] leaves
// as an object with type and text members.
json::JsonValue ToolContent::to_value() const {
    json::JsonValue out = json::JsonValue::object();
    if (const auto* t = std::get_if<Text>(&item)) {
        out["type"] = "text";
        out["text"] = t->text;
    } else if (const auto* i = std::get_if<Image>(&item)) {
        out["type"] = "image";
        out["data"] = i->data;
        out["mimeType"] = i->mime_type;
    } else {
        // Reached by elimination: a further alternative in item would end up here and make
        // std::get throw, so it needs a branch of its own above.
        out["type"] = "resource";
        out["resource"] = std::get<Resource>(item).resource.to_value();
    }
    return out;
}

std::expected<CallToolResult, std::string> CallToolResult::from_value(const json::JsonValue& value) {
    CallToolResult out;
    auto read_content = [&out](const json::JsonValue& list) -> std::expected<void, std::string> {
        // The cap limits only the reservation, not the list: a longer array still grows through
        // push_back. A value that is not an array reserves nothing and goes to read_sequence as it
        // is.
        if (list.is_array()) out.content.reserve(std::min(list.size(), k_max_content_reserve));
        return json::read_sequence(list, [&out](const json::JsonValue& element) -> std::expected<void, std::string> {
            auto item = ToolContent::from_value(element);
            // The element's own error text is passed on unchanged.
            if (!item) return std::unexpected(std::move(item).error());
            out.content.push_back(std::move(*item));
            return {};
        });
    };
    const json::FieldSpec fields[] = {
        {"content", Presence::Required, read_content},
        {"isError", Presence::Optional, store(out.is_error, json::read_bool)},
    };
    if (auto r = json::read_record(value, "CallToolResult", fields); !r) return std::unexpected(r.error());
    return out;
}

json::JsonValue CallToolResult::to_value() const {
    json::JsonValue list = json::JsonValue::array();
    for (const auto& c : content) list.push_back(c.to_value());
    json::JsonValue out = json::JsonValue::object();
    out["content"] = std::move(list);
    // Tests whether the flag is set, not its value: false is written as false, and only an unset
    // flag is left out.
    if (is_error) out["isError"] = *is_error;
    return out;
}

}  // namespace mcp
