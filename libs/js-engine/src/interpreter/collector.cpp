// The collector: marks from the interpreter's roots, then frees every
// object, function, environment and side-table record left unmarked.

#include "interpreter/collector.hpp"

#include <pthread.h>

#include <array>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "interpreter/interpreter.hpp"
#include "interpreter/promise.hpp"
#include "base/every_run_code.hpp"
#include "runtime/invariant.hpp"
#include "runtime/memory_account.hpp"

namespace js {

namespace {

std::atomic<CollectionMode> g_mode{CollectionMode::WhenDue};
std::atomic<std::uint32_t> g_stride{1};

// The first collection waits for this much memory, and each later one for
// as much allocation again as the previous left live, at least this much: a
// run that keeps much pays for a collection per doubling, and one that keeps
// little stays small (a short-lived object's slot is reused while it is
// still in cache, which also makes such runs faster than a larger mark).
// A run that keeps little peaks at the realm plus this much, so it sets
// most of such a run's memory beside the code; a collection's fixed part
// (marking the realm, scanning the stack), paid once per this much
// allocated, stays within a few percent of a run that makes only garbage.
constexpr std::uint64_t k_min_collection_bytes = std::uint64_t{512} << 10;
// The same policy by object count, for an interpreter run without an account.
constexpr std::uint64_t k_min_collection_objects = 65536;
// A collection inside running code also reads the stack and the value
// buffers, a cost that grows with the depth of the calls beneath it rather
// than with what is live. The next collection then waits for at least this
// many bytes of allocation per byte read (a suspended level fed from an
// earlier read counts as the words it kept), so that a deep stack that
// keeps changing is read proportionally less often and the scan's share of
// a run's time stays the same at any depth. The cost is memory: such a run
// peaks at about this many times the stack above the realm (the limit's own
// rule below still caps it).
constexpr std::uint64_t k_bytes_per_scanned_byte = 4;

constexpr std::uint32_t k_no_function = std::numeric_limits<std::uint32_t>::max();
// Outside WhenDue, statements collect at every this many safe points at
// first, and then ever more rarely (a sixteenth of those met so far apart),
// so that a long run's collections stay few: one at each would make the
// checking mode too slow to run on every test.
constexpr std::uint64_t k_statement_interval = 61;

std::uint64_t account_bytes() {
    const memory::Account* account = memory::current_account();
    return account && account->live > 0 ? static_cast<std::uint64_t>(account->live) : 0;
}

// What the run has allocated by the collector's measure: what its account
// holds, and the freed record slots handed out again since the last
// collection, which charge nothing. Without the second, a run whose garbage
// is all reused slots would look idle, and one whose slots stay free would
// look as large as its peak.
std::uint64_t allocated_bytes() {
    const memory::Account* account = memory::current_account();
    if (!account) return 0;
    const std::int64_t total = account->live + account->recycled;
    return total > 0 ? static_cast<std::uint64_t>(total) : 0;
}

// A record the tracer marked after the collector had freed it: a live
// holder kept a freed id, so some earlier collection missed a reference.
[[noreturn]] void freed_record_reached(const char* what, std::uint32_t id) {
    invariant_failure(std::string("the collector reached freed ") + what + " " + std::to_string(id));
}


// --- What running code holds ---------------------------------------------------

// The highest address of this thread's stack; 0 when it cannot be read
// (statements then never collect).
thread_local std::uintptr_t t_stack_top = 0;
thread_local bool t_stack_top_read = false;

std::uintptr_t stack_top() {
    if (!t_stack_top_read) {
        t_stack_top_read = true;
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            void* low = nullptr;
            std::size_t size = 0;
            if (pthread_attr_getstack(&attributes, &low, &size) == 0 && low != nullptr && size > 0)
                t_stack_top = reinterpret_cast<std::uintptr_t>(low) + size;
            pthread_attr_destroy(&attributes);
        }
    }
    return t_stack_top;
}

// How much of the stack below a safe point is cleared before the collector
// runs there: more than its own frames take, down to where the scan
// starts.
constexpr std::size_t k_collector_frame_bytes = std::size_t{16} << 10;

// The collector's frames lie below the safe point's and the stack scan
// reads them with the rest; a slot they leave unwritten still holds what an
// earlier, deeper call put there (the id of an array a builtin made and
// dropped, say), which would keep that garbage for another cycle. Cleared
// first, they hold only what this collection writes. The stores are
// volatile, so that the compiler keeps them though nothing reads them, and
// make no library call the address sanitizer would check.
__attribute__((noinline, no_sanitize_address)) void clear_collector_frames() {
    volatile std::uintptr_t area[k_collector_frame_bytes / sizeof(std::uintptr_t)];
    for (volatile std::uintptr_t& word : area) word = 0;
}

// Marks what words of running code may name: any 32-bit word below a
// store's size may be an id kept in a local, any pointer into a chunk of
// records a reference to that record. Marking too much only keeps garbage
// until a later collection.
class RunningScan {
public:
    // Verifying, the scan marks nothing: it notes any live record its words
    // name that the tracer left unmarked (missed()).
    RunningScan(const Interpreter& interp, Tracer& tracer, bool verifying = false)
        : m_interp(interp), m_tracer(tracer), m_verifying(verifying) {
        interp.objects.for_each_chunk([&](const ObjectRecord* first, std::size_t count, std::size_t id) {
            add(first, count * sizeof(ObjectRecord), sizeof(ObjectRecord), id, Store::Objects);
        });
        interp.functions.for_each_chunk([&](const FunctionRecord* first, std::size_t count, std::size_t id) {
            add(first, count * sizeof(FunctionRecord), sizeof(FunctionRecord), id, Store::Functions);
        });
        interp.envs.records.for_each_chunk([&](const EnvRecord* first, std::size_t count, std::size_t id) {
            add(first, count * sizeof(EnvRecord), sizeof(EnvRecord), id, Store::Envs);
        });
        for_each_side_table(interp, [&](SideTable table, const auto& records) {
            m_records_bound = std::max(m_records_bound, records.size());
            using Slot = typename std::remove_cvref_t<decltype(records)>::Slot;
            records.for_each_chunk([&](const Slot* first, std::size_t count, std::size_t index) {
                add(first, count * sizeof(Slot), sizeof(Slot), index, side_store(table));
            });
        });
        std::sort(m_ranges.begin(), m_ranges.end(),
                  [](const Range& a, const Range& b) { return a.begin < b.begin; });
        for (const Range& range : m_ranges) {
            if (range.end <= range.begin) continue;
            for (std::uintptr_t page = range.begin >> k_page_bits; page <= (range.end - 1) >> k_page_bits; ++page) {
                const std::size_t slot = page_slot(page);
                m_chunk_pages[slot >> 6] |= std::uint64_t{1} << (slot & 63);
            }
        }
        m_ids_bound = std::max({m_records_bound, interp.objects.size(), interp.functions.size(), interp.envs.size()});
        m_kept_words_bound = std::max<std::size_t>(m_ids_bound, k_kept_words_floor);
        m_ids_seen.assign((m_ids_bound + 63) / 64, 0);
    }

