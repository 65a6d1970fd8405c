// The audit store on SQLite. One connection per `AuditLog`, opened without
// SQLite's own mutex (the owner serialises use), with every statement
// prepared once and kept for the life of the log. Errors carry SQLite's own
// text unchanged.
//
// Write discipline: every change (an append, the first keying of an empty
// log) runs inside BEGIN IMMEDIATE ... COMMIT, so reading the state it
// depends on and writing happen under the database's write lock. A failure
// anywhere inside rolls the transaction back: nothing is half-written.

#include "audit.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>

#include "env.hpp"
#include "file_io.hpp"

namespace varn {
namespace {

constexpr char k_field_separator = '\x1f';
constexpr char k_prev_separator = '\x1e';
constexpr std::string_view k_fingerprint_label = "varn audit key fingerprint v1";
static_assert(k_fingerprint_label.size() == 29);
constexpr std::size_t k_min_key_bytes = 16;
constexpr std::chrono::milliseconds k_busy_budget{5000};

constexpr const char* k_pragma_batch = "PRAGMA journal_mode=WAL;PRAGMA synchronous=FULL;PRAGMA busy_timeout=5000;";
constexpr const char* k_schema_batch =
    "CREATE TABLE IF NOT EXISTS audit ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "prev_hash TEXT NOT NULL, "
    "at_ms INTEGER NOT NULL, "
    "tool TEXT NOT NULL, "
    "decision TEXT NOT NULL, "
    "outcome TEXT NOT NULL, "
    "reason TEXT NOT NULL, "
    "principal TEXT NOT NULL DEFAULT '', "
    "hash TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS meta (k TEXT PRIMARY KEY, v TEXT NOT NULL);";
constexpr const char* k_migration = "ALTER TABLE audit ADD COLUMN principal TEXT NOT NULL DEFAULT '';";

constexpr const char* k_sql_insert =
    "INSERT INTO audit (prev_hash, at_ms, tool, decision, outcome, reason, principal, hash) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";
constexpr const char* k_sql_head = "SELECT hash FROM audit ORDER BY id DESC LIMIT 1";
constexpr const char* k_sql_count = "SELECT COUNT(*) FROM audit";
constexpr const char* k_sql_records =
    "SELECT id, prev_hash, at_ms, tool, decision, outcome, reason, principal, hash "
    "FROM audit ORDER BY id ASC";
constexpr const char* k_sql_meta_get = "SELECT v FROM meta WHERE k = ?1";
constexpr const char* k_sql_meta_set =
    "INSERT INTO meta (k, v) VALUES (?1, ?2) "
    "ON CONFLICT(k) DO UPDATE SET v = excluded.v";
constexpr const char* k_sql_any = "SELECT EXISTS(SELECT 1 FROM audit)";

const char* const k_keyed_without_key =
    "this audit log is keyed; set VARN_AUDIT_KEY or VARN_AUDIT_KEY_FILE to verify or append";
const char* const k_unkeyed_has_records = "this audit log is unkeyed and has records; cannot attach a key to it";
const char* const k_wrong_key = "wrong audit key: key fingerprint does not match this log";

Error sqlite_error(sqlite3* db) { return Error::chain(db ? sqlite3_errmsg(db) : "out of memory"); }

// A prepared statement that is reset and unbound after each use, so no use
// leaves a read transaction open behind it.
class Statement {
public:
    Statement() = default;
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Result<void> prepare(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr) != SQLITE_OK)
            return std::unexpected(sqlite_error(db));
        return {};
    }
    sqlite3_stmt* get() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

class Use {
public:
    explicit Use(const Statement& s) : m_stmt(s.get()) {}
    ~Use() {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    sqlite3_stmt* operator*() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt;
};

void bind_text(sqlite3_stmt* stmt, int index, std::string_view text) {
    sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

std::string column_text(sqlite3_stmt* stmt, int index) {
    const auto* text = sqlite3_column_text(stmt, index);
    int size = sqlite3_column_bytes(stmt, index);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size)) : std::string();
}

const char* type_name(int type) {
    switch (type) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
    default: return "Null";
    }
}

