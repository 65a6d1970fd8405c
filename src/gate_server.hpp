#pragma once
// The gate as the MCP server sees it: the one McpHandler. It answers
// tools/list from its registry and runs every tools/call through the
// pipeline that decides, contains or executes, and records the call. One gate
// serves every session of a run; its mutable parts sit behind named locks,
// taken in a fixed order: budget, then workflow or taint; the audit lock only
// after the budget lock is released; session pushes only after the audit
// lock is released.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "approvers.hpp"
#include "budget.hpp"
#include "caller_identity.hpp"
#include "egress.hpp"
#include "gateway.hpp"
#include "json/json.hpp"
#include "mcp/handler.hpp"
#include "mcp/tools.hpp"
#include "poison_mutex.hpp"
#include "profiles.hpp"
#include "role_policy.hpp"
#include "tool_registry.hpp"
#include "workspace.hpp"

namespace varn {

// A sanctioned workflow installed in the gate: a started statechart whose
// events are tool names. The gate calls it only under the workflow lock.
class Workflow {
public:
    virtual ~Workflow() = default;
    // The current state's id, or "unknown".
    virtual std::string current_state_name() const = 0;
    // Queues the event and runs the chart until it is stable; false when the
    // run failed (the chart stays wherever the failed run left it).
    virtual bool fire(std::string_view event) = 0;
};

// Where decision notifications go: the Streamable HTTP session table. The
// outcome of a push is not the gate's concern.
class NotificationSink {
public:
    virtual ~NotificationSink() = default;
    virtual void push(const std::string& session_id, mcp::McpMethod method, json::JsonValue params) = 0;
};

class GateServer final : public mcp::McpHandler {
public:
    GateServer(std::unique_ptr<Gateway> gateway, std::vector<ToolDescriptor> tools, std::filesystem::path workspace_root,
               EgressPolicy egress, std::unique_ptr<Approver> approver);

    // Builders, used during assembly before the gate serves anyone.
    GateServer& with_workflow(std::unique_ptr<Workflow> workflow);
    GateServer& with_role_policy(RolePolicy policy);
    GateServer& with_session_table(std::shared_ptr<NotificationSink> sink);
    GateServer& with_budget(Budget budget);
    GateServer& with_max_profile(const Profile* ceiling);
    GateServer& with_fetcher(std::unique_ptr<HttpFetcher> fetcher);

    std::expected<json::JsonValue, mcp::McpWireError> handle_request(mcp::McpMethod method,
                                                                     json::JsonValue params) override;
    std::expected<json::JsonValue, mcp::McpWireError> handle_request_for(const mcp::RequestContext& context,
                                                                         mcp::McpMethod method,
                                                                         json::JsonValue params) override;

    // Script runs go to the long-run lane: a tools/call of run_code that the
    // capability decision allows and no workflow intercepts. Everything else,
    // refusals of run_code included, is answered by the workers.
    mcp::CallLane lane_for(const mcp::RequestContext& context, mcp::McpMethod method,
                           const json::JsonValue& params) const override;

    // A script run that the long-run lane would not queue: contained without
    // running, recorded like any refusal, and answered with a text that
    // names the limit.
    std::expected<json::JsonValue, mcp::McpWireError> refuse_request(const mcp::RequestContext& context,
                                                                     mcp::McpMethod method,
                                                                     const json::JsonValue& params,
                                                                     const mcp::LaneRefusal& refusal) override;

    // The per-request entry shared by both slots.
    std::expected<json::JsonValue, mcp::McpWireError> handle(const mcp::RequestContext& context, mcp::McpMethod method,
                                                             json::JsonValue params);

    // Runs one allowed, budgeted call; no gate lock is held, so calls of
    // other sessions proceed while it runs.
    std::pair<mcp::CallToolResult, std::string> execute_tool(std::string_view tool, const json::JsonValue& arguments);

    // The capabilities a caller is decided on, never beyond the ceiling of
    // `with_max_profile`, whoever the caller is.
    CapabilitySet capabilities_for(const CallerIdentity& identity) const;

    Gateway& gateway() { return *m_gateway; }
    const std::filesystem::path& workspace_root() const { return m_workspace_root; }
    const std::vector<ToolDescriptor>& tools() const { return m_tools; }
    const Approver& approver() const { return *m_approver; }
    const EgressPolicy& egress() const { return m_egress; }
    const Profile* max_profile() const { return m_max_profile; }
    const std::optional<RolePolicy>& role_policy() const { return m_role_policy; }
    bool has_workflow() const { return m_workflow != nullptr; }
    // Budget limits, for assembly checks and tests.
    Budget budget_snapshot();

