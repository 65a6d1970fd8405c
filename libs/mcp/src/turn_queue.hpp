#pragma once
// TurnQueue: the long-run lane's waiting room. Each session's jobs wait in a
// queue of their own, and the sessions with jobs waiting take turns: the
// lane takes the first job of the session whose turn it is, and that
// session goes to the back of the line if it still has jobs waiting. A
// session that starts waiting joins at the back, so its job waits at most
// one turn per other session with jobs waiting, however many jobs those
// sessions queued.
//
// Not thread-safe: the lane guards it with its own mutex.

#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "mcp/call_lane.hpp"

namespace mcp::detail {

class TurnQueue {
public:
    using Job = std::move_only_function<void()>;

    explicit TurnQueue(LaneLimits limits) : m_limits(limits) {}
    TurnQueue(const TurnQueue&) = delete;
    TurnQueue& operator=(const TurnQueue&) = delete;

    // Queues `job` behind the jobs `session` has waiting, charging `bytes`
    // to the waiting room. Refused when `session` already has its limit of
    // jobs waiting, or when `bytes` would take the waiting room past its
    // limit; `job` is moved from only when it is queued.
    std::expected<void, LaneRefusal> push(std::string_view session, std::size_t bytes, Job& job);

    // The job whose turn it is, or none when nothing waits. Its bytes are
    // no longer charged.
    std::optional<Job> pop();

    bool empty() const { return m_turns.empty(); }
    std::size_t waiting() const { return m_waiting; }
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
    // Sessions with jobs waiting, the one whose turn it is first.
    std::list<SessionQueue> m_turns;
    // Each session of m_turns by name; the key views the list node's name,
    // which stays put while the node is in the list.
    std::unordered_map<std::string_view, std::list<SessionQueue>::iterator> m_by_session;
    std::size_t m_waiting = 0;
    std::size_t m_waiting_bytes = 0;
};

}  // namespace mcp::detail
