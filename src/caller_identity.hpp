#pragma once
// What the gate knows about an MCP caller, as the transport's authentication
// step filled it. The caller counts as authenticated only when `subject` is
// non-empty; an empty subject is treated exactly like no identity at all.
// The layout is the MCP library's request-context identity, member for
// member, so the two can become one type.

#include <map>
#include <string>
#include <vector>

namespace varn {

struct CallerIdentity {
    std::string subject;
    std::vector<std::string> scopes;  // each compared whole
    // Claim name -> value, ordered by name. A claim with several values holds
    // them in one text separated by commas.
    std::map<std::string, std::string> claims;

    bool operator==(const CallerIdentity&) const = default;
};

}  // namespace varn
