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
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>

#include "byte_lock.hpp"
#include "env.hpp"
#include "file_io.hpp"

namespace varn {
namespace {

constexpr char k_field_separator = '\x1f';
constexpr char k_prev_separator = '\x1e';
constexpr std::string_view k_fingerprint_label = "varn audit key fingerprint v1";
static_assert(k_fingerprint_label.size() == 29);
constexpr std::size_t k_min_key_bytes = 16;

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
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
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
// along. A log that is missing this file system makes itself, as SQLite
// would, and syncs its folder entry at once; SQLite then opens it as found,
// so the folder is synced once, and a later connection that finds the file
// has nothing to make durable about its name.
//
// The platform's open tries read-only when the read-write open fails. A log
// that another opener created between those two tries would come back
// read-only and fail every write of this connection, so a read-only answer
// to the open without O_CREAT is dropped for the open with it, which gives
// read-only only for a log that truly refuses writing.
//
// It also hands the store the descriptor SQLite opened the database file
// with, for the writer lock (below): the platform file system's "open"
// system call is replaced by one that notes the descriptor it gives for the
// database file this thread is opening. (SQLite offers that replacement for
// every system call it makes; ours only watches.) A database file SQLite
// serves from a descriptor it kept from an earlier connection of this
// process is not opened again, and that connection goes without the lock.
constexpr const char* k_vfs_name = "varn-unix";
sqlite3_vfs* g_base_vfs = nullptr;

using OpenCall = int (*)(const char*, int, int);
OpenCall g_platform_open = nullptr;

// The database file this thread is opening, while AuditLog::open connects.
struct OpeningDatabase {
    const char* name = nullptr;  // set while the platform opens the file
    int fd = -1;
};
thread_local OpeningDatabase* t_opening = nullptr;

int noting_open(const char* name, int flags, int mode) {
    const int fd = g_platform_open(name, flags, mode);
    if (fd >= 0 && t_opening && t_opening->name && std::strcmp(name, t_opening->name) == 0) t_opening->fd = fd;
    return fd;
}

void sync_parent_folder(const char* file) {
    std::string folder(file);
    std::size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : folder.substr(0, slash);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // as SQLite's own folder sync: best effort
    (void)::fsync(fd);
    ::close(fd);
}

// The test switch of stall_next_log_sync. Every write-ahead log syncs
// through log_sync, which spends a pending stall on the first sync that
// comes; without one it only adds a load of a flag to the sync.
struct PendingStall {
    std::chrono::milliseconds stall{0};
    int announce_fd = -1;
};
std::atomic<bool> g_stall_pending{false};
std::mutex g_stall_mutex;
PendingStall g_stall;                       // guarded by g_stall_mutex
sqlite3_io_methods g_log_methods;           // the platform's, but for xSync; set once
int (*g_platform_sync)(sqlite3_file*, int) = nullptr;

int log_sync(sqlite3_file* file, int flags) {
    if (g_stall_pending.load(std::memory_order_acquire)) {
        std::optional<PendingStall> stall;
        {
            std::lock_guard held(g_stall_mutex);
            if (g_stall_pending.exchange(false)) stall = g_stall;
        }
        if (stall) {
            const char note = 's';
            (void)!::write(stall->announce_fd, &note, 1);
            std::this_thread::sleep_for(stall->stall);
        }
    }
    return g_platform_sync(file, flags);
}

void sync_through_switch(sqlite3_file* file) {
    static std::once_flag copied;
    std::call_once(copied, [file] {
        g_log_methods = *file->pMethods;
        g_platform_sync = file->pMethods->xSync;
        g_log_methods.xSync = log_sync;
    });
    if (file->pMethods->xSync == g_platform_sync) file->pMethods = &g_log_methods;
}

// Makes the log file as SQLite would (the database's permissions and, for
// root, its owner) and syncs the folder's entry for it; false when the
// database cannot be read for them or the file cannot be made, which leaves
// the making to SQLite. SQLite syncs the folder after the first sync of a log
// it opened for creation: one it finds made has its folder synced once.
// (The descriptor is closed at once: SQLite takes no lock on the log file,
// so closing it drops none of theirs.)
bool make_log(const char* name) {
    struct stat database {};
    if (::stat(sqlite3_filename_database(name), &database) != 0) return false;
    const mode_t mode = database.st_mode & 0777;
    const int fd = ::open(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return errno == EEXIST;
    (void)::fchmod(fd, mode);
    if (::geteuid() == 0) (void)!::fchown(fd, database.st_uid, database.st_gid);
    ::close(fd);
    sync_parent_folder(name);
    return true;
}

int open_log(sqlite3_vfs* base, const char* name, sqlite3_file* file, int flags, int* out_flags) {
    const bool creatable = flags & SQLITE_OPEN_CREATE;
    int opened = 0;
    for (int tries = 0; creatable && tries < 2; ++tries) {
        if (base->xOpen(base, name, file, flags & ~SQLITE_OPEN_CREATE, &opened) == SQLITE_OK) {
            if (!(opened & SQLITE_OPEN_READONLY)) {
                if (out_flags) *out_flags = opened;
                return SQLITE_OK;
            }
            file->pMethods->xClose(file);
        }
        if (tries == 0 && !make_log(name)) break;
    }
    int rc = base->xOpen(base, name, file, flags, out_flags);
    if (rc == SQLITE_OK && creatable) sync_parent_folder(name);
    return rc;
}

int open_file(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out_flags) {
    sqlite3_vfs* base = g_base_vfs;
    if (name && (flags & SQLITE_OPEN_WAL)) {
        const int rc = open_log(base, name, file, flags, out_flags);
        if (rc == SQLITE_OK) sync_through_switch(file);
        return rc;
    }
    if (!name || !(flags & SQLITE_OPEN_MAIN_DB) || !t_opening) return base->xOpen(base, name, file, flags, out_flags);
    t_opening->name = name;
    t_opening->fd = -1;
    const int rc = base->xOpen(base, name, file, flags, out_flags);
    t_opening->name = nullptr;
    if (rc != SQLITE_OK) t_opening->fd = -1;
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
        if (g_base_vfs->iVersion >= 3 && g_base_vfs->xGetSystemCall && g_base_vfs->xSetSystemCall) {
            g_platform_open = reinterpret_cast<OpenCall>(g_base_vfs->xGetSystemCall(g_base_vfs, "open"));
            if (g_platform_open &&
                g_base_vfs->xSetSystemCall(g_base_vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(noting_open)) !=
                    SQLITE_OK)
                g_platform_open = nullptr;
        }
        return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
    }();
    return registered ? k_vfs_name : nullptr;
}

// Notes the descriptor of the database file that a connection made on this
// thread opens, for the scope's life.
class NoteDatabaseDescriptor {
public:
    NoteDatabaseDescriptor() {
        if (g_platform_open) t_opening = &m_opening;
    }
    ~NoteDatabaseDescriptor() { t_opening = nullptr; }
    NoteDatabaseDescriptor(const NoteDatabaseDescriptor&) = delete;
    NoteDatabaseDescriptor& operator=(const NoteDatabaseDescriptor&) = delete;
    int fd() const { return m_opening.fd; }

private:
    OpeningDatabase m_opening;
};

// ---------------------------------------------------------------------------
// The writer lock
//
// SQLite's own wait for another connection's lock polls: with many
// processes behind one writer whose sync has stalled, each keeps waking to
// try again, all rush at once when the lock comes free, and each gives up
// after a fixed budget however fast the writers ahead of it are going.
// Writers of one store therefore queue on a lock of the operating system's
// first (byte_lock.hpp): a waiter sleeps in the kernel, and the lock passes
// to one waiter when its holder lets go. Every change to a store holds it:
// each write transaction (with the checkpoint that may follow), each try of
// a checkpoint, and the open's set-up once it has met a lock.
//
// It locks one byte of the database file past the range SQLite locks (its
// pending, reserved and shared bytes), on SQLite's own descriptor of the
// file. A descriptor of our own would not do: closing it would drop every
// traditional POSIX lock this process holds on the file, SQLite's included.
// A lock file beside the database would be one more file to create, guard
// and clean up, and one that readers without write access to the folder
// could not make. The lock lives and dies with the connection's descriptor.
//
// Programs that open the database otherwise (the sqlite3 shell) do not take
// it; SQLite's locks still order them, and the holder of the writer lock
// waits for them by polling, alone.
constexpr off_t k_writer_lock_byte = 0x40000000 + 512;

// How long a writer waits while the writer ahead of it gets nowhere: a sync
// that has not ended in that time is a disk that has stopped, not a slow
// one (on a loaded disk single syncs have taken several seconds).
constexpr std::chrono::seconds k_stall_bound{30};

// What a commit changes: the write-ahead log's size and time of change
// (a commit appends to it, a checkpoint starts it over).
struct LogMark {
    ino_t inode = 0;
    off_t size = -1;
    std::int64_t changed_ns = 0;
    bool operator==(const LogMark&) const = default;
};

LogMark mark_of_log(const std::string& log) {
    struct stat st {};
    if (log.empty() || ::stat(log.c_str(), &st) != 0) return {};
    return {st.st_ino, st.st_size, std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec};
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
    using Clock = std::chrono::steady_clock;

    // Waiting for another connection's SQLite lock. With the writer lock
    // held, only a program that does not take it (the sqlite3 shell, a
    // connection of this process without the database's descriptor) or a
    // reader rebuilding the log's index can hold SQLite's lock, and this
    // connection is its one waiter: it sleeps, a little longer each time, so
    // that a shell holding the database for seconds costs no polling. Without
    // the writer lock (a connection that got no descriptor) the holder may be
    // a writer appending in a loop, which re-takes the lock within
    // microseconds of each commit, so the wait polls every few hundred
    // microseconds with jitter rather than napping into starvation. Given up
    // after the stall bound, at the log's end of waiting, or at once where
    // waiting is not wanted.
    static int wait_for_lock(void* self, int attempt) {
        auto* impl = static_cast<Impl*>(self);
        impl->met_lock = true;
        if (!impl->waits_for_locks) return 0;
        if (attempt == 0) impl->busy_until = impl->bounded(k_stall_bound);
        if (Clock::now() >= impl->busy_until) return 0;
        impl->pause(attempt, impl->busy_until);
        return 1;
    }

    // One pause of a wait for SQLite's lock, the `attempt`th of this wait
    // (from 0), never past `until`.
    void pause(int attempt, Clock::time_point until) {
        using std::chrono::microseconds;
        // Seeded only when a wait happens: a hook run that never waits does
        // not pay for the hardware random source.
        if (!jitter_seeded) jitter.seed(std::random_device{}());
        jitter_seeded = true;
        microseconds nap{std::uniform_int_distribution<int>(100, 600)(jitter)};
        if (writer_holds > 0) {
            // Doubling from a millisecond to k_longest_nap: about 20 wakes a
            // second once the holder has held for a fifth of a second.
            constexpr microseconds k_longest_nap{50'000};
            const int doublings = std::min(attempt, 6);
            nap = std::min(k_longest_nap, microseconds{1000L << doublings}) + nap / 4;
        }
        const auto left = std::chrono::duration_cast<microseconds>(until - Clock::now());
        std::this_thread::sleep_for(std::max(microseconds{0}, std::min(nap, left)));
    }

    // `span` from now, or the log's end of waiting if that comes first.
    Clock::time_point bounded(Clock::duration span) const {
        const Clock::time_point end = Clock::now() + span;
        return wait_until ? std::min(end, *wait_until) : end;
    }

    // One hold of the writer lock; the last hold to end lets the lock go.
    class WriterHold {
    public:
        WriterHold() = default;
        explicit WriterHold(Impl& impl) : m_impl(&impl) { ++impl.writer_holds; }
        WriterHold(WriterHold&& other) noexcept : m_impl(std::exchange(other.m_impl, nullptr)) {}
        WriterHold& operator=(WriterHold&&) = delete;
        ~WriterHold() {
            if (m_impl && --m_impl->writer_holds == 0) unlock_byte(m_impl->writer_fd, k_writer_lock_byte);
        }

    private:
        Impl* m_impl = nullptr;
    };

    // Takes the writer lock, or holds it once more. Waits as long as the
    // writer ahead makes progress (the write-ahead log changes), and gives
    // up with SQLite's "database is locked" once it has made none for the
    // stall bound, or at the log's end of waiting. A connection without the
    // database's descriptor, or whose descriptor cannot take the lock, goes
    // without it.
    Result<WriterHold> hold_writer_lock() {
        if (writer_fd < 0) return WriterHold();
        if (writer_holds > 0) return WriterHold(*this);
        LogMark seen = mark_of_log(log_name);
        Clock::time_point stall_end = Clock::now() + k_stall_bound;
        while (true) {
            const Clock::time_point until = wait_until ? std::min(*wait_until, stall_end) : stall_end;
            switch (lock_byte(writer_fd, k_writer_lock_byte, until)) {
            case ByteLockWait::Taken: return WriterHold(*this);
            case ByteLockWait::Unavailable: writer_fd = -1; return WriterHold();
            case ByteLockWait::TimedOut: break;
            }
            const Clock::time_point now = Clock::now();
            const LogMark mark = mark_of_log(log_name);
            if ((wait_until && now >= *wait_until) || mark == seen)
                return std::unexpected(Error::chain(sqlite3_errstr(SQLITE_BUSY)));
            seen = mark;
            stall_end = now + k_stall_bound;
        }
    }

    // Called once a commit of this connection is durable (its sync done):
    // notes the pages in the write-ahead log, and tells the owner.
    static int note_commit(void* self, sqlite3*, const char*, int pages) {
        auto* impl = static_cast<Impl*>(self);
        impl->log_pages = pages;
        if (impl->on_commit) impl->on_commit();
        return SQLITE_OK;
    }

    // One try at copying the write-ahead log into the database file and
    // emptying it: behind the writers queued ahead, like a write, but without
    // waiting for any SQLite lock. Gives whether the log is now empty; false
    // while a reader is in it (or a program outside the queue writes).
    Result<bool> try_checkpoint() {
        const auto held = VARN_TRY(hold_writer_lock());
        const bool waited = std::exchange(waits_for_locks, false);
        int log_frames = 0;
        int copied = 0;
        const int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &log_frames, &copied);
        waits_for_locks = waited;
        if ((rc & 0xff) == SQLITE_BUSY) return false;
        if (rc != SQLITE_OK) return std::unexpected(sqlite_error(db));
        return true;
    }

    sqlite3* db = nullptr;
    bool deferred = false;
    int log_pages = 0;
    std::function<void()> on_commit;
    // SQLite's descriptor of the database file (SQLite closes it), or -1:
    // no writer lock for this connection.
    int writer_fd = -1;
    int writer_holds = 0;
    // The write-ahead log's path, whose changes show a writer's progress.
    std::string log_name;
    // When set, no wait of this log goes past it.
    std::optional<Clock::time_point> wait_until;
    bool waits_for_locks = true;
    // A statement met another connection's lock since this was cleared.
    bool met_lock = false;
    Clock::time_point busy_until;
    Clock::time_point open_deadline;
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

    // SQLite's error, noting whether it was another connection's lock.
    Error failure() {
        if ((sqlite3_extended_errcode(db) & 0xff) == SQLITE_BUSY) met_lock = true;
        return sqlite_error(db);
    }

    // Runs the open's set-up SQL. For some busy states SQLite calls no busy
    // handler and answers SQLITE_BUSY at once: a statement that has read the
    // file and must now write while another connection holds the write lock
    // (switching a fresh file to WAL reads its header first), or another
    // connection's log recovery or newer snapshot met midway. Every
    // statement run here can run again (pragmas, IF NOT EXISTS, rewriting
    // the same value), so while the open waits, a busy answer is tried again
    // until its wait ends; any other failure is a real fault, returned at
    // once.
    Result<void> exec(const char* sql) {
        for (int attempt = 0; sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK; ++attempt) {
            Error error = failure();
            if ((sqlite3_extended_errcode(db) & 0xff) != SQLITE_BUSY || !waits_for_locks ||
                Clock::now() >= open_deadline)
                return std::unexpected(std::move(error));
            pause(attempt, open_deadline);
        }
        return {};
    }

    // The open's set-up and the state it decides on; every step can run
    // again. The schema, its migration and the version are made in one
    // transaction: a new store pays one commit for them, not three, and one
    // set up already only reads. An open that waits takes SQLite's write
    // lock for it from the start (unless it cannot write at all), so that no
    // commit of another connection can leave its snapshot behind midway.
    Result<ChainState> set_up() {
        VARN_TRY(exec(k_pragma_batch));
        // The batch's busy_timeout installed SQLite's own handler; put ours back.
        sqlite3_busy_handler(db, &Impl::wait_for_lock, this);
        const bool writes_first = waits_for_locks && sqlite3_db_readonly(db, "main") == 0;
        VARN_TRY(exec(writes_first ? "BEGIN IMMEDIATE" : "BEGIN"));
        auto made = [&]() -> Result<void> {
            VARN_TRY(exec(k_schema_batch));
            VARN_TRY(ensure_principal_column());
            VARN_TRY(ensure_user_version());
            return exec("COMMIT");
        }();
        if (!made) {
            if (!sqlite3_get_autocommit(db)) (void)sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return std::unexpected(made.error());
        }
        VARN_TRY(prepare_all());
        return read_state();
    }

    Result<void> step_done(sqlite3_stmt* stmt) {
        int rc = sqlite3_step(stmt);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) return std::unexpected(failure());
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
        auto held = hold_writer_lock();
        if (!held) return std::unexpected(held.error());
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
            return std::unexpected(failure());
        bool found = false;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (column_text(stmt, 1) == "principal") {
                found = true;
                break;
            }
        }
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            Error error = failure();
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
            return std::unexpected(failure());
        int rc = sqlite3_step(stmt);
        std::int64_t version = rc == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
        sqlite3_finalize(stmt);
        if (rc != SQLITE_ROW) return std::unexpected(failure());
        if (version != 2) VARN_TRY(exec("PRAGMA user_version = 2;"));
        return {};
    }

