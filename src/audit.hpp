#pragma once
// The audit store: one SQLite database whose `audit` rows form a hash chain.
// Each row's hash covers its fields and the previous row's hash, so changing
// or removing a row breaks every later link; `verify` walks the chain. A
// chain is unkeyed (plain SHA-256) or keyed (HMAC-SHA256 under the operator's
// audit key); the `meta` table records which, with the key's fingerprint, so
// a keyed log never opens without its key or under another one.
//
// Several processes append to one file (the server, every hook run, the
// demos): each append reads the head and inserts inside one write
// transaction, so their records always form one chain. Writers queue for the
// file in the kernel and wait for the writers ahead of them as long as those
// make progress: a sync that a loaded disk holds up for seconds delays the
// writers behind it, it does not make them give up.

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "digest.hpp"
#include "error.hpp"

namespace varn {

// What a caller appends for one decision. The store never reads a clock:
// `at_ms` is stored as given. Text fields are stored as given except that
// every control character (U+0000 to U+001F) becomes U+FFFD, so that no field
// can hold the separators the record hash joins the fields with.
struct AuditEntry {
    std::string tool;
    std::string decision;
    std::string outcome;
    std::string reason;
    std::string principal;  // empty without an authenticated caller
    std::int64_t at_ms = 0;
};

// One stored row, fields in column order.
struct AuditRecord {
    std::int64_t id = 0;
    std::string prev_hash;  // empty for the first row
    std::int64_t at_ms = 0;
    std::string tool;
    std::string decision;
    std::string outcome;
    std::string reason;
    std::string principal;
    std::string hash;  // 64 lower-case hex digits

    bool operator==(const AuditRecord&) const = default;
};

// Where a verification stopped: the error's text and, when the chain itself
// broke (not the reading of it), the id of the record it names.
struct ChainBreak {
    std::string message;
    std::optional<std::int64_t> record_id;
};

enum class ChainMode { Unkeyed, Keyed };

// What opening a store does when its database file does not exist.
enum class IfMissing { Create, Fail };

inline constexpr std::string_view k_chain_mode_hmac = "hmac-sha256";

// The files of one database, as suffixes of its file name: the database
// itself and every companion SQLite may read or write beside it (the
// write-ahead log, its index, and the rollback journal it uses before the
// database is switched to WAL). Whatever guards or clears a database's files
// uses this one list; SQLite acts on a companion it finds on the next open,
// so one left out is a way to change the trail.
inline constexpr std::array<std::string_view, 4> k_db_file_suffixes = {"", "-wal", "-shm", "-journal"};

// The open store. It owns its connection and key; it is movable, not
// copyable, and used by one thread at a time (the gate holds it under its
// "audit mutex"; a command holds it for its run).
class AuditLog {
public:
    // Opens or creates the database at `path` (SQLite URI names accepted),
    // creates or migrates the tables and checks the key against the stored
    // chain mode and fingerprint.
    // With `IfMissing::Fail` a database that does not exist is an error
    // ("no audit database at <path>") and nothing is created.
    // A wait for other writers (in the open and in every later use) lasts
    // as long as the writers ahead make progress, and 30 s at most while
    // none does or while a program that does not queue with them (the
    // sqlite3 shell) holds the database; `wait_until`, when given, ends
    // every wait at that moment too. A wait that ends fails with SQLite's
    // "database is locked". A fault that is no lock (not a database, no
    // permission, a wrong key) fails at once.
    static Result<AuditLog> open(const std::string& path, std::optional<Bytes> key,
                                 IfMissing if_missing = IfMissing::Create,
                                 std::optional<std::chrono::steady_clock::time_point> wait_until = std::nullopt);
    static Result<AuditLog> open_keyed(const std::string& path, std::span<const std::uint8_t> key);

    ~AuditLog();
    AuditLog(AuditLog&&) noexcept;
    AuditLog& operator=(AuditLog&&) noexcept;
    AuditLog(const AuditLog&) = delete;
    AuditLog& operator=(const AuditLog&) = delete;

