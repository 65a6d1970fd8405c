/*
 * Decides whether an outbound URL may be used, and recognises text handed out earlier when it
 * turns up again. EgressPolicy holds normalised host and scheme sets; check_url cuts a URL by hand
 * into scheme, authority, host and port and compares the results with those sets. TaintGuard
 * gathers fingerprints through remember, and find_in looks for them as substrings, so text counts
 * only once it has been remembered.
 */
#include "egress.hpp"

#include <algorithm>

#include "json/text.hpp"

namespace varn {

std::set<std::string> normalize_host_set(const std::vector<std::string>& entries) {
    std::set<std::string> out;
    for (const auto& e : entries) {
        auto t = json::trim_unicode(e);
        if (!t.empty()) out.insert(json::ascii_lower(t));
    }
    return out;
}

std::set<std::string> collect_trimmed_set(const std::vector<std::string>& entries) {
    std::set<std::string> out;
    for (const auto& e : entries) {
        auto t = json::trim_unicode(e);
        if (!t.empty()) out.emplace(t);
    }
    return out;
}

EgressPolicy::EgressPolicy(const std::vector<std::string>& hosts) : m_hosts(normalize_host_set(hosts)), m_schemes{"https"} {}

// The given schemes replace the default https instead of adding to it, and the original policy
// stays as it was. An empty list gives a policy that refuses every URL.
EgressPolicy EgressPolicy::with_schemes(const std::vector<std::string>& schemes) const {
    EgressPolicy copy = *this;
    copy.m_schemes = normalize_host_set(schemes);
    return copy;
}

namespace {

// An empty port passes, as in "host:", and so does one leading plus. The range test sits inside
// the loop to rule out overflow too: value is at most 65535 before each step, so it cannot go
// beyond 655359.
bool valid_port(std::string_view port) {
    if (port.empty()) return true;
    if (port.front() == '+') port.remove_prefix(1);
    if (port.empty()) return false;
    std::uint32_t value = 0;
    for (char c : port) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value > 65535) return false;
    }
    return true;
}

}  // namespace

std::expected<std::string, std::string> EgressPolicy::check_url(std::string_view url) const {
    const std::string shown(url);
    auto sep = url.find("://");
    if (sep == std::string_view::npos || json::trim_unicode(url.substr(0, sep)).empty())
        return std::unexpected("URL '" + shown + "' has no scheme; an explicit allowed scheme (e.g. https://) is required");
    std::string scheme = json::ascii_lower(json::trim_unicode(url.substr(0, sep)));
    if (m_schemes.empty() || !m_schemes.count(scheme)) {
        std::string allowed;
        for (const auto& s : m_schemes) {
            if (!allowed.empty()) allowed += ", ";
            allowed += s;
        }
        return std::unexpected("scheme '" + scheme + "' is not allowed (allowed: " + allowed + ")");
    }
    std::string_view rest = url.substr(sep + 3);
    // A backslash ends the authority just as a slash does, so a.example\@b.example is judged as
    // a.example.
    std::string_view authority = rest.substr(0, rest.find_first_of("/?\\#"));
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

    const std::string unparsable = "could not parse a host from URL '" + shown + "'";
    std::string_view host, port;
    if (!authority.empty() && authority.front() == '[') {
        auto close = authority.find(']');
        if (close == std::string_view::npos) return std::unexpected(unparsable);
        // The brackets are dropped: [::1]:443 gives host ::1 and port 443, so an IPv6 address has
        // to be listed without them.
        host = authority.substr(1, close - 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::unexpected(unparsable);
            port = after.substr(1);
        }
    } else if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    } else {
        host = authority;
    }
    while (!host.empty() && host.back() == '.') host.remove_suffix(1);
    if (!valid_port(port)) return std::unexpected(unparsable);
    if (host.empty()) return std::unexpected(unparsable);
    for (unsigned char c : host)
        if (c <= 32 || c == '/' || c == '@' || c == '\\' || c == 127) return std::unexpected(unparsable);
    std::string normal = json::ascii_lower(host);
    // The match is on the full name: an entry for example.com does not admit api.example.com.
    if (!m_hosts.count(normal)) return std::unexpected("host '" + normal + "' is not on the egress allowlist");
    return normal;
}

namespace {

bool is_separator(char32_t c) {
    switch (c) {
    case '"': case '#': case '&': case '\'': case '(': case ')': case ',': case ':': case ';': case '<':
    case '=': case '>': case '?': case '[': case '\\': case ']': case '`': case '{': case '|': case '}':
        return true;
    default:
        return json::is_unicode_space(c);
    }
}

}  // namespace

// Keeps the whole trimmed text and also its long tokens, so a part quoted alone is still found.
// Lengths are in bytes. From "id=ABCDEFGHIJKLMNOP" come the full 19 bytes and the 16 after the
// equals sign, while "id" is too short.
void TaintGuard::remember(std::string_view text) {
    if (m_fingerprints.size() >= k_max_fingerprints) return;
    auto whole = json::trim_unicode(text);
    if (whole.size() >= k_min_fingerprint) m_fingerprints.emplace(whole);

    std::size_t i = 0, token_start = 0;
    auto flush = [&](std::size_t end) {
        if (end - token_start >= k_min_fingerprint && m_fingerprints.size() < k_max_fingerprints)
            m_fingerprints.emplace(text.substr(token_start, end - token_start));
    };
    while (i < text.size()) {
        if (m_fingerprints.size() >= k_max_fingerprints) return;
        std::size_t at = i;
        auto cp = json::decode_utf8(text, i);
        if (!cp) {
            // Stray bytes never separate tokens.
            i = at + 1;
            continue;
        }
        if (is_separator(*cp)) {
            // Here at is the start of the separator and i is already past it, so a separator of
            // several bytes ends up in neither token.
            flush(at);
            token_start = i;
        }
    }
    flush(text.size());
}

// Bytes must match exactly, case included. With several hits, the one lowest in byte order is
// returned, not the longest or oldest.
std::optional<std::string> TaintGuard::find_in(std::string_view haystack) const {
    for (const auto& f : m_fingerprints)
        if (haystack.find(f) != std::string_view::npos) return f;
    return std::nullopt;
}

}  // namespace varn