    // A 32-bit word of running code: a deep stack repeats the same few
    // small numbers in every frame, so each value is looked up once.
    void word(std::uint32_t value) {
        // Kept up to a bound above the stores' size now: fed again later,
        // the word names what a fresh read would name then.
        if (m_recording && value < m_kept_words_bound) [[unlikely]]
            keep(m_recording->words, value);
        if (value >= m_ids_bound) return;
        std::uint64_t& seen = m_ids_seen[value >> 6];
        const std::uint64_t bit = std::uint64_t{1} << (value & 63);
        if (seen & bit) return;
        seen |= bit;
        id(value);
    }
    // A 64-bit word that may point into a chunk of records. Most words of
    // a stack point into the stack or the code: one test of a page filter
    // turns them away before the search.
    void pointer(std::uintptr_t value) {
        const std::size_t slot = page_slot(value >> k_page_bits);
        if ((m_chunk_pages[slot >> 6] >> (slot & 63) & 1) == 0) return;
        if (m_recording) [[unlikely]]
            keep(m_recording->pointers, value);
        address(value);
    }

    // While a level is set, the words that may name a record are also kept
    // in it, each once (finish_level), to be fed again (feed).
    void record_into(ScannedStackLevel* level) {
        m_recording = level;
        m_kept_too_many = false;
    }
    // Ends the recording of `level`: its words are kept for the callee's
    // entry `entry`, unless they were too many to keep (a deep native
    // recursion within one level), and then the level is read whole again.
    //
    // A level is fed only while the level below it (its caller, `below`)
    // is suspended too, and so fed or read in the same collection: what
    // `below` keeps need not be kept again. The levels of a recursion hold
    // much the same values, so each keeps only the few of its own.
    void finish_level(ScannedStackLevel& level, std::uint64_t entry, const ScannedStackLevel* below) {
        m_recording = nullptr;
        if (m_kept_too_many) {
            level.words = {};
            level.pointers = {};
            return;
        }
        const bool below_kept = below && below->entry != 0;
        keep_own(level.words, below_kept ? &below->words : nullptr);
        keep_own(level.pointers, below_kept ? &below->pointers : nullptr);
        level.entry = entry;
    }
    // Feeds what was kept of a level, as reading its unchanged frames
    // would. The pacing counts what feeding costs, a word for each value
    // kept, not the frames' size.
    void feed(const ScannedStackLevel& level) {
        scanned(fed_bytes(level));
        for (const std::uint32_t value : level.words) word(value);
        for (const std::uintptr_t value : level.pointers) pointer(value);
    }
    bool missed() const { return m_missed; }
    // Whether a recorded level would have kept `value`.
    bool would_keep(std::uint32_t value) const { return value < m_kept_words_bound; }

