/*
 * Checks how the MCP tool messages are read from JSON and written to it. The reading tests parse a
 * text, hand the value to `from_value`, and compare either the typed result or the exact error
 * text; the writing tests call `to_value` and compare the compact text. For CallToolResult the two
 * directions are tied together, since what is written is read back and must equal the start.
 * Reading takes objects and positional arrays alike, while writing gives objects. Error texts are
 * compared whole, so a change in wording or in the order of checks shows up here.
 */
#include <gtest/gtest.h>

#include <string>

#include "json/json.hpp"
#include "json_support.hpp"
#include "mcp/tools.hpp"

namespace {

using mcp::CallToolParams;
using mcp::CallToolResult;
using mcp::ResourceReference;
using mcp::ToolContent;

// An absent `arguments` reads as an empty object, yet an explicit null is kept as null, so the two
// stay distinguishable. Unknown members are skipped and member order does not matter. The array
// form is positional, name first and then arguments, and may stop after the name: `["t"]` gives
// name `t` and arguments `{}`.
TEST(CallToolParams, Reads) {
    struct Row {
        std::string in;
        std::string name;
        std::string arguments;
    };
    const Row rows[] = {
        {R"({"name":"read_file"})", "read_file", "{}"},
        {R"({"name":"read_file","arguments":null})", "read_file", "null"},
        {R"({"name":"t","arguments":[1,{"a":2}]})", "t", R"([1,{"a":2}])"},
        {R"({"arguments":{"path":"x"},"name":"t","other":5})", "t", R"({"path":"x"})"},
        {R"(["t"])", "t", "{}"},
        {R"(["t",7])", "t", "7"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.in);
        auto read = CallToolParams::from_value(parse(row.in));
        // ASSERT ends the whole test at the first row that fails to read, because the lines below
        // dereference the result.
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read->name, row.name);
        EXPECT_EQ(json::to_compact(read->arguments), row.arguments);
    }
}

// A value that is neither object nor array is refused by naming the expected struct, while a bad
// name is refused for its own type. The array form is bounded on both sides: `[]` lacks the name,
// and a third element is an error, not skipped as an unknown object member would be.
TEST(CallToolParams, ReadFailures) {
    struct Row {
        std::string in, error;
    };
    const Row rows[] = {
        {R"({"arguments":{}})", "missing field `name`"},
        {R"({"name":5})", "invalid type: integer `5`, expected a string"},
        {R"({"name":null})", "invalid type: null, expected a string"},
        {R"("read_file")", "invalid type: string \"read_file\", expected struct CallToolParams"},
        {"null", "invalid type: null, expected struct CallToolParams"},
        {"[]", "invalid length 0, expected struct CallToolParams with 2 elements"},
        {R"(["t",{},3])", "invalid length 3, expected fewer elements in array"},
        {R"([5])", "invalid type: integer `5`, expected a string"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.in);
        auto read = CallToolParams::from_value(parse(row.in));
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), row.error);
    }
}

