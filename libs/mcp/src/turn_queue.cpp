/*
 * Queues jobs per session and hands them out one session at a time. push finds or creates the
 * session's entry and charges the job's bytes; pop takes the front session's oldest job, returns
 * its bytes, then drops that session or moves it to the back. The list holds the order, the map
 * finds entries in it, and both must change together.
 */
#include "turn_queue.hpp"

#include <utility>

namespace mcp::detail {

TurnQueue::TurnQueue(LaneLimits limits) : TurnQueue(limits, std::make_shared<ByteLedger>(limits.waiting_bytes)) {}

TurnQueue::TurnQueue(LaneLimits limits, std::shared_ptr<ByteLedger> ledger)
    : m_limits(limits), m_ledger(std::move(ledger)) {}

// Jobs still queued give their bytes back: the ledger may outlive the queue.
TurnQueue::~TurnQueue() { m_ledger->release(m_waiting_bytes); }

std::expected<void, LaneRefusal> TurnQueue::push(std::string_view session, std::size_t bytes, Job& job) {
    auto found = m_by_session.find(session);
    const std::size_t queued = found == m_by_session.end() ? 0 : found->second->jobs.size();
    // Checked before the ledger, so this refusal has no charge to undo.
    if (queued >= m_limits.waiting_runs_per_session)
        return std::unexpected(LaneRefusal{LaneRefusal::Limit::SessionRuns, m_limits.waiting_runs_per_session});
    if (!m_ledger->try_charge(bytes))
        return std::unexpected(LaneRefusal{LaneRefusal::Limit::WaitingBytes, m_ledger->limit()});

    try {
        if (found == m_by_session.end()) {
            m_turns.push_back(SessionQueue{std::string(session), {}});
            auto node = std::prev(m_turns.end());
            // The key must view the node's own string, since the caller's session text may not
            // outlive this call.
            found = m_by_session.emplace(std::string_view(node->session), node).first;
        }
        found->second->jobs.push_back(Waiting{std::move(job), bytes});
    } catch (...) {
        m_ledger->release(bytes);  // out of memory: the job was not queued
        throw;
    }
    ++m_waiting;
    m_waiting_bytes += bytes;
    return {};
}

std::optional<TurnQueue::Job> TurnQueue::pop() {
    if (m_turns.empty()) return std::nullopt;
    auto turn = m_turns.begin();
    Waiting next = std::move(turn->jobs.front());
    turn->jobs.pop_front();
    --m_waiting;
    m_waiting_bytes -= next.bytes;
    m_ledger->release(next.bytes);
    if (turn->jobs.empty()) {
        // Erased before the node, because the map key views the string that node owns.
        m_by_session.erase(std::string_view(turn->session));
        m_turns.erase(turn);
    } else {
        // Splicing relinks the node without moving it, so the map's iterator and key stay valid.
        m_turns.splice(m_turns.end(), m_turns, turn);
    }
    return std::move(next.job);
}

}  // namespace mcp::detail
