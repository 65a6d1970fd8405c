#pragma once
// Tracked blocks: the buffers of a run's value vectors, and the payloads of
// its errors.
//
// The collector can run while code below it holds values in vectors of its
// own (argument lists being evaluated, a spread being collected) or in an
// error on its way through a finally block: values no record names. So
// every buffer of a container of JsValue, and every EngineError's payload,
// is allocated through here and, while a memory account is open on the
// thread, listed on that account; the collector scans the run's listed
// blocks as roots. A block that belongs to a record the collector frees
// only keeps what it names alive until the next collection.
//
// A buffer is listed on the account open when it was made, and leaves the
// list when freed (on the run's thread, as every value of a run is) or when
// the account closes; buffers made with no account open are never listed.

#include <cstddef>
#include <cstdint>

namespace js::memory {

struct Account;

struct TrackedBlock {
    TrackedBlock* prev;
    TrackedBlock* next;
    Account* owner;
    std::size_t bytes;
};
static_assert(sizeof(TrackedBlock) % alignof(std::max_align_t) == 0);

void* tracked_allocate(std::size_t bytes);
void tracked_deallocate(void* data) noexcept;

}  // namespace js::memory
