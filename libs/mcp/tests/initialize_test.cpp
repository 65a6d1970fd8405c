/*
 * Checks how the parameters of an MCP initialize request are read from JSON and how the result is
 * written back as JSON. The reading tests pass text through parse and
 * InitializeParams::from_value, then compare either the exact error text or the fields read. Rows
 * that vary just the capabilities build their input with params_with_caps, so the rest of the
 * message stays fixed. The writing test goes the other way and compares the compact text of
 * to_value, so key order and left-out members are part of the check.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json.hpp"
#include "json_support.hpp"
#include "mcp/initialize.hpp"

namespace {

using mcp::ClientCapabilities;
using mcp::InitializeParams;
using mcp::InitializeResult;

// Pasted as raw JSON into params_with_caps. The Reads test expects it back as
// ImplementationInfo{"c", "1"}, so the two must change together.
const std::string k_info = R"({"name":"c","version":"1"})";

// Params with the given capabilities object text.
std::string params_with_caps(const std::string& caps) {
    // The argument goes in unquoted, so it can be any JSON value, including null, true or an
    // array. With "[]" the middle of the text becomes
    // "capabilities":[],"clientInfo":{"name":"c","version":"1"}.
    return R"({"protocolVersion":"2025-11-25","capabilities":)" + caps + R"(,"clientInfo":)" + k_info + "}";
}

// Each input is well-formed JSON, so the failure comes from from_value and not from parse. The
// rows pin the rules for both accepted shapes: an object must have all three fields, and an array
// must have exactly three elements. The capabilities array may be shorter, but a fourth element is
// refused.
TEST(InitializeParams, ReadFailures) {
    struct Row {
        std::string in, error;
    };
    // An absent capability is fine, and so is a null one, but inside a present one the types are
    // strict: "roots":null reads, while "list_changed":null is an error because a boolean is
    // required there.
    const Row rows[] = {
        {R"({"protocolVersion":"2025-11-25","clientInfo":{"name":"c","version":"1"}})", "missing field `capabilities`"},
        {"{}", "missing field `protocolVersion`"},
        {R"({"protocolVersion":"v","capabilities":{}})", "missing field `clientInfo`"},
        {"[]", "invalid length 0, expected struct InitializeParams with 3 elements"},
        {R"(["v"])", "invalid length 1, expected struct InitializeParams with 3 elements"},
        {R"(["v",{}])", "invalid length 2, expected struct InitializeParams with 3 elements"},
        {R"(["v",{},{"name":"c","version":"1"},4])", "invalid length 4, expected fewer elements in array"},
        {params_with_caps(R"({"roots":{"list_changed":1}})"), "invalid type: integer `1`, expected a boolean"},
        {params_with_caps(R"({"roots":{"list_changed":null}})"), "invalid type: null, expected a boolean"},
        {params_with_caps(R"({"roots":5})"), "invalid type: integer `5`, expected struct RootsCapability"},
        {params_with_caps(R"({"roots":[true,false]})"), "invalid length 2, expected fewer elements in array"},
        {params_with_caps(R"({"sampling":[1]})"), "invalid length 1, expected fewer elements in array"},
        {params_with_caps(R"({"sampling":"yes"})"), "invalid type: string \"yes\", expected struct SamplingCapability"},
        {params_with_caps(R"({"experimental":5})"), "invalid type: integer `5`, expected a map"},
        {params_with_caps(R"({"experimental":[]})"), "invalid type: sequence, expected a map"},
        {params_with_caps("null"), "invalid type: null, expected struct ClientCapabilities"},
        {params_with_caps("true"), "invalid type: boolean `true`, expected struct ClientCapabilities"},
        {params_with_caps(R"([null,null,null,null])"), "invalid length 4, expected fewer elements in array"},
        {R"({"protocolVersion":5,"capabilities":{},"clientInfo":{"name":"c","version":"1"}})",
         "invalid type: integer `5`, expected a string"},
        {R"({"protocolVersion":1.5,"capabilities":{},"clientInfo":{"name":"c","version":"1"}})",
         "invalid type: floating point `1.5`, expected a string"},
        {R"({"protocolVersion":"v","capabilities":{},"clientInfo":{}})", "missing field `name`"},
        {R"({"protocolVersion":"v","capabilities":{},"clientInfo":{"name":"c"}})", "missing field `version`"},
        {R"({"protocolVersion":"v","capabilities":{},"clientInfo":null})", "invalid type: null, expected struct ImplementationInfo"},
        {R"({"protocolVersion":"v","capabilities":{},"clientInfo":[]})",
         "invalid length 0, expected struct ImplementationInfo with 2 elements"},
        {R"({"protocolVersion":"v","capabilities":{},"clientInfo":{"name":"c","version":["1"]}})",
         "invalid type: sequence, expected a string"},
        // The first failure in key order wins: capabilities before protocolVersion.
        {R"({"protocolVersion":5,"capabilities":{"roots":{"list_changed":"x"}},"clientInfo":{"name":"c","version":"1"}})",
         "invalid type: string \"x\", expected a boolean"},
        // A type error is reported before a missing field.
        {R"({"protocolVersion":5,"capabilities":{}})", "invalid type: integer `5`, expected a string"},
        {"5", "invalid type: integer `5`, expected struct InitializeParams"},
        {"null", "invalid type: null, expected struct InitializeParams"},
        {R"("p")", "invalid type: string \"p\", expected struct InitializeParams"},
        {"-3", "invalid type: integer `-3`, expected struct InitializeParams"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.in);
        auto read = InitializeParams::from_value(parse(row.in));
        // Has to be an ASSERT: calling error() on a successful read is undefined, so the test must
        // stop here if the input was accepted.
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), row.error);
    }
}

// Covers the lenient side of reading. Null and absent both leave a capability unset, while an
// empty object or empty array sets it with its defaults. The key that sets the flag is
// list_changed, so under listChanged it stays false. In the array form position decides:
// [{"list_changed":true},null,{}] gives roots with true, no sampling and an empty experimental
// object.
TEST(InitializeParams, Reads) {
    struct Row {
        std::string in;
        ClientCapabilities capabilities;
    };
    const Row rows[] = {
        {params_with_caps("{}"), {}},
        {params_with_caps("[]"), {}},
        {params_with_caps(R"({"roots":{"listChanged":true}})"), {.roots = mcp::RootsCapability{false}}},
        {params_with_caps(R"({"roots":{"list_changed":true,"other":[1]}})"), {.roots = mcp::RootsCapability{true}}},
        {params_with_caps(R"({"roots":null,"sampling":null,"experimental":null})"), {}},
        {params_with_caps(R"({"roots":[]})"), {.roots = mcp::RootsCapability{false}}},
        {params_with_caps(R"({"sampling":{"anything":1}})"), {.sampling = mcp::SamplingCapability{}}},
        {params_with_caps(R"({"sampling":[]})"), {.sampling = mcp::SamplingCapability{}}},
        {params_with_caps(R"({"experimental":{"a":{"b":[1]},"c":null}})"),
         {.experimental = json::JsonValue{{"a", {{"b", {1}}}}, {"c", nullptr}}}},
        {params_with_caps(R"([{"list_changed":true},null,{}])"),
         {.roots = mcp::RootsCapability{true}, .experimental = json::JsonValue::object()}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.in);
        auto read = InitializeParams::from_value(parse(row.in));
        // Prints the reader's own error if a row is refused, and stops before read is dereferenced
        // without a value.
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read->capabilities, row.capabilities);
        // The same for every row, because params_with_caps fixes the version and the client info.
        EXPECT_EQ(read->protocol_version, "2025-11-25");
        EXPECT_EQ(read->client_info, (mcp::ImplementationInfo{"c", "1"}));
    }
}

// The array form works at both levels at once: the outer array holds version, capabilities and
// client info, and the inner ["c","1"] holds name and version.
TEST(InitializeParams, ArrayFormAndUnknownKeys) {
    auto from_array = InitializeParams::from_value(parse(R"(["2024-11-05",{},["c","1"]])"));
    ASSERT_TRUE(from_array) << from_array.error();
    EXPECT_EQ(from_array->protocol_version, "2024-11-05");
    EXPECT_EQ(from_array->client_info, (mcp::ImplementationInfo{"c", "1"}));

    // Key names are matched by exact case and unknown keys are skipped along with their values.
    // ProtocolVersion:5 and Roots:1 would both be type errors if they were taken for the real
    // fields, so a successful read proves they were not.
    auto extra = InitializeParams::from_value(
        parse(R"({"protocolVersion":"x","ProtocolVersion":5,"capabilities":{"Roots":1},"clientInfo":{"name":"n","version":"v","title":7},"z":null})"));
    ASSERT_TRUE(extra) << extra.error();
    EXPECT_EQ(extra->protocol_version, "x");
    EXPECT_EQ(extra->capabilities, ClientCapabilities{});
}

// Pins which members are written. An unset capability leaves no key, while logging, which is set
// but has no fields, is written as {}. The same holds for instructions: nullopt leaves the key
// out, but an empty string is written as "instructions":"".
TEST(InitializeResult, Writes) {
    struct Row {
        InitializeResult result;
        std::string text;
    };
    const mcp::ImplementationInfo server{"varn", "0.1.0"};
    // Sets all the capabilities the test writes, with tools true and prompts false, so that mixing
    // up the two in the writer would show in the text.
    mcp::ServerCapabilities everything;
    everything.tools = mcp::ListChangedCapability{true};
    everything.resources = mcp::ResourcesCapability{false, false};
    everything.prompts = mcp::ListChangedCapability{false};
    everything.logging = mcp::LoggingCapability{};
    // The nested braces build an object with one key, since the inner list starts with a string.
    // Its value {1, 2} starts with a number and so becomes the array [1,2].
    everything.experimental = json::JsonValue{{"x", {1, 2}}};
    mcp::ServerCapabilities tools_only;
    tools_only.tools = mcp::ListChangedCapability{false};
    const std::vector<Row> rows = {
        {{"2025-11-25", {}, server, std::nullopt},
         R"({"capabilities":{},"protocolVersion":"2025-11-25","serverInfo":{"name":"varn","version":"0.1.0"}})"},
        {{"2025-11-25", tools_only, server, "use the tools"},
         R"({"capabilities":{"tools":{"list_changed":false}},"instructions":"use the tools","protocolVersion":"2025-11-25","serverInfo":{"name":"varn","version":"0.1.0"}})"},
        {{"v", everything, server, ""},
         R"({"capabilities":{"experimental":{"x":[1,2]},"logging":{},"prompts":{"list_changed":false},"resources":{"list_changed":false,"subscribe":false},"tools":{"list_changed":true}},"instructions":"","protocolVersion":"v","serverInfo":{"name":"varn","version":"0.1.0"}})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        // Comparing text and not JSON values also fixes the order of the keys, which is
        // alphabetical in the expected strings.
        EXPECT_EQ(json::to_compact(row.result.to_value()), row.text);
    }
}

}  // namespace