    Result<std::optional<std::string>> read_meta(std::string_view key) {
        Use use(meta_get);
        bind_text(*use, 1, key);
        int rc = sqlite3_step(*use);
        if (rc == SQLITE_DONE) return std::optional<std::string>();
        if (rc != SQLITE_ROW) return std::unexpected(failure());
        return std::optional<std::string>(column_text(*use, 0));
    }

    Result<void> write_meta(std::string_view key, std::string_view value) {
        Use use(meta_set);
        bind_text(*use, 1, key);
        bind_text(*use, 2, value);
        int rc = sqlite3_step(*use);
        if (rc != SQLITE_DONE) return std::unexpected(failure());
        return {};
    }

    Result<bool> any_records() {
        Use use(any);
        if (sqlite3_step(*use) != SQLITE_ROW) return std::unexpected(failure());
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
        if (rc != SQLITE_ROW) return std::unexpected(failure());
        return column_text(*use, 0);
    }
};

AuditLog::AuditLog(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
AuditLog::~AuditLog() = default;
AuditLog::AuditLog(AuditLog&&) noexcept = default;
AuditLog& AuditLog::operator=(AuditLog&&) noexcept = default;

Result<AuditLog> AuditLog::open(const std::string& path, std::optional<Bytes> key, IfMissing if_missing,
                                std::optional<std::chrono::steady_clock::time_point> wait_until) {
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    impl->wait_until = wait_until;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    if (if_missing == IfMissing::Create) flags |= SQLITE_OPEN_CREATE;
    auto connect = [&]() -> Result<void> {
        sqlite3_close_v2(impl->db);
        impl->db = nullptr;
        impl->writer_fd = -1;
        const char* vfs = store_vfs();
        NoteDatabaseDescriptor noted;
        const int rc = sqlite3_open_v2(path.c_str(), &impl->db, flags, vfs);
        impl->writer_fd = noted.fd();
        if (rc == SQLITE_OK) return {};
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
    // A store in memory has no file name, and no log.
    if (const char* file = sqlite3_db_filename(impl->db, "main"); file && *file)
        if (const char* log = sqlite3_filename_wal(file)) impl->log_name = log;
    sqlite3_busy_handler(impl->db, &Impl::wait_for_lock, impl.get());
    // The set-up runs first without waiting for anyone: on a store that is
    // set up already it only reads, which a writer in the middle of its
    // commit does not hold up, so a fault it finds (not a database, a wrong
    // key) is answered at once. One that meets a lock (a new file being
    // made, a version or column to write while another writes) runs again
    // from the start under the writer lock, behind the writers queued.
    impl->waits_for_locks = false;
    impl->met_lock = false;
    auto first = impl->set_up();
    impl->waits_for_locks = true;
    std::optional<Impl::WriterHold> held;
    if (!first && impl->met_lock) {
        held.emplace(VARN_TRY(impl->hold_writer_lock()));
        impl->open_deadline = impl->bounded(k_stall_bound);
        first = impl->set_up();
    }
    ChainState state = VARN_TRY(std::move(first));
    Error refusal = Error::plain("");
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
    // Held through the checkpoint that may follow the commit, which then
    // meets no writer.
    const auto held = VARN_TRY(m_impl->hold_writer_lock());
    auto stored = m_impl->write_transaction([&]() -> Result<AuditRecord> {
        VARN_TRY(check_still_unkeyed());
        return insert_row(entry, VARN_TRY(m_impl->read_head()));
    });
    if (stored) settle_deferred_log();
    return stored;
}

Result<void> AuditLog::append_all(std::span<const AuditEntry* const> entries) {
    if (entries.empty()) return {};
    const auto held = VARN_TRY(m_impl->hold_writer_lock());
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

Result<void> AuditLog::defer_checkpoints(std::function<void()> on_commit) {
    int ignored = 0;
    if (sqlite3_db_config(m_impl->db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, &ignored) != SQLITE_OK)
        return std::unexpected(sqlite_error(m_impl->db));
    // Replaces SQLite's size-triggered passive checkpoint, which cannot work
    // for connections that each commit once: the next first connection
    // rebuilds the log's index from the file and takes nothing in it as
    // copied, so the log would never start over and every later commit
    // would checkpoint it again.
    m_impl->on_commit = std::move(on_commit);
    sqlite3_wal_hook(m_impl->db, &Impl::note_commit, m_impl.get());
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
    if (!m_impl->deferred || m_impl->log_pages < k_log_page_limit) return;
    // One try, which waits for no reader: a reader that keeps the log busy
    // now leaves it to a later commit, rather than holding up this one and
    // the writers queued behind it.
    (void)m_impl->try_checkpoint();
}

Result<void> AuditLog::checkpoint() {
    // Readers do not queue with writers, and one may read for as long as it
    // likes (a backup, a database browser, the sqlite3 shell). A checkpoint
    // that held the queue while it waited for them would hold every writer
    // behind it for that long; so each try holds the queue only for its own
    // work, and the wait between tries holds nothing and sleeps, a little
    // longer each time. Past k_reader_wait the checkpoint gives up: the
    // records stay in the log, where every reader finds them.
    constexpr std::chrono::milliseconds k_reader_wait{1000};
    constexpr std::chrono::milliseconds k_longest_nap{100};
    const auto end = m_impl->bounded(k_reader_wait);
    std::chrono::milliseconds nap{2};
    while (true) {
        if (VARN_TRY(m_impl->try_checkpoint())) return {};
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return std::unexpected(Error::chain(sqlite3_errstr(SQLITE_BUSY)));
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(nap, end - now));
        nap = std::min(nap * 2, k_longest_nap);
    }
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

void stall_next_log_sync(std::chrono::milliseconds stall, int announce_fd) {
    std::lock_guard held(g_stall_mutex);
    g_stall = PendingStall{stall, announce_fd};
    g_stall_pending.store(true, std::memory_order_release);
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
