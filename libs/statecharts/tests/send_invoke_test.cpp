#include <gtest/gtest.h>

#include <string>

#include "session_support.hpp"
#include "statecharts/interpreter.hpp"

namespace statecharts {
namespace {

using testing::active;
using testing::chart_of;
using testing::fire;
using testing::id_of;
using testing::log_action;
using testing::queue_names;
using testing::started;

constexpr std::string_view k_null_chart = R"(<scxml initial="s" datamodel="null"><state id="s"/></scxml>)";

// Lets a test name just the fields it needs, as in send({.event = "e"}); the rest keep the
// defaults of Action::Send.
Action send(Action::Send fields) { return Action{std::move(fields)}; }

TEST(SendRoutes, BadTypesTargetsAndMissingChildren) {
    struct Row {
        const char* name;
        Action::Send send;
        // Holds "after" when the block went on past the send and is empty when the send ended the
        // block. `queued` holds the names left in the internal queue.
        std::vector<std::string> logged;
        std::vector<std::string> queued;
    };
    // Just the unresolvable target ends the block. An unknown type also queues error.execution,
    // yet the following log action still runs, and a missing child counts as a communication
    // error. The last row expects an empty internal queue because a send to the session itself
    // does not go there.
    const Row rows[] = {
        {"unknown type", {.event = "e", .type = " bogus "}, {"after"}, {"error.execution"}},
        {"unresolvable target", {.event = "e", .target = "nowhere"}, {}, {"error.execution"}},
        {"no such child", {.event = "e", .target = "#_kid"}, {"after"}, {"error.communication"}},
        {"empty child id", {.event = "e", .target = "#_"}, {"after"}, {"error.communication"}},
        {"internal target", {.event = "e", .target = "#_internal"}, {"after"}, {"e"}},
        {"scxml type to self", {.event = "e", .type = "http://www.w3.org/TR/scxml/#SCXMLEventProcessor"}, {"after"}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh session for each row keeps the log and queue of one case out of the next.
        ChartInterpreter session(chart_of(k_null_chart));
        ASSERT_TRUE(session.run_block({send(row.send), log_action("after")}));
        EXPECT_EQ(session.log_lines(), row.logged);
        EXPECT_EQ(queue_names(session.internal_queue()), row.queued);
    }

    ChartInterpreter session(chart_of(k_null_chart));
    // run_action() hands the error to its caller, unlike run_block(), which succeeded for the same
    // target above and left error.execution in the queue.
    EXPECT_EQ(session.run_action(send({.event = "e", .target = "nowhere"})).error(),
              (ExecError{ExecError::Script{"unresolvable <send> target: nowhere"}}));
}

TEST(SendRoutes, DelaysPendingSendsAndCancel) {
    ChartInterpreter session(chart_of(k_null_chart));
    // A start time other than zero shows that due_ms is an absolute clock value: 1000 + 500 gives
    // 1500.
    ASSERT_TRUE(session.clock().set(1000));
    ASSERT_TRUE(session.run_block({
        send({.event = "now", .id = "a"}),
        send({.event = "later", .id = "b", .delay_ms = 500}),
        send({.event = "keep", .id = "c", .delay_ms = 100}),
        send({.event = "later too", .id = "b", .delay_ms = 700}),
    }));
    // The send without a delay goes straight to the external queue, carrying its id; the three
    // with a delay wait in delayed_sends().
    EXPECT_EQ(queue_names(session.external_queue()), std::vector<std::string>{"now"});
    EXPECT_EQ(session.external_queue().front().sendid, "a");
    // Two pending sends may share the id "b". The entry due at 1500 comes before the one due at
    // 1100, so the list follows the order of sending and not the due time.
    ASSERT_EQ(session.delayed_sends().size(), 3u);
    EXPECT_EQ(session.delayed_sends()[0].due_ms, 1500u);
    EXPECT_EQ(session.delayed_sends()[0].sendid, "b");
    EXPECT_FALSE(session.delayed_sends()[0].to_parent);

    // Cancelling "b" removes both sends with that id, so 3 - 2 = 1 is left. An id that matches
    // nothing leaves the list alone.
    ASSERT_TRUE(session.run_block({Action{Action::Cancel{"b", ""}}, Action{Action::Cancel{"unknown", ""}}}));
    ASSERT_EQ(session.delayed_sends().size(), 1u);
    EXPECT_EQ(session.delayed_sends()[0].event.name, "keep");
}

TEST(SendRoutes, GeneratedSendIdsGoToTheIdLocation) {
    testing::FakeEngine* engine = nullptr;
    auto session = testing::with_fake(k_null_chart, engine);
    ASSERT_TRUE(session.run_block({send({.event = "one", .idlocation = "where"}),
                                   send({.event = "two", .idlocation = "where"}),
                                   send({.event = "three", .id = "mine", .idlocation = "where"})}));
    // The id reaches assign() as a quoted string literal, because that argument is an expression
    // for the engine to evaluate. An id given by the document is stored at the location too, in
    // place of a generated one.
    EXPECT_EQ(engine->calls, (std::vector<std::string>{"assign(where,\"sendid_1\")", "assign(where,\"sendid_2\")",
                                                       "assign(where,\"mine\")"}));
    std::vector<std::string> ids;
    for (const auto& event : session.external_queue()) ids.push_back(event.sendid);
    // The queued events must carry the same ids that were assigned, or a script could not match an
    // event to the send it came from.
    EXPECT_EQ(ids, (std::vector<std::string>{"sendid_1", "sendid_2", "mine"}));
}

TEST(SendRoutes, ExpressionsAndParamsThroughTheEngine) {
    testing::FakeEngine* engine = nullptr;
    auto session = testing::with_fake(k_null_chart, engine);
    // These are the answers to the expressions used below: "ev" for the event name, "wait" for the
    // delay and "p" for the value of param n.
    engine->values = {{"ev", Value::string("computed")}, {"wait", Value::string("2s")}, {"p", Value::number(7)}};
    ASSERT_TRUE(session.run_block({send({.event = "plain", .eventexpr = "ev", .params = {{"n", "p"}},
                                         .delayexpr = "wait", .id = "x"})}));
    ASSERT_EQ(session.delayed_sends().size(), 1u);
    const PendingSend& pending = session.delayed_sends()[0];
    // eventexpr wins over the literal event name "plain".
    EXPECT_EQ(pending.event.name, "computed");
    // The text "2s" becomes 2000 ms, and the clock has not been set here, so the due time is 0 +
    // 2000.
    EXPECT_EQ(pending.due_ms, 2000u);
    EXPECT_EQ(pending.event.data, Value::object({{"n", Value::number(7)}}));

    // An evaluation failure ends the block under the error rule.
    ASSERT_TRUE(session.run_block({send({.event = "e", .eventexpr = "unknown"}), log_action("never")}));
    // "unknown" has no entry in engine->values, so eval_value() fails. run_block() still succeeds,
    // and the log action after the send is not reached.
    EXPECT_EQ(queue_names(session.internal_queue()), std::vector<std::string>{"error.execution"});
    EXPECT_TRUE(session.log_lines().empty());
}

TEST(Invoke, IdsLocationsAndSkippedTypes) {
    auto session = started(R"(<scxml initial="s" datamodel="null">
      <state id="s">
        <invoke id="one"><content><scxml initial="c"><state id="c"/></scxml></content></invoke>
        <invoke><content><scxml initial="c"><state id="c"/></scxml></content></invoke>
        <invoke type="http://example.com/other"><content><scxml initial="c"><state id="c"/></scxml></content></invoke>
        <invoke type="http://www.w3.org/TR/scxml/"><content><scxml initial="c"><state id="c"/></scxml></content></invoke>
      </state>
    </scxml>)");
    const auto& sessions = session->invoked().at(id_of(session->chart(), "s"));
    std::vector<std::string> ids;
    for (const auto& invoked : sessions) ids.push_back(invoked.invokeid);
    // A generated id is the state name plus the position of the invoke within the state, counted
    // from 0. The skipped type at position 2 still uses up its number, so the last one is s.3 and
    // not s.2.
    EXPECT_EQ(ids, (std::vector<std::string>{"one", "s.1", "s.3"}));
    EXPECT_EQ(sessions[0].session->invoke_depth(), 1u);
    // Each session started takes one from a budget of 1024; the skipped invoke takes nothing,
    // which leaves 1021.
    EXPECT_EQ(session->invoke_budget_left(), 1024u - 3u);
}

TEST(Invoke, UnusableChildDocumentsRaiseErrorEvents) {
    struct Row {
        const char* name;
        const char* invoke;
        const char* logged;
    };
    // Fetching src needs a content loader and srcexpr needs a script engine. These sessions have
    // neither, and the two cases must raise different events.
    const Row rows[] = {
        {"src without a loader", R"(<invoke src="file:child.scxml"/>)", "communication"},
        {"expression without an engine", R"(<invoke srcexpr="where"/>)", "execution"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Both transitions have no target, so handling the error does not leave and re-enter s,
        // which would try the invoke again.
        auto session = started(std::string(R"(<scxml initial="s" datamodel="null"><state id="s">)") + row.invoke +
                               R"(<transition event="error.communication"><log label="communication"/></transition>
                               <transition event="error.execution"><log label="execution"/></transition>
                               </state></scxml>)");
        EXPECT_TRUE(session->invoked().empty());
        EXPECT_EQ(session->log_lines(), std::vector<std::string>{row.logged});
    }
}

// Serves a child document that lint refuses (a send delayed past a day).
class SlowChildLoader final : public ContentLoader {
public:
    // Returns the same document for any address. Its delay of 90000000 ms is 25 hours, against
    // 86400000 ms in a day.
    std::expected<std::optional<std::string>, std::string> load(std::string_view) override {
        return std::optional<std::string>(R"(<scxml initial="c" datamodel="null"><state id="c"><onentry>
            <send event="late" delay="90000000ms"/></onentry></state></scxml>)");
    }
};

TEST(Invoke, FetchedChildMustPassLint) {
    ChartInterpreter session(chart_of(R"(<scxml initial="s" datamodel="null"><state id="s">
      <invoke src="file:child.scxml"/>
      <transition event="error.communication"><log label="refused"/></transition>
    </state></scxml>)"));
    // The loader has to be in place before start(), which enters s and runs the invoke; started()
    // leaves no room for that step.
    session.set_content_loader(std::make_shared<SlowChildLoader>());
    // A refused child does not make start() fail. The parent learns of it through
    // error.communication, already handled by the time start() returns.
    ASSERT_TRUE(session.start());
    EXPECT_TRUE(session.invoked().empty());
    EXPECT_EQ(session.log_lines(), std::vector<std::string>{"refused"});
}

// On entry the child leaves one send pending for 500 ms and sends "hello" to its parent twice. The
// event "finish" takes it to a top-level final state, which ends the session.
constexpr std::string_view k_child_chart = R"(<scxml initial="s" datamodel="null">
  <state id="s">
    <invoke id="kid">
      <content><scxml initial="a" datamodel="null">
        <state id="a">
          <onentry><send event="later" id="t" delay="500ms"/><send target="#_parent" event="hello"/>
            <send target="#_parent" event="hello"/></onentry>
          <transition event="finish" target="f"/>
        </state>
        <final id="f"/>
      </scxml></content>
      <finalize><log label="finalize"/></finalize>
    </invoke>
    <transition event="hello"><log label="hello"/></transition>
    <transition event="tell"><send target="#_kid" event="finish"/></transition>
  </state>
</scxml>)";

TEST(Invoke, ParentSendsPassFinalizeBeforeReachingTheParent) {
    auto session = started(k_child_chart);
    // Both events pass through finalize on their way into the parent's queue before the parent
    // handles the first, so the lines are grouped and not interleaved.
    EXPECT_EQ(session->log_lines(), (std::vector<std::string>{"finalize", "finalize", "hello", "hello"}));
}

TEST(Invoke, FinishedChildIsExitedAndReportsDoneOnce) {
    ChartInterpreter session(chart_of(k_child_chart));
    ASSERT_TRUE(session.start());
    // The reference stays usable after the child finishes, because a finished child keeps its
    // entry while the invoking state is active.
    const InvokedSession& kid = session.invoked().at(id_of(session.chart(), "s")).front();
    EXPECT_EQ(kid.session->delayed_sends().size(), 1u);

    // Step by hand to see the done event before the parent takes it.
    ASSERT_TRUE(session.run_block({send({.event = "finish", .target = "#_kid"})}));
    ASSERT_TRUE(session.run_invoked_sessions());
    EXPECT_TRUE(kid.done);
    // Finishing leaves no active state and discards the pending "later" send, so nothing can fire
    // from a finished child.
    EXPECT_TRUE(kid.session->configuration().empty());
    EXPECT_TRUE(kid.session->delayed_sends().empty());
    ASSERT_EQ(queue_names(session.external_queue()), std::vector<std::string>{"done.invoke.kid"});
    EXPECT_EQ(session.external_queue().front().invokeid, "kid");
    EXPECT_EQ(session.external_queue().front().type, EventType::External);

    // Another pass must not report the finished child again, so the queue still holds a single
    // event.
    ASSERT_TRUE(session.run_invoked_sessions());
    EXPECT_EQ(session.external_queue().size(), 1u);
}

TEST(Invoke, ExitingTheInvokingStateDropsTheChild) {
    auto session = started(R"(<scxml initial="s" datamodel="null">
      <state id="s"><invoke id="kid"><content><scxml initial="c"><state id="c"/></scxml></content></invoke>
        <transition event="leave" target="t"/></state>
      <state id="t"/>
    </scxml>)");
    EXPECT_EQ(session->invoked().size(), 1u);
    ASSERT_TRUE(fire(*session, "leave"));
    // Leaving s removes its whole entry from the map, not just the sessions in it.
    EXPECT_TRUE(session->invoked().empty());
}

TEST(Invoke, AutoforwardCopiesExternalEventsToTheChild) {
    auto session = started(R"(<scxml initial="s" datamodel="null">
      <state id="s">
        <invoke id="kid" autoforward="true"><content><scxml initial="a" datamodel="null">
          <state id="a"><transition event="ping" target="b"/></state><state id="b"/>
        </scxml></content></invoke>
      </state>
    </scxml>)");
    // The parent has no transition for "ping", so forwarding does not depend on the parent using
    // the event.
    ASSERT_TRUE(fire(*session, "ping"));
    const auto& kid = *session->invoked().begin()->second.front().session;
    EXPECT_EQ(active(kid), std::vector<std::string>{"b"});
}

// `levels` nested inline invocations; the innermost document's state has
// three invokes of its own. Every level logs its execution errors.
std::string nested_chart(int levels) {
    std::string open, close;
    const std::string handler = R"(<transition event="error.execution"><log label="refused"/></transition>)";
    // Each round opens one more document inside the last and puts its closing tags in front of the
    // earlier ones. With levels = 1 the root invokes i0, and the state of i0 holds the three leaf
    // invokes.
    for (int i = 0; i < levels; ++i) {
        open += R"(<invoke id="i)" + std::to_string(i) + R"("><content><scxml initial="c" datamodel="null"><state id="c">)" +
                handler;
        close = "</state></scxml></content></invoke>" + close;
    }
    const std::string leaf = R"(<invoke><content><scxml initial="x"><state id="x"/></scxml></content></invoke>)";
    return R"(<scxml initial="c" datamodel="null"><state id="c">)" + handler + open + leaf + leaf + leaf + close +
           "</state></scxml>";
}

TEST(Invoke, SessionTreesStopAtDepth32) {
    auto root = started(nested_chart(32));
    const ChartInterpreter* session = root.get();
    for (std::uint64_t depth = 0; depth < 32; ++depth) {
        SCOPED_TRACE(depth);
        EXPECT_TRUE(session->log_lines().empty());
        ASSERT_EQ(session->invoked().size(), 1u);
        session = session->invoked().begin()->second.front().session.get();
    }
    // The root has depth 0, so 32 steps down reach depth 32. The leaf invokes there would be at
    // depth 33 and are refused, with a single error logged for the three.
    EXPECT_EQ(session->invoke_depth(), 32u);
    EXPECT_TRUE(session->invoked().empty());
    EXPECT_EQ(session->log_lines(), std::vector<std::string>{"refused"});
    // Invocations at every level are charged to the root's budget: 1024 - 32 = 992. The refused
    // ones cost nothing.
    EXPECT_EQ(root->invoke_budget_left(), 1024u - 32u);
}

TEST(Invoke, TreeBudgetAllows1024Invocations) {
    auto session = started(R"(<scxml initial="s" datamodel="null">
      <state id="s">
        <invoke><content><scxml initial="c"><state id="c"/></scxml></content></invoke>
        <transition event="again" target="s"/>
        <transition event="error.execution"><log label="refused"/></transition>
      </state>
    </scxml>)");
    // Each "again" leaves and re-enters s, which drops the old child and invokes a new one.
    // Dropping a child gives nothing back to the budget.
    for (int i = 0; i < 1100; ++i) session->enqueue_external(Event::named("again", EventType::External));
    ASSERT_TRUE(session->run_macrosteps());
    EXPECT_EQ(session->invoke_budget_left(), 0u);
    // start() uses the first invocation, so 1023 of the 1100 events succeed and the other 77 are
    // refused.
    EXPECT_EQ(session->log_lines().size(), 1100u - 1023u);
    EXPECT_TRUE(session->invoked().empty());
}

}  // namespace
}  // namespace statecharts