    // Counts `bytes` of words read, for the pacing of the next collection.
    void scanned(std::size_t bytes) { m_bytes_scanned += bytes; }
    std::uint64_t bytes_scanned() const { return m_bytes_scanned; }
    // Counts a level read whole since `before` as the feed of what it kept.
    void count_as_fed(std::uint64_t before, const ScannedStackLevel& level) {
        m_bytes_scanned = before + fed_bytes(level);
    }
    static std::size_t fed_bytes(const ScannedStackLevel& level) {
        return (level.words.size() + level.pointers.size()) * sizeof(std::uintptr_t);
    }

    void id(std::uint32_t id) {
        object(id);
        function(id);
        env(id);
        // Engine code keeps the index of a record it works on (a frame on
        // its first run, a job's promise) while script it runs goes on. A
        // compiled pattern is not such a record: its object holds it, and
        // code that uses it holds the pattern itself (a shared pointer). Its
        // index in a word proves nothing, and the small numbers every stack
        // holds would keep the first patterns of a run, megabytes each for a
        // long one, until the run ends.
        if (id < m_records_bound)
            for_each_side_table(m_interp, [&](SideTable table, const auto& records) {
                if (table != SideTable::RegExpPatterns) record(table, records, id);
            });
    }
    void address(std::uintptr_t address) {
        auto after = std::upper_bound(m_ranges.begin(), m_ranges.end(), address,
                                      [](std::uintptr_t a, const Range& r) { return a < r.begin; });
        if (after == m_ranges.begin()) return;
        const Range& range = *(after - 1);
        if (address >= range.end) return;
        const auto index = static_cast<std::uint32_t>(range.first + (address - range.begin) / range.record_bytes);
        switch (range.store) {
        case Store::Objects: object(index); break;
        case Store::Functions: function(index); break;
        case Store::Envs: env(index); break;
        default:
            for_each_side_table(m_interp, [&](SideTable table, const auto& records) {
                if (range.store == side_store(table)) record(table, records, index);
            });
            break;
        }
    }
    // A JsValue's kind byte at `at` and its payload a word later.
    void value_at(const unsigned char* at) {
        const auto kind = static_cast<JsValue::Kind>(at[0]);
        if (kind != JsValue::Kind::Object && kind != JsValue::Kind::Function) return;
        std::uint32_t id = 0;
        std::memcpy(&id, at + 8, sizeof id);
        if (kind == JsValue::Kind::Object)
            object(id);
        else
            function(id);
    }

private:
    static constexpr unsigned k_page_bits = 12;
    static constexpr std::size_t k_page_slots = std::size_t{1} << 18;
    static std::size_t page_slot(std::uintptr_t page) { return (page ^ (page >> 18)) & (k_page_slots - 1); }

