#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "array_test_support.hpp"

namespace js {
namespace {

using testing::error_text;
using ArraySort = testing::ArrayRealm;
namespace natives = testing::natives;

// Logs (x, y) and answers x - y.
JsResult subtract(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    interp.console_lines.push_back(natives::call_line(interp, "cmp", this_value, args));
    return JsValue::number(args[0].as_number() - args[1].as_number());
}

// The default order through a comparator: the same comparisons, made
// observable, so the sort takes its insertion-sort path.
JsResult default_order(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    int order = JS_TRY(sort_compare(interp, std::nullopt, args[0], args[1]));
    return JsValue::number(order);
}

// Throws on its second call.
int g_calls = 0;
JsResult throw_second(Interpreter&, JsValue, std::span<const JsValue> args) {
    if (++g_calls == 2) return throw_value(JsValue::string("second"));
    return JsValue::number(args[0].as_number() - args[1].as_number());
}

TEST_F(ArraySort, ComparatorCallOrder) {
    JsValue a = array({num(3), num(1), num(2)});
    JsResult sorted = call(array_sort, a, {native(subtract, "cmp", 2)});
    ASSERT_TRUE(sorted.has_value()) << error_text(sorted);
    EXPECT_TRUE(JsValue::strict_equals(*sorted, a));
    EXPECT_EQ(picture(a), "1 2 3");
    EXPECT_EQ(take_log(), (std::vector<std::string>{"cmp this=undefined 3 1", "cmp this=undefined 3 2",
                                                    "cmp this=undefined 1 2"}));
}

TEST_F(ArraySort, DefaultOrder) {
    struct Row {
        const char* name;
        NativeFn method;
        std::vector<ElementSlots::Slot> elements;
        const char* expected;
    };
    const Row rows[] = {
        {"as text", array_sort, {num(10), num(9), num(1)}, "1 10 9"},
        {"undefined last, holes after", array_sort, {JsValue::undefined(), num(3), std::nullopt, num(1)},
         "1 3 undefined _"},
        {"toSorted reads holes", array_to_sorted, {JsValue::undefined(), num(3), std::nullopt, num(1)},
         "1 3 undefined undefined"},
        {"code points, not UTF-16 units", array_sort, {str("\U0001F600"), str("\uFFFF")}, "'\uFFFF' '\U0001F600'"},
        {"stable among equal texts", array_sort, {str("1"), num(1), str("0"), JsValue::boolean(true), str("1")},
         "'0' '1' 1 '1' true"},
        {"a lone symbol with undefined", array_sort, {JsValue::undefined(), JsValue::symbol(0)}, "Symbol(Symbol.iterator) undefined"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        JsValue receiver = array_of_slots(row.elements);
        EXPECT_EQ(shown_picture(call(row.method, receiver, {})), row.expected);
    }
}

// Without a comparator and with primitive items the sort takes a faster
// path; it must give the insertion sort's order, and fail where it fails.
TEST_F(ArraySort, FastPathMatchesTheInsertionSort) {
    std::mt19937 random(20240611);
    const JsValue pool[] = {num(1),         num(10),       num(-0.0),         num(0),     num(2.5),
                            num(1e21),      str("1"),      str("a"),          str(""),    str("\U0001F600"),
                            str("\uFFFF"),  str("A"),      JsValue::undefined(), JsValue::null(),
                            JsValue::boolean(true), JsValue::boolean(false), str("sharedprefix-b"),
                            str("sharedprefix-a"), str("sharedprefix"), str(std::string_view("a\0", 2)),
                            num(0.1234567891)};
    const std::uint32_t comparator = native(default_order, "default_order", 2).as_function();
    for (int round = 0; round < 200; ++round) {
        std::vector<JsValue> items;
        const std::size_t size = random() % 40;
        for (std::size_t i = 0; i < size; ++i) items.push_back(pool[random() % std::size(pool)]);
        if (round % 10 == 0) items.push_back(JsValue::symbol(0));
        std::vector<JsValue> fast = items;
        std::vector<JsValue> observed = items;
        JsExpected<void> fast_result = sort_values(interp, std::nullopt, fast);
        JsExpected<void> observed_result = sort_values(interp, comparator, observed);
        ASSERT_EQ(fast_result.has_value(), observed_result.has_value()) << "round " << round;
        if (!fast_result) {
            EXPECT_EQ(error_text(fast_result), error_text(observed_result));
            continue;
        }
        for (std::size_t i = 0; i < items.size(); ++i) {
            // Same value and, for equal texts, the same original item: both
            // sorts are stable, so identity by kind and payload suffices.
            ASSERT_TRUE(JsValue::same_value(fast[i], observed[i]) && fast[i].kind() == observed[i].kind())
                << "round " << round << " index " << i;
        }
    }
}

TEST_F(ArraySort, ComparatorResultsAndRefusals) {
    struct Row {
        const char* name;
        NativeFn method;
        JsValue receiver;
        std::vector<JsValue> args;
        const char* expected;
    };
    const Row rows[] = {
        {"null comparator", array_sort, array({num(2), num(1)}), {JsValue::null()},
         "Uncaught TypeError: Array.prototype.sort comparator must be undefined or a function"},
        {"comparator before receiver", array_sort, JsValue::null(), {num(5)},
         "Uncaught TypeError: Array.prototype.sort comparator must be undefined or a function"},
        {"null receiver", array_sort, JsValue::null(), {},
         "Uncaught TypeError: Cannot convert undefined or null to object"},
        {"toSorted comparator", array_to_sorted, array({}), {new_object()},
         "Uncaught TypeError: Array.prototype.toSorted comparator must be undefined or a function"},
        {"undefined comparator", array_sort, array({num(2), num(1)}), {JsValue::undefined()}, "1 2"},
        {"comparator answering text", array_sort, array({num(1), num(2)}), {native(natives::return_text)},
         "1 2"},
        {"comparator answering 42", array_sort, array({num(1), num(2)}), {native(natives::return_42)}, "2 1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(shown_picture(call(row.method, row.receiver, row.args)), row.expected);
        take_log();
    }
}

TEST_F(ArraySort, FailedSortLeavesTheReceiver) {
    g_calls = 0;
    JsValue a = array({num(3), num(2), num(1)});
    EXPECT_EQ(shown(call(array_sort, a, {native(throw_second)})), "Uncaught second");
    EXPECT_EQ(picture(a), "3 2 1");
}

// sort writes back with Set that throws; toSorted never writes.
TEST_F(ArraySort, WriteBackThrows) {
    JsValue like = new_object();
    put(like, "length", num(2));
    put(like, "1", num(1));
    define(like, "0", Property::data(num(2), false, false, false));
    EXPECT_EQ(shown(call(array_sort, like, {})), "Uncaught TypeError: Cannot assign to read-only property '0'");
    EXPECT_EQ(picture(like), "2 1");
    EXPECT_EQ(shown_picture(call(array_to_sorted, like, {})), "1 2");

    JsValue frozen = array({num(2), std::nullopt, num(1)});
    interp.objects.freeze(frozen.as_object());
    EXPECT_EQ(shown(call(array_sort, frozen, {})), "Uncaught TypeError: Cannot assign to read-only property '0'");
}

TEST_F(ArraySort, ToSortedRefusesWhatTheStoreCannotHold) {
    JsValue like = new_object();
    put(like, "length", num(2000000));
    const std::uint64_t before = interp.steps;
    EXPECT_EQ(shown(call(array_to_sorted, like, {})), "Uncaught RangeError: Invalid array length");
    EXPECT_EQ(interp.steps - before, 1u);  // the length read alone
}

}  // namespace
}  // namespace js