// Row values are read strictly: a hand-edited row whose column holds another
// type is an error, never silently converted into something that hashes.
Result<void> expect_type(sqlite3_stmt* stmt, int index, int wanted) {
    int type = sqlite3_column_type(stmt, index);
    if (type == wanted) return {};
    return std::unexpected(Error::chain(std::string("Invalid column type ") + type_name(type) + " at index: " +
                                        std::to_string(index) + ", name: " + sqlite3_column_name(stmt, index)));
}

// The store's SQLite file system: the platform's own, except that a
// write-ahead log that already exists is opened without O_CREAT. SQLite
// syncs the folder after the first sync of every log opened for creation,
// which cost each hook run a second sync for a log file that was there all
// along. A log this file system does create has its folder entry synced at
// once, so a later connection that finds the file has nothing to make
// durable about its name.
//
// The platform's open tries read-only when the read-write open fails. A log
// that another opener created between those two tries would come back
// read-only and fail every write of this connection, so a read-only answer
// to the open without O_CREAT is dropped for the open with it, which gives
// read-only only for a log that truly refuses writing.
constexpr const char* k_vfs_name = "varn-unix";
sqlite3_vfs* g_base_vfs = nullptr;

void sync_parent_folder(const char* file) {
    std::string folder(file);
    std::size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : folder.substr(0, slash);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // as SQLite's own folder sync: best effort
    (void)::fsync(fd);
    ::close(fd);
}

int open_file(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out_flags) {
    sqlite3_vfs* base = g_base_vfs;
    const bool creatable_log = name && (flags & SQLITE_OPEN_WAL) && (flags & SQLITE_OPEN_CREATE);
    if (!creatable_log) return base->xOpen(base, name, file, flags, out_flags);
    int opened = 0;
    if (base->xOpen(base, name, file, flags & ~SQLITE_OPEN_CREATE, &opened) == SQLITE_OK) {
        if (!(opened & SQLITE_OPEN_READONLY)) {
            if (out_flags) *out_flags = opened;
            return SQLITE_OK;
        }
        file->pMethods->xClose(file);
    }
    int rc = base->xOpen(base, name, file, flags, out_flags);
    if (rc == SQLITE_OK) sync_parent_folder(name);
    return rc;
}

// Registered once, on the first open of a store; the platform's default
// file system is the base.
const char* store_vfs() {
    static sqlite3_vfs vfs;
    static const bool registered = [] {
        g_base_vfs = sqlite3_vfs_find(nullptr);
        if (g_base_vfs == nullptr) return false;
        vfs = *g_base_vfs;  // pAppData stays the base's: its functions read it
        vfs.pNext = nullptr;
        vfs.zName = k_vfs_name;
        vfs.xOpen = open_file;
        return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
    }();
    return registered ? k_vfs_name : nullptr;
}

enum class OpenDecision { Unkeyed, Keyed, Initialise, Refuse };

struct ChainState {
    std::optional<std::string> mode;
    std::optional<std::string> fingerprint;
    bool has_records = false;
};

// The open-time table of what a key (or none) means for the stored state.
OpenDecision decide(const std::optional<Bytes>& key, const ChainState& state, Error& refusal) {
    if (!key) {
        if (state.mode && *state.mode == k_chain_mode_hmac) {
            refusal = Error::chain(k_keyed_without_key);
            return OpenDecision::Refuse;
        }
        return OpenDecision::Unkeyed;
    }
    if (!state.mode) {
        if (state.has_records) {
            refusal = Error::chain(k_unkeyed_has_records);
            return OpenDecision::Refuse;
        }
        return OpenDecision::Initialise;
    }
    if (*state.mode == k_chain_mode_hmac) {
        if (state.fingerprint && *state.fingerprint == audit_key_fingerprint(*key)) return OpenDecision::Keyed;
        refusal = Error::chain(k_wrong_key);
        return OpenDecision::Refuse;
    }
    refusal = unknown_chain_mode_error(*state.mode);
    return OpenDecision::Refuse;
}

}  // namespace

