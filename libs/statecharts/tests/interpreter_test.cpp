/*
 * Whole sessions are parsed, started and fed events, and the tests compare active states, log
 * lines and errors with what the chart should give. The started helper returns a session that is
 * already running, chart_of serves tests that call start themselves, and fire hands in one
 * external event and returns how many were processed. Later tables need no session: they pin the
 * text and JSON forms of errors, events and values, and the arithmetic of ManualClock.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "fixtures/payment_release.hpp"
#include "session_support.hpp"
#include "statecharts/interpreter.hpp"

namespace statecharts {
namespace {

using testing::active;
using testing::chart_of;
using testing::fire;
using testing::id_of;
using testing::started;

constexpr std::string_view k_review_chart = R"(<scxml initial="draft" datamodel="null">
  <state id="draft"><transition event="submit" target="review"/></state>
  <state id="review">
    <transition event="approve" target="done"/>
    <transition event="reject" target="draft"/>
  </state>
  <final id="done"/>
</scxml>)";

TEST(Session, ThreeStateWorkflowTakesSanctionedEventsOnly) {
    auto session = started(k_review_chart);
    EXPECT_EQ(active(*session), std::vector<std::string>{"draft"});

    struct Row {
        const char* event;
        const char* state_after;
    };
    // The rows share one session and run in order: each starts from the state the row before it
    // left, so they cannot be reordered freely.
    const Row rows[] = {
        {"approve", "draft"},  // not enabled in draft: consumed, nothing moves
        {"submit", "review"},  {"submit", "review"}, {"reject", "draft"}, {"submit", "review"},
        {"approve", "done"},
        {"reject", "done"},  // the final state stays active and takes nothing
        {"submit", "done"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.event);
        auto processed = fire(*session, row.event);
        ASSERT_TRUE(processed) << processed.error().debug_text();
        // The count covers events taken from the queue, whether or not a transition was enabled,
        // so even events sent after done give 1.
        EXPECT_EQ(*processed, 1u);
        EXPECT_EQ(active(*session), std::vector<std::string>{row.state_after});
    }
}

TEST(Session, PaymentReleaseChartStartsInDraft) {
    auto session = started(fixtures::k_payment_release_scxml);
    const Chart& chart = session->chart();
    EXPECT_TRUE(session->is_active(id_of(chart, "draft")));
    // A successful fire means only that no error occurred, as an ignored event succeeds too; the
    // check of released proves that the chart moved.
    for (const char* event : {"validate", "submit", "approve", "release"}) ASSERT_TRUE(fire(*session, event));
    EXPECT_TRUE(session->is_active(id_of(chart, "released")));
}

TEST(Session, IsActiveBeforeStartAndForUnknownIds) {
    ChartInterpreter session(chart_of(k_review_chart));
    // Parsed states are numbered from 1, so draft is 1. Before start nothing is active, and ids
    // the chart lacks, 0 and 99, answer false instead of failing.
    EXPECT_FALSE(session.is_active(StateId{1}));
    ASSERT_TRUE(session.start());
    EXPECT_TRUE(session.is_active(StateId{1}));
    EXPECT_FALSE(session.is_active(StateId{0}));
    EXPECT_FALSE(session.is_active(StateId{99}));
}

TEST(Session, EnqueueWithoutRunChangesOnlyTheQueue) {
    auto session = started(k_review_chart);
    // Queueing alone selects no transition; the event waits until the session is run.
    session->enqueue_external(Event::named("submit", EventType::External));
    EXPECT_EQ(active(*session), std::vector<std::string>{"draft"});
    EXPECT_EQ(session->external_queue().size(), 1u);
}

TEST(Session, NestedInitialEntersAncestorsRootFirstAndOtherRegions) {
    auto session = started(R"(<scxml initial="a1" datamodel="null">
      <parallel id="p"><onentry><log label="p"/></onentry>
        <state id="r1"><onentry><log label="r1"/></onentry>
          <state id="a0"><onentry><log label="a0"/></onentry></state>
          <state id="a1"><onentry><log label="a1"/></onentry></state>
        </state>
        <state id="r2"><onentry><log label="r2"/></onentry>
          <state id="b0"><onentry><log label="b0"/></onentry></state>
        </state>
      </parallel>
    </scxml>)");
    // The configuration is listed in document order, whatever the order of entry.
    EXPECT_EQ(active(*session), (std::vector<std::string>{"p", "r1", "a1", "r2", "b0"}));
    // Once p is entered, the region that does not lead to a1 is completed first with its default
    // child b0; then the path to a1 is entered. a0 is absent, because the named target replaces
    // the default.
    EXPECT_EQ(session->log_lines(), (std::vector<std::string>{"p", "r2", "b0", "r1", "a1"}));
}

// The initial state is itself a region of a parallel state: it is entered
// once, not once as a region and again as the initial state.
TEST(Session, InitialRegionOfParallelIsEnteredOnce) {
    auto session = started(R"(<scxml initial="r1" datamodel="null">
      <parallel id="p">
        <state id="r1"><onentry><log label="r1"/></onentry><state id="a"/></state>
        <state id="r2"/>
      </parallel>
    </scxml>)");
    // The initial attribute names neither a nor r2: a is r1's default child, and r2 comes in as
    // the other region of p.
    EXPECT_EQ(active(*session), (std::vector<std::string>{"p", "r1", "a", "r2"}));
    EXPECT_EQ(session->log_lines(), std::vector<std::string>{"r1"});
}

TEST(Session, EcmascriptChartFailsAtTheFirstStepThatNeedsTheEngine) {
    // The guarded transition has no event, so its condition is evaluated while start settles the
    // chart, and start is what fails.
    ChartInterpreter needs(chart_of(R"(<scxml initial="a" datamodel="ecmascript">
      <state id="a"><transition cond="x &gt; 1" target="b"/></state><state id="b"/>
    </scxml>)"));
    auto result = needs.start();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), (ExecError{ExecError::NoScriptEngine{"ecmascript"}}));
    EXPECT_EQ(result.error().debug_text(), "NoScriptEngine { datamodel: \"ecmascript\" }");

    // The datamodel alone is no obstacle: with no script, data or guard, this chart runs without
    // an engine.
    ChartInterpreter plain(chart_of(R"(<scxml initial="a" datamodel="ecmascript">
      <state id="a"><transition event="go" target="b"/></state><state id="b"/>
    </scxml>)"));
    ASSERT_TRUE(plain.start());
    ASSERT_TRUE(fire(plain, "go"));
    EXPECT_EQ(active(plain), std::vector<std::string>{"b"});
}

TEST(Session, StartWithEngineBindsDataRunsScriptsAndReportsFailuresOnce) {
    testing::FakeEngine* engine = nullptr;
    auto session = testing::with_fake(R"(<scxml initial="a" datamodel="ecmascript" name="m">
      <datamodel><data id="x" expr="1"/><data id="y"/></datamodel>
      <script>first()</script><script>second()</script><script>third()</script>
      <state id="a"><datamodel><data id="z" expr="2"/></datamodel>
        <transition event="error.execution" target="b"/></state>
      <state id="b"/>
    </scxml>)",
                                      engine);
    // Set before start, because start is where the scripts run.
    engine->failing_scripts = {"second()"};
    ASSERT_TRUE(session.start());
    // All data is bound before the first script, including z declared inside state a, and y is
    // bound without an expression. The failure of second() skips third(), and its error.execution
    // event moves a to b within start.
    EXPECT_EQ(engine->calls, (std::vector<std::string>{"init_session(session-m,m)", "bind_data(x,1)",
                                                       "bind_data(y,-)", "bind_data(z,2)", "exec_script(first())",
                                                       "exec_script(second())"}));
    EXPECT_EQ(active(session), std::vector<std::string>{"b"});
}

TEST(ExecErrorText, DebugForms) {
    struct Row {
        ExecError error;
        const char* text;
    };
    // Reason texts are quoted and escaped, so a quote or newline inside one stays visible on a
    // single line.
    const Row rows[] = {
        {{ExecError::UnknownState{StateId{3}}}, "UnknownState { id: StateId(3) }"},
        {{ExecError::RunawayLoop{10001}}, "RunawayLoop { macrosteps: 10001 }"},
        {{ExecError::Clock{"late"}}, "Clock { reason: \"late\" }"},
        {{ExecError::Snapshot{"x"}}, "Snapshot { reason: \"x\" }"},
        {{ExecError::Script{"say \"hi\"\n"}}, "Script { reason: \"say \\\"hi\\\"\\n\" }"},
        {{ExecError::NoScriptEngine{"ecmascript"}}, "NoScriptEngine { datamodel: \"ecmascript\" }"},
    };
    for (const auto& row : rows) EXPECT_EQ(row.error.debug_text(), row.text);
}

TEST(ScriptErrorText, DisplayForms) {
    EXPECT_EQ((ScriptError{ScriptError::UnsupportedExpression{"a+", "dangling"}}.display_text()),
              "unsupported expression a+: dangling");
    EXPECT_EQ((ScriptError{ScriptError::UnboundVariable{"q"}}.display_text()), "unbound variable q");
    EXPECT_EQ((ScriptError{ScriptError::EvalFailed{"boom"}}.display_text()), "eval failed: boom");
    EXPECT_EQ((ScriptError{ScriptError::NotImplemented{"with"}}.display_text()),
              "feature with is not implemented by this backend");
}

TEST(EventJson, MembersByKindOfEvent) {
    Event full = Event::named("reply", EventType::External);
    full.sendid = "s1";
    full.invokeid = "kid";
    full.raw = "R";
    full.data = Value::object({{"n", Value::number(1)}});
    Event xml = Event::named("x", EventType::Internal);
    xml.data = Value::xml("a");

    struct Row {
        Event event;
        const char* json;
    };
    // Optional members are left out when unset, and keys come in alphabetical order. Of these
    // events, just the external ones carry an origintype. Xml is wrapped in an object under
    // __scxml_xml__, which keeps it apart from a plain string.
    const Row rows[] = {
        {Event::named("go", EventType::External),
         R"({"name":"go","origintype":"http://www.w3.org/TR/scxml/#SCXMLEventProcessor","type":"external"})"},
        {Event::named("error.execution", EventType::Platform), R"({"name":"error.execution","type":"platform"})"},
        {xml, R"({"data":{"__scxml_xml__":"a"},"name":"x","type":"internal"})"},
        {full,
         R"({"data":{"n":1.0},"invokeid":"kid","name":"reply","origintype":"http://www.w3.org/TR/scxml/#SCXMLEventProcessor","raw":"R","sendid":"s1","type":"external"})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.json);
        EXPECT_EQ(event_to_json(row.event), row.json);
    }
}

TEST(ValueText, Forms) {
    struct Row {
        Value value;
        const char* text;
    };
    // A finite number on its own is written in full, without an exponent: 1e21 gives 22 digits,
    // and negative zero loses its sign. Inside arrays and objects JSON form applies, so 1 becomes
    // 1.0 and strings gain quotes.
    const Row rows[] = {
        {Value::null(), ""},
        {Value::boolean(true), "true"},
        {Value::number(-0.0), "0"},
        {Value::number(3), "3"},
        {Value::number(-7), "-7"},
        {Value::number(2.5), "2.5"},
        {Value::number(0.1), "0.1"},
        {Value::number(1e15), "1000000000000000"},
        {Value::number(1e21), "1000000000000000000000"},
        {Value::number(1.5e-7), "0.00000015"},
        {Value::number(std::nan("")), "NaN"},
        {Value::number(std::numeric_limits<double>::infinity()), "inf"},
        {Value::number(-std::numeric_limits<double>::infinity()), "-inf"},
        {Value::string("plain \"text\""), "plain \"text\""},
        {Value::array({Value::number(1), Value::string("a")}), R"([1.0,"a"])"},
        {Value::object({{"k", Value::null()}}), R"({"k":null})"},
        {Value::xml("<a/>"), R"("<a/>")"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(row.value.to_text(), row.text);
    }
}

TEST(ManualClockTest, AdvanceSaturatesAndSetReplaces) {
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    ManualClock clock(max - 5);
    ASSERT_TRUE(clock.advance(3));
    EXPECT_EQ(clock.now_ms(), max - 2);
    // max - 2 plus 10 would wrap around; the clock stops at max instead, and the call still
    // succeeds.
    ASSERT_TRUE(clock.advance(10));
    EXPECT_EQ(clock.now_ms(), max);
    // set may move the clock backwards, here from max to 5.
    ASSERT_TRUE(clock.set(5));
    EXPECT_EQ(clock.now_ms(), 5u);
    EXPECT_EQ(clock.debug_text(), "ManualClock { now_ms: 5 }");
}

}  // namespace
}  // namespace statecharts
