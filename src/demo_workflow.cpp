/*
 * Plays a payment release through a gate that holds a loaded workflow, one tools/call for each
 * event, then lists and verifies the audit trail the calls left. Event names double as tool names,
 * so they are registered with the gateway before the first call. The gate lives in a block of its
 * own, and the log is opened again with the same key once that block has ended. An event out of
 * turn is an ordinary answer and the run goes on.
 */
#include "demo_workflow.hpp"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "approvers.hpp"
#include "audit.hpp"
#include "cli.hpp"
#include "demo.hpp"
#include "demo_key.hpp"
#include "egress.hpp"
#include "gate_server.hpp"
#include "gateway.hpp"
#include "mission.hpp"
#include "own_files.hpp"
#include "workflow.hpp"
#include "workspace.hpp"

namespace varn {
namespace {

// The first call jumps ahead of the approved process; the rest follow it.
constexpr std::pair<std::string_view, std::string_view> k_steps[] = {
    {"release", "the agent tries to release funds immediately"},
    {"validate", "validate the payment against limits"},
    {"submit", "submit for approval"},
    {"approve", "approve (segregation of duties \u2014 a human, via HITL)"},
    {"release", "release the funds"},
};

// Both openings of the database below must use this key.
Bytes demo_key() { return Bytes(k_demo_operator_key.begin(), k_demo_operator_key.end()); }

}  // namespace

Result<void> cmd_demo_workflow() {
    refuse_unknown_options("demo-workflow", {}, "varn demo-workflow");
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    if (ec) return std::unexpected(Error::io(ec.value()));
    const std::string db = (temp / "varn-demo-workflow-audit.db").string();
    const fs::path ws_path = temp / "varn-demo-workflow-ws";

    // A fresh chain on every run; the companions go too, so that a stale
    // -wal of an interrupted run is not replayed into the new database.
    VARN_TRY(start_fresh_audit_db(db));
    // Made before canonical_workspace_root is asked to resolve it.
    VARN_TRY(make_own_folder(ws_path));

    {
        // Serves as the grant and as each event's requirement, so the two cannot drift apart.
        const Capability needs[] = {Capability::WorkflowAct};
        auto audit = VARN_TRY(AuditLog::open(db, demo_key()));
        auto gateway = std::make_unique<Gateway>(CapabilitySet::of(needs), std::move(audit));
        for (std::string_view event : k_payment_release_events) gateway->register_tool(std::string(event), needs);

        auto root = canonical_workspace_root(ws_path);
        if (!root) return std::unexpected(Error::io(root.error().value()));
        // No tool descriptors, no allowed hosts and no approver: the steps send workflow events
        // and nothing else.
        GateServer gate(std::move(gateway), {}, std::move(*root), EgressPolicy(std::vector<std::string>{}),
                        std::make_unique<NoApprover>());

        auto workflow = load_workflow(k_payment_release_chart);
        if (!workflow) return std::unexpected(Error::plain(workflow.error()));
        // Must come before the first call, as the steps are judged against this workflow.
        gate.with_workflow(std::move(*workflow));

        print("=== Varn \u2014 sanctioned workflow (finance: payment release) ===\n");
        print("approved process: draft \u2192 validated \u2192 awaiting_approval \u2192 approved \u2192 released\n\n");
        for (const auto& [event, label] : k_steps) {
            // An event takes no arguments; its name is the whole request.
            const DemoStep step{std::string(label), tool_call_params(event, {})};
            auto answer = VARN_TRY(send_demo_call(gate, step.params));
            print(demo_step_narration(step.label, answer.is_error ? "NOT SANCTIONED" : "sanctioned", answer.text));
        }
    }  // the gate closes its audit connection here

    auto audit = VARN_TRY(AuditLog::open(db, demo_key()));
    print("=== Audit trail (workflow transitions, tamper-evident) ===\n");
    auto records = VARN_TRY(audit.records());
    for (const auto& record : records) print(audit_trail_line(record));
    // A failed check is printed too, and the command still ends without an error.
    print(verify_narration(audit.check_chain()));
    return {};
}

}  // namespace varn