struct AuditLog::Impl {
    // Waiting for another connection's lock: the same 5000 ms budget as
    // busy_timeout, but polled every few hundred microseconds with jitter.
    // SQLite's own handler backs off to 100 ms naps, and a process appending
    // in a loop re-takes the write lock within microseconds of each commit,
    // so a napping waiter could starve for the whole budget.
    static int wait_for_lock(void* self, int attempt) {
        auto* impl = static_cast<Impl*>(self);
        auto now = std::chrono::steady_clock::now();
        if (attempt == 0) impl->busy_since = now;
        if (now - impl->busy_since >= k_busy_budget) return 0;
        impl->pause();
        return 1;
    }

    void pause() {
        // Seeded only when a wait happens: a hook run that never waits does
        // not pay for the hardware random source.
        if (!jitter_seeded) jitter.seed(std::random_device{}());
        jitter_seeded = true;
        std::uniform_int_distribution<int> pause_us(100, 600);
        std::this_thread::sleep_for(std::chrono::microseconds(pause_us(jitter)));
    }

    // Pages in the write-ahead log after this connection's last commit.
    static int note_log_size(void* self, sqlite3*, const char*, int pages) {
        static_cast<Impl*>(self)->log_pages = pages;
        return SQLITE_OK;
    }

    sqlite3* db = nullptr;
    bool deferred = false;
    int log_pages = 0;
    std::chrono::steady_clock::time_point busy_since;
    std::chrono::steady_clock::time_point open_deadline;
    std::minstd_rand jitter;
    bool jitter_seeded = false;
    std::string path;
    std::optional<Bytes> key;
    std::optional<HmacSha256> hmac;

    Statement begin, commit, rollback;
    Statement insert, head, count, records, meta_get, meta_set, any;

    ~Impl() {
        // Statements are finalised by their own destructors, which run after
        // this body; sqlite3_close_v2 defers the close until they have.
        sqlite3_close_v2(db);
    }

    // Runs the open's set-up SQL. For some busy states SQLite calls no busy
    // handler and answers SQLITE_BUSY at once: a statement that has read the
    // file and must now write while another connection holds the write lock
    // (switching a fresh file to WAL reads its header first), or another
    // connection's log recovery or newer snapshot met midway. Every
    // statement run here can run again (pragmas, IF NOT EXISTS, rewriting
    // the same value), so a busy answer is tried again until the open's busy
    // budget is spent; any other failure is a real fault, returned at once.
    Result<void> exec(const char* sql) {
        while (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            if ((sqlite3_extended_errcode(db) & 0xff) != SQLITE_BUSY ||
                std::chrono::steady_clock::now() >= open_deadline)
                return std::unexpected(sqlite_error(db));
            pause();
        }
        return {};
    }