    // The three stores, then one per side table in SideTable order.
    enum class Store : std::uint8_t { Objects, Functions, Envs, FirstSideTable };
    static Store side_store(SideTable table) {
        return static_cast<Store>(static_cast<std::uint8_t>(Store::FirstSideTable) + static_cast<std::uint8_t>(table));
    }
    struct Range {
        std::uintptr_t begin;
        std::uintptr_t end;
        std::size_t record_bytes;
        std::size_t first;
        Store store;
    };
    void add(const void* first, std::size_t bytes, std::size_t record_bytes, std::size_t id, Store store) {
        const auto begin = reinterpret_cast<std::uintptr_t>(first);
        m_ranges.push_back(Range{begin, begin + bytes, record_bytes, id, store});
    }
    void object(std::uint32_t id) {
        if (id >= m_interp.objects.size() || m_interp.objects.raw_record(id).collected) return;
        if (m_verifying)
            m_missed = m_missed || !m_tracer.object_marked(id);
        else
            m_tracer.object(id);
    }
    void function(std::uint32_t index) {
        if (index >= m_interp.functions.size() || m_interp.functions.raw(index).collected) return;
        if (m_verifying)
            m_missed = m_missed || !m_tracer.function_marked(index);
        else
            m_tracer.function(index);
    }
    void env(std::uint32_t id) {
        if (id >= m_interp.envs.size() || m_interp.envs.records[id].released) return;
        if (m_verifying)
            m_missed = m_missed || !m_tracer.env_marked(id);
        else
            m_tracer.env(id);
    }
    template <class Table>
    void record(SideTable table, const Table& records, std::uint32_t index) {
        if (index >= records.size() || records.is_free(index)) return;
        if (m_verifying)
            m_missed = m_missed || !m_tracer.record_marked(table, index);
        else
            m_tracer.record(table, index);
    }
    // Sorts `kept`, each value once, less those `below` (sorted) holds.
    template <class T>
    static void keep_own(std::vector<T>& kept, const std::vector<T>* below) {
        std::sort(kept.begin(), kept.end());
        kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
        if (below) {
            auto other = below->begin();
            std::size_t own = 0;
            for (const T value : kept) {
                while (other != below->end() && *other < value) ++other;
                if (other == below->end() || *other != value) kept[own++] = value;
            }
            kept.resize(own);
        }
        kept.shrink_to_fit();
    }
    // A level's frames hold a few hundred words; a level holding more (a
    // native recursion within it) is read whole each time. What is kept is
    // at most the size of the frames it stands for.
    static constexpr std::size_t k_kept_per_level = 4096;
    template <class T>
    void keep(std::vector<T>& kept, T value) {
        if (m_kept_too_many) return;
        if (kept.size() >= k_kept_per_level) {
            m_kept_too_many = true;
            return;
        }
        kept.push_back(value);
    }

