#pragma once
// External anchors: the audit log's row count and head hash committed to an
// append-only file of JSON lines outside the database. Each line is chained
// to the one before by its authenticator: plain SHA-256 ("sha256"), an
// HMAC-SHA256 under the audit key ("hmac") or an Ed25519 signature
// ("ed25519", checkable by an auditor who holds only the public key).
// Anchors catch what the chain alone cannot: rows deleted from the end, or
// the whole history rewritten with recomputed hashes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "audit.hpp"
#include "digest.hpp"
#include "ed25519.hpp"
#include "error.hpp"

namespace varn {

// One line of the anchor file.
struct AnchorLine {
    std::uint64_t seq = 0;
    std::uint64_t count = 0;
    std::string head;     // audit head then; empty for an empty log
    std::string key_fpr;  // audit key fingerprint, or "unkeyed"
    std::int64_t at_ms = 0;
    std::string prev;  // authenticator of the line before; empty for the first
    std::string scheme;
    std::string sig;  // authenticator, lower-case hex ("mac" accepted on read)

    static Result<AnchorLine> parse(std::string_view line);

    // The authenticated bytes: seq, count, head, key_fpr, at_ms, prev and
    // scheme joined by 0x1F, nothing escaped.
    std::string message() const;
    // One compact JSON object with sorted members, without the line end.
    std::string to_json() const;

    bool operator==(const AnchorLine&) const = default;
};

struct Ed25519SigningKey {
    Ed25519Seed seed;
    Ed25519PublicKey verifying_key;
};

// How anchors are authenticated.
struct AnchorKeys {
    // "hmac" with an audit key, "sha256" without.
    struct Mac {
        std::optional<Bytes> audit_key;
    };
    // "ed25519"; without a signing key anchors can be verified, not made.
    struct Ed25519 {
        std::optional<Ed25519SigningKey> signing_key;
        Ed25519PublicKey verifying_key;
    };
    std::variant<Mac, Ed25519> keys;

    std::string scheme() const;
};

// Held while a new line is decided and appended, so that two concurrent
// writers cannot both extend the same last line. Releases on destruction.
class AnchorLock {
public:
    AnchorLock() = default;
    explicit AnchorLock(int fd) : m_fd(fd) {}
    ~AnchorLock();
    AnchorLock(AnchorLock&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    AnchorLock& operator=(AnchorLock&& other) noexcept;
    AnchorLock(const AnchorLock&) = delete;
    AnchorLock& operator=(const AnchorLock&) = delete;

private:
    int m_fd = -1;
};

// Where anchor lines are kept.
class AnchorStore {
public:
    virtual ~AnchorStore() = default;
    // Appends the line and a "\n".
    virtual Result<void> append_line(std::string_view line) = 0;
    // Non-blank lines in file order, "\r\n" endings accepted; a missing file
    // has no lines.
    virtual Result<std::vector<std::string>> read_lines() = 0;
    // Exclusive lock for a read-then-append sequence.
    virtual Result<AnchorLock> lock() = 0;
};

// The anchor file. Appends are one write() on an O_APPEND descriptor, synced
// to disk before returning; `lock` takes an exclusive flock on the file.
class AnchorFileStore final : public AnchorStore {
public:
    explicit AnchorFileStore(std::string path) : m_path(std::move(path)) {}
    Result<void> append_line(std::string_view line) override;
    Result<std::vector<std::string>> read_lines() override;
    Result<AnchorLock> lock() override;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// VARN_AUDIT_ANCHORS unchanged, else the audit database path + ".anchors".
std::string anchor_file_path();
// The same for the store whose database path is `db_path`.
std::string anchor_file_path_for(std::string_view db_path);
// The file store at `anchor_file_path`; notes on standard error that
// VARN_AUDIT_ANCHOR_URL is ignored when it is set.
AnchorFileStore anchor_store_from_env();

// HMAC-SHA256 under the key when present, SHA-256 otherwise; 64 hex digits.
std::string anchor_mac(const std::optional<Bytes>& audit_key, std::string_view message);

// Appends the next anchor (seq one past the last line, prev its
// authenticator) for `count` rows ending in `head`.
Result<AnchorLine> create_anchor(const AnchorKeys& keys, AnchorStore& store, std::uint64_t count,
                                 std::string_view head, std::string_view key_fpr, std::int64_t at_ms);

// Checks order, chaining and authenticity of every line, then the last line
// against the log: same key, no rows missing, the anchored head still in
// place. Gives the last line, or nothing when the file has no lines.
Result<std::optional<AnchorLine>> verify_anchors(const AnchorKeys& keys, AnchorStore& store,
                                                 std::span<const AuditRecord> records, std::string_view log_fpr);

Error invalid_signature_error();
Error signature_length_error();
Error invalid_public_key_error();

// Ed25519 keys for anchors.
Ed25519SigningKey anchor_signing_key_from_seed(const Ed25519Seed& seed);
Result<Ed25519PublicKey> anchor_verifying_key_from_bytes(std::span<const std::uint8_t> bytes);
Ed25519PublicKey anchor_public_key_from_seed(const Ed25519Seed& seed);

// 32 bytes from `variable` (64 hex digits) or else from the file named by
// `file_variable` (exactly 32 raw bytes); problems are warned about on
// standard error, naming the variable, never its value.
std::optional<Ed25519Seed> key_material_from_env(const char* variable, const char* file_variable,
                                                 std::string_view label);

// Seed, else public key, else the audit key. Never fails.
AnchorKeys anchor_keys_from_env();

// Milliseconds since the Unix epoch; 0 for a clock before it.
std::int64_t now_epoch_ms();

// The `anchor` and `anchor-keygen` commands. `anchor` anchors an existing
// database only: a missing one is an error and nothing is created.
Result<void> cmd_anchor();
Result<void> cmd_anchor_keygen();

}  // namespace varn
