#pragma once
// Where the date and time tests find their generated fixtures.

#include <filesystem>
#include <string_view>

namespace js {

// JS_TESTS_DIR is the tests folder's absolute path, set by the build: a
// compiler cache may leave __FILE__ relative, and tests run from any folder.
inline std::filesystem::path temporal_fixture_path(std::string_view name) {
    return std::filesystem::path(JS_TESTS_DIR) / "fixtures" / name;
}

}  // namespace js
