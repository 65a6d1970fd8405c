/*
 * Takes the token out of an Authorization header value, giving nullopt when the header is absent,
 * holds a character outside tab and printable ASCII, or uses another scheme.
 */
#include "mcp/auth.hpp"

namespace mcp {

std::optional<std::string> bearer_token(std::optional<std::string_view> authorization) {
    if (!authorization) return std::nullopt;
    std::string_view value = *authorization;
    for (unsigned char c : value)
        if (c != '\t' && (c < 0x20 || c > 0x7e)) return std::nullopt;
    // Only these two spellings of the scheme word are recognised.
    if (!value.starts_with("Bearer ") && !value.starts_with("bearer ")) return std::nullopt;
    value.remove_prefix(7);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    // The result may be empty: "Bearer " followed by nothing or by blanks gives an empty string,
    // not nullopt.
    return std::string(value);
}

}  // namespace mcp
