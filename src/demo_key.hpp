#pragma once
// The operator key of the demos and missions: its raw bytes (not hex) key
// the HMAC chain of every audit database they create, so `verify` refuses
// those databases unless the same key is configured. Fixed forever: demo
// databases left in the temporary folder verify only under this value.

#include <string_view>

namespace varn {

inline constexpr std::string_view k_demo_operator_key = "varn-Demo-Operator-Key-not-for-Production";
static_assert(k_demo_operator_key.size() == 41);

}  // namespace varn
