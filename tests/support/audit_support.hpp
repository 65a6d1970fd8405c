#pragma once
// Helpers shared by the audit trail's tests: the sqlite3 and openssl command
// line tools as independent witnesses (to edit a store behind its back, or to
// recompute a digest), and scoped changes to this process's environment.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "audit.hpp"
#include "support/process.hpp"

namespace varn::test {

inline bool tool_available(const char* path) { return ::access(path, X_OK) == 0; }

// Runs one SQL text through the sqlite3 shell on `db`; fails the test on a
// non-zero exit. Returns standard output.
inline std::string sqlite_cli(const std::filesystem::path& db, const std::string& sql) {
    auto r = run_process("/usr/bin/sqlite3", ProcessOptions{.args = {db.string(), sql}});
    EXPECT_EQ(r.exit_code, 0) << sql << "\n" << r.err;
    return r.out;
}

// The records that the database file alone holds: the file is copied by
// itself into `scratch` (emptied first), without its write-ahead log, and
// the copy's chain is verified. -1 when the copy does not open or verify.
inline std::int64_t records_in_file_alone(const std::filesystem::path& db, const std::filesystem::path& scratch) {
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch);
    std::error_code ec;
    if (!std::filesystem::copy_file(db, scratch / "copy.db", ec)) return -1;
    auto log = AuditLog::open((scratch / "copy.db").string(), std::nullopt, IfMissing::Fail);
    if (!log) return -1;
    auto verified = log->verify();
    return verified ? *verified : -1;
}

// Sets (or with nullopt removes) environment variables for one scope and
// restores the previous values afterwards.
class ScopedEnv {
public:
    explicit ScopedEnv(const std::map<std::string, std::optional<std::string>>& values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    ~ScopedEnv() {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// Every VARN_ variable the audit trail reads, unset.
inline std::map<std::string, std::optional<std::string>> audit_env_cleared() {
    return {{"VARN_AUDIT_DB", std::nullopt},          {"VARN_AUDIT_KEY", std::nullopt},
            {"VARN_AUDIT_KEY_FILE", std::nullopt},    {"VARN_AUDIT_ANCHORS", std::nullopt},
            {"VARN_AUDIT_ANCHOR_URL", std::nullopt},  {"VARN_ANCHOR_KEY", std::nullopt},
            {"VARN_ANCHOR_KEY_FILE", std::nullopt},   {"VARN_ANCHOR_PUBKEY", std::nullopt},
            {"VARN_ANCHOR_PUBKEY_FILE", std::nullopt}};
}

}  // namespace varn::test
