#pragma once
// The decision core inside the gate: which capabilities each governed tool
// requires, which the deployment grants by default, and the audit store that
// records every decision.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "audit.hpp"
#include "error.hpp"
#include "poison_mutex.hpp"
#include "profiles.hpp"

namespace varn {

struct CapabilityDecision {
    enum class Kind { Allowed, UnknownTool, MissingCapability };
    Kind kind = Kind::Allowed;
    Capability missing = Capability::FsRead;  // MissingCapability only

    bool allowed() const { return kind == Kind::Allowed; }
    friend bool operator==(const CapabilityDecision&, const CapabilityDecision&) = default;
};

// "tool_not_allowlisted" or "missing_capability:<capability>".
std::string refusal_reason(const CapabilityDecision& refusal);

class Gateway {
public:
    Gateway(CapabilitySet granted, AuditLog audit);
    ~Gateway();
    Gateway(const Gateway&) = delete;
    Gateway& operator=(const Gateway&) = delete;

    // Registering a name again replaces its set.
    void register_tool(std::string name, std::span<const Capability> capabilities);

    // Reads only; safe from any thread once assembly is over.
    CapabilityDecision check(std::string_view tool, CapabilitySet given) const;

    // Appends under the audit lock; the stored record is not returned. The
    // record is durable when this returns. Calls that arrive while another
    // call's commit is under way are written together in the next
    // transaction, in arrival order: one commit for the group.
    Result<void> record(const AuditEntry& entry);

    // Copies the audit store's write-ahead log into the database file under
    // the audit lock, so that the file alone holds every record committed
    // so far (AuditLog::checkpoint).
    Result<void> checkpoint();

    // From now on, a thread of the gateway's checkpoints once records have
    // been committed and none has followed for `quiet`, so that the database
    // file alone catches up with the trail shortly after a burst of calls.
    // That checkpoint waits for no other connection; one that could not copy
    // everything is tried again after the next quiet spell.
    // Called once, during assembly; the thread ends with the gateway.
    void checkpoint_when_idle(std::chrono::milliseconds quiet);

    CapabilitySet granted() const { return m_granted; }
    void grant(CapabilitySet more) { m_granted = m_granted | more; }
    // Direct access for callers that hold no other gate lock (demos, tests).
    template <class F>
    auto with_audit(F&& f) {
        auto guard = m_audit_lock.lock();
        return f(m_audit);
    }

private:
    struct PendingRecord {
        const AuditEntry* entry;
        std::optional<Result<void>> outcome;  // set by the call that commits it
    };
    void commit_group(std::vector<PendingRecord*>& group);
    void note_commits(std::size_t count);
    bool checkpoint_without_waiting();

    struct IdleCheckpoint;

    std::unordered_map<std::string, CapabilitySet> m_tools;
    CapabilitySet m_granted;
    PoisonMutex m_audit_lock{"audit mutex poisoned"};
    AuditLog m_audit;  // guarded by m_audit_lock

    std::mutex m_queue_lock;
    std::condition_variable m_committed;
    std::vector<PendingRecord*> m_queue;  // guarded by m_queue_lock
    bool m_committing = false;            // guarded by m_queue_lock

    // Last, so that its thread is stopped before anything it uses goes.
    std::unique_ptr<IdleCheckpoint> m_idle;
};

}  // namespace varn