    // Appends one row chained to the current head and returns it. On any
    // failure nothing is stored.
    Result<AuditRecord> append(const AuditEntry& entry);
    // Appends the entries in order, each chained to the one before, in one
    // transaction: one durable commit for all of them, or nothing stored.
    Result<void> append_all(std::span<const AuditEntry* const> entries);

    // For a connection that appends and ends (the hook): closing it leaves
    // the write-ahead log in place instead of copying it into the database
    // file, so an append costs one sync, its commit's. The records stay
    // durable in the "-wal" file beside the database until a connection
    // checkpoints: `checkpoint`, a commit of this connection that leaves the
    // log past a small size limit, or the close of a connection that does
    // not defer. `on_commit`, when given, is called as soon as each commit
    // of this connection is durable, before anything the same call does
    // after it (the checkpoint an append may run).
    Result<void> defer_checkpoints(std::function<void()> on_commit = {});
    // Copies the write-ahead log into the database file and empties it.
    // It waits for the writers ahead as a write does, but for readers only
    // about a second, and without holding up the writers queued behind it
    // meanwhile; it then fails with "database is locked", and the records
    // stay in the log. On success the database file alone holds every
    // record committed so far.
    Result<void> checkpoint();
    // Copies what it can of the write-ahead log into the database file
    // without waiting for any other connection; gives whether the file then
    // holds every record committed so far (not while another connection
    // reads an older state of the log, or checkpoints itself).
    Result<bool> checkpoint_now();

    // Hash of the newest row; empty for an empty table.
    Result<std::string> head();
    Result<std::pair<std::int64_t, std::string>> count_and_head();
    // Every row in ascending id order.
    Result<std::vector<AuditRecord>> records();
    // Recomputes the chain; gives the number of rows verified or the first
    // broken link.
    Result<std::int64_t> verify();
    // `verify` with the broken link's record id kept apart from its text,
    // for renderings that point at the record.
    std::expected<std::int64_t, ChainBreak> check_chain();

    std::string record_hash(const AuditEntry& entry, std::string_view prev_hash) const;

    Result<std::optional<std::string>> meta_get(std::string_view key);
    Result<void> meta_set(std::string_view key, std::string_view value);
    Result<bool> has_records();

    ChainMode mode() const;
    const std::optional<Bytes>& key() const;
    // `audit_key_fingerprint` of the key, or "unkeyed".
    std::string key_fpr_text() const;
    const std::string& path() const;
    // The database file as SQLite resolved the path: absolute, with links
    // followed and a URI's file name extracted; its "-wal" and "-shm"
    // companions are this name with the suffix. Empty for a store in memory.
    std::string file_name() const;

private:
    struct Impl;
    Result<AuditRecord> insert_row(const AuditEntry& entry, std::string prev_hash);
    Result<void> check_still_unkeyed();
    void settle_deferred_log();
    explicit AuditLog(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

// For tests: the next sync of a store's write-ahead log in this process
// first writes one byte to `announce_fd`, then sleeps for `stall`, as a sync
// on a stalled disk would; the sync itself still runs, and the writer holds
// its locks throughout. Only the tests call it: no input, environment or
// option of the program reaches it, and all it can do is delay.
void stall_next_log_sync(std::chrono::milliseconds stall, int announce_fd);

// First 8 bytes of SHA-256(label || key) as 16 lower-case hex digits. The
// label is fixed forever: stored fingerprints and anchors depend on it.
std::string audit_key_fingerprint(std::span<const std::uint8_t> key);

Error unknown_chain_mode_error(std::string_view mode);

// The first `chars` characters of a stored hash, for display. A hand-edited
// hash may hold non-ASCII text; it is cut at a UTF-8 character boundary.
std::string hash_prefix(std::string_view hash, std::size_t chars);

// The audit key from VARN_AUDIT_KEY (hex, at least 16 bytes) or else
// VARN_AUDIT_KEY_FILE (raw bytes, at least 16). Bad values are warned about
// on standard error and skipped; absent means an unkeyed chain. Reads the
// environment afresh on each call.
std::optional<Bytes> audit_key_from_env();

}  // namespace varn
