// A joinable POSIX thread with an explicit stack size: std::thread offers
// no way to choose one.
//
// Every script run takes a thread with the engine's 64 MiB stack. The C
// library keeps no stack that large for reuse, so each thread would map a
// fresh one and unmap it on exit, and the unmap interrupts every processor
// the process runs on to flush its address translations. A long-lived
// server pays that on each call; so the stacks are mapped here, kept after
// their thread ends and handed to the next thread of the same size. A kept
// stack gives its deep pages back to the system (a run that recursed deeply
// must not leave its stack resident while idle); the shallow pages that
// every run touches stay mapped.

#include "base/every_run_code.hpp"
#include "base/mapped_blocks.hpp"
#include "runtime/stack_thread.hpp"

#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <vector>

namespace js {

namespace {

void* call_function(void* argument) {
    (*static_cast<const std::function<void()>*>(argument))();
    return nullptr;
}

// Below the stack, never mapped readable: an overrun faults instead of
// writing into whatever lies below.
constexpr std::size_t k_guard_bytes = std::size_t{64} << 10;
// The top of a kept stack that stays resident between runs.
constexpr std::size_t k_kept_resident_bytes = std::size_t{1} << 20;
// Kept stacks are address space, mostly not resident; a bound keeps a burst
// of concurrent runs from holding its peak of them forever.
constexpr std::size_t k_max_kept_stacks = 64;

struct Stack {
    void* mapping = nullptr;  // guard included
    std::size_t mapping_bytes = 0;
    std::size_t stack_bytes = 0;

    void* stack_low() const { return static_cast<char*>(mapping) + k_guard_bytes; }
};

std::mutex g_kept_mutex;
std::vector<Stack>& kept_stacks() {
    // Never destroyed: threads may still end while the process exits.
    static auto* stacks = new std::vector<Stack>();
    return *stacks;
}

std::expected<Stack, int> take_stack(std::size_t stack_bytes) {
    {
        std::lock_guard lock(g_kept_mutex);
        std::vector<Stack>& kept = kept_stacks();
        // The most recently kept first: its top pages are still resident.
        for (std::size_t i = kept.size(); i-- > 0;) {
            if (kept[i].stack_bytes != stack_bytes) continue;
            Stack found = kept[i];
            kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(i));
            return found;
        }
    }
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t rounded = (stack_bytes + page - 1) / page * page;
    Stack stack{nullptr, rounded + k_guard_bytes, rounded};
    stack.mapping = mmap(nullptr, stack.mapping_bytes, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (stack.mapping == MAP_FAILED) return std::unexpected(errno);
    if (mprotect(stack.mapping, k_guard_bytes, PROT_NONE) != 0) {
        const int error = errno;
        munmap(stack.mapping, stack.mapping_bytes);
        return std::unexpected(error);
    }
    return stack;
}

void keep_stack(const Stack& stack) {
    // The stack grows down from its top: everything below the kept top goes
    // back to the system. Untouched pages cost nothing to give back.
    if (stack.stack_bytes > k_kept_resident_bytes)
        madvise(stack.stack_low(), stack.stack_bytes - k_kept_resident_bytes, MADV_DONTNEED);
    {
        std::lock_guard lock(g_kept_mutex);
        std::vector<Stack>& kept = kept_stacks();
        if (kept.size() < k_max_kept_stacks) {
            kept.push_back(stack);
            return;
        }
    }
    munmap(stack.mapping, stack.mapping_bytes);
}

// Each run's thread allocates from a C-library arena that outlives it. By
// default the library hands an arena's free top back to the system once it
// passes 128 KiB, so the next run on that arena faults its pages in again
// (most of an empty run's time), and it maps every block from 128 KiB up
// afresh and unmaps it on release. Keeping a few MiB per arena makes those
// pages reusable by later runs. Set once, before the first engine thread.
void tune_allocator_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_TRIM_THRESHOLD, 16 << 20);
        mallopt(M_MMAP_THRESHOLD, static_cast<int>(k_mapped_block_bytes));
    });
}

}  // namespace

VARN_EVERY_RUN std::expected<void, int> run_with_stack(std::size_t stack_bytes, const std::function<void()>& fn) {
    tune_allocator_once();
    std::expected<Stack, int> stack = take_stack(stack_bytes);
    if (!stack) return std::unexpected(stack.error());
    pthread_attr_t attributes;
    if (const int error = pthread_attr_init(&attributes); error != 0) {
        keep_stack(*stack);
        return std::unexpected(error);
    }
    int error = pthread_attr_setstack(&attributes, stack->stack_low(), stack->stack_bytes);
    pthread_t thread{};
    if (error == 0) {
        error = pthread_create(&thread, &attributes, call_function,
                               const_cast<void*>(static_cast<const void*>(&fn)));
    }
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        keep_stack(*stack);
        return std::unexpected(error);
    }
    // Joining cannot fail for a joinable thread we created and have not
    // joined or detached. Once joined, nothing runs on the stack any more.
    pthread_join(thread, nullptr);
    keep_stack(*stack);
    return {};
}

}  // namespace js