    const Interpreter& m_interp;
    Tracer& m_tracer;
    const bool m_verifying;
    bool m_missed = false;
    ScannedStackLevel* m_recording = nullptr;
    bool m_kept_too_many = false;
    std::vector<Range> m_ranges;
    // The largest side table's size: most words are no record's index.
    std::size_t m_records_bound = 0;
    // One past the largest id or index any store or table holds, and the
    // words below it looked up so far.
    std::size_t m_ids_bound = 0;
    // The words a recorded level keeps: below this, whatever the stores
    // grow to while the level stays suspended, short of some 64 million
    // records. (Most of a frame's words are addresses, far above it.)
    static constexpr std::size_t k_kept_words_floor = std::size_t{1} << 26;
    std::size_t m_kept_words_bound = 0;
    std::vector<std::uint64_t> m_ids_seen;
    std::uint64_t m_bytes_scanned = 0;
    // A bit per hashed page any chunk of records overlaps: a clear bit
    // means no record is there; a set one may be a collision.
    std::vector<std::uint64_t> m_chunk_pages = std::vector<std::uint64_t>(k_page_slots / 64, 0);
};

#if defined(__SANITIZE_ADDRESS__)
#define VARN_SCANS_FAKE_STACKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARN_SCANS_FAKE_STACKS 1
#endif
#endif

#ifdef VARN_SCANS_FAKE_STACKS
extern "C" void* __asan_get_current_fake_stack();
extern "C" void* __asan_addr_is_in_fake_stack(void* fake_stack, void* addr, void** beg, void** end);
#endif

// Every word of [from, to) as an id and as an address; `to` is exclusive.
// Reads the stack whole, other frames' redzones included.
__attribute__((no_sanitize_address)) void scan_words(std::uintptr_t from, std::uintptr_t to, RunningScan& scan,
                                                     void* fake_stack) {
    from = (from + 3) & ~std::uintptr_t{3};
    if (to > from) scan.scanned(to - from);
    for (std::uintptr_t at = from; at + 4 <= to; at += 4) {
        std::uint32_t id = 0;
        std::memcpy(&id, reinterpret_cast<const void*>(at), sizeof id);
        scan.word(id);
        if ((at & 7) != 0 || at + 8 > to) continue;
        std::uintptr_t word = 0;
        std::memcpy(&word, reinterpret_cast<const void*>(at), sizeof word);
        scan.pointer(word);
#ifdef VARN_SCANS_FAKE_STACKS
        // Under the address sanitizer a frame's locals may live in a fake
        // frame on the heap, which the real stack points to.
        void* begin = nullptr;
        void* end = nullptr;
        if (fake_stack && __asan_addr_is_in_fake_stack(fake_stack, reinterpret_cast<void*>(word), &begin, &end))
            scan_words(reinterpret_cast<std::uintptr_t>(begin), reinterpret_cast<std::uintptr_t>(end), scan, nullptr);
#else
        (void)fake_stack;
#endif
    }
}

void* current_fake_stack() {
#ifdef VARN_SCANS_FAKE_STACKS
    return __asan_get_current_fake_stack();
#else
    return nullptr;
#endif
}

// A stretch of the stack, [low, high), fed from what `level` kept.
struct StackStretch {
    std::uintptr_t low;
    std::uintptr_t high;
    const ScannedStackLevel* level;
};

// The stack from this frame up, with the callee-saved registers spilled
// into it first; answers false when the stack's bounds are unknown.
//
// The frames of a call level whose callee has not returned since the last
// collection are as that collection read them: a suspended level resumes
// only when its callee returns, and nothing below writes into its frames.
// What may name a record there was kept then and is fed again, so that a
// collection below a deep stack of calls reads only the frames that ran
// since the last one. The level running now is read whole each time.
// `fed` gets the stretches fed from what was kept.
__attribute__((noinline, no_sanitize_address)) bool scan_stack(Interpreter& interp, RunningScan& scan,
                                                                std::vector<StackStretch>& fed) {
    const std::uintptr_t top = stack_top();
    if (top == 0) return false;
    __builtin_unwind_init();
    std::uintptr_t here = 0;
    asm volatile("mov %%rsp, %0" : "=r"(here));
    void* fake_stack = current_fake_stack();
    if (here >= top) return false;
    const std::size_t depth = interp.call_depth <= k_max_call_depth ? interp.call_depth : 0;
    // The marks nest down the stack from its top to this frame; were they
    // ever not to, the stack is read whole.
    std::uintptr_t upper = top;
    for (std::size_t level = 1; level <= depth; ++level) {
        const std::uintptr_t mark = interp.stack_marks->marks[level].top;
        if (mark > upper || mark <= here) {
            scan_words(here, top, scan, fake_stack);
            return true;
        }
        upper = mark;
    }
    // Records of levels above the stack now give their words back but keep
    // that their index was read: a stack that grows there again is one that
    // changed, not one seen for the first time.
    if (interp.scanned_levels.size() < depth) interp.scanned_levels.resize(depth);
    for (std::size_t level = depth; level < interp.scanned_levels.size(); ++level) {
        ScannedStackLevel& gone = interp.scanned_levels[level];
        if (gone.words.capacity() != 0 || gone.pointers.capacity() != 0) {
            gone.words = {};
            gone.pointers = {};
        }
        gone.entry = 0;
    }
    // The outermost level holds the interpreter itself (and the run's
    // account), which every level below writes to: it is read whole.
    upper = depth > 0 ? interp.stack_marks->marks[1].top : top;
    scan_words(upper, top, scan, fake_stack);
    for (std::size_t level = 1; level < depth; ++level) {
        const StackMark& callee = interp.stack_marks->marks[level + 1];
        ScannedStackLevel& kept = interp.scanned_levels[level];
        if (kept.entry == callee.entry && kept.top == upper) {
            scan.feed(kept);
            fed.push_back(StackStretch{callee.top, upper, &kept});
            ++interp.call_levels_fed;
        } else {
            // A level read here for the first time is fed from now on, and
            // the pacing counts it as that feed: a deep stack that stays
            // does not space collections out. One read again (it returned
            // and was entered anew since, or was too large to keep) counts
            // whole: a stack that keeps changing is read less often.
            const bool first_read = !kept.read;
            const std::uint64_t before = scan.bytes_scanned();
            kept.entry = 0;
            kept.top = upper;
            kept.read = true;
            kept.words.clear();
            kept.pointers.clear();
            scan.record_into(&kept);
            scan_words(callee.top, upper, scan, fake_stack);
            scan.finish_level(kept, callee.entry, level > 1 ? &interp.scanned_levels[level - 1] : nullptr);
            if (first_read && kept.entry != 0) scan.count_as_fed(before, kept);
        }
        upper = callee.top;
    }
    scan_words(here, upper, scan, fake_stack);
    return true;
}

// The 32-bit words of [from, to) that `level` did not keep, as ids; fake
// frames they point to likewise.
[[maybe_unused]] __attribute__((no_sanitize_address)) void scan_changed_words(std::uintptr_t from, std::uintptr_t to,
                                                                              const ScannedStackLevel& level,
                                                                              RunningScan& scan, void* fake_stack) {
    for (std::uintptr_t at = (from + 3) & ~std::uintptr_t{3}; at + 4 <= to; at += 4) {
        std::uint32_t value = 0;
        std::memcpy(&value, reinterpret_cast<const void*>(at), sizeof value);
        if (scan.would_keep(value) && !std::binary_search(level.words.begin(), level.words.end(), value))
            scan.word(value);
#ifdef VARN_SCANS_FAKE_STACKS
        if ((at & 7) != 0 || at + 8 > to) continue;
        std::uintptr_t word = 0;
        std::memcpy(&word, reinterpret_cast<const void*>(at), sizeof word);
        void* begin = nullptr;
        void* end = nullptr;
        if (fake_stack && __asan_addr_is_in_fake_stack(fake_stack, reinterpret_cast<void*>(word), &begin, &end))
            scan_changed_words(reinterpret_cast<std::uintptr_t>(begin), reinterpret_cast<std::uintptr_t>(end), level,
                               scan, nullptr);
#else
        (void)fake_stack;
#endif
    }
}

// Checks what scan_stack fed from kept words: no id has appeared in those
// frames since they were read that names a live record the collection left
// unmarked. A write into a suspended level's frames would break the
// reuse; builds with assertions look for one at every collection. (Words
// that may point into records are not checked: one that always was there
// may have come to point into a chunk made since.)
[[maybe_unused]] __attribute__((noinline, no_sanitize_address)) void verify_fed_stretches(
    const Interpreter& interp, Tracer& tracer, const std::vector<StackStretch>& fed) {
    RunningScan verify(interp, tracer, true);
    void* fake_stack = current_fake_stack();
    for (const StackStretch& stretch : fed)
        scan_changed_words(stretch.low, stretch.high, *stretch.level, verify, fake_stack);
    if (verify.missed()) invariant_failure("a suspended call's frames changed after the collector read them");
}

__attribute__((no_sanitize_address)) void scan_value_buffers(RunningScan& scan) {
    const memory::Account* account = memory::current_account();
    if (!account) return;
    memory::for_each_tracked_block(*account, [&](const unsigned char* data, std::size_t bytes) {
        scan.scanned(bytes);
        for (std::size_t at = 0; at + sizeof(JsValue) <= bytes; at += 8) scan.value_at(data + at);
    });
}

}  // namespace