    Result<void> step_done(sqlite3_stmt* stmt) {
        int rc = sqlite3_step(stmt);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) return std::unexpected(sqlite_error(db));
        return {};
    }

    Result<void> run(const Statement& s) {
        Use use(s);
        return step_done(*use);
    }

    void roll_back() {
        if (!sqlite3_get_autocommit(db)) (void)run(rollback);
    }

    // Runs `body` inside BEGIN IMMEDIATE; commits on success, rolls back on
    // any failure (the commit's included).
    template <class F>
    auto write_transaction(F&& body) -> decltype(body()) {
        if (auto begun = run(begin); !begun) return std::unexpected(begun.error());
        auto result = body();
        if (!result) {
            roll_back();
            return result;
        }
        if (auto done = run(commit); !done) {
            Error error = done.error();
            roll_back();
            return std::unexpected(std::move(error));
        }
        return result;
    }

    Result<void> prepare_all() {
        VARN_TRY(begin.prepare(db, "BEGIN IMMEDIATE"));
        VARN_TRY(commit.prepare(db, "COMMIT"));
        VARN_TRY(rollback.prepare(db, "ROLLBACK"));
        VARN_TRY(insert.prepare(db, k_sql_insert));
        VARN_TRY(head.prepare(db, k_sql_head));
        VARN_TRY(count.prepare(db, k_sql_count));
        VARN_TRY(records.prepare(db, k_sql_records));
        VARN_TRY(meta_get.prepare(db, k_sql_meta_get));
        VARN_TRY(meta_set.prepare(db, k_sql_meta_set));
        VARN_TRY(any.prepare(db, k_sql_any));
        return {};
    }

    Result<void> ensure_principal_column() {
        if (VARN_TRY(has_principal_column())) return {};
        auto added = exec(k_migration);
        // Another opener may have added it since the check.
        if (!added && VARN_TRY(has_principal_column())) return {};
        return added;
    }

    Result<bool> has_principal_column() {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA table_info(audit)", -1, &stmt, nullptr) != SQLITE_OK)
            return std::unexpected(sqlite_error(db));
        bool found = false;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (column_text(stmt, 1) == "principal") {
                found = true;
                break;
            }
        }
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            Error error = sqlite_error(db);
            sqlite3_finalize(stmt);
            return std::unexpected(std::move(error));
        }
        sqlite3_finalize(stmt);
        return found;
    }

    // user_version is 2 after every open. It is written only when it differs:
    // an unconditional write would cost every hook run an fsync.
    Result<void> ensure_user_version() {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr) != SQLITE_OK)
            return std::unexpected(sqlite_error(db));
        int rc = sqlite3_step(stmt);
        std::int64_t version = rc == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
        sqlite3_finalize(stmt);
        if (rc != SQLITE_ROW) return std::unexpected(sqlite_error(db));
        if (version != 2) VARN_TRY(exec("PRAGMA user_version = 2;"));
        return {};
    }

    Result<std::optional<std::string>> read_meta(std::string_view key) {
        Use use(meta_get);
        bind_text(*use, 1, key);
        int rc = sqlite3_step(*use);
        if (rc == SQLITE_DONE) return std::optional<std::string>();
        if (rc != SQLITE_ROW) return std::unexpected(sqlite_error(db));
        return std::optional<std::string>(column_text(*use, 0));
    }

    Result<void> write_meta(std::string_view key, std::string_view value) {
        Use use(meta_set);
        bind_text(*use, 1, key);
        bind_text(*use, 2, value);
        int rc = sqlite3_step(*use);
        if (rc != SQLITE_DONE) return std::unexpected(sqlite_error(db));
        return {};
    }

    Result<bool> any_records() {
        Use use(any);
        if (sqlite3_step(*use) != SQLITE_ROW) return std::unexpected(sqlite_error(db));
        return sqlite3_column_int64(*use, 0) != 0;
    }

    Result<ChainState> read_state() {
        ChainState state;
        state.mode = VARN_TRY(read_meta("chain_mode"));
        state.fingerprint = VARN_TRY(read_meta("key_fpr"));
        state.has_records = VARN_TRY(any_records());
        return state;
    }

    Result<std::string> read_head() {
        Use use(head);
        int rc = sqlite3_step(*use);
        if (rc == SQLITE_DONE) return std::string();
        if (rc != SQLITE_ROW) return std::unexpected(sqlite_error(db));
        return column_text(*use, 0);
    }
};

