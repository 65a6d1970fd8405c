/*
 * Action blocks run through ChartInterpreter, and the tests check what they leave behind: log
 * lines, names in the internal queue, changed data and the calls a fake script engine records. Two
 * builders wrap action lists into If and Foreach values, so many cases hand a list straight to
 * run_block instead of parsing markup. The settings vary between a fake engine, an ecmascript
 * chart with no engine and a null datamodel whose data lives in the session. The last checks need
 * no session and call to_effects and eval_on_data on a plain DataMap.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "session_support.hpp"
#include "statecharts/interpreter.hpp"

namespace statecharts {
namespace {

using testing::chart_of;
using testing::log_action;
using testing::queue_names;
using testing::script_action;

constexpr std::string_view k_script_chart = R"(<scxml initial="s" datamodel="ecmascript"><state id="s"/></scxml>)";

Action if_true(ActionList actions) {
    return Action{Action::If{{Action::Branch{Condition{Condition::True{}}, std::move(actions)}}}};
}

Action foreach_over(std::string array, ActionList body, std::optional<std::string> index = std::nullopt) {
    return Action{Action::Foreach{std::move(array), "item", std::move(body), std::move(index)}};
}

// A failing script ends the block it stops, queues one "error.execution"
// and lets the caller go on; where it sits decides how much is skipped.
TEST(ErrorRule, ScriptFailureEndsTheEnclosingBlock) {
    struct Row {
        const char* name;
        ActionList block;
        std::vector<std::string> logged;
    };
    // If and foreach share the fate of the block around them, so a failure inside also skips "c"
    // and "after". A nested Action::Block is a boundary of its own: its "b" is lost, but "c" still
    // runs.
    const Row rows[] = {
        {"plain block", {log_action("1"), script_action("fail"), log_action("3")}, {"1"}},
        {"inside if", {if_true({log_action("a"), script_action("fail"), log_action("b")}), log_action("c")}, {"a"}},
        {"inside foreach",
         {foreach_over("list", {log_action("body"), script_action("fail")}), log_action("after")},
         {"body"}},
        {"inside nested block",
         {Action{Action::Block{{log_action("a"), script_action("fail"), log_action("b")}}}, log_action("c")},
         {"a", "c"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        testing::FakeEngine* engine = nullptr;
        // with_fake sets the engine pointer, so failures and values can be filled in only after
        // this call.
        auto session = testing::with_fake(k_script_chart, engine);
        engine->failing_scripts = {"fail"};
        // The key must equal the text the interpreter builds to ask for the array's length. With
        // two items, a failure that ended just one iteration would log "body" twice; the single
        // "body" shows that the loop ends too.
        engine->values = {{"Array.isArray(list) ? (list).length : -1", Value::number(2)}};
        // run_block still succeeds: a script failure is reported through the queue, not through
        // the returned error.
        ASSERT_TRUE(session.run_block(row.block));
        EXPECT_EQ(session.log_lines(), row.logged);
        EXPECT_EQ(queue_names(session.internal_queue()), std::vector<std::string>{"error.execution"});
        EXPECT_EQ(session.internal_queue().front().type, EventType::Platform);
    }
}

TEST(ErrorRule, ActionsThatNeedTheMissingEngine) {
    struct Row {
        const char* name;
        Action action;
    };
    // Each row needs an evaluator for a different kind of action or part. One send has a plain
    // event beside its eventexpr, and that does not spare it the engine.
    const Row rows[] = {
        {"assign", Action{Action::Assign{"x", "1"}}},
        {"script", script_action("run()")},
        {"if with a script condition", Action{Action::If{{Action::Branch{Condition{Condition::Script{"x > 1"}}, {}}}}}},
        {"cancel by expression", Action{Action::Cancel{"", "ids[0]"}}},
        {"send with an event expression", Action{Action::Send{.event = "e", .eventexpr = "name"}}},
        {"send to the parent with params", Action{Action::Send{.params = {{"a", "b"}}, .target = "#_parent"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ChartInterpreter session(chart_of(k_script_chart));
        auto result = session.run_block({log_action("before"), row.action, log_action("after")});
        // A missing engine, unlike a failing script, is returned to the caller and queues nothing.
        // The block stops there, but the line logged before it stays, as earlier effects are not
        // undone.
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), (ExecError{ExecError::NoScriptEngine{"ecmascript"}}));
        EXPECT_TRUE(session.internal_queue().empty());
        EXPECT_EQ(session.log_lines(), std::vector<std::string>{"before"});
    }
}

TEST(Foreach, WithoutEngineIteratesACopyOfTheDataArray) {
    ChartInterpreter session(chart_of(R"(<scxml initial="s" datamodel="null">
      <datamodel><data id="list" expr="[10, 20]"/><data id="word" expr="'ab'"/></datamodel><state id="s"/>
    </scxml>)"));
    // A missing variable and a string both count as zero items and raise no error here. The third
    // loop empties list in its body, yet 20 is still visited, since the loop walks a copy.
    ASSERT_TRUE(session.run_block({foreach_over("missing", {log_action("never")}),
                                   foreach_over("word", {log_action("never")}),
                                   foreach_over("list",
                                                {log_action("body"),
                                                 Action{Action::AssignValue{"list", Value::array({})}}},
                                                "i")}));
    EXPECT_EQ(session.log_lines(), (std::vector<std::string>{"body", "body"}));
    // Both variables outlive the loop with their last values; positions count from 0, so the
    // second of two items leaves i at 1.
    EXPECT_EQ(session.data().at("item"), Value::number(20));
    EXPECT_EQ(session.data().at("i"), Value::number(1));
    EXPECT_TRUE(session.internal_queue().empty());
}

TEST(Foreach, WithEngineAssignsItemsAndReportsAnUnusableArray) {
    testing::FakeEngine* engine = nullptr;
    auto session = testing::with_fake(k_script_chart, engine);
    // A length of 2.9 is cut to 2 iterations, and -1 stands for something that is not an array.
    engine->values = {{"Array.isArray(xs) ? (xs).length : -1", Value::number(2.9)},
                      {"Array.isArray(bad) ? (bad).length : -1", Value::number(-1)}};
    // The loop over bad queues error.execution and is skipped, but the block goes on to xs, where
    // a failing script would have ended it.
    ASSERT_TRUE(session.run_block({Action{Action::Foreach{"bad", "it", {log_action("never")}, std::nullopt}},
                                   Action{Action::Foreach{"xs", "it", {log_action("body")}, "k"}}}));
    EXPECT_EQ(queue_names(session.internal_queue()), std::vector<std::string>{"error.execution"});
    EXPECT_EQ(session.log_lines(), (std::vector<std::string>{"body", "body"}));
    std::vector<std::string> assigns;
    // Only the assignments matter here. In each iteration the item is set before the index, and it
    // is passed as the expression (xs)[0], not as a value.
    for (const auto& call : engine->calls)
        if (call.starts_with("assign")) assigns.push_back(call);
    EXPECT_EQ(assigns, (std::vector<std::string>{"assign(it,(xs)[0])", "assign(k,0)", "assign(it,(xs)[1])",
                                                 "assign(k,1)"}));
}

TEST(IfAction, OnlyTheFirstHoldingBranchRuns) {
    ChartInterpreter session(chart_of(R"(<scxml initial="s" datamodel="null">
      <datamodel><data id="n" expr="2"/></datamodel>
      <state id="s"><onentry>
        <if cond="n == 1"><log label="one"/>
        <elseif cond="n == 2"/><log label="two"/>
        <elseif cond="n &gt; 0"/><log label="positive"/>
        <else/><log label="other"/></if>
        <if cond="n == 9"><log label="nine"/></if>
      </onentry></state>
    </scxml>)"));
    // With n = 2 the first condition fails and the second holds; n > 0 would hold too but comes
    // too late. The second if has no else, so its false condition logs nothing.
    ASSERT_TRUE(session.start());
    EXPECT_EQ(session.log_lines(), std::vector<std::string>{"two"});
}

TEST(Effects, RaiseQueuesBehindAndSendsNeedNoEngine) {
    ChartInterpreter session(chart_of(R"(<scxml initial="s" datamodel="null"><state id="s"/></scxml>)"));
    session.raise_error_execution();
    // A send to #_internal goes straight to the internal queue: the event is there as soon as the
    // block returns, despite its delay of 900 ms.
    ASSERT_TRUE(session.run_block({Action{Action::Raise{"mine", Value::null()}},
                                   Action{Action::Send{.event = "inside", .id = "i1", .target = "#_internal",
                                                       .content = Value::string("c"), .delay_ms = 900}}}));
    EXPECT_EQ(queue_names(session.internal_queue()), (std::vector<std::string>{"error.execution", "mine", "inside"}));
    const Event& inside = session.internal_queue().back();
    EXPECT_EQ(inside.type, EventType::Internal);
    EXPECT_EQ(inside.sendid, "i1");
    EXPECT_EQ(inside.data, Value::string("c"));

    DataMap data;
    // AssignValue writes into the given map itself, so the returned effects are empty. Script has
    // no engine to run it here and also yields empty effects, not an error.
    ActionEffects assigned = Action{Action::AssignValue{"x", Value::number(1)}}.to_effects(data);
    EXPECT_EQ(assigned, ActionEffects{});
    EXPECT_EQ(data.at("x"), Value::number(1));
    EXPECT_EQ(Action{Action::Script{"x"}}.to_effects(data), ActionEffects{});
}

TEST(DataConditions, EvalOnData) {
    DataMap data{{"n", Value::number(0)},
                 {"nan", Value::number(std::nan(""))},
                 {"five", Value::number(5)},
                 {"empty", Value::string("")},
                 {"word", Value::string("w")},
                 {"none", Value::array({})},
                 {"list", Value::array({Value::number(1), Value::string("w")})},
                 {"xml", Value::xml("")},
                 {"null", Value::null()}};
    auto cond = [](Condition::Variant v) { return Condition{std::move(v)}; };
    struct Row {
        const char* name;
        Condition condition;
        bool holds;
    };
    // An absent key differs from a null one: Equals against null is false for it. Ordering
    // compares numbers with numbers, so 5 < "9" is false. An empty array is not truthy, unlike in
    // ECMAScript, while empty xml is. Contains takes two keys: "word" stands for its value "w",
    // which list holds.
    const Row rows[] = {
        {"equals", cond(Condition::Equals{"five", Value::number(5)}), true},
        {"equals absent", cond(Condition::Equals{"gone", Value::null()}), false},
        {"not equals absent", cond(Condition::NotEquals{"gone", Value::number(1)}), true},
        {"not equals same", cond(Condition::NotEquals{"five", Value::number(5)}), false},
        {"less than", cond(Condition::LessThan{"n", Value::number(1)}), true},
        {"less than a string", cond(Condition::LessThan{"five", Value::string("9")}), false},
        {"greater than", cond(Condition::GreaterThan{"five", Value::number(4)}), true},
        {"greater than on a string", cond(Condition::GreaterThan{"word", Value::number(0)}), false},
        {"truthy zero", cond(Condition::Truthy{"n"}), false},
        {"truthy nan", cond(Condition::Truthy{"nan"}), false},
        {"truthy empty string", cond(Condition::Truthy{"empty"}), false},
        {"truthy empty array", cond(Condition::Truthy{"none"}), false},
        {"truthy null", cond(Condition::Truthy{"null"}), false},
        {"truthy word", cond(Condition::Truthy{"word"}), true},
        {"truthy xml", cond(Condition::Truthy{"xml"}), true},
        {"contains", cond(Condition::Contains{"list", "word"}), true},
        {"contains missing item", cond(Condition::Contains{"list", "gone"}), false},
        {"contains not a list", cond(Condition::Contains{"word", "word"}), false},
        {"not", cond(Condition::Not{Box(cond(Condition::False{}))}), true},
        {"and", cond(Condition::And{Box(cond(Condition::True{})), Box(cond(Condition::Truthy{"n"}))}), false},
        {"or", cond(Condition::Or{Box(cond(Condition::False{})), Box(cond(Condition::Truthy{"word"}))}), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.condition.eval_on_data(data), row.holds);
    }
}

}  // namespace
}  // namespace statecharts