void set_collection_mode(CollectionMode mode, std::uint32_t stride) {
    g_mode.store(mode, std::memory_order_relaxed);
    g_stride.store(std::max<std::uint32_t>(stride, 1), std::memory_order_relaxed);
}
VARN_EVERY_RUN CollectionMode collection_mode_now() { return g_mode.load(std::memory_order_relaxed); }
VARN_EVERY_RUN std::uint32_t collection_stride_now() { return g_stride.load(std::memory_order_relaxed); }

// Falls only when blocks are freed or a collection ran: between two safe
// points it rose exactly when the run made something there (a fresh slot of
// a store or table counts by the stores' sizes, a reused one as recycled).
std::uint64_t Interpreter::made_so_far() const {
    std::uint64_t made = allocated_bytes() + objects.created() + objects.unstored() + functions.size() + envs.size();
    for_each_side_table(*this, [&](SideTable, const auto& records) { made += records.size(); });
    return made;
}

bool Interpreter::checking_safe_point_due() {
    switch (collection_mode) {
    case CollectionMode::WhenDue: break;
    case CollectionMode::EverySafePoint:
    case CollectionMode::Checking:
        if (++m_safe_points_met < m_next_statement_collection) return false;
        m_next_statement_collection = m_safe_points_met + std::max(k_statement_interval, m_safe_points_met / 16);
        return true;
    case CollectionMode::EveryAllocation: {
        // A collection made due by an allocation runs at the first safe
        // point after it: where nothing was made since the last safe
        // point, none can.
        const std::uint64_t made = made_so_far();
        const bool made_some = made > m_made_at_safe_point;
        m_made_at_safe_point = made;
        return made_some && ++m_safe_points_met % m_allocation_stride == 0;
    }
    }
    return true;
}

