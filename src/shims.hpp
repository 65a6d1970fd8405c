#pragma once
// The two TypeScript shims that `varn init` installs for harnesses that load
// extensions instead of running a hook command: the OpenCode plugin and the
// Pi extension. Each runs `varn hook` on every native tool call and blocks the
// call when it exits with status 2. The texts are fixed: `init` compares an
// installed file with them byte for byte.

#include <string_view>

namespace varn {

extern const std::string_view k_opencode_shim;
extern const std::string_view k_pi_shim;

}  // namespace varn
