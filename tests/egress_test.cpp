/*
 * Checks three groups of helpers that decide what may leave through outbound calls: the URL check,
 * the store of fingerprints taken from text, and the functions that clean up sets of names. The
 * URL cases run as a table through one policy, and the resulting host or refusal text is compared
 * as a plain string. Each test builds its own object, so nothing carries over between tests.
 * Within the fingerprint tests order matters, because what a lookup finds depends on the
 * remember() calls made before it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "egress.hpp"

namespace {

struct UrlRow {
    std::string url;
    std::string expected;  // the normalised host, or the refusal text
};

TEST(EgressPolicy, CheckUrl) {
    auto policy = varn::EgressPolicy({"  Example.COM ", "", "::1", "api.test"});
    const UrlRow rows[] = {
        {"https://example.com/x", "example.com"},
        {"HTTPS://user:pw@Example.com:8443/path", "example.com"},
        {"https://a@b@example.com/", "example.com"},
        {"https://example.com./", "example.com"},
        {"https://[::1]:8080/", "::1"},
        {"https://[::1]/", "::1"},
        {"https://example.com:+443", "example.com"},
        {"https://example.com:", "example.com"},
        {"https://example.com\\@evil.com/", "example.com"},
        {"http://example.com/", "scheme 'http' is not allowed (allowed: https)"},
        {"example.com/x", "URL 'example.com/x' has no scheme; an explicit allowed scheme (e.g. https://) is required"},
        {"://example.com", "URL '://example.com' has no scheme; an explicit allowed scheme (e.g. https://) is required"},
        {"https://example.com:70000/", "could not parse a host from URL 'https://example.com:70000/'"},
        {"https://example.com:http/", "could not parse a host from URL 'https://example.com:http/'"},
        {"https://example.com:+/", "could not parse a host from URL 'https://example.com:+/'"},
        {"https://example.com:-1/", "could not parse a host from URL 'https://example.com:-1/'"},
        {"https://[::1/", "could not parse a host from URL 'https://[::1/'"},
        {"https://[::1]x/", "could not parse a host from URL 'https://[::1]x/'"},
        {"https:///path", "could not parse a host from URL 'https:///path'"},
        {"https://exa mple.com/", "could not parse a host from URL 'https://exa mple.com/'"},
        {"https://evil.com/", "host 'evil.com' is not on the egress allowlist"},
        {"https://EVIL.com#example.com", "host 'evil.com' is not on the egress allowlist"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url);
        auto r = policy.check_url(row.url);
        EXPECT_EQ(r ? *r : r.error(), row.expected);
    }
}

TEST(EgressPolicy, Schemes) {
    auto policy = varn::EgressPolicy({"h"}).with_schemes({" HTTP ", "https", " "});
    EXPECT_TRUE(policy.check_url("http://h/"));
    auto none = varn::EgressPolicy({"h"}).with_schemes({});
    // An empty scheme set allows nothing; it does not fall back to https.
    EXPECT_EQ(none.check_url("https://h/").error(), "scheme 'https' is not allowed (allowed: )");
}

TEST(TaintGuard, RememberRules) {
    varn::TaintGuard g;
    g.remember("fifteen-bytes!!");  // 15 bytes
    EXPECT_EQ(g.size(), 0u);
    // One call leaves two fingerprints: the whole token and the value after '='. The 11-byte key
    // alone is too short.
    g.remember("API_KEY_XYZ=abcdefghijklmnopqrstu");  // key 11, value 21
    EXPECT_TRUE(g.contains("API_KEY_XYZ=abcdefghijklmnopqrstu"));
    EXPECT_TRUE(g.contains("abcdefghijklmnopqrstu"));
    EXPECT_FALSE(g.contains("API_KEY_XYZ"));
    EXPECT_EQ(g.size(), 2u);
}

TEST(TaintGuard, TokensKeepPathsAndUrlsWhole) {
    varn::TaintGuard g;
    g.remember("see https://example.com/a/b-c_d.txt\tand (sk-live_ABCDEFGHIJKLMNOP)");
    EXPECT_TRUE(g.contains("https://example.com/a/b-c_d.txt") == false);  // ':' splits
    EXPECT_TRUE(g.contains("//example.com/a/b-c_d.txt"));
    EXPECT_TRUE(g.contains("sk-live_ABCDEFGHIJKLMNOP"));
    EXPECT_EQ(g.find_in(R"({"url":"https://x/?q=sk-live_ABCDEFGHIJKLMNOP"})"), "sk-live_ABCDEFGHIJKLMNOP");
    EXPECT_EQ(g.find_in("nothing here"), std::nullopt);
}

TEST(TaintGuard, BoundedAt4096) {
    varn::TaintGuard g;
    std::string text;
    // Starting at 100000 keeps each number six digits wide, so the 5000 tokens are distinct and 19
    // bytes long.
    for (int i = 0; i < 5000; ++i) text += "token-number-" + std::to_string(100000 + i) + " ";
    g.remember(text);
    EXPECT_EQ(g.size(), varn::TaintGuard::k_max_fingerprints);
    // A full store drops newcomers instead of evicting older entries.
    g.remember("one-more-long-fingerprint-text");
    EXPECT_FALSE(g.contains("one-more-long-fingerprint-text"));
}

TEST(HostSets, NormaliseAndTrim) {
    EXPECT_EQ(varn::normalize_host_set({" A.com ", "", "  ", "b"}), (std::set<std::string>{"a.com", "b"}));
    // Unlike the host set, this one keeps case, and a lone comma counts as an item.
    EXPECT_EQ(varn::collect_trimmed_set({" git status ", ",", "", "Ls"}), (std::set<std::string>{",", "Ls", "git status"}));
}

}  // namespace
