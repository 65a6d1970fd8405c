/*
 * Checks what happens when a chart interpreter enters states: entry content runs, done events are
 * queued, and data bound late reaches the engine. Some tests call a single step such as
 * enter_state or raise_done_state on an interpreter that was never started and then read its
 * internal queue. The others start a session, fire events and read the log lines, because a
 * running session takes done and error events off the queue itself and only the transitions they
 * trigger leave a trace. Charts are inline documents, so each test shows the whole structure it
 * depends on.
 */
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
using testing::queue_names;
using testing::started;

// The chart holds only s, so neither id names a state. Each call uses a different id to show that
// the error carries the id it was asked for.
TEST(StateEntry, UnknownStateIsAnError) {
    ChartInterpreter session(chart_of(R"(<scxml initial="s" datamodel="null"><state id="s"/></scxml>)"));
    EXPECT_EQ(session.enter_state(StateId{42}).error(), (ExecError{ExecError::UnknownState{StateId{42}}}));
    EXPECT_EQ(session.run_onentry(StateId{7}).error(), (ExecError{ExecError::UnknownState{StateId{7}}}));
}

// Only finished sits in a compound state. The parent of region is a parallel state and top is a
// child of the document root, so neither has a parent to name and nothing is queued.
TEST(DoneEvents, FinalStateNamesItsCompoundParentOnly) {
    ChartInterpreter session(chart_of(R"(<scxml initial="job" datamodel="null">
      <state id="job"><state id="work"/><final id="finished"/></state>
      <parallel id="p"><final id="region"/><state id="other"/></parallel>
      <final id="top"/>
    </scxml>)"));
    const Chart& chart = session.chart();
    struct Row {
        const char* final_state;
        std::vector<std::string> queued;
    };
    const Row rows[] = {{"finished", {"done.state.job"}}, {"region", {}}, {"top", {}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.final_state);
        // A fresh interpreter per row keeps the events of one row out of the next row's queue.
        ChartInterpreter fresh(chart);
        fresh.raise_done_state(id_of(chart, row.final_state));
        EXPECT_EQ(queue_names(fresh.internal_queue()), row.queued);
    }
}

// Entering job goes on to its initial child f, whose onentry raises x before the done event is
// queued. The interpreter is not started, so both events stay in the queue to be compared in
// order.
TEST(DoneEvents, EntryContentEventsComeBeforeTheDoneEvent) {
    ChartInterpreter session(chart_of(R"(<scxml initial="job" datamodel="null">
      <state id="job" initial="f"><final id="f"><onentry><raise event="x"/></onentry>
        <donedata><param name="a" expr="1"/></donedata></final></state>
    </scxml>)"));
    ASSERT_TRUE(session.enter_state(id_of(session.chart(), "job")));
    EXPECT_EQ(queue_names(session.internal_queue()), (std::vector<std::string>{"x", "done.state.job"}));
    // Donedata params need the engine; without one the data is an empty object.
    EXPECT_EQ(session.internal_queue().back().data, Value::object({}));
    EXPECT_EQ(session.internal_queue().back().type, EventType::Internal);
}

// Content text that reads as JSON becomes structured data even without an engine: [1, 2] arrives
// as an array of two numbers. An expression that fails queues error.execution first, yet the done
// event still follows.
TEST(DoneEvents, DonedataContentAndFailedExpression) {
    ChartInterpreter plain(chart_of(R"(<scxml initial="job" datamodel="null">
      <state id="job"><final id="f"><donedata><content>[1, 2]</content></donedata></final></state>
    </scxml>)"));
    plain.raise_done_state(id_of(plain.chart(), "f"));
    EXPECT_EQ(plain.internal_queue().back().data, Value::array({Value::number(1), Value::number(2)}));

    testing::FakeEngine* engine = nullptr;
    auto scripted = testing::with_fake(R"(<scxml initial="job" datamodel="ecmascript">
      <state id="job"><final id="f"><donedata><content expr="missing"/></donedata></final></state>
    </scxml>)",
                                       engine);
    scripted.raise_done_state(id_of(scripted.chart(), "f"));
    EXPECT_EQ(queue_names(scripted.internal_queue()), (std::vector<std::string>{"error.execution", "done.state.job"}));
    // A failed content expression leaves null, unlike the empty object that params give without an
    // engine.
    EXPECT_TRUE(scripted.internal_queue().back().data.is_null());
}

// The transitions on wrap turn done events into log lines. Nothing handles done.state.r2, so the
// end of r2 shows only through p completing.
TEST(DoneEvents, ParallelCompletesOnceWhenEveryRegionIsFinal) {
    auto session = started(R"(<scxml initial="wrap" datamodel="null">
      <state id="wrap">
        <transition event="done.state.p"><log label="p done"/></transition>
        <transition event="done.state.r1"><log label="r1 done"/></transition>
        <transition event="poke"/>
        <transition event="restart" target="p"/>
        <parallel id="p">
          <state id="r1"><state id="a"><transition event="fa" target="af"/></state><final id="af"/></state>
          <state id="r2"><state id="b"><transition event="fb" target="bf"/></state><final id="bf"/></state>
        </parallel>
      </state>
    </scxml>)");
    // This ends r1 alone. Since r2 is still in b, p is not done and only r1 is logged.
    ASSERT_TRUE(fire(*session, "fa"));
    EXPECT_EQ(session->log_lines(), std::vector<std::string>{"r1 done"});
    ASSERT_TRUE(fire(*session, "fb"));
    // The poke transition has no target and changes no state. It gives the session one more event
    // to process while p is complete, which must not raise done.state.p again.
    ASSERT_TRUE(fire(*session, "poke"));
    EXPECT_EQ(session->log_lines(), (std::vector<std::string>{"r1 done", "p done"}));
    EXPECT_TRUE(session->completed_parallels().contains(id_of(session->chart(), "p")));

    // Leaving p forgets its completion; completing again raises it again.
    for (const char* event : {"restart", "fa", "fb"}) ASSERT_TRUE(fire(*session, event));
    // The restart enters p afresh with a and b active, so fa logs r1 a second time and fb then
    // completes p a second time.
    EXPECT_EQ(session->log_lines(), (std::vector<std::string>{"r1 done", "p done", "r1 done", "p done"}));
}

// A history child of a parallel state is not a region: it never becomes
// active, and the parallel state completes when its real regions do.
TEST(DoneEvents, HistoryChildOfParallelIsNoRegion) {
    auto session = started(R"(<scxml initial="wrap" datamodel="null">
      <state id="wrap">
        <transition event="done.state.p"><log label="p done"/></transition>
        <transition event="pause" target="paused"/>
        <parallel id="p">
          <history id="h" type="deep"/>
          <state id="r1"><state id="a"><transition event="fa" target="af"/></state><final id="af"/></state>
          <state id="r2"><state id="b"><transition event="fb" target="b2"/></state><final id="b2"/></state>
        </parallel>
      </state>
      <state id="paused"><transition event="resume" target="h"/></state>
    </scxml>)");
    // Default entry makes both regions active; h is missing from the list.
    EXPECT_EQ(active(*session), (std::vector<std::string>{"wrap", "p", "r1", "a", "r2", "b"}));
    // The event fa moves r1 to af, pause leaves p while h records the deep configuration, and
    // resume targets h. The restored states are therefore af and b, not the defaults a and b.
    for (const char* event : {"fa", "pause", "resume"}) ASSERT_TRUE(fire(*session, event));
    EXPECT_EQ(active(*session), (std::vector<std::string>{"wrap", "p", "r1", "af", "r2", "b"}));
    // Restoring r1 in its final state does not complete p, as r2 is back in b.
    EXPECT_TRUE(session->log_lines().empty());
    ASSERT_TRUE(fire(*session, "fb"));
    EXPECT_EQ(session->log_lines(), std::vector<std::string>{"p done"});
}

TEST(LateBinding, FailedLoadIsReportedOnTheFirstEntryOnly) {
    auto session = started(R"(<scxml initial="top" datamodel="ecmascript" binding="late">
      <state id="top">
        <transition event="error.execution"><log label="error"/></transition>
        <state id="idle"><transition event="go" target="s"/></state>
        <state id="s">
          <datamodel><data id="d" src="file:config.json"/></datamodel>
          <transition event="back" target="idle"/>
        </state>
      </state>
    </scxml>)");
    // The chart enters s twice. Binding happens on the first entry, and s counts as bound although
    // its load failed, so the second entry logs no further error.
    for (const char* event : {"go", "back", "go"}) ASSERT_TRUE(fire(*session, event));
    EXPECT_EQ(session->log_lines(), std::vector<std::string>{"error"});
    EXPECT_TRUE(session->bound_states().contains(id_of(session->chart(), "s")));
}

// A loader that serves one location.
class OneFileLoader final : public ContentLoader {
public:
    std::expected<std::optional<std::string>, std::string> load(std::string_view src) override {
        if (src == "file:config.json") return std::optional<std::string>("{\"k\": 1}");
        // Other locations give a successful result that holds no text, which is distinct from the
        // error string the return type can also carry.
        return std::optional<std::string>();
    }
};

TEST(LateBinding, LoadedTextIsBoundThroughTheEngine) {
    // This is null until with_fake points it at the engine, whose recorded calls are read below.
    testing::FakeEngine* engine = nullptr;
    auto session = testing::with_fake(R"(<scxml initial="idle" datamodel="ecmascript" binding="late" name="m">
      <state id="idle"><transition event="go" target="s"/></state>
      <state id="s"><datamodel><data id="d" src="file:config.json"/><data id="e" expr="2"/></datamodel></state>
    </scxml>)",
                                      engine);
    session.set_content_loader(std::make_shared<OneFileLoader>());
    ASSERT_TRUE(session.start());
    // Starting enters idle only, so with late binding nothing of s has been bound yet.
    EXPECT_EQ(engine->calls, std::vector<std::string>{"init_session(session-m,m)"});
    ASSERT_TRUE(fire(session, "go"));
    // Entering s binds its data in document order. The loaded file reaches the engine as its raw
    // text, and e as the text of its expression.
    EXPECT_EQ(engine->calls,
              (std::vector<std::string>{"init_session(session-m,m)", "bind_data(d,{\"k\": 1})", "bind_data(e,2)"}));
}

}  // namespace
}  // namespace statecharts
