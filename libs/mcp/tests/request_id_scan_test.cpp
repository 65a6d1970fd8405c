/*
 * Checks a scanner that picks the top-level id out of a JSON-RPC message as the bytes arrive,
 * without needing the whole text to be valid. The helper feeds the text in pieces of a chosen size
 * and turns the result into text, and the test expects the same answer for every size.
 */
#include <gtest/gtest.h>

#include <string>

#include "request_id_scan.hpp"

namespace {

using mcp::detail::RequestIdScan;

// The id found, as JSON text, or "none".
std::string scanned(const std::string& text, std::size_t piece_bytes) {
    RequestIdScan scan;
    // substr cuts the last piece short at the end of the text. The step must be above zero, or the
    // loop would not advance.
    for (std::size_t at = 0; at < text.size(); at += piece_bytes) scan.feed(std::string_view(text).substr(at, piece_bytes));
    auto id = scan.id();
    return id ? json::to_compact(id->to_value()) : "none";
}

TEST(RequestIdScan, FindsTheTopLevelIdWhereverItIs) {
    struct Row {
        std::string text;
        std::string id;
    };
    const Row rows[] = {
        {R"({"jsonrpc":"2.0","id":7,"method":"ping"})", "7"},
        {R"({"jsonrpc":"2.0","method":"ping","params":{"a":[1,{"b":"}"}]},"id":"x"})", R"("x")"},
        {R"( { "id" : -12 , "method":"ping"} )", "-12"},
        {"{\r\n\t\"id\"\t:\n\"a\\\"b\"}", R"("a\"b")"},
        {R"({"params":{"id":1},"method":"ping"})", "none"},
        {R"({"params":["id",{"id":2}],"x":"\"id\":3"})", "none"},
        {R"({"ids":1,"i":2,"d":3})", "none"},
        {R"({"id":null,"method":"ping"})", "none"},
        {R"({"id":1.5})", "none"},
        {R"({"id":true})", "none"},
        {R"({"id":{"n":1}})", "none"},
        {R"({"id":99999999999999999999})", "none"},
        {R"({"id":1,"id":2})", "2"},
        {R"({"id":"\u0041"})", R"("A")"},
        {R"({"\u0069d":1})", "none"},
        {R"({"id":")" + std::string(300, 'x') + R"("})", "none"},
        // Read up to the point where the text stops being an object.
        {R"({"id":3,"method":"ping",)" + std::string(10, ']'), "3"},
        {R"({"method" 1,"id":3})", "none"},
        {R"([{"id":1}])", "none"},
        {R"("id":1)", "none"},
        {"", "none"},
        // A truncated value is not read.
        {R"({"id":"abc)", "none"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        // One byte over the length gives a single feed and keeps the step nonzero for the empty
        // text. The sizes 1 and 3 below split keys, escapes and numbers between feeds.
        EXPECT_EQ(scanned(row.text, row.text.size() + 1), row.id);
        EXPECT_EQ(scanned(row.text, 1), row.id);
        EXPECT_EQ(scanned(row.text, 3), row.id);
    }
}

}  // namespace