    // An orderly stop of the server. From now on a tools/call is answered
    // with an error and neither runs nor is recorded; then this waits until
    // every call already under way has been answered, and so recorded, or
    // until `deadline` or `cut_stop_short`. Gives the number of calls still
    // under way.
    std::size_t stop_calls(std::chrono::steady_clock::time_point deadline);
    // Ends the wait of `stop_calls` now; from any thread.
    void cut_stop_short();
    // After `stop_calls`: records every call still running its tool as
    // failed, with a reason that names the stop, and ends the script runs
    // among them, so that each is answered with a text saying so instead of
    // its result, and recorded once. Gives the number recorded; a record
    // that fails is a notice on standard error.
    std::size_t cut_running_calls();
    // Waits until no call is under way, or until `deadline`; gives the
    // number still under way.
    std::size_t wait_for_calls(std::chrono::steady_clock::time_point deadline);
    // Calls under way that have no record and none being written.
    std::size_t unrecorded_calls();

    // A call under way, from its params on; `running` once its tool runs.
    struct CallUnderWay {
        std::string tool;
        std::string principal;
        bool running = false;
        bool recorded = false;  // its own record is being written
        bool cut = false;       // recorded as cut by the stop instead
    };

private:
    bool enter_call();
    void leave_call();
    // Marks the call as running its tool; false when the stop cut it first.
    bool start_running(CallUnderWay& call);
    // Claims the call's record for the call itself; false when the stop
    // recorded it as cut.
    bool claim_record(CallUnderWay& call);
    // `run` counted among the calls under way; refused once stopping.
    template <class Run>
    std::expected<json::JsonValue, mcp::McpWireError> within_call(Run&& run);
    // Steps 7 and 8 of a call that has been decided: the record, then the
    // session's notification; the answer is the result, or InternalError
    // when the record failed.
    std::expected<json::JsonValue, mcp::McpWireError> record_and_answer(const mcp::RequestContext& context,
                                                                        const std::string& tool,
                                                                        const std::string& decision,
                                                                        const std::string& outcome,
                                                                        const std::string& reason,
                                                                        const mcp::CallToolResult& result);

    mcp::CallToolResult call_tool(const mcp::RequestContext& context, const mcp::CallToolParams& params,
                                  CallUnderWay& under_way, std::string& decision, std::string& outcome,
                                  std::string& reason);

    PoisonMutex m_workflow_lock{"workflow mutex"};
    std::unique_ptr<Workflow> m_workflow;  // guarded by m_workflow_lock
    std::optional<RolePolicy> m_role_policy;
    std::vector<ToolDescriptor> m_tools;
    json::JsonValue m_tools_list;  // tools/list answer, built once
    std::filesystem::path m_workspace_root;
    std::unique_ptr<Gateway> m_gateway;
    GuardedFiles m_guarded;  // the gateway's audit trail; never written by a tool
    EgressPolicy m_egress;
    std::unique_ptr<Approver> m_approver;
    std::unique_ptr<HttpFetcher> m_fetcher;
    PoisonMutex m_taint_lock{"taint mutex poisoned"};
    TaintGuard m_taint;  // guarded by m_taint_lock
    PoisonMutex m_budget_lock{"budget mutex poisoned"};
    Budget m_budget;  // guarded by m_budget_lock
    const Profile* m_max_profile = nullptr;
    std::shared_ptr<NotificationSink> m_session_table;

    // Calls under way, for an orderly stop. The lock is taken alone, as a
    // call begins and as it ends, and by the stop.
    std::mutex m_calls_lock;
    std::condition_variable m_calls_changed;
    std::size_t m_calls_running = 0;  // guarded by m_calls_lock
    bool m_calls_stopped = false;     // guarded by m_calls_lock
    bool m_stop_cut = false;          // guarded by m_calls_lock
    std::list<CallUnderWay*> m_under_way;  // guarded by m_calls_lock
    bool m_running_cut = false;            // guarded by m_calls_lock: no tool starts any more
};

// Wall-clock readings as the pipeline uses them (0 before the epoch).
std::uint64_t now_unix_seconds();
std::int64_t now_unix_millis();

}  // namespace varn
