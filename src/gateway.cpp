#include "gateway.hpp"

#include <cstdint>
#include <thread>

namespace varn {

// The idle checkpointer's state. Its lock is taken last: a commit notes
// itself while holding the audit lock, and the checkpoint takes the audit
// lock only after letting this one go.
struct Gateway::IdleCheckpoint {
    std::chrono::milliseconds quiet;
    std::mutex lock;
    std::condition_variable wake;
    std::uint64_t committed = 0;  // records committed so far; guarded by `lock`
    std::uint64_t settled = 0;    // `committed` as of the last checkpoint; guarded by `lock`
    bool stopping = false;        // guarded by `lock`
    std::thread thread;

    // Waits for a commit, then for a quiet spell after the last one, then
    // checkpoints; until the gateway goes.
    void run(Gateway& gateway) {
        std::unique_lock held(lock);
        while (true) {
            wake.wait(held, [&] { return stopping || committed != settled; });
            std::uint64_t seen = 0;
            do {
                seen = committed;
                if (wake.wait_for(held, quiet, [&] { return stopping; })) return;
            } while (committed != seen);
            held.unlock();
            const bool copied = gateway.checkpoint_without_waiting();
            held.lock();
            if (copied) settled = seen;
        }
    }
};

Gateway::Gateway(CapabilitySet granted, AuditLog audit) : m_granted(granted), m_audit(std::move(audit)) {}

Gateway::~Gateway() {
    if (!m_idle) return;
    {
        std::lock_guard held(m_idle->lock);
        m_idle->stopping = true;
    }
    m_idle->wake.notify_one();
    m_idle->thread.join();
}

Result<void> Gateway::checkpoint() {
    auto guard = m_audit_lock.lock();
    return m_audit.checkpoint();
}

bool Gateway::checkpoint_without_waiting() {
    // Not the waiting kind: the next call's record must not queue behind a
    // checkpoint that waits for another process's long read.
    auto guard = m_audit_lock.lock();
    auto copied = m_audit.checkpoint_now();
    return copied && *copied;
}

void Gateway::checkpoint_when_idle(std::chrono::milliseconds quiet) {
    m_idle = std::make_unique<IdleCheckpoint>();
    m_idle->quiet = quiet;
    m_idle->thread = std::thread([this] { m_idle->run(*this); });
}

void Gateway::note_commits(std::size_t count) {
    if (!m_idle || count == 0) return;
    bool was_settled = false;
    {
        std::lock_guard held(m_idle->lock);
        was_settled = m_idle->committed == m_idle->settled;
        m_idle->committed += count;
    }
    // Only the wait for a first commit needs waking; the quiet spell is
    // measured from the count, not from wake-ups.
    if (was_settled) m_idle->wake.notify_one();
}

std::string refusal_reason(const CapabilityDecision& refusal) {
    switch (refusal.kind) {
    case CapabilityDecision::Kind::UnknownTool: return "tool_not_allowlisted";
    case CapabilityDecision::Kind::MissingCapability:
        return "missing_capability:" + std::string(refusal.missing.as_str());
    case CapabilityDecision::Kind::Allowed: break;
    }
    return {};
}

void Gateway::register_tool(std::string name, std::span<const Capability> capabilities) {
    m_tools.insert_or_assign(std::move(name), CapabilitySet::of(capabilities));
}

CapabilityDecision Gateway::check(std::string_view tool, CapabilitySet given) const {
    auto it = m_tools.find(std::string(tool));
    if (it == m_tools.end()) return {CapabilityDecision::Kind::UnknownTool};
    // The set iterates in capability order, so the smallest missing one wins.
    for (Capability c : it->second)
        if (!given.contains(c)) return {CapabilityDecision::Kind::MissingCapability, c};
    return {CapabilityDecision::Kind::Allowed};
}

// Group commit: the first caller to find no commit under way takes the
// queue as it stands and writes it; callers arriving meanwhile wait, and one
// of them writes the next group. Each caller returns only once its own record
// is committed, or with the error that kept it out.
Result<void> Gateway::record(const AuditEntry& entry) {
    PendingRecord mine{&entry, std::nullopt};
    std::unique_lock queue(m_queue_lock);
    m_queue.push_back(&mine);
    m_committed.wait(queue, [&] { return mine.outcome.has_value() || !m_committing; });
    if (mine.outcome) return std::move(*mine.outcome);

    m_committing = true;
    std::vector<PendingRecord*> group;
    group.swap(m_queue);
    queue.unlock();
    try {
        commit_group(group);
    } catch (...) {
        queue.lock();
        for (PendingRecord* pending : group)
            if (!pending->outcome) pending->outcome = std::unexpected(Error::plain("audit append failed"));
        m_committing = false;
        m_committed.notify_all();
        throw;
    }
    queue.lock();
    m_committing = false;
    m_committed.notify_all();
    return std::move(*mine.outcome);
}

void Gateway::commit_group(std::vector<PendingRecord*>& group) {
    auto guard = m_audit_lock.lock();
    if (group.size() > 1) {
        std::vector<const AuditEntry*> entries;
        entries.reserve(group.size());
        for (const PendingRecord* pending : group) entries.push_back(pending->entry);
        if (m_audit.append_all(entries)) {
            note_commits(group.size());
            std::lock_guard queue(m_queue_lock);
            for (PendingRecord* pending : group) pending->outcome.emplace();
            return;
        }
        // The group's transaction stored nothing; one at a time, so that each
        // call gets its own outcome.
    }
    for (PendingRecord* pending : group) {
        auto appended = m_audit.append(*pending->entry);
        Result<void> outcome;
        if (!appended) outcome = std::unexpected(std::move(appended).error());
        else note_commits(1);
        std::lock_guard queue(m_queue_lock);
        pending->outcome = std::move(outcome);
    }
}

}  // namespace varn
