#pragma once
// Where the date and time tests find their generated fixtures.

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace js {

// ctest names the source tree in VARN_SOURCE_DIR; a direct run falls back to
// the path the compiler recorded for this header.
inline std::filesystem::path temporal_fixture_path(std::string_view name) {
    const char* source_dir = std::getenv("VARN_SOURCE_DIR");
    const auto tests_dir = source_dir != nullptr ? std::filesystem::path(source_dir) / "libs" / "js-engine" / "tests"
                                                 : std::filesystem::path(__FILE__).parent_path();
    return tests_dir / "fixtures" / name;
}

}  // namespace js