AuditLog::AuditLog(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
AuditLog::~AuditLog() = default;
AuditLog::AuditLog(AuditLog&&) noexcept = default;
AuditLog& AuditLog::operator=(AuditLog&&) noexcept = default;

Result<AuditLog> AuditLog::open(const std::string& path, std::optional<Bytes> key, IfMissing if_missing) {
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    impl->open_deadline = std::chrono::steady_clock::now() + k_busy_budget;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    if (if_missing == IfMissing::Create) flags |= SQLITE_OPEN_CREATE;
    auto connect = [&]() -> Result<void> {
        sqlite3_close_v2(impl->db);
        impl->db = nullptr;
        if (sqlite3_open_v2(path.c_str(), &impl->db, flags, store_vfs()) == SQLITE_OK) return {};
        // Without SQLITE_OPEN_CREATE a missing file fails the open itself,
        // before SQLite creates anything beside it.
        if (if_missing == IfMissing::Fail && impl->db && sqlite3_system_errno(impl->db) == ENOENT)
            return std::unexpected(Error::chain("no audit database at " + path));
        return std::unexpected(sqlite_error(impl->db));
    };
    VARN_TRY(connect());
    // Read-only though read-write was asked: without SQLITE_OPEN_CREATE, a
    // file another opener created between the platform's read-write try and
    // its read-only one. Once more finds it writable; a file that truly
    // refuses writing stays read-only and fails below with its own message.
    if (sqlite3_db_readonly(impl->db, "main") == 1) VARN_TRY(connect());
    // Installed before the pragma batch too: switching a fresh file to WAL
    // takes a lock that a concurrent opener may hold for a moment.
    sqlite3_busy_handler(impl->db, &Impl::wait_for_lock, impl.get());
    VARN_TRY(impl->exec(k_pragma_batch));
    // The batch's busy_timeout installed SQLite's own handler; put ours back.
    sqlite3_busy_handler(impl->db, &Impl::wait_for_lock, impl.get());
    VARN_TRY(impl->exec(k_schema_batch));
    VARN_TRY(impl->ensure_principal_column());
    VARN_TRY(impl->ensure_user_version());
    VARN_TRY(impl->prepare_all());

    Error refusal = Error::plain("");
    ChainState state = VARN_TRY(impl->read_state());
    OpenDecision decision = decide(key, state, refusal);
    if (decision == OpenDecision::Initialise) {
        // Keying an empty log: decide again under the write lock, so an
        // unkeyed append from another process cannot slip in between.
        Impl& log = *impl;
        decision = VARN_TRY(log.write_transaction([&]() -> Result<OpenDecision> {
            ChainState fresh = VARN_TRY(log.read_state());
            OpenDecision again = decide(key, fresh, refusal);
            if (again == OpenDecision::Initialise) {
                VARN_TRY(log.write_meta("chain_mode", k_chain_mode_hmac));
                VARN_TRY(log.write_meta("key_fpr", audit_key_fingerprint(*key)));
                return OpenDecision::Keyed;
            }
            return again;
        }));
    }
    if (decision == OpenDecision::Refuse) return std::unexpected(std::move(refusal));
    if (decision == OpenDecision::Keyed) {
        impl->hmac.emplace(*key);
        impl->key = std::move(key);
    }
    return AuditLog(std::move(impl));
}

Result<AuditLog> AuditLog::open_keyed(const std::string& path, std::span<const std::uint8_t> key) {
    return open(path, Bytes(key.begin(), key.end()));
}

std::string AuditLog::record_hash(const AuditEntry& entry, std::string_view prev_hash) const {
    std::string message = std::to_string(entry.at_ms);
    message.reserve(message.size() + entry.tool.size() + entry.decision.size() + entry.outcome.size() +
                    entry.reason.size() + entry.principal.size() + prev_hash.size() + 8);
    for (const std::string* field : {&entry.tool, &entry.decision, &entry.outcome, &entry.reason}) {
        message += k_field_separator;
        message += *field;
    }
    if (!entry.principal.empty()) {
        message += k_field_separator;
        message += entry.principal;
    }
    message += k_prev_separator;
    message += prev_hash;
    Digest digest = m_impl->hmac ? m_impl->hmac->mac(message) : sha256(message);
    return to_hex(digest);
}

namespace {

// The hash joins the fields with 0x1F and the previous hash with 0x1E,
// unescaped (stored chains depend on that form). A field that held either
// byte would let bytes move from one field to the next without changing the
// hash, so no control character is ever stored: each becomes U+FFFD.
std::string without_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20)
            out += "\xEF\xBF\xBD";
        else
            out += c;
    }
    return out;
}