void Interpreter::collect_if_due(std::span<const JsValue> roots) {
    if (collection_mode == CollectionMode::WhenDue) {
        if (memory::current_account()) {
            if (allocated_bytes() < collect_at_bytes) return;
        } else if (objects.created() < std::max(collect_at_objects, k_min_collection_objects)) {
            return;
        }
    } else if (collection_mode == CollectionMode::EveryAllocation && !checking_safe_point_due()) {
        return;
    }
    collect(roots);
}

void Interpreter::collect_inside() {
    if (collection_holds != 0) return;
    // Without the stack's bounds nothing running code holds is known:
    // statements on this thread never collect.
    if (stack_top() == 0) {
        m_collect_inside_at = std::numeric_limits<std::int64_t>::max();
        return;
    }
    if (collection_mode != CollectionMode::WhenDue && !checking_safe_point_due()) return;
    clear_collector_frames();
    collect({}, true);
}

void Interpreter::collect(std::span<const JsValue> roots, bool scan_running) {
    // What the last collection freed and the script did not make again goes
    // back to the library; what this one frees is kept in its place.
    memory::give_back_kept();
    const bool checking =
        collection_mode == CollectionMode::Checking || collection_mode == CollectionMode::EveryAllocation;
    const bool reuse = !checking;
    std::array<std::size_t, k_side_table_count> record_counts{};
    for_each_side_table(*this, [&](SideTable table, const auto& records) {
        record_counts[static_cast<std::size_t>(table)] = records.size();
    });
    Tracer tracer(objects.size(), functions.size(), envs.size(), record_counts);
    std::uint64_t bytes_scanned = 0;
    std::vector<StackStretch> fed;
    if (scan_running) {
        RunningScan scan(*this, tracer);
        if (!scan_stack(*this, scan, fed)) invariant_failure("the collector could not scan the stack");
        scan_value_buffers(scan);
        bytes_scanned = scan.bytes_scanned();
    }
    tracer.values(roots);
    trace_interpreter_roots(*this, tracer);

    // A prototype link names a function by its own object: reaching that
    // object reaches the function.
    std::vector<std::uint32_t> owner(objects.size(), k_no_function);
    for (std::size_t i = 0; i < functions.size(); ++i) {
        const FunctionRecord& record = functions.raw(i);
        if (record.collected) continue;
        const ObjId object = record.object();
        if (object < owner.size()) owner[object] = static_cast<std::uint32_t>(i);
    }

    for (;;) {
        if (std::optional<ObjId> id = tracer.next_object()) {
            const ObjectRecord& record = objects.raw_record(*id);
            if (record.collected) {
                if (checking) freed_record_reached("object", *id);
                continue;
            }
            trace_object_record(record, tracer);
            if (owner[*id] != k_no_function) tracer.function(owner[*id]);
        } else if (std::optional<std::uint32_t> index = tracer.next_function()) {
            const FunctionRecord& record = functions.raw(*index);
            if (record.collected) {
                if (checking) freed_record_reached("function", *index);
                continue;
            }
            trace_function_record(record, tracer);
        } else if (std::optional<EnvId> env = tracer.next_env()) {
            // A released record holds nothing; its index waits for reuse.
            const EnvRecord& record = envs.records[*env];
            if (!record.released) trace_env_record(record, tracer);
        } else if (!trace_marked_records(tracer, checking)) {
            break;
        }
    }

#ifndef NDEBUG
    if (!fed.empty()) verify_fed_stretches(*this, tracer, fed);
#endif

    // What the sweep frees is kept for the script's next allocations.
    const memory::KeepFreedBlocks keep_freed;
    // The index from functions' objects is rebuilt on its next use; emptied
    // first, so that a refused allocation while freeing (the free lists
    // grow) leaves no entry for a freed function.
    function_object_index.clear();
    function_object_indexed = 0;
    functions.take_reused();
    for (std::size_t i = 0; i < functions.size(); ++i) {
        const auto index = static_cast<std::uint32_t>(i);
        if (tracer.function_marked(index) || functions.raw(i).collected) continue;
        functions.free_record(index, reuse);
    }
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const auto id = static_cast<ObjId>(i);
        const ObjectRecord& record = objects.raw_record(id);
        if (tracer.object_marked(id) || record.collected) continue;
        // A pending promise nothing reaches is freed with its reactions,
        // which then wait for nothing: dropped ones never make later
        // reactions pay as new growth.
        if (const auto* promise = record.kind_if<ObjectKind::Promise>())
            promise->for_each_reaction(
                [&](const PromiseReaction& reaction) { release_waiting(*this, waiting_cost(reaction)); });
        objects.free_record(id, reuse);
    }
    std::size_t free_record_bytes = 0;
    for_each_side_table(*this, [&](SideTable table, auto& records) {
        for (std::size_t i = 0; i < records.size(); ++i) {
            const auto index = static_cast<std::uint32_t>(i);
            if (!tracer.record_marked(table, index) && !records.is_free(index)) records.free_record(index, reuse);
        }
        using Slot = typename std::remove_cvref_t<decltype(records)>::Slot;
        free_record_bytes += records.free_count() * sizeof(Slot);
    });
    drop_unused_patterns();
    // The global record is never freed: every run names it.
    for (std::size_t i = 1; i < envs.size(); ++i) {
        const auto env = static_cast<EnvId>(i);
        if (!tracer.env_marked(env)) envs.free_unreachable(env, reuse);
    }

    ++collections;
    if (memory::Account* account = memory::current_account()) account->recycled = 0;
    // The account still holds the freed slots (the stores keep their
    // chunks for reuse) and the freed blocks kept for reuse: what is live
    // is what it holds less those.
    const std::uint64_t held = account_bytes();
    const std::uint64_t free_slots = (objects.size() - objects.live()) * sizeof(ObjectRecord) +
                                     functions.free_count() * sizeof(FunctionRecord) +
                                     envs.released_bytes() + free_record_bytes + memory::kept_free_bytes();
    plan_next_collection(held, held > free_slots ? held - free_slots : 0, bytes_scanned);
    collect_at_objects = objects.created() + std::max<std::uint64_t>(objects.live(), k_min_collection_objects);
    m_made_at_safe_point = made_so_far();
    schedule_statement_collections();
}

