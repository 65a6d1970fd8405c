#pragma once
// The bytes a script run holds, charged at the one place every byte passes:
// the engine replaces the global allocation functions, and while a run's
// account is open on a thread, every block made on that thread is charged
// to it before it is made and released from it when it is freed there.
// Objects, property tables, element slots, strings, BigInt magnitudes,
// environments, records, jobs, collections, buffers and the parse's tokens
// and tree all come through here, so no store needs its own rule.
//
// Two bounds apply. The run's own limit, and a process-wide ceiling on what
// all open accounts hold together (half the machine's physical memory by
// default), so that no mix of concurrent runs can make the kernel kill the
// process. An allocation that would pass either is refused: nothing is
// allocated, the account is marked refused, and std::bad_alloc unwinds the
// run to its boundary, which ends it with the allocation-limit error.
//
// Accounts are per thread and not shared: a run lives on one thread.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "runtime/tracked_blocks.hpp"

namespace js::memory {

class RefusalWatch;

// Small blocks a collection freed, kept on the run's thread for the next
// allocations of their size. A collection frees tables and element lists
// by the hundred thousand while the script goes on making more of them;
// handed back to the C library, they are merged and split again at a cost
// that rivals the script's own work.
//
// A kept block stays charged against the limit, as a freed record slot
// does, but is free: the peak counts only what is in use, reusing a block
// counts as recycled (allocation, to the collector's pacing), the collector
// counts kept bytes as free, and all are given back to the library before
// an allocation is refused and at the next collection, so that what one
// collection freed and the script did not reuse is never kept past the
// next. Blocks freed outside a collection go back to the library at once.
struct SmallBlockCache {
    // Size classes 1 to k_classes (0 unused): a class-k block has at least
    // 16k + 8 usable bytes, what the library gives a request of 16k - 7 to
    // 16k + 8 bytes (class 1: of up to 24). Each list is threaded through
    // its blocks' first word.
    static constexpr std::size_t k_classes = 7;
    static constexpr std::uint32_t k_per_class = std::uint32_t{1} << 20;
    void* heads[k_classes + 1] = {};
    std::uint32_t counts[k_classes + 1] = {};
    // Usable bytes of the blocks kept.
    std::int64_t bytes = 0;
    // Set while a collection frees (KeepFreedBlocks).
    bool keeping = false;
};

struct Account {
    std::int64_t limit = 0;
    // Bytes charged and not yet released on this thread. Signed: a block
    // made before the account opened and freed under it makes this low,
    // never wraps it.
    std::int64_t live = 0;
    // The most bytes in use at once: `live` less the blocks kept for reuse.
    std::int64_t peak = 0;
    // Bytes taken from the process-wide ceiling; always at least `live` once
    // anything is charged, and given back in chunks as `live` falls.
    std::int64_t reserved = 0;
    // Bytes of record slots the collector freed and the stores handed out
    // again since the last collection: allocation that charges nothing
    // (the slot's memory stays charged while free), which the collector
    // still counts towards its next run. Reset by each collection.
    std::int64_t recycled = 0;
    // An allocation was refused; the run is ending.
    bool refused = false;
    // The value buffers made under this account and not yet freed
    // (runtime/tracked_blocks.hpp), most recent first.
    TrackedBlock* tracked = nullptr;
    // The words a refusal zeroes (see RefusalWatch), most recent first.
    RefusalWatch* watches = nullptr;
    // Small blocks a collection freed, kept for reuse (SmallBlockCache).
    SmallBlockCache cache;
};

// Marks `account` refused and zeroes every word watching it. Every refusal
// goes through here.
void refuse(Account& account) noexcept;

// Zeroes a word of its owner's when the account open on this thread at its
// making refuses an allocation (at once, if it already has), so that an
// interpreter learns of a refusal from the count its every step already
// compares, instead of reading the account at each step. Account and watch
// each unlink from the other when they end, whichever ends first; made
// with no account open, it watches nothing.
class RefusalWatch {
public:
    explicit RefusalWatch(std::atomic<std::uint64_t>& word) noexcept;
    RefusalWatch(const RefusalWatch&) = delete;
    RefusalWatch& operator=(const RefusalWatch&) = delete;
    ~RefusalWatch();

private:
    friend void refuse(Account& account) noexcept;
    friend class AccountScope;

    std::atomic<std::uint64_t>* m_word;
    Account* m_account = nullptr;
    RefusalWatch* m_prev = nullptr;
    RefusalWatch* m_next = nullptr;
};

// Calls f(data, bytes) for every value buffer listed on `account`.
template <class F>
void for_each_tracked_block(const Account& account, F&& f) {
    for (const TrackedBlock* block = account.tracked; block; block = block->next)
        f(reinterpret_cast<const unsigned char*>(block + 1), block->bytes);
}

// Opens `account` on this thread for the scope's life; the previous one (if
// any) comes back when it closes, and so does what the account reserved
// from the process ceiling.
class AccountScope {
public:
    explicit AccountScope(std::uint64_t limit);
    AccountScope(const AccountScope&) = delete;
    AccountScope& operator=(const AccountScope&) = delete;
    ~AccountScope();

    const Account& account() const { return m_account; }
    // Stops refusing: what is allocated from now on is still charged but
    // never refused. For building a run's answer once the run is over.
    void close_limit();

private:
    Account m_account;
    Account* m_previous = nullptr;
};

namespace detail {
// The account open on this thread, or none. Initial-exec: it is read on
// every allocation and every step, and the engine is linked into
// executables only.
extern thread_local constinit Account* t_account __attribute__((tls_model("initial-exec")));
}  // namespace detail

// The account open on this thread, or none.
inline Account* current_account() noexcept { return detail::t_account; }

// Counts `bytes` of a freed record slot handed out again (Account::recycled).
inline void note_recycled(std::size_t bytes) noexcept {
    if (Account* account = detail::t_account) account->recycled += static_cast<std::int64_t>(bytes);
}

// Gives the blocks this thread's open account keeps for reuse back to the
// library.
void give_back_kept() noexcept;

// While one lives, small blocks freed on this thread are kept for reuse by
// its open account (SmallBlockCache). Made by the collector around its
// sweep.
class KeepFreedBlocks {
public:
    KeepFreedBlocks() noexcept;
    KeepFreedBlocks(const KeepFreedBlocks&) = delete;
    KeepFreedBlocks& operator=(const KeepFreedBlocks&) = delete;
    ~KeepFreedBlocks();

private:
    Account* m_account;
};

// Bytes of freed blocks this thread's open account keeps for reuse
// (SmallBlockCache): charged, but free.
inline std::uint64_t kept_free_bytes() noexcept {
    const Account* account = detail::t_account;
    return account && account->cache.bytes > 0 ? static_cast<std::uint64_t>(account->cache.bytes) : 0;
}

// Whether this thread's open account refused an allocation: the run must
// end, whatever caught the refusal.
inline bool refused() noexcept {
    const Account* account = detail::t_account;
    return account && account->refused;
}

// The process-wide ceiling on what open accounts hold together. Setting it
// affects accounts from their next reservation on.
void set_process_ceiling(std::uint64_t bytes) noexcept;
std::uint64_t process_ceiling() noexcept;
// What open accounts have reserved from the ceiling now.
std::uint64_t process_reserved() noexcept;

}  // namespace js::memory
