// The run's byte account and the global allocation functions that charge
// it. The functions are replaced for the whole process (the standard allows
// one definition per program); a thread with no open account pays one
// thread-local load and a test on top of malloc.
//
// Sizes are the allocator's usable sizes, read when a block is made and when
// it is freed, so what is charged is what is released whichever form of
// delete frees it.

#include "runtime/memory_account.hpp"

#include <malloc.h>
#include <sanitizer/asan_interface.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <new>

namespace js::memory {

thread_local constinit Account* detail::t_account = nullptr;

namespace {

using detail::t_account;

// Reservations from the process ceiling are taken in chunks, so that the
// shared counter is touched once per few MiB a run grows or shrinks.
constexpr std::int64_t k_chunk = std::int64_t{4} << 20;
// What a run whose allocation was refused may still take while it unwinds
// to its boundary and its answer is built: error texts, the answer (bounded
// at a few MiB), nothing a script controls.
constexpr std::int64_t k_wind_down = std::int64_t{64} << 20;
// A limit no run reaches: a closed account charges but never refuses.
constexpr std::int64_t k_unbounded = std::numeric_limits<std::int64_t>::max() / 4;

std::atomic<std::int64_t> g_reserved{0};
// 0 until first needed: the allocation functions run before static
// initialisation is done.
std::atomic<std::int64_t> g_ceiling{0};

std::int64_t half_physical_memory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page_size <= 0) return std::int64_t{4} << 30;
    return static_cast<std::int64_t>(pages) / 2 * page_size;
}

std::int64_t ceiling() {
    std::int64_t value = g_ceiling.load(std::memory_order_relaxed);
    if (value == 0) {
        value = half_physical_memory();
        std::int64_t expected = 0;
        if (!g_ceiling.compare_exchange_strong(expected, value, std::memory_order_relaxed)) value = expected;
    }
    return value;
}

std::int64_t round_up_to_chunk(std::int64_t bytes) { return (bytes + k_chunk - 1) / k_chunk * k_chunk; }

// Takes enough from the process ceiling for the account to hold `need`.
bool reserve(Account& account, std::int64_t need) {
    const std::int64_t want = round_up_to_chunk(need - account.reserved);
    const std::int64_t before = g_reserved.fetch_add(want, std::memory_order_relaxed);
    if (before + want > ceiling()) {
        g_reserved.fetch_sub(want, std::memory_order_relaxed);
        return false;
    }
    account.reserved += want;
    return true;
}

// The class of SmallBlockCache a request of `bytes` takes from (the
// smallest whose blocks hold it); past the last when none does.
std::size_t class_of_request(std::size_t bytes) {
    if (bytes <= 24) return 1;
    if (bytes > 16 * SmallBlockCache::k_classes + 8) return SmallBlockCache::k_classes + 1;
    return (bytes - 8 + 15) / 16;
}

// The class a freed block of `usable` bytes serves (the largest whose size
// it holds), or 0 when it is kept in none. The library gives 16k + 8
// usable bytes; the address sanitizer's allocator gives what was asked.
std::size_t class_of_block(std::size_t usable) {
    if (usable < 24) return 0;
    const std::size_t k = (usable - 8) / 16;
    return k <= SmallBlockCache::k_classes ? k : 0;
}

// The usable bytes the allocator gives a request of `bytes`: a reused block
// must have as many, so that the account moves as it would without reuse
// and a run's charges do not depend on which block it got.
std::size_t usable_for(std::size_t bytes) {
#if defined(__SANITIZE_ADDRESS__)
    return bytes != 0 ? bytes : 1;
#else
    return bytes <= 24 ? 24 : ((bytes + 8 + 15) & ~std::size_t{15}) - 8;
#endif
}

// A kept block for a request of `bytes`, or null. Kept blocks are poisoned
// for the address sanitizer, so that a use after free still shows.
void* take_kept(Account& account, std::size_t bytes) {
    SmallBlockCache& cache = account.cache;
    const std::size_t k = class_of_request(bytes);
    if (k > SmallBlockCache::k_classes || cache.counts[k] == 0) return nullptr;
    void* block = cache.heads[k];
    const auto usable = static_cast<std::int64_t>(malloc_usable_size(block));
    if (static_cast<std::size_t>(usable) != usable_for(bytes)) return nullptr;
    ASAN_UNPOISON_MEMORY_REGION(block, sizeof(void*));
    std::memcpy(&cache.heads[k], block, sizeof(void*));
    --cache.counts[k];
    cache.bytes -= usable;
    account.recycled += usable;
    if (account.live - cache.bytes > account.peak) account.peak = account.live - cache.bytes;
    ASAN_UNPOISON_MEMORY_REGION(block, bytes != 0 ? bytes : 1);
    return block;
}