// `isError` has three states on the wire: nullopt leaves the member out, while true and false are
// both written. Unset resource members are left out too, not written as null. Members are expected
// in alphabetical order, for example `blob`, `mimeType`, `text`, `uri`, whatever the order of the
// initialiser.
TEST(CallToolResult, WritesExactly) {
    struct Row {
        CallToolResult result;
        std::string text;
    };
    const Row rows[] = {
        {{{}, std::nullopt}, R"({"content":[]})"},
        {{{ToolContent::text("denied")}, true}, R"({"content":[{"text":"denied","type":"text"}],"isError":true})"},
        {{{ToolContent::text("ok")}, std::nullopt}, R"({"content":[{"text":"ok","type":"text"}]})"},
        {{{ToolContent::image("AAA=", "image/png")}, false},
         R"({"content":[{"data":"AAA=","mimeType":"image/png","type":"image"}],"isError":false})"},
        {{{ToolContent::resource({"file:///a", std::nullopt, std::nullopt, std::nullopt})}, std::nullopt},
         R"({"content":[{"resource":{"uri":"file:///a"},"type":"resource"}]})"},
        {{{ToolContent::resource({"file:///a", "text/plain", "hi", "aGk="})}, std::nullopt},
         R"({"content":[{"resource":{"blob":"aGk=","mimeType":"text/plain","text":"hi","uri":"file:///a"},"type":"resource"}]})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(json::to_compact(row.result.to_value()), row.text);
        // What is written reads back the same.
        auto read = CallToolResult::from_value(row.result.to_value());
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(*read, row.result);
    }
}

// These are forms the reader takes but the writer does not produce: null for an absent optional,
// an extra member, and positional arrays for the result, the item and the resource. `[[]]` is a
// result whose first element is an empty content list, so it differs from `[]`, which is refused
// below.
TEST(CallToolResult, Reads) {
    struct Row {
        std::string in;
        CallToolResult result;
    };
    const Row rows[] = {
        {R"({"content":[],"isError":null})", {{}, std::nullopt}},
        {R"({"content":[{"type":"text","text":"a","extra":[1]}]})", {{ToolContent::text("a")}, std::nullopt}},
        {R"({"content":[["text","a"],["image","d","m"],["resource",["u"]]]})",
         {{ToolContent::text("a"), ToolContent::image("d", "m"),
           ToolContent::resource({"u", std::nullopt, std::nullopt, std::nullopt})},
          std::nullopt}},
        {R"({"content":[{"type":"resource","resource":{"uri":"u","text":null,"mimeType":"m"}}]})",
         {{ToolContent::resource({"u", "m", std::nullopt, std::nullopt})}, std::nullopt}},
        {R"([[{"type":"text","text":"a"}],true])", {{ToolContent::text("a")}, true}},
        {R"([[]])", {{}, std::nullopt}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.in);
        auto read = CallToolResult::from_value(parse(row.in));
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(*read, row.result);
    }
}

// The tag is matched case-sensitively, so `Text` is unknown. In the array form of an item, the
// lengths in the errors do not count the tag: `["image","d"]` reports length 1 where 2 are
// expected. Elements are checked from left to right, so `["image",1]` complains about the integer
// and not about the missing second element.
TEST(CallToolResult, ReadFailures) {
    struct Row {
        std::string content, error;  // the `content` member's value
    };
    const Row rows[] = {
        {R"([{"text":"a"}])", "missing field `type`"},
        {R"([{"type":"Text","text":"a"}])", "unknown variant `Text`, expected one of `text`, `image`, `resource`"},
        {R"([{"type":"video"}])", "unknown variant `video`, expected one of `text`, `image`, `resource`"},
        {R"([{"type":1}])", "invalid type: integer `1`, expected variant identifier"},
        {R"(["text"])", "invalid type: string \"text\", expected internally tagged enum ToolContent"},
        {R"([5])", "invalid type: integer `5`, expected internally tagged enum ToolContent"},
        {R"([{"type":"text"}])", "missing field `text`"},
        {R"([{"type":"text","text":null}])", "invalid type: null, expected a string"},
        {R"([{"type":"text","text":3}])", "invalid type: integer `3`, expected a string"},
        {R"([{"type":"image","data":"d"}])", "missing field `mimeType`"},
        {R"([{"type":"image"}])", "missing field `data`"},
        {R"([{"type":"image","data":1}])", "invalid type: integer `1`, expected a string"},
        {R"([{"type":"resource"}])", "missing field `resource`"},
        {R"([{"type":"resource","resource":{"text":"t"}}])", "missing field `uri`"},
        {R"([{"type":"resource","resource":"u"}])", "invalid type: string \"u\", expected struct ResourceReference"},
        {R"([{"type":"resource","resource":[]}])", "invalid length 0, expected struct ResourceReference with 4 elements"},
        {R"([{"type":"resource","resource":{"uri":"u","blob":5}}])", "invalid type: integer `5`, expected a string"},
        // Array form of an item.
        {R"([[]])", "missing field `type`"},
        {R"([[null]])", "invalid type: null, expected variant identifier"},
        {R"([["text"]])", "invalid length 0, expected struct variant ToolContent::Text with 1 element"},
        {R"([["image","d"]])", "invalid length 1, expected struct variant ToolContent::Image with 2 elements"},
        {R"([["resource"]])", "invalid length 0, expected struct variant ToolContent::Resource with 1 element"},
        {R"([["text","a","b"]])", "invalid length 2, expected 1 element in sequence"},
        {R"([["image","d","m","x"]])", "invalid length 3, expected 2 elements in sequence"},
        {R"([["image",1]])", "invalid type: integer `1`, expected a string"},
        // The first failing item ends the read.
        {R"([{"type":"text","text":"ok"},{"type":"x"},{}])", "unknown variant `x`, expected one of `text`, `image`, `resource`"},
        {R"({"type":"text"})", "invalid type: map, expected a sequence"},
        {"null", "invalid type: null, expected a sequence"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.content);
        // Each row gives just the value of `content`: the row `null` becomes `{"content":null}`,
        // which is refused although a null `isError` is accepted.
        auto read = CallToolResult::from_value(parse(R"({"content":)" + row.content + "}"));
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), row.error);
    }

    // The same Row type serves again, but here its `content` field holds the whole result text,
    // with no wrapper added.
    const Row whole[] = {
        {R"({"isError":true})", "missing field `content`"},
        {R"({"content":[],"isError":"yes"})", "invalid type: string \"yes\", expected a boolean"},
        {"[]", "invalid length 0, expected struct CallToolResult with 2 elements"},
        {"[[],true,1]", "invalid length 3, expected fewer elements in array"},
        {"7", "invalid type: integer `7`, expected struct CallToolResult"},
    };
    for (const auto& row : whole) {
        SCOPED_TRACE(row.content);
        auto read = CallToolResult::from_value(parse(row.content));
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), row.error);
    }
}

TEST(ListToolsResult, WritesExactly) {
    mcp::ListToolsResult empty;
    EXPECT_EQ(json::to_compact(empty.to_value()), R"({"tools":[]})");

    // The nested braces build the schema as JSON: key and value pairs become an object, and
    // `{"path"}` an array of one string. An unset description is left out, but an empty schema is
    // still written as `{}`.
    mcp::ListToolsResult two{
        {{"read_file", "Read a file", {{"type", "object"}, {"required", {"path"}}}}, {"bare", std::nullopt, json::JsonValue::object()}},
        "next"};
    EXPECT_EQ(json::to_compact(two.to_value()),
              R"({"nextCursor":"next","tools":[{"description":"Read a file","inputSchema":{"required":["path"],"type":"object"},"name":"read_file"},{"inputSchema":{},"name":"bare"}]})");
}

}  // namespace
