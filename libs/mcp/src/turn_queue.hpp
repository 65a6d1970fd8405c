#pragma once
// TurnQueue: the long-run lane's waiting room. Each session's jobs wait in a
// queue of their own, and the sessions with jobs waiting take turns: the
// lane takes the first job of the session whose turn it is, and that
// session goes to the back of the line if it still has jobs waiting. A
// session that starts waiting joins at the back, so its job waits at most
// one turn per other session with jobs waiting, however many jobs those
// sessions queued.
//
// Not thread-safe: the lane guards it with its own mutex. The bytes of the
// waiting jobs go to a ByteLedger, which bodies being read may share.

#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "byte_ledger.hpp"
#include "mcp/call_lane.hpp"

namespace mcp::detail {

class TurnQueue {
public:
    using Job = std::move_only_function<void()>;

    // Charges the waiting jobs to a ledger of its own, whose limit is
    // `limits.waiting_bytes`.
    explicit TurnQueue(LaneLimits limits);
    // Charges them to `ledger`, whose limit then bounds the bytes.
    TurnQueue(LaneLimits limits, std::shared_ptr<ByteLedger> ledger);
    ~TurnQueue();
    TurnQueue(const TurnQueue&) = delete;
    TurnQueue& operator=(const TurnQueue&) = delete;

    // Queues `job` behind the jobs `session` has waiting, charging `bytes`
    // to the ledger. Refused when `session` already has its limit of jobs
    // waiting, or when `bytes` would take the ledger past its limit; `job`
    // is moved from only when it is queued.
    std::expected<void, LaneRefusal> push(std::string_view session, std::size_t bytes, Job& job);

    // The job whose turn it is, or none when nothing waits. Its bytes are
    // given back to the ledger.
    std::optional<Job> pop();

    bool empty() const { return m_turns.empty(); }
    std::size_t waiting() const { return m_waiting; }
    // Bytes of the jobs waiting here, not of others sharing the ledger.
    std::size_t waiting_bytes() const { return m_waiting_bytes; }

private:
    struct Waiting {
        Job job;
        std::size_t bytes;
    };
    struct SessionQueue {
        std::string session;
        std::deque<Waiting> jobs;  // never empty while the queue is in m_turns
    };

    LaneLimits m_limits;
    std::shared_ptr<ByteLedger> m_ledger;
    // Sessions with jobs waiting, the one whose turn it is first.
    std::list<SessionQueue> m_turns;
    // Each session of m_turns by name; the key views the list node's name,
    // which stays put while the node is in the list.
    std::unordered_map<std::string_view, std::list<SessionQueue>::iterator> m_by_session;
    std::size_t m_waiting = 0;
    std::size_t m_waiting_bytes = 0;
};

}  // namespace mcp::detail
