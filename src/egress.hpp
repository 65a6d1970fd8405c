#pragma once
// The two guards between the agent and the network: the egress allow-list
// (scheme and host of a URL) and the taint guard (fingerprints of data the
// gate handed out, refused in outbound arguments). Also the fetch back end,
// which in this system never retrieves anything.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace varn {

// Each entry trimmed and ASCII-lowercased; empty entries dropped.
std::set<std::string> normalize_host_set(const std::vector<std::string>& entries);
// Each entry trimmed; empty entries dropped; case kept.
std::set<std::string> collect_trimmed_set(const std::vector<std::string>& entries);

class EgressPolicy {
public:
    explicit EgressPolicy(const std::vector<std::string>& hosts);
    EgressPolicy with_schemes(const std::vector<std::string>& schemes) const;

    // The normalised host of an allowed URL, or the refusal text.
    std::expected<std::string, std::string> check_url(std::string_view url) const;

    const std::set<std::string>& hosts() const { return m_hosts; }
    const std::set<std::string>& schemes() const { return m_schemes; }

private:
    std::set<std::string> m_hosts;
    std::set<std::string> m_schemes;
};

// Fingerprints of handed-out data. Not thread-safe: the gate keeps it behind
// the taint lock.
class TaintGuard {
public:
    static constexpr std::size_t k_max_fingerprints = 4096;
    static constexpr std::size_t k_min_fingerprint = 16;

    void remember(std::string_view text);
    // The first fingerprint found inside `haystack`, if any.
    std::optional<std::string> find_in(std::string_view haystack) const;
    std::size_t size() const { return m_fingerprints.size(); }
    bool contains(const std::string& fingerprint) const { return m_fingerprints.count(fingerprint) != 0; }

private:
    std::set<std::string> m_fingerprints;
};

struct FetchResponse {
    std::uint16_t status = 0;
    std::string body;
};

struct FetchNotEnabled {};

// What a fetch back end answers: not enabled, a refusal text, or a response.
using FetchOutcome = std::variant<FetchNotEnabled, std::string, FetchResponse>;

class HttpFetcher {
public:
    virtual ~HttpFetcher() = default;
    virtual FetchOutcome fetch(std::string_view url) = 0;
};

// The only back end of this system: nothing is ever retrieved.
class NoFetcher final : public HttpFetcher {
public:
    FetchOutcome fetch(std::string_view) override { return FetchNotEnabled{}; }
};

}  // namespace varn
