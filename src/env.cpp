#include "env.hpp"

#include <cstdlib>

#include "json/text.hpp"

namespace varn {

std::optional<std::string> env_text(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    std::string_view text(value);
    if (!json::is_valid_utf8(text)) return std::nullopt;
    return std::string(text);
}

std::optional<std::string> env_trimmed(const char* name) {
    auto value = env_text(name);
    if (!value) return std::nullopt;
    std::string_view trimmed = json::trim_unicode(*value);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

}  // namespace varn
