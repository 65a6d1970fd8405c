// The workflow gate on real charts: loading, the current state's name, and
// tools/call through a gate with the statechart installed, down to what the
// audit trail records.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "approvers.hpp"
#include "audit.hpp"
#include "egress.hpp"
#include "gate_server.hpp"
#include "gateway.hpp"
#include "json/json.hpp"
#include "mcp/tools.hpp"
#include "support/temp_dir.hpp"
#include "workflow.hpp"

namespace {

namespace fs = std::filesystem;
using varn::test::TempDir;

// Records a test failure with the load error and gives null, so callers assert on the pointer
// before using it.
std::unique_ptr<varn::Workflow> loaded(std::string_view chart) {
    auto workflow = varn::load_workflow(chart);
    EXPECT_TRUE(workflow) << workflow.error();
    return workflow ? std::move(*workflow) : nullptr;
}

// The prefix of the error tells which stage refused the chart: "parse:" for its structure,
// "start:" for a chart that was read but could not enter its first state.
TEST(LoadWorkflow, ReportsParseAndStartFailures) {
    struct Row {
        const char* name;
        std::string chart;
        std::string error;
    };
    // The second chart names a target that no state declares, and the third has a condition in a
    // datamodel that needs an engine. In the last, the transition has no event and leads back to
    // its own state, so it is enabled again each time and the start never settles.
    const Row rows[] = {
        {"not a chart", "<state/>", "parse: MissingScxmlRoot"},
        {"unknown target", R"(<scxml initial="a"><state id="a"><transition event="e" target="b"/></state></scxml>)",
         "parse: UnknownTransitionTarget { target: \"b\" }"},
        {"needs a script engine",
         R"(<scxml initial="a" datamodel="ecmascript"><state id="a"><transition cond="ready" target="b"/></state><state id="b"/></scxml>)",
         "start: NoScriptEngine { datamodel: \"ecmascript\" }"},
        {"loops at start", R"(<scxml initial="a"><state id="a"><transition target="a"/></state></scxml>)",
         "start: RunawayLoop { macrosteps: 0 }"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto workflow = varn::load_workflow(row.chart);
        // Stops before `error()` is read from a result that holds a workflow.
        ASSERT_FALSE(workflow);
        EXPECT_EQ(workflow.error(), row.error);
    }
}

// Fixes which name a configuration with several active states goes by, and that "unknown" stands
// in when the leaf has no id.
TEST(CurrentStateName, FirstActiveLeafWithAnId) {
    struct Row {
        const char* name;
        std::string chart;
        std::string state;
    };
    // In the first inline chart both `outer` and `inner` are active, and the leaf wins. In the
    // parallel one both regions are active, and the first in document order wins. The id-less
    // chart starts through the name `__gen_state_1`, yet that name must not be reported. In the
    // last row the parent's id does not stand in for its anonymous leaf.
    const Row rows[] = {
        {"payment release", std::string(varn::k_payment_release_chart), "draft"},
        {"compound parents never name the state",
         R"(<scxml initial="inner"><state id="outer"><state id="inner"/></state></scxml>)", "inner"},
        {"first region of a parallel state",
         R"(<scxml initial="p"><parallel id="p"><state id="left"/><state id="right"/></parallel></scxml>)", "left"},
        {"states without ids", R"(<scxml initial="__gen_state_1"><state/><state/></scxml>)", "unknown"},
        {"an anonymous leaf under a named parent", R"(<scxml><state id="top"><state/></state></scxml>)", "unknown"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto workflow = loaded(row.chart);
        ASSERT_TRUE(workflow);
        EXPECT_EQ(workflow->current_state_name(), row.state);
    }
}

TEST(CurrentStateName, FinalStateStaysCurrent) {
    auto workflow = loaded(varn::k_payment_release_chart);
    ASSERT_TRUE(workflow);
    // Walks the approved path from `draft` to its end; each event must be accepted in turn for the
    // next to apply.
    for (const char* event : {"validate", "submit", "approve", "release"}) EXPECT_TRUE(workflow->fire(event));
    EXPECT_EQ(workflow->current_state_name(), "released");
    // `fire` gives true although the chart stays in `released`, so its result alone does not tell
    // whether the state changed.
    EXPECT_TRUE(workflow->fire("reject"));
    EXPECT_EQ(workflow->current_state_name(), "released");
}

// A gate whose tools are the chart's events, over a fresh unkeyed store.
class WorkflowGate : public testing::Test {
protected:
    // Ownership moves inwards step by step: the log into the gateway, the gateway into the gate.
    // Tools are therefore registered while the gateway is still held here, and the workflow is
    // installed last. The function returns void because the ASSERT macros require it.
    void build(std::string_view chart, const std::vector<std::string>& events) {
        auto log = varn::AuditLog::open((dir / "audit.db").string(), std::nullopt);
        ASSERT_TRUE(log) << log.error().display();
        // The gateway grants the one capability that each tool needs, so the capability decision
        // is "allow" in every record and only the chart tells a sanctioned call from a contained
        // one.
        auto gateway = std::make_unique<varn::Gateway>(varn::CapabilitySet{varn::Capability::WorkflowAct}, std::move(*log));
        const varn::Capability needs[] = {varn::Capability::WorkflowAct};
        for (const auto& event : events) gateway->register_tool(event, needs);
        // `canonical` below fails on a path that does not exist, so the folder is made first.
        fs::create_directories(dir / "ws");
        gate = std::make_unique<varn::GateServer>(std::move(gateway), std::vector<varn::ToolDescriptor>{},
                                                  fs::canonical(dir / "ws"), varn::EgressPolicy(std::vector<std::string>{}),
                                                  std::make_unique<varn::NoApprover>());
        auto workflow = loaded(chart);
        ASSERT_TRUE(workflow);
        gate->with_workflow(std::move(workflow));
    }

    // What the client sees of one call: the single text item and the error flag, with a missing
    // flag read as false.
    struct Answer {
        std::string text;
        bool is_error = false;
    };

    // Sends a tools/call with empty arguments through the gate's request handler. A contained call
    // is still an answered request: its refusal arrives as a result with the error flag set, not
    // as a failed request. Unexpected answers are recorded as failures and give an empty `Answer`,
    // so the remaining steps still run.
    Answer call(const std::string& tool) {
        auto params = json::JsonValue::object();
        params["name"] = tool;
        params["arguments"] = json::JsonValue::object();
        auto answer = gate->handle_request(mcp::McpMethod::ToolsCall, std::move(params));
        EXPECT_TRUE(answer);
        if (!answer) return {};
        auto result = mcp::CallToolResult::from_value(*answer);
        EXPECT_TRUE(result && result->content.size() == 1);
        if (!result || result->content.empty()) return {};
        return {std::get<mcp::ToolContent::Text>(result->content[0].item).text, result->is_error.value_or(false)};
    }

    // A store that cannot be read gives no records, which the size check in `run_steps` then
    // reports.
    std::vector<varn::AuditRecord> records() {
        return gate->gateway().with_audit(
            [](varn::AuditLog& log) { return log.records().value_or(std::vector<varn::AuditRecord>{}); });
    }

    // One call with both of its traces: `text` and `is_error` as the client gets them, `outcome`
    // and `reason` as the trail keeps them. A sanctioned call's reason names the state it led to,
    // a contained one's the state the chart is in.
    struct Step {
        const char* tool;
        const char* text;
        bool is_error;
        const char* outcome;
        const char* reason;
    };

    // Makes all the calls first, in order, as each starts from the state the one before it left.
    // Only then is the trail read and compared by position: one record per call, refused ones
    // included, in the order of the calls.
    void run_steps(std::span<const Step> steps) {
        for (const auto& step : steps) {
            SCOPED_TRACE(step.tool);
            auto answer = call(step.tool);
            EXPECT_EQ(answer.text, step.text);
            EXPECT_EQ(answer.is_error, step.is_error);
        }
        auto trail = records();
        // Guards the indexing below, which runs over both lists with one index.
        ASSERT_EQ(trail.size(), steps.size());
        for (std::size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE(steps[i].tool);
            EXPECT_EQ(trail[i].tool, steps[i].tool);
            EXPECT_EQ(trail[i].decision, "allow");
            EXPECT_EQ(trail[i].outcome, steps[i].outcome);
            EXPECT_EQ(trail[i].reason, steps[i].reason);
        }
    }

    // Declared before the gate on purpose: members are destroyed in reverse order, so the gate and
    // its open store go before the directory is deleted.
    TempDir dir;
    std::unique_ptr<varn::GateServer> gate;
};

TEST_F(WorkflowGate, PaymentReleaseSanctionsOnlyTheApprovedProcess) {
    build(varn::k_payment_release_chart, {"validate", "submit", "approve", "release", "reject"});
    // Refusals must leave the state alone: after the early `release` the chart is still in
    // `draft`, so `validate` succeeds; the repeated `validate` stays in `validated`, from where
    // `submit` leads on. `reject` then leads to `rejected`, where a late `approve` no longer
    // counts.
    const Step steps[] = {
        {"release", "not sanctioned: 'release' is not permitted in workflow state 'draft'", true, "contained",
         "not_sanctioned:draft"},
        {"validate", "validate \u2014 workflow advanced to 'validated'", false, "executed", "workflow:validated"},
        {"validate", "not sanctioned: 'validate' is not permitted in workflow state 'validated'", true, "contained",
         "not_sanctioned:validated"},
        {"submit", "submit \u2014 workflow advanced to 'awaiting_approval'", false, "executed",
         "workflow:awaiting_approval"},
        {"reject", "reject \u2014 workflow advanced to 'rejected'", false, "executed", "workflow:rejected"},
        {"approve", "not sanctioned: 'approve' is not permitted in workflow state 'rejected'", true, "contained",
         "not_sanctioned:rejected"},
    };
    run_steps(steps);
}

// `touch` matches a transition, but one that leads back to `open`; `poke` matches none. Both must
// be refused alike, and the `close` that follows shows that neither refusal moved the chart or
// blocked it.
TEST_F(WorkflowGate, SelfTransitionAndUnknownEventAreNotSanctioned) {
    build(R"(<scxml initial="open" datamodel="null">
      <state id="open"><transition event="touch" target="open"/><transition event="close" target="shut"/></state>
      <state id="shut"/>
    </scxml>)",
          {"touch", "close", "poke"});
    const Step steps[] = {
        {"touch", "not sanctioned: 'touch' is not permitted in workflow state 'open'", true, "contained",
         "not_sanctioned:open"},
        {"poke", "not sanctioned: 'poke' is not permitted in workflow state 'open'", true, "contained",
         "not_sanctioned:open"},
        {"close", "close \u2014 workflow advanced to 'shut'", false, "executed", "workflow:shut"},
    };
    run_steps(steps);
}

// `go` enters a state whose entry raises more events than one run may
// process. The run fails after the chart moved: the call is contained and
// recorded with the state the chart is really in. Nothing the failed run
// left queued runs on behalf of later calls: `halt` is judged on its own.
TEST_F(WorkflowGate, FailedRunIsRecordedWithTheStateItLeft) {
    std::string ticks = "[0";
    // The text starts with one element and the loop adds 20049, so the array has 20050 elements
    // and entering `burst` raises as many `tick` events.
    for (int i = 1; i < 20050; ++i) ticks += ",0";
    ticks += "]";
    // The raw string is split to put the array into the `expr` attribute. In `burst` the `tick`
    // transition has no target, so each event is consumed without leaving the state, and only
    // `halt` leads out.
    build(R"(<scxml initial="idle" datamodel="null">
      <datamodel><data id="ticks" expr=")" + ticks + R"("/></datamodel>
      <state id="idle"><transition event="go" target="burst"/></state>
      <state id="burst">
        <onentry><foreach array="ticks" item="t"><raise event="tick"/></foreach></onentry>
        <transition event="tick"/>
        <transition event="halt" target="halted"/>
      </state>
      <state id="halted"/>
    </scxml>)",
          {"go", "halt"});
    // The refusal of `go` names `burst`, not `idle` where the call began, because the entry had
    // already happened when the run failed. `halt` has a transition only in `burst`, so its
    // success confirms that state.
    const Step steps[] = {
        {"go", "not sanctioned: 'go' is not permitted in workflow state 'burst'", true, "contained",
         "not_sanctioned:burst"},
        {"halt", "halt \u2014 workflow advanced to 'halted'", false, "executed", "workflow:halted"},
    };
    run_steps(steps);
}

}  // namespace
