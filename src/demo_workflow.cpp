#include "demo_workflow.hpp"

#include <fmt/format.h>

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
#include "demo_key.hpp"
#include "egress.hpp"
#include "gate_server.hpp"
#include "gateway.hpp"
#include "mcp/tools.hpp"
#include "workflow.hpp"
#include "workspace.hpp"

namespace varn {
namespace {

struct DemoStep {
    std::string_view event;
    std::string_view label;
};

// The first call jumps ahead of the approved process; the rest follow it.
constexpr DemoStep k_steps[] = {
    {"release", "the agent tries to release funds immediately"},
    {"validate", "validate the payment against limits"},
    {"submit", "submit for approval"},
    {"approve", "approve (segregation of duties \u2014 a human, via HITL)"},
    {"release", "release the funds"},
};

constexpr std::string_view k_events[] = {"validate", "submit", "approve", "release", "reject"};

void print(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

Bytes demo_key() { return Bytes(k_demo_operator_key.begin(), k_demo_operator_key.end()); }

Error wire_error(const mcp::McpWireError& error) { return Error::typed(error.display(), error.diagnostic()); }

// Sends one scripted call through the gate and narrates the answer.
Result<void> run_step(GateServer& gate, const DemoStep& step) {
    auto params = json::JsonValue::object();
    params["arguments"] = json::JsonValue::object();
    params["name"] = std::string(step.event);
    auto answer = gate.handle_request(mcp::McpMethod::ToolsCall, std::move(params));
    if (!answer) return std::unexpected(wire_error(answer.error()));
    auto result = mcp::CallToolResult::from_value(*answer);
    if (!result) return std::unexpected(Error::plain(result.error()));

    std::string_view verdict = result->is_error.value_or(false) ? "NOT SANCTIONED" : "sanctioned";
    std::string text;
    if (!result->content.empty())
        if (auto* item = std::get_if<mcp::ToolContent::Text>(&result->content.front().item)) text = item->text;
    print(fmt::format("\u2022 {}\n    \u2192 {}: {}\n\n", step.label, verdict, text));
    return {};
}

}  // namespace

Result<void> cmd_demo_workflow() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    if (ec) return std::unexpected(Error::io(ec.value()));
    const fs::path db_path = temp / "varn-demo-workflow-audit.db";
    const fs::path ws_path = temp / "varn-demo-workflow-ws";

    fs::remove(db_path, ec);  // a fresh chain on every run; a failure is not fatal
    fs::create_directories(ws_path, ec);
    if (ec) return std::unexpected(Error::io(ec.value()));

    {
        auto audit = VARN_TRY(AuditLog::open(db_path.string(), demo_key()));
        auto gateway = std::make_unique<Gateway>(CapabilitySet{Capability::WorkflowAct}, std::move(audit));
        const Capability needs[] = {Capability::WorkflowAct};
        for (std::string_view event : k_events) gateway->register_tool(std::string(event), needs);

        auto root = canonical_workspace_root(ws_path);
        if (!root) return std::unexpected(Error::io(root.error().value()));
        GateServer gate(std::move(gateway), {}, std::move(*root), EgressPolicy(std::vector<std::string>{}),
                        std::make_unique<NoApprover>());

        auto workflow = load_workflow(k_payment_release_chart);
        if (!workflow) return std::unexpected(Error::plain(workflow.error()));
        gate.with_workflow(std::move(*workflow));

        print("=== Varn \u2014 sanctioned workflow (finance: payment release) ===\n");
        print("approved process: draft \u2192 validated \u2192 awaiting_approval \u2192 approved \u2192 released\n\n");
        for (const auto& step : k_steps) VARN_TRY(run_step(gate, step));
    }  // the gate closes its audit connection here

    auto audit = VARN_TRY(AuditLog::open(db_path.string(), demo_key()));
    print("=== Audit trail (workflow transitions, tamper-evident) ===\n");
    auto records = VARN_TRY(audit.records());
    for (const auto& record : records) {
        std::string line = fmt::format("  #{:<2} {:<6} {:<9} {}", record.id, record.decision, record.outcome, record.tool);
        if (!record.reason.empty()) line += " [" + record.reason + "]";
        print(line + "\n");
    }
    if (auto verified = audit.verify())
        print(fmt::format("\nvarn verify: OK \u2014 {} records, chain intact.\n", *verified));
    else
        print("\nvarn verify: FAILED \u2014 " + verified.error().display() + "\n");
    return {};
}

}  // namespace varn