AuditEntry recorded_form(const AuditEntry& entry) {
    return AuditEntry{without_controls(entry.tool),   without_controls(entry.decision),
                      without_controls(entry.outcome), without_controls(entry.reason),
                      without_controls(entry.principal), entry.at_ms};
}

bool holds_separator(const AuditRecord& row) {
    for (const std::string* field : {&row.tool, &row.decision, &row.outcome, &row.reason, &row.principal})
        if (field->find_first_of("\x1e\x1f") != std::string::npos) return true;
    return false;
}

}  // namespace

// Inserts one row chained to `prev_hash`; the caller holds the write
// transaction. The fields are stored (and hashed) without control characters.
Result<AuditRecord> AuditLog::insert_row(const AuditEntry& given, std::string prev_hash) {
    Impl& log = *m_impl;
    const AuditEntry entry = recorded_form(given);
    AuditRecord record;
    record.prev_hash = std::move(prev_hash);
    record.hash = record_hash(entry, record.prev_hash);
    {
        Use use(log.insert);
        bind_text(*use, 1, record.prev_hash);
        sqlite3_bind_int64(*use, 2, entry.at_ms);
        bind_text(*use, 3, entry.tool);
        bind_text(*use, 4, entry.decision);
        bind_text(*use, 5, entry.outcome);
        bind_text(*use, 6, entry.reason);
        bind_text(*use, 7, entry.principal);
        bind_text(*use, 8, record.hash);
        if (sqlite3_step(*use) != SQLITE_DONE) return std::unexpected(sqlite_error(log.db));
    }
    record.id = sqlite3_last_insert_rowid(log.db);
    record.at_ms = entry.at_ms;
    record.tool = entry.tool;
    record.decision = entry.decision;
    record.outcome = entry.outcome;
    record.reason = entry.reason;
    record.principal = entry.principal;
    return record;
}

// An unkeyed handle may have been opened before another process keyed the
// (then empty) log; chaining SHA-256 rows into it would break it.
Result<void> AuditLog::check_still_unkeyed() {
    if (m_impl->key) return {};
    auto mode = VARN_TRY(m_impl->read_meta("chain_mode"));
    if (mode && *mode == k_chain_mode_hmac) return std::unexpected(Error::chain(k_keyed_without_key));
    return {};
}

Result<AuditRecord> AuditLog::append(const AuditEntry& entry) {
    auto stored = m_impl->write_transaction([&]() -> Result<AuditRecord> {
        VARN_TRY(check_still_unkeyed());
        return insert_row(entry, VARN_TRY(m_impl->read_head()));
    });
    if (stored) settle_deferred_log();
    return stored;
}

Result<void> AuditLog::append_all(std::span<const AuditEntry* const> entries) {
    if (entries.empty()) return {};
    auto stored = m_impl->write_transaction([&]() -> Result<void> {
        VARN_TRY(check_still_unkeyed());
        std::string prev = VARN_TRY(m_impl->read_head());
        for (const AuditEntry* entry : entries) {
            AuditRecord record = VARN_TRY(insert_row(*entry, std::move(prev)));
            prev = std::move(record.hash);
        }
        return {};
    });
    if (stored) settle_deferred_log();
    return stored;
}

Result<void> AuditLog::defer_checkpoints() {
    int ignored = 0;
    if (sqlite3_db_config(m_impl->db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, &ignored) != SQLITE_OK)
        return std::unexpected(sqlite_error(m_impl->db));
    // Replaces SQLite's size-triggered passive checkpoint, which cannot work
    // for connections that each commit once: the next first connection
    // rebuilds the log's index from the file and takes nothing in it as
    // copied, so the log would never start over and every later commit
    // would checkpoint it again.
    sqlite3_wal_hook(m_impl->db, &Impl::note_log_size, m_impl.get());
    m_impl->deferred = true;
    return {};
}