bool Interpreter::trace_marked_records(Tracer& tracer, bool checking) const {
    bool traced = false;
    for_each_side_table(*this, [&](SideTable table, const auto& records) {
        while (std::optional<std::uint32_t> index = tracer.next_record(table)) {
            if (records.is_free(*index)) {
                if (checking) freed_record_reached("side-table record", *index);
                continue;
            }
            trace_side_record(*this, table, *index, tracer);
            traced = true;
        }
    });
    return traced;
}

void Interpreter::drop_unused_patterns() {
    // A pattern only the cache holds serves no object: compiling its texts
    // again costs less than keeping every pattern a run ever made.
    std::erase_if(regexp.compiled_by_text, [](const auto& entry) { return entry.second.use_count() == 1; });
}

VARN_EVERY_RUN void Interpreter::plan_next_collection(std::uint64_t held, std::uint64_t live,
                                                      std::uint64_t bytes_scanned) {
    // Half as much allocation again as is live: a run holds at most about
    // one and a half times what it keeps, and the collection's cost, which
    // grows with what is live, is paid once per that much allocated. The
    // same for the part that grows with the stack it read.
    collect_at_bytes = held + std::max({live / 2, k_min_collection_bytes, bytes_scanned * k_bytes_per_scanned_byte});
    // Near the budget, collect again once half of what is left is used, so
    // that a run keeping much pays for more collections before it is
    // refused, rather than being refused with garbage unreclaimed.
    if (const memory::Account* account = memory::current_account(); account && account->limit > 0) {
        const auto limit = static_cast<std::uint64_t>(account->limit);
        if (held < limit) collect_at_bytes = std::min(collect_at_bytes, held + (limit - held) / 2);
    }
}

VARN_EVERY_RUN void Interpreter::schedule_statement_collections() {
    if (collection_mode != CollectionMode::WhenDue)
        m_collect_inside_at = 0;
    else
        m_collect_inside_at = static_cast<std::int64_t>(
            std::min<std::uint64_t>(collect_at_bytes,
                                    static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
}

}  // namespace js