// Keeps `block` of `usable` bytes while a collection frees and its class
// has room; answers whether it did.
bool keep(Account& account, void* block, std::size_t usable) {
    SmallBlockCache& cache = account.cache;
    if (!cache.keeping) return false;
    const std::size_t k = class_of_block(usable);
    if (k == 0 || cache.counts[k] >= SmallBlockCache::k_per_class) return false;
    std::memcpy(block, &cache.heads[k], sizeof(void*));
    cache.heads[k] = block;
    ++cache.counts[k];
    cache.bytes += static_cast<std::int64_t>(usable);
    ASAN_POISON_MEMORY_REGION(block, usable);
    return true;
}

// Gives every kept block back to the library, and its bytes back from the
// account.
void free_kept(Account& account) {
    SmallBlockCache& cache = account.cache;
    for (std::size_t k = 1; k <= SmallBlockCache::k_classes; ++k) {
        while (void* block = cache.heads[k]) {
            ASAN_UNPOISON_MEMORY_REGION(block, sizeof(void*));
            std::memcpy(&cache.heads[k], block, sizeof(void*));
            std::free(block);
        }
        cache.counts[k] = 0;
    }
    account.live -= cache.bytes;
    cache.bytes = 0;
}

// Gives back what the account holds well beyond its live bytes.
void give_back(Account& account) {
    const std::int64_t live = account.live > 0 ? account.live : 0;
    if (account.reserved - live <= 4 * k_chunk) return;
    const std::int64_t keep = round_up_to_chunk(live + k_chunk);
    g_reserved.fetch_sub(account.reserved - keep, std::memory_order_relaxed);
    account.reserved = keep;
}

// Whether `account` may grow by `bytes`. A refusal marks the account: after
// one, the run is unwinding, and it may take a little more to do so.
bool admit(Account& account, std::size_t bytes) {
    if (account.limit >= k_unbounded) return true;
    // Blocks of 2^62 bytes or more pass every limit; no run needs one.
    if (bytes >= (std::size_t{1} << 62)) {
        refuse(account);
        return false;
    }
    const auto fits = [&] {
        const std::int64_t need = account.live + static_cast<std::int64_t>(bytes);
        return need <= account.limit && (need <= account.reserved || reserve(account, need));
    };
    if (fits()) return true;
    // Blocks kept for reuse are given back before anything is refused.
    if (account.cache.bytes > 0) {
        free_kept(account);
        if (fits()) return true;
    }
    // Destructors run while an exception unwinds, and one that allocates
    // (the syntax tree's release keeps a work list) must not throw then.
    if (std::uncaught_exceptions() > 0) return true;
    if (account.refused && account.live + static_cast<std::int64_t>(bytes) <= account.limit + k_wind_down) return true;
    refuse(account);
    return false;
}

void charge(Account& account, void* block) {
    account.live += static_cast<std::int64_t>(malloc_usable_size(block));
    if (account.live - account.cache.bytes > account.peak) account.peak = account.live - account.cache.bytes;
}

void* allocate(std::size_t bytes) {
    Account* account = t_account;
    if (account)
        if (void* kept = take_kept(*account, bytes)) return kept;
    if (account && !admit(*account, bytes)) throw std::bad_alloc();
    void* block = std::malloc(bytes != 0 ? bytes : 1);
    if (!block) {
        // The machine refused (an address-space limit, a failed mmap): the
        // run ends as if its own limit had.
        if (account) refuse(*account);
        throw std::bad_alloc();
    }
    if (account) charge(*account, block);
    return block;
}

// The nothrow forms answer a refusal with null, and mark the run refused as
// the other forms do, aligned or not: the run was past its budget, and its
// next step ends it, whatever the caller makes of the null.
void* allocate_or_null(std::size_t bytes) noexcept {
    Account* account = t_account;
    if (account)
        if (void* kept = take_kept(*account, bytes)) return kept;
    if (account && !admit(*account, bytes)) return nullptr;
    void* block = std::malloc(bytes != 0 ? bytes : 1);
    if (!block) {
        if (account) refuse(*account);
        return nullptr;
    }
    if (account) charge(*account, block);
    return block;
}

void* allocate_aligned(std::size_t bytes, std::align_val_t alignment) {
    const auto align = static_cast<std::size_t>(alignment);
    Account* account = t_account;
    if (account && !admit(*account, bytes + align)) throw std::bad_alloc();
    // aligned_alloc wants a multiple of the alignment.
    const std::size_t rounded = (bytes + align - 1) / align * align;
    void* block = std::aligned_alloc(align, rounded != 0 ? rounded : align);
    if (!block) {
        if (account) refuse(*account);
        throw std::bad_alloc();
    }
    if (account) charge(*account, block);
    return block;
}

void release(void* block) noexcept {
    if (!block) return;
    if (Account* account = t_account) {
        const std::size_t usable = malloc_usable_size(block);
        if (keep(*account, block, usable)) return;
        account->live -= static_cast<std::int64_t>(usable);
        if (account->limit < k_unbounded) give_back(*account);
    }
    std::free(block);
}

}  // namespace

void give_back_kept() noexcept {
    if (Account* account = t_account) {
        free_kept(*account);
        if (account->limit < k_unbounded) give_back(*account);
    }
}