void AuditLog::settle_deferred_log() {
    // The first connection to a database reads the whole log back to rebuild
    // its index, so with no server holding the database open every hook run
    // pays for the log's length. Past this many pages, the commit's
    // connection copies the log into the database and empties it (two more
    // syncs, and one for the next commit's fresh log header, about every 60
    // hook runs), which keeps that read under half a megabyte. A checkpoint
    // that cannot run now is left to the next commit: the records stay in
    // the log.
    constexpr int k_log_page_limit = 128;
    if (m_impl->deferred && m_impl->log_pages >= k_log_page_limit) (void)checkpoint();
}

Result<void> AuditLog::checkpoint() {
    int log_frames = 0;
    int copied = 0;
    if (sqlite3_wal_checkpoint_v2(m_impl->db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &log_frames, &copied) != SQLITE_OK)
        return std::unexpected(sqlite_error(m_impl->db));
    return {};
}

Result<bool> AuditLog::checkpoint_now() {
    int log_frames = 0;
    int copied = 0;
    const int rc = sqlite3_wal_checkpoint_v2(m_impl->db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log_frames, &copied);
    if (rc == SQLITE_BUSY) return false;
    if (rc != SQLITE_OK) return std::unexpected(sqlite_error(m_impl->db));
    return log_frames >= 0 && copied == log_frames;
}

Result<std::string> AuditLog::head() { return m_impl->read_head(); }

Result<std::pair<std::int64_t, std::string>> AuditLog::count_and_head() {
    std::int64_t count = 0;
    {
        Use use(m_impl->count);
        if (sqlite3_step(*use) != SQLITE_ROW) return std::unexpected(sqlite_error(m_impl->db));
        count = sqlite3_column_int64(*use, 0);
    }
    std::string head = VARN_TRY(m_impl->read_head());
    return std::pair{count, std::move(head)};
}

Result<std::vector<AuditRecord>> AuditLog::records() {
    Use use(m_impl->records);
    sqlite3_stmt* stmt = *use;
    std::vector<AuditRecord> out;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        VARN_TRY(expect_type(stmt, 0, SQLITE_INTEGER));
        VARN_TRY(expect_type(stmt, 2, SQLITE_INTEGER));
        for (int text_column : {1, 3, 4, 5, 6, 7, 8}) VARN_TRY(expect_type(stmt, text_column, SQLITE_TEXT));
        AuditRecord& r = out.emplace_back();
        r.id = sqlite3_column_int64(stmt, 0);
        r.prev_hash = column_text(stmt, 1);
        r.at_ms = sqlite3_column_int64(stmt, 2);
        r.tool = column_text(stmt, 3);
        r.decision = column_text(stmt, 4);
        r.outcome = column_text(stmt, 5);
        r.reason = column_text(stmt, 6);
        r.principal = column_text(stmt, 7);
        r.hash = column_text(stmt, 8);
    }
    if (rc != SQLITE_DONE) return std::unexpected(sqlite_error(m_impl->db));
    return out;
}

Result<std::int64_t> AuditLog::verify() {
    auto checked = check_chain();
    if (!checked) return std::unexpected(Error::chain(std::move(checked.error().message)));
    return *checked;
}

