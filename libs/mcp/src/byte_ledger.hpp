#pragma once
// ByteLedger: the bytes charged against the long-run lane's waiting limit.
// Two kinds of holders share it: the runs waiting for their turn (charged by
// the TurnQueue under the lane's lock) and the bodies of requests still being
// read (charged by the transports' connections, on I/O threads). One atomic
// counter, so a charge either fits under the limit whole or is not made, and
// the sum never passes the limit whoever charges.

#include <atomic>
#include <cstddef>

namespace mcp::detail {

class ByteLedger {
public:
    explicit ByteLedger(std::size_t limit) : m_limit(limit) {}
    ByteLedger(const ByteLedger&) = delete;
    ByteLedger& operator=(const ByteLedger&) = delete;

    // Adds `bytes` when the total stays within the limit; false, and nothing
    // added, otherwise.
    bool try_charge(std::size_t bytes) {
        std::size_t charged = m_charged.load(std::memory_order_relaxed);
        do {
            if (bytes > m_limit || charged > m_limit - bytes) return false;
        } while (!m_charged.compare_exchange_weak(charged, charged + bytes, std::memory_order_relaxed));
        return true;
    }

    // Gives back bytes that an earlier charge added.
    void release(std::size_t bytes) { m_charged.fetch_sub(bytes, std::memory_order_relaxed); }

    std::size_t charged() const { return m_charged.load(std::memory_order_relaxed); }
    std::size_t limit() const { return m_limit; }

private:
    const std::size_t m_limit;
    std::atomic<std::size_t> m_charged{0};
};

}  // namespace mcp::detail
