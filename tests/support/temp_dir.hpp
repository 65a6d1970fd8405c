#pragma once
// A fresh directory under the system's temporary folder, removed with
// everything in it when the object goes away.

#include <filesystem>
#include <string>
#include <string_view>

namespace varn::test {

class TempDir {
public:
    TempDir();
    // Below `parent` instead of the temporary folder.
    explicit TempDir(const std::filesystem::path& parent);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(std::string_view name) const { return m_path / name; }
    // Writes a file below the directory, creating parent folders.
    std::filesystem::path write(std::string_view name, std::string_view content) const;

private:
    std::filesystem::path m_path;
};

std::string read_file(const std::filesystem::path& path);

}  // namespace varn::test
