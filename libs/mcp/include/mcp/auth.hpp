#pragma once
// How the HTTP transports authenticate a request: the provider interface that
// the application supplies, and the reading of a bearer token from the
// Authorization header.

#include <optional>
#include <string>
#include <string_view>

#include "mcp/handler.hpp"

namespace mcp {

// Shared by every connection of a server; implementations keep no mutable
// state, so the transports call them from any thread at once.
class AuthProvider {
public:
    virtual ~AuthProvider() = default;
    // None refuses the request as unauthenticated. `bearer_token` is none when
    // the request carries no usable token.
    virtual std::optional<CallerIdentity> verify(std::optional<std::string_view> bearer_token) const = 0;
    // The scheme named in the challenge of a refusal; must be a valid header
    // value (visible ASCII).
    virtual std::string challenge_scheme() const = 0;
    // The protected-resource metadata document; none when there is none.
    virtual std::optional<std::string> resource_metadata() const = 0;
};

// The token of an Authorization header value (the first such header of the
// request; none when absent): none unless every byte is a tab or visible
// ASCII and the value begins exactly with "Bearer " or "bearer ". The token
// is the rest with surrounding white space removed, and may be empty.
std::optional<std::string> bearer_token(std::optional<std::string_view> authorization);

}  // namespace mcp