std::expected<std::int64_t, ChainBreak> AuditLog::check_chain() {
    auto read = records();
    if (!read) return std::unexpected(ChainBreak{read.error().display(), std::nullopt});
    std::vector<AuditRecord> rows = std::move(*read);
    std::string running;
    std::int64_t count = 0;
    AuditEntry entry;
    for (AuditRecord& row : rows) {
        if (row.prev_hash != running)
            return std::unexpected(
                ChainBreak{"audit chain broken at id " + std::to_string(row.id) + ": prev_hash mismatch", row.id});
        // Appends never store a separator byte, so a field holding one was
        // written behind the store's back: bytes shifted across fields keep
        // the hash but not the record's meaning.
        if (holds_separator(row))
            return std::unexpected(ChainBreak{
                "audit record " + std::to_string(row.id) + " tampered: a field holds a hash separator byte", row.id});
        entry.tool = std::move(row.tool);
        entry.decision = std::move(row.decision);
        entry.outcome = std::move(row.outcome);
        entry.reason = std::move(row.reason);
        entry.principal = std::move(row.principal);
        entry.at_ms = row.at_ms;
        if (record_hash(entry, row.prev_hash) != row.hash)
            return std::unexpected(
                ChainBreak{"audit record " + std::to_string(row.id) + " tampered: hash mismatch", row.id});
        running = std::move(row.hash);
        ++count;
    }
    return count;
}

Result<std::optional<std::string>> AuditLog::meta_get(std::string_view key) { return m_impl->read_meta(key); }

Result<void> AuditLog::meta_set(std::string_view key, std::string_view value) {
    return m_impl->write_meta(key, value);
}

Result<bool> AuditLog::has_records() { return m_impl->any_records(); }

ChainMode AuditLog::mode() const { return m_impl->key ? ChainMode::Keyed : ChainMode::Unkeyed; }

const std::optional<Bytes>& AuditLog::key() const { return m_impl->key; }

std::string AuditLog::key_fpr_text() const {
    return m_impl->key ? audit_key_fingerprint(*m_impl->key) : std::string("unkeyed");
}

const std::string& AuditLog::path() const { return m_impl->path; }

std::string AuditLog::file_name() const {
    const char* name = sqlite3_db_filename(m_impl->db, "main");
    return name ? std::string(name) : std::string();
}

std::string audit_key_fingerprint(std::span<const std::uint8_t> key) {
    std::string input(k_fingerprint_label);
    input.append(reinterpret_cast<const char*>(key.data()), key.size());
    Digest digest = sha256(input);
    return to_hex(std::span(digest.data(), 8));
}

Error unknown_chain_mode_error(std::string_view mode) {
    return Error::chain("audit log has an unknown chain mode '" + std::string(mode) + "'");
}

std::string hash_prefix(std::string_view hash, std::size_t chars) {
    std::size_t end = 0;
    for (std::size_t seen = 0; end < hash.size() && seen < chars; ++seen) {
        ++end;
        while (end < hash.size() && (static_cast<unsigned char>(hash[end]) & 0xc0) == 0x80) ++end;
    }
    return std::string(hash.substr(0, end));
}

std::optional<Bytes> audit_key_from_env() {
    if (auto hex = env_trimmed("VARN_AUDIT_KEY")) {
        auto bytes = from_hex(*hex);
        if (!bytes) {
            std::fputs("varn: VARN_AUDIT_KEY is not valid hex; ignoring\n", stderr);
        } else if (bytes->size() < k_min_key_bytes) {
            std::fputs("varn: VARN_AUDIT_KEY is too short (need \xe2\x89\xa5" "16 bytes / 32 hex chars); ignoring\n",
                       stderr);
        } else {
            return bytes;
        }
    }
    if (auto file = env_trimmed("VARN_AUDIT_KEY_FILE")) {
        auto content = read_file_bytes(*file);
        if (!content) {
            std::fprintf(stderr, "varn: cannot read VARN_AUDIT_KEY_FILE: %s; ignoring\n",
                         content.error().message().c_str());
            return std::nullopt;
        }
        if (content->size() < k_min_key_bytes) {
            std::fputs("varn: VARN_AUDIT_KEY_FILE is too short (need \xe2\x89\xa5" "16 bytes); ignoring\n", stderr);
            return std::nullopt;
        }
        return Bytes(content->begin(), content->end());
    }
    return std::nullopt;
}

}  // namespace varn