KeepFreedBlocks::KeepFreedBlocks() noexcept : m_account(t_account) {
    if (m_account) m_account->cache.keeping = true;
}

KeepFreedBlocks::~KeepFreedBlocks() {
    if (m_account) m_account->cache.keeping = false;
}

void refuse(Account& account) noexcept {
    account.refused = true;
    for (RefusalWatch* watch = account.watches; watch; watch = watch->m_next) watch->m_word->store(0, std::memory_order_relaxed);
}

RefusalWatch::RefusalWatch(std::atomic<std::uint64_t>& word) noexcept : m_word(&word), m_account(t_account) {
    if (!m_account) return;
    m_next = m_account->watches;
    if (m_next) m_next->m_prev = this;
    m_account->watches = this;
    if (m_account->refused) word.store(0, std::memory_order_relaxed);
}

RefusalWatch::~RefusalWatch() {
    if (!m_account) return;
    if (m_prev)
        m_prev->m_next = m_next;
    else
        m_account->watches = m_next;
    if (m_next) m_next->m_prev = m_prev;
}

AccountScope::AccountScope(std::uint64_t limit) : m_previous(t_account) {
    m_account.limit = limit >= static_cast<std::uint64_t>(k_unbounded) ? k_unbounded - 1 : static_cast<std::int64_t>(limit);
    t_account = &m_account;
}

AccountScope::~AccountScope() {
    free_kept(m_account);
    // Buffers that outlive the account leave its list: freeing one later
    // must not touch the closed account.
    for (TrackedBlock* block = m_account.tracked; block;) {
        TrackedBlock* next = block->next;
        block->prev = block->next = nullptr;
        block->owner = nullptr;
        block = next;
    }
    // Watches that outlive the account watch nothing from now on.
    for (RefusalWatch* watch = m_account.watches; watch;) {
        RefusalWatch* next = watch->m_next;
        watch->m_prev = watch->m_next = nullptr;
        watch->m_account = nullptr;
        watch = next;
    }
    t_account = m_previous;
    g_reserved.fetch_sub(m_account.reserved, std::memory_order_relaxed);
}

void* tracked_allocate(std::size_t bytes) {
    auto* block = static_cast<TrackedBlock*>(::operator new(sizeof(TrackedBlock) + bytes));
    Account* account = t_account;
    block->prev = nullptr;
    block->next = nullptr;
    block->owner = account;
    block->bytes = bytes;
    if (account) {
        block->next = account->tracked;
        if (account->tracked) account->tracked->prev = block;
        account->tracked = block;
    }
    return block + 1;
}

void tracked_deallocate(void* data) noexcept {
    if (!data) return;
    TrackedBlock* block = static_cast<TrackedBlock*>(data) - 1;
    if (Account* account = block->owner) {
        if (block->prev)
            block->prev->next = block->next;
        else
            account->tracked = block->next;
        if (block->next) block->next->prev = block->prev;
    }
    ::operator delete(block);
}

void AccountScope::close_limit() { m_account.limit = k_unbounded; }

void set_process_ceiling(std::uint64_t bytes) noexcept {
    const auto max = static_cast<std::uint64_t>(k_unbounded);
    g_ceiling.store(static_cast<std::int64_t>(bytes == 0 ? 1 : (bytes > max ? max : bytes)), std::memory_order_relaxed);
}

std::uint64_t process_ceiling() noexcept { return static_cast<std::uint64_t>(ceiling()); }

std::uint64_t process_reserved() noexcept {
    const std::int64_t value = g_reserved.load(std::memory_order_relaxed);
    return value > 0 ? static_cast<std::uint64_t>(value) : 0;
}

}  // namespace js::memory

// --- The replaced allocation functions ------------------------------------------

void* operator new(std::size_t bytes) { return js::memory::allocate(bytes); }
void* operator new[](std::size_t bytes) { return js::memory::allocate(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return js::memory::allocate_or_null(bytes); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
    return js::memory::allocate_or_null(bytes);
}
void* operator new(std::size_t bytes, std::align_val_t alignment) {
    return js::memory::allocate_aligned(bytes, alignment);
}
void* operator new[](std::size_t bytes, std::align_val_t alignment) {
    return js::memory::allocate_aligned(bytes, alignment);
}
void* operator new(std::size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return js::memory::allocate_aligned(bytes, alignment);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return js::memory::allocate_aligned(bytes, alignment);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void operator delete(void* block) noexcept { js::memory::release(block); }
void operator delete[](void* block) noexcept { js::memory::release(block); }
void operator delete(void* block, std::size_t) noexcept { js::memory::release(block); }
void operator delete[](void* block, std::size_t) noexcept { js::memory::release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { js::memory::release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { js::memory::release(block); }
void operator delete(void* block, std::align_val_t) noexcept { js::memory::release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { js::memory::release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { js::memory::release(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { js::memory::release(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { js::memory::release(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { js::memory::release(block); }
