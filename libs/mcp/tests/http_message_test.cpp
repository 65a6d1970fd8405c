// The header readers, the Origin rule, request paths and listen addresses.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "http_message.hpp"
#include "mcp/auth.hpp"
#include "mcp/socket_address.hpp"

namespace {

using mcp::detail::HttpRequest;

// The second entry also catches a reader that moves on when the first value is unusable: for an
// empty session id such a reader would return "second", where the test expects none.
HttpRequest with_header(const std::string& name, const std::string& value) {
    HttpRequest request;
    request.headers.emplace_back(name, value);
    request.headers.emplace_back(name, "second");  // only the first counts
    return request;
}

TEST(BearerToken, ReadsOnlyTheTwoSpellings) {
    struct Case {
        std::optional<std::string> header;
        std::optional<std::string> token;
    };
    // An empty token and no token are different answers: "Bearer " gives "", while "Bearer"
    // without a blank gives none. Blanks and tabs around the token are dropped but those inside it
    // stay, and a byte outside printable ASCII, such as 0x7f, refuses the whole header.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt},
        {"Bearer abc", "abc"},
        {"bearer abc", "abc"},
        {"Bearer    abc  ", "abc"},
        {"Bearer \tabc\t", "abc"},
        {"Bearer ", ""},
        {"Bearer    ", ""},
        {"BEARER abc", std::nullopt},
        {"bEaReR abc", std::nullopt},
        {"Bearer", std::nullopt},
        {"Bearerabc", std::nullopt},
        {"Basic YWJj", std::nullopt},
        {"Bearer ab\xc3\xa9", std::nullopt},
        {"Bearer a\x7f", std::nullopt},
        {"Bearer a b", "a b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header.value_or("(none)"));
        // The view borrows the row's own string, which outlives the call.
        std::optional<std::string_view> header;
        if (c.header) header = *c.header;
        EXPECT_EQ(mcp::bearer_token(header), c.token);
    }
}

TEST(SessionIdHeader, TrimsAndRefusesBlankOrUnprintable) {
    struct Case {
        std::string value;
        std::optional<std::string> id;
    };
    // Blanks are trimmed before the emptiness check, so "   " is refused like "". Here an empty
    // value means no id, unlike the empty bearer token. Beyond that the id has no required format,
    // and inner blanks are kept.
    const std::vector<Case> cases = {
        {"abc", "abc"}, {"  abc\t", "abc"}, {"", std::nullopt}, {"   ", std::nullopt},
        {"ab\x01", std::nullopt}, {"\xff", std::nullopt}, {"any text at all", "any text at all"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(mcp::detail::session_id_header(with_header("mcp-session-id", c.value)), c.id);
    }
    EXPECT_EQ(mcp::detail::session_id_header(HttpRequest{}), std::nullopt);
}

TEST(LastEventIdHeader, TakesPlainDecimalNumbers) {
    struct Case {
        std::string value;
        std::optional<std::uint64_t> id;
    };
    // The id is an unsigned 64-bit number: 18446744073709551615 is the largest, and one more is
    // refused, not wrapped to 0 or capped. One leading plus, leading zeros and outer blanks are
    // accepted.
    const std::vector<Case> cases = {
        {"5", 5},
        {" 5 ", 5},
        {"+5", 5},
        {"0", 0},
        {"007", 7},
        {"18446744073709551615", 18446744073709551615ull},
        {"18446744073709551616", std::nullopt},
        {"-5", std::nullopt},
        {"+", std::nullopt},
        {"++5", std::nullopt},
        {"5a", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"1 2", std::nullopt},
        {"5\x01", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(mcp::detail::last_event_id_header(with_header("last-event-id", c.value)), c.id);
    }
}

TEST(OriginAllowed, AdmitsLoopbackAndTheListenHostOnly) {
    struct Case {
        std::string listen;
        std::optional<std::string> origin;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {"127.0.0.1:8080", std::nullopt, true},
        {"127.0.0.1:8080", "http://localhost", true},
        {"127.0.0.1:8080", "http://LOCALHOST:3000", true},
        {"127.0.0.1:8080", "https://127.0.0.1:8080", true},
        {"127.0.0.1:8080", "http://127.255.0.9", true},
        {"127.0.0.1:8080", "http://[::1]:8080", true},
        {"127.0.0.1:8080", "http://[0:0::1]", true},
        {"127.0.0.1:8080", "http://evil.example", false},
        {"127.0.0.1:8080", "http://localhost.evil.example", false},
        {"127.0.0.1:8080", "http://128.0.0.1", false},
        {"127.0.0.1:8080", "http://127.0.0.1.nip.io", false},
        {"127.0.0.1:8080", "http://[::2]", false},
        {"127.0.0.1:8080", "null", false},
        {"127.0.0.1:8080", "", false},
        {"127.0.0.1:8080", "http://", false},
        {"127.0.0.1:8080", "http://user@localhost", false},
        {"192.168.1.5:8080", "http://192.168.1.5:9999", true},
        {"192.168.1.5:8080", "http://192.168.1.6", false},
        {"[fe80::1]:80", "http://[FE80:0::1]", true},
        {"[fe80::1]:80", "http://[fe80::2]", false},
        {"0.0.0.0:80", "http://10.0.0.1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listen + " " + c.origin.value_or("(none)"));
        HttpRequest request;
        // Adding the header only when the row has one keeps "no header" apart from "empty header",
        // which have opposite results.
        if (c.origin) request.headers.emplace_back("origin", *c.origin);
        auto listen = mcp::SocketAddress::parse(c.listen);
        ASSERT_TRUE(listen);
        EXPECT_EQ(mcp::detail::origin_allowed(request, *listen), c.allowed);
    }
}

TEST(HttpRequest, PathLeavesOutTheQuery) {
    struct Case {
        std::string target;
        std::string path;
    };
    // The path ends at the first question mark, so "/messages?a=b?c" gives "/messages". A full URL
    // loses its scheme and host, an empty path becomes "/", and a trailing slash is kept, so
    // "/mcp/" and "/mcp" stay different.
    const std::vector<Case> cases = {
        {"/mcp", "/mcp"},         {"/mcp?x=1", "/mcp"}, {"/messages?a=b?c", "/messages"},
        {"", "/"},                {"?x", "/"},          {"http://host:1/mcp?q", "/mcp"},
        {"http://host", "/"},     {"*", "*"},           {"/mcp/", "/mcp/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        HttpRequest request;
        request.target = c.target;
        EXPECT_EQ(request.path(), c.path);
    }
}

TEST(SocketAddress, ParsesAddressesNotNames) {
    struct Case {
        std::string text;
        std::optional<std::string> shown;  // none: refused
    };
    // The accepted texts come back in canonical form, so [0:0::1] is shown as [::1]. IPv6 needs
    // its brackets and IPv4 must not have them, all four IPv4 parts are required, and the port is
    // plain digits from 0 to 65535.
    const std::vector<Case> cases = {
        {"127.0.0.1:8080", "127.0.0.1:8080"},
        {"0.0.0.0:0", "0.0.0.0:0"},
        {"[::1]:9000", "[::1]:9000"},
        {"[0:0::1]:9000", "[::1]:9000"},
        {"[::]:65535", "[::]:65535"},
        {"localhost:8080", std::nullopt},
        {"8080", std::nullopt},
        {":8080", std::nullopt},
        {"127.0.0.1", std::nullopt},
        {"127.0.0.1:", std::nullopt},
        {"127.0.0.1:65536", std::nullopt},
        {"127.0.0.1:+80", std::nullopt},
        {"127.1:80", std::nullopt},
        {"::1:9000", std::nullopt},
        {"[::1]9000", std::nullopt},
        {"[127.0.0.1]:80", std::nullopt},
        {" 127.0.0.1:80", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = mcp::SocketAddress::parse(c.text);
        if (!c.shown) {
            // Reading error() is valid only when parsing failed, so this has to stop the test if
            // an address was accepted. Every refusal gives the same message, whichever part was
            // wrong.
            ASSERT_FALSE(parsed);
            EXPECT_EQ(parsed.error(), "invalid socket address syntax");
        } else {
            ASSERT_TRUE(parsed) << parsed.error();
            EXPECT_EQ(parsed->text(), *c.shown);
        }
    }
}

}  // namespace
