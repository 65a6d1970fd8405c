/*
 * Answers tool requests: a call passes the capability check, the budget and, if installed, the
 * workflow before its tool runs, and its audit record is written before the result goes out. Calls
 * run concurrently, so the budget, the workflow and the taint memory each have their own lock,
 * while one more lock guards the running count, the list of calls under way and the stop flags. A
 * stop works in stages: refuse new calls and wait, then cut and record those still running, then
 * wait for the rest to leave. Flags on each listed call settle whether its own thread or the stop
 * writes the record.
 */
#include "gate_server.hpp"

#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

#include "anchor.hpp"
#include "tools.hpp"

namespace varn {

std::uint64_t now_unix_seconds() {
    auto d = std::chrono::system_clock::now().time_since_epoch();
    auto s = std::chrono::duration_cast<std::chrono::seconds>(d).count();
    // A clock set before 1970 gives a negative count, which the cast would turn into a huge
    // number: -1 would become 18446744073709551615. Such times count as 0.
    return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

std::int64_t now_unix_millis() {
    auto d = std::chrono::system_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    return ms < 0 ? 0 : ms;
}

GateServer::GateServer(std::unique_ptr<Gateway> gateway, std::vector<ToolDescriptor> tools,
                       std::filesystem::path workspace_root, EgressPolicy egress, std::unique_ptr<Approver> approver)
    : m_tools(std::move(tools)),
      m_workspace_root(std::move(workspace_root)),
      m_gateway(std::move(gateway)),
      m_egress(std::move(egress)),
      m_approver(std::move(approver)),
      m_fetcher(std::make_unique<NoFetcher>()) {
    // The answer to tools/list is built once here, since the tools do not change after
    // construction.
    mcp::ListToolsResult list;
    for (const auto& t : m_tools) list.tools.push_back(mcp::ToolInfo{t.name, t.description, t.input_schema});
    m_tools_list = list.to_value();
    // This reads the member, because the constructor's parameter is already moved from. The audit
    // file's name and its anchor path are kept so that write_file can be given them on each call.
    m_guarded = m_gateway->with_audit([](AuditLog& log) {
        return GuardedFiles::audit_trail(log.file_name(), anchor_file_path_for(log.path()));
    });
}

GateServer& GateServer::with_workflow(std::unique_ptr<Workflow> workflow) {
    auto guard = m_workflow_lock.lock();
    m_workflow = std::move(workflow);
    return *this;
}

GateServer& GateServer::with_role_policy(RolePolicy policy) {
    m_role_policy = std::move(policy);
    return *this;
}

GateServer& GateServer::with_session_table(std::shared_ptr<NotificationSink> sink) {
    m_session_table = std::move(sink);
    return *this;
}

GateServer& GateServer::with_budget(Budget budget) {
    auto guard = m_budget_lock.lock();
    m_budget = std::move(budget);
    return *this;
}

GateServer& GateServer::with_max_profile(const Profile* ceiling) {
    // Only the pointer is kept, so the profile must outlive the server. A null pointer means no
    // ceiling.
    m_max_profile = ceiling;
    return *this;
}

GateServer& GateServer::with_fetcher(std::unique_ptr<HttpFetcher> fetcher) {
    m_fetcher = std::move(fetcher);
    return *this;
}

bool GateServer::enter_call() {
    // The flag is tested and the count raised under one lock, so a call is either counted before a
    // stop begins, and waited for, or refused. Each true result needs one matching leave_call.
    std::lock_guard held(m_calls_lock);
    if (m_calls_stopped) return false;
    ++m_calls_running;
    return true;
}

void GateServer::leave_call() {
    {
        std::lock_guard held(m_calls_lock);
        --m_calls_running;
        // Only the last call out wakes the waiters, and only once a stop has begun. A
        // wait_for_calls without an earlier stop_calls would therefore not be woken by it and
        // could sleep until its deadline.
        if (m_calls_running != 0 || !m_calls_stopped) return;
    }
    m_calls_changed.notify_all();
}

std::size_t GateServer::stop_calls(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock held(m_calls_lock);
    m_calls_stopped = true;
    // The stop flag stays set however the wait ends, so later calls are still refused. A result of
    // 0 means that every call has left; more means that the deadline passed or the wait was cut
    // short. The cut flag is never cleared, so a cut that comes before the stop ends this wait at
    // once.
    m_calls_changed.wait_until(held, deadline, [&] { return m_calls_running == 0 || m_stop_cut; });
    return m_calls_running;
}

void GateServer::cut_stop_short() {
    {
        std::lock_guard held(m_calls_lock);
        m_stop_cut = true;
    }
    m_calls_changed.notify_all();
}

namespace {

// The record of a call that the stop cut while its tool ran.
constexpr std::string_view k_stop_cut_reason = "server_stop:still running when the server stopped";

}  // namespace

// The last gate before a tool runs. It shares its lock with cut_running_calls, so a call is either
// marked running in time for the cut to see it, or finds the cut already made and must not start
// its tool.
bool GateServer::start_running(CallUnderWay& call) {
    std::lock_guard held(m_calls_lock);
    if (m_running_cut) return false;
    call.running = true;
    return true;
}

// Whoever takes the lock first owns the record. If the cut came first, the call's own thread gets
// false and must not write one; if this came first, the cut passes the call over. Without this, a
// tool that finishes during a stop could be recorded twice.
bool GateServer::claim_record(CallUnderWay& call) {
    std::lock_guard held(m_calls_lock);
    if (call.cut) return false;
    call.recorded = true;
    return true;
}

std::size_t GateServer::cut_running_calls() {
    // The names are copied because each listed object lives on the stack of its call's thread and
    // may be gone once the lock is released.
    std::vector<std::pair<std::string, std::string>> cut;  // tool, principal
    {
        std::lock_guard held(m_calls_lock);
        m_running_cut = true;
        for (CallUnderWay* call : m_under_way) {
            // A call that is not yet running will be turned back by start_running and recorded by
            // its own thread. One that has claimed its record is left to write it.
            if (!call->running || call->recorded || call->cut) continue;
            call->cut = true;
            cut.emplace_back(call->tool, call->principal);
        }
    }
    // The marks must be set before this. A call whose tool returns from here on finds itself cut
    // and does not record its result as an ordinary one.
    stop_sandboxed_runs();
    std::size_t recorded = 0;
    for (auto& [tool, principal] : cut) {
        AuditEntry entry{tool, "allow", "failed", std::string(k_stop_cut_reason), principal, now_unix_millis()};
        // A failed write is reported and not counted, and the loop goes on to the next call, so
        // the result can be lower than the number of calls cut.
        if (auto written = m_gateway->record(entry); !written) {
            std::fprintf(stderr, "varn: could not record the call of %s cut by the stop: %s\n", tool.c_str(),
                         written.error().display().c_str());
            continue;
        }
        ++recorded;
    }
    std::fflush(stderr);
    return recorded;
}

std::size_t GateServer::wait_for_calls(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock held(m_calls_lock);
    // Unlike the wait in stop_calls, this one is not ended by cut_stop_short: only an empty count
    // or the deadline ends it.
    m_calls_changed.wait_until(held, deadline, [&] { return m_calls_running == 0; });
    return m_calls_running;
}

std::size_t GateServer::unrecorded_calls() {
    std::lock_guard held(m_calls_lock);
    std::size_t count = 0;
    // A call counts as recorded from the moment it claims its record, which is before the write
    // itself. Calls turned away by refuse_request are never listed, so they do not show up here.
    for (const CallUnderWay* call : m_under_way) count += call->recorded || call->cut ? 0 : 1;
    return count;
}

template <class Run>
std::expected<json::JsonValue, mcp::McpWireError> GateServer::within_call(Run&& run) {
    if (!enter_call())
        return std::unexpected(mcp::McpWireError::internal_error("the server is stopping; the call was not run"));
    // The destructor lowers the count on every way out, an exception included. It is declared
    // after the refusal above, so a call that was never counted does not lower it.
    struct Leave {
        GateServer& gate;
        ~Leave() { gate.leave_call(); }
    } leave{*this};
    return run();
}

Budget GateServer::budget_snapshot() {
    auto guard = m_budget_lock.lock();
    return m_budget;
}

std::expected<json::JsonValue, mcp::McpWireError> GateServer::handle_request(mcp::McpMethod method, json::JsonValue params) {
    return handle(mcp::RequestContext{}, method, std::move(params));
}

std::expected<json::JsonValue, mcp::McpWireError> GateServer::handle_request_for(const mcp::RequestContext& context,
                                                                                 mcp::McpMethod method,
                                                                                 json::JsonValue params) {
    return handle(context, method, std::move(params));
}

mcp::CallLane GateServer::lane_for(const mcp::RequestContext& context, mcp::McpMethod method,
                                   const json::JsonValue& params) const {
    // A workflow is installed only during assembly, so it is read unlocked;
    // under one, a call is only an event for the chart and runs nothing.
    if (method != mcp::McpMethod::ToolsCall || m_workflow != nullptr) return mcp::CallLane::Worker;
    // Where decodable params carry the tool's name: the object form by key,
    // the array form by position. Params that do not decode are refused at
    // once on whichever lane.
    const json::JsonValue* name = nullptr;
    if (params.is_object()) {
        if (auto it = params.find("name"); it != params.end()) name = &*it;
    } else if (params.is_array() && !params.empty()) {
        name = &params[0];
    }
    if (name == nullptr || !name->is_string() || name->get_ref<const std::string&>() != "run_code")
        return mcp::CallLane::Worker;
    // A run_code call that would be denied ends quickly, so it does not take a place in the long
    // lane. This only picks the lane: call_tool makes the binding check again.
    return m_gateway->check("run_code", capabilities_for(context.identity)).allowed() ? mcp::CallLane::LongRun
                                                                                      : mcp::CallLane::Worker;
}

CapabilitySet GateServer::capabilities_for(const CallerIdentity& identity) const {
    // A caller without a subject gets what the gateway was granted, cut down to the ceiling. The
    // role policy and the claims play no part.
    if (identity.subject.empty())
        return m_max_profile ? m_gateway->granted() & m_max_profile->capability_set() : m_gateway->granted();
    if (m_role_policy) {
        auto caps = m_role_policy->capabilities_for(identity);
        // Role sets have no level to compare, so the ceiling is applied as an intersection: a role
        // keeps only what the ceiling also holds. Profiles from claims are compared by level
        // below, and one above the ceiling is replaced by it whole.
        if (m_max_profile) caps = caps & m_max_profile->capability_set();
        return caps;
    }
    const Profile* profile = &Profile::for_claims(identity);
    if (m_max_profile && m_max_profile->level < profile->level) profile = m_max_profile;
    return profile->capability_set();
}

std::expected<json::JsonValue, mcp::McpWireError> GateServer::handle(const mcp::RequestContext& context,
                                                                     mcp::McpMethod method, json::JsonValue params) {
    // Listing and ping are answered outside within_call, so they still work during a stop and are
    // not waited for.
    if (method == mcp::McpMethod::ToolsList) return m_tools_list;
    // Clients ping to check that the session is alive: the answer is empty.
    if (method == mcp::McpMethod::Ping) return json::JsonValue::object();
    if (method != mcp::McpMethod::ToolsCall) return std::unexpected(mcp::McpWireError::unknown_method(std::string(mcp::as_str(method))));

    return within_call([&]() -> std::expected<json::JsonValue, mcp::McpWireError> {
        // Step 1: params. Objects and arrays are read as records; anything
        // else is the record's invalid-type failure. Nothing is recorded.
        auto call = mcp::CallToolParams::from_value(params);
        if (!call) return std::unexpected(mcp::McpWireError::invalid_params("tools/call", call.error()));

        // Listed while under way, so that a stop can record it if it is
        // still running when the stop's grace ends.
        CallUnderWay under_way{call->name, context.identity.subject};
        // Takes the call off the list on every way out. It is declared after under_way and so is
        // destroyed first, which means the list never points to a dead object. List iterators stay
        // valid while other calls come and go.
        struct Listed {
            GateServer& gate;
            std::list<CallUnderWay*>::iterator at;
            ~Listed() {
                std::lock_guard held(gate.m_calls_lock);
                gate.m_under_way.erase(at);
            }
        } listed{*this, [&] {
                     std::lock_guard held(m_calls_lock);
                     return m_under_way.insert(m_under_way.end(), &under_way);
                 }()};

        std::string decision, outcome, reason;
        mcp::CallToolResult result = call_tool(context, *call, under_way, decision, outcome, reason);
        if (!claim_record(under_way))
            return tool_error(call->name +
                              " was cut by the server's stop while it ran: it is recorded as failed, and its result "
                              "is lost.")
                .to_value();
        return record_and_answer(context, call->name, decision, outcome, reason, result);
    });
}

std::expected<json::JsonValue, mcp::McpWireError> GateServer::refuse_request(const mcp::RequestContext& context,
                                                                             mcp::McpMethod method,
                                                                             const json::JsonValue& params,
                                                                             const mcp::LaneRefusal& refusal) {
    // Only allowed tools/call requests of run_code reach the lane; params
    // that do not read are refused as any call's would be.
    if (method != mcp::McpMethod::ToolsCall)
        return std::unexpected(mcp::McpWireError::unknown_method(std::string(mcp::as_str(method))));
    // Counted like a call that runs, so that a stop also waits for this record to be written.
    return within_call([&]() -> std::expected<json::JsonValue, mcp::McpWireError> {
        auto call = mcp::CallToolParams::from_value(params);
        if (!call) return std::unexpected(mcp::McpWireError::invalid_params("tools/call", call.error()));
        // Like a budget refusal: the capability allows the call, a bound on
        // resources contains it, and no budget is spent on it.
        const std::string reason = "queue_full:" + std::string(refusal.limit_name());
        const mcp::CallToolResult result =
            tool_error(call->name + " refused: " + refusal.text() +
                       " — this call was contained without running. Send it again once a run has ended.");
        return record_and_answer(context, call->name, "allow", "contained", reason, result);
    });
}

std::expected<json::JsonValue, mcp::McpWireError> GateServer::record_and_answer(const mcp::RequestContext& context,
                                                                                const std::string& tool,
                                                                                const std::string& decision,
                                                                                const std::string& outcome,
                                                                                const std::string& reason,
                                                                                const mcp::CallToolResult& result) {
    const std::string& principal = context.identity.subject;

    // Step 8: the notification is prepared before the record, sent after it.
    std::optional<json::JsonValue> notification;
    if (m_session_table && context.session_id) {
        bool warning = decision == "deny" || outcome == "contained";
        json::JsonValue data = {{"tool", tool},
                                {"decision", decision},
                                {"outcome", outcome},
                                {"reason", reason},
                                {"principal", principal}};
        notification = json::JsonValue{{"level", warning ? "warning" : "info"}, {"logger", "varn.gateway"}, {"data", data}};
    }

    AuditEntry entry{tool, decision, outcome, reason, principal, now_unix_millis()};
    // Without a record there is no answer: the caller gets an internal error in place of the
    // result, and no notification is sent.
    if (auto recorded = m_gateway->record(entry); !recorded)
        return std::unexpected(mcp::McpWireError::internal_error("audit write failed: " + recorded.error().display()));

    if (notification) m_session_table->push(*context.session_id, mcp::McpMethod::NotificationsMessage, std::move(*notification));
    return result.to_value();
}

mcp::CallToolResult GateServer::call_tool(const mcp::RequestContext& context, const mcp::CallToolParams& params,
                                          CallUnderWay& under_way, std::string& decision, std::string& outcome,
                                          std::string& reason) {
    const std::string& tool = params.name;
    // Steps 2-3: the capability decision takes no lock.
    auto caps = capabilities_for(context.identity);
    auto check = m_gateway->check(tool, caps);
    // A denied call returns before the budget check, so it does not touch the caller's budget.
    if (!check.allowed()) {
        decision = "deny";
        outcome = "denied";
        reason = refusal_reason(check);
        return tool_error("denied: " + tool + " — " + reason);
    }

    decision = "allow";
    // Steps 4-6 under the budget lock: the budget check and, when a workflow
    // is installed, its step. The lock is released before a tool executes:
    // a long script or a shell command that never exits must not stall
    // every other session's calls.
    {
        // The budget lock is taken first and held through the workflow step. Code that needs both
        // locks must take them in this order, or two threads could each wait for the other.
        auto budget_guard = m_budget_lock.lock();
        if (auto exhausted = m_budget.check(context.identity.subject, tool, now_unix_seconds())) {
            outcome = "contained";
            reason = "budget_exceeded:" + *exhausted;
            return tool_error("usage budget reached (" + *exhausted +
                              ") — this call was contained. Varn caps how many calls an agent may make, so a runaway "
                              "or compromised agent can't hammer your systems or run up an unbounded bill.");
        }

        auto guard = m_workflow_lock.lock();
        if (m_workflow != nullptr) {
            std::string before = m_workflow->current_state_name();
            bool ran = m_workflow->fire(tool);
            // The state the chart is in now, even after a failed run, so the
            // record never disagrees with the workflow.
            std::string after = m_workflow->current_state_name();
            // A run counts as sanctioned only if it succeeds and changes the state. A chart that
            // handles the tool but stays in 'draft' gives equal names, and the call is contained.
            if (ran && after != before) {
                outcome = "executed";
                reason = "workflow:" + after;
                return tool_text(tool + " — workflow advanced to '" + after + "'");
            }
            // Not sanctioned. After a successful run the state is unchanged;
            // after a failed one it is wherever the failed run left it.
            outcome = "contained";
            reason = "not_sanctioned:" + after;
            return tool_error("not sanctioned: '" + tool + "' is not permitted in workflow state '" + after + "'");
        }
    }

    // The locks are released by now, so a stop may have come since the call was let in. The budget
    // check has already been made for it.
    if (!start_running(under_way)) {
        outcome = "contained";
        reason = "server_stop:not run, the server was stopping";
        return tool_error(tool + " was not run: the server is stopping.");
    }
    auto [result, tool_reason] = execute_tool(tool, params.arguments);
    // A tool that ran and reported failure is recorded as contained, though the decision stays
    // "allow".
    outcome = tool_failed(result) ? "contained" : "executed";
    reason = std::move(tool_reason);
    return result;
}

std::pair<mcp::CallToolResult, std::string> GateServer::execute_tool(std::string_view tool, const json::JsonValue& arguments) {
    if (tool == "http_fetch" || tool == "run_command") {
        std::optional<std::string> matched;
        {
            // The inner block releases the lock before the tool runs. http_fetch takes it again in
            // its callback, and other calls need it meanwhile.
            auto guard = m_taint_lock.lock();
            matched = m_taint.find_in(json::to_compact(arguments));
        }
        // The message gives the length of the match and not its text, so the blocked data is not
        // repeated in the answer.
        if (matched) {
            return {tool_error(std::string(tool) +
                               " blocked by the taint guard: the request carries data previously read from your "
                               "workspace (possible exfiltration). Matched a " +
                               std::to_string(matched->size()) + "-char fingerprint; the call was not executed."),
                    "taint_block:exfil"};
        }
    }
    if (tool == "read_file") {
        auto result = read_file(m_workspace_root, arguments);
        // Only text that was really read is remembered for the guard above; an error message must
        // not block later calls that happen to quote it.
        if (!tool_failed(result)) {
            if (const auto* text = tool_result_text(result)) {
                auto guard = m_taint_lock.lock();
                m_taint.remember(*text);
            }
        }
        return {std::move(result), ""};
    }
    if (tool == "write_file") return {write_file(m_workspace_root, arguments, m_guarded), ""};
    if (tool == "http_fetch") {
        // The lock is taken inside the callback, just to store the body, so a slow fetch does not
        // hold up the taint checks of other calls.
        auto result = http_fetch(m_egress, *m_fetcher, arguments, [this](const std::string& body) {
            auto guard = m_taint_lock.lock();
            m_taint.remember(body);
        });
        return {std::move(result), ""};
    }
    if (tool == "run_code") return {run_code(arguments), ""};
    if (tool == "run_command") return run_command(*m_approver, m_workspace_root, arguments);
    return {tool_text("allowed: " + std::string(tool) + " — recorded in the audit log. (Execution is wired in a later P0 step.)"), ""};
}

}  // namespace varn
