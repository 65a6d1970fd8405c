/*
 * Reads environment variables, answering for the secret ones from a private table once they have
 * been sealed. seal_secret_variables fills that table and clears the originals; env_text then
 * consults it before getenv, and env_trimmed builds on env_text.
 */
#include "env.hpp"

#include <string.h>
#include <sys/prctl.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "json/text.hpp"

extern char** environ;

namespace varn {
namespace {

struct SealedVariable {
    const char* name;
    std::optional<std::string> value;
};

// Written once by seal_secret_variables before any thread starts, read only
// afterwards.
bool g_sealed = false;
std::vector<SealedVariable>& sealed_variables() {
    static std::vector<SealedVariable> variables;
    return variables;
}

// Null means the caller should ask getenv: either nothing is sealed yet or the name is not a
// secret one.
const SealedVariable* sealed_variable(const char* name) {
    if (!g_sealed) return nullptr;
    for (const auto& v : sealed_variables())
        if (std::strcmp(v.name, name) == 0) return &v;
    return nullptr;
}

}  // namespace

void seal_secret_variables() {
    auto& variables = sealed_variables();
    // A second call would lose the secrets, since the table is emptied and the environment no
    // longer holds them.
    variables.clear();
    for (const char* name : k_secret_variables) {
        const std::size_t length = std::strlen(name);
        SealedVariable sealed{name, std::nullopt};
        // Every entry under the name is wiped (a parent may pass one twice);
        // the first is the value, as getenv would have answered.
        for (char** e = environ; e && *e; ++e) {
            // The test for the equals sign keeps VARN_AUDIT_KEY from matching the entry of
            // VARN_AUDIT_KEY_FILE.
            if (std::strncmp(*e, name, length) != 0 || (*e)[length] != '=') continue;
            char* value = *e + length + 1;
            if (!sealed.value) sealed.value = std::string(value);
            ::explicit_bzero(value, std::strlen(value));
        }
        ::unsetenv(name);
        // Absent variables are recorded too, so one set after sealing still reads as unset.
        variables.push_back(std::move(sealed));
    }
    g_sealed = true;
    (void)::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

std::optional<std::string> env_text(const char* name) {
    std::optional<std::string_view> found;
    if (const SealedVariable* sealed = sealed_variable(name)) {
        if (sealed->value) found = *sealed->value;
    } else if (const char* value = std::getenv(name)) {
        found = value;
    }
    if (!found || !json::is_valid_utf8(*found)) return std::nullopt;
    return std::string(*found);
}

std::optional<std::string> env_trimmed(const char* name) {
    auto value = env_text(name);
    if (!value) return std::nullopt;
    std::string_view trimmed = json::trim_unicode(*value);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

}  // namespace varn
