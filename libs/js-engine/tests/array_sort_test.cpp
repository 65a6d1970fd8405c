#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "array_test_support.hpp"
#include "engine_test_driver.hpp"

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
// observable, so the sort takes its merge-sort path.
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
// path; it must give the merge sort's order, and fail where it fails. The
// last rounds are long enough for many merges of runs past a thousand.
TEST_F(ArraySort, FastPathMatchesTheMergeSort) {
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
        const std::size_t size = round < 195 ? random() % 40 : 5000 + random() % 5000;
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

// The sort that runs no script against std::stable_sort: every shape of
// input at sizes about its run length, its halves and its merge pieces,
// each item a key and its first position, ordered by key alone so that the
// positions show a tie out of order.
TEST_F(ArraySort, SortWithoutScriptMatchesAStableSort) {
    struct Item {
        int key = 0;
        std::size_t position = 0;
    };
    struct Shape {
        const char* name;
        int (*key)(std::size_t index, std::size_t size, std::mt19937& random);
    };
    const Shape shapes[] = {
        {"sorted", [](std::size_t i, std::size_t, std::mt19937&) { return static_cast<int>(i); }},
        {"reversed", [](std::size_t i, std::size_t n, std::mt19937&) { return static_cast<int>(n - i); }},
        {"all equal", [](std::size_t, std::size_t, std::mt19937&) { return 7; }},
        {"halves in order",
         [](std::size_t i, std::size_t n, std::mt19937&) { return static_cast<int>(i < n / 2 ? i : i + n); }},
        {"halves swapped",
         [](std::size_t i, std::size_t n, std::mt19937&) { return static_cast<int>(i < n / 2 ? i + n : i); }},
        {"organ pipe", [](std::size_t i, std::size_t n, std::mt19937&) { return static_cast<int>(std::min(i, n - i)); }},
        {"few keys",
         [](std::size_t, std::size_t, std::mt19937& random) { return static_cast<int>(random() % 5); }},
        {"random",
         [](std::size_t, std::size_t, std::mt19937& random) { return static_cast<int>(random() % 100000); }},
    };
    const std::size_t sizes[] = {0, 1, 2, 7, 8, 9, 15, 16, 17, 18, 31, 33, 100, 4095, 8192, 8195, 20011};
    std::mt19937 random(20261216);
    const auto before = [](const Item& a, const Item& b) { return a.key < b.key; };
    for (const Shape& shape : shapes) {
        for (const std::size_t size : sizes) {
            SCOPED_TRACE(std::string(shape.name) + ", " + std::to_string(size) + " items");
            std::vector<Item> items;
            for (std::size_t i = 0; i < size; ++i) items.push_back(Item{shape.key(i, size, random), i});
            std::vector<Item> expected = items;
            std::stable_sort(expected.begin(), expected.end(), before);
            ASSERT_TRUE(sort_without_script(interp, items, before).has_value());
            ASSERT_EQ(items.size(), expected.size());
            for (std::size_t i = 0; i < size; ++i) {
                ASSERT_EQ(items[i].key, expected[i].key) << "index " << i;
                ASSERT_EQ(items[i].position, expected[i].position) << "index " << i;
            }
        }
    }
}

// Rows are numbered within their key: a value is key * 1000 + row, so a
// comparator that looks at keys alone leaves ties whose order shows
// whether the sort is stable.
double key_of(const JsValue& value) { return std::floor(value.as_number() / 1000); }
int g_comparisons = 0;
JsResult by_key(Interpreter&, JsValue, std::span<const JsValue> args) {
    ++g_comparisons;
    return JsValue::number(key_of(args[0]) - key_of(args[1]));
}
JsResult by_key_descending(Interpreter&, JsValue, std::span<const JsValue> args) {
    return JsValue::number(key_of(args[1]) - key_of(args[0]));
}
// Two classes, even keys first; the answer is text, which goes through
// ToNumber.
JsResult by_parity_as_text(Interpreter&, JsValue, std::span<const JsValue> args) {
    const double order = std::fmod(key_of(args[0]), 2) - std::fmod(key_of(args[1]), 2);
    return JsValue::string(order < 0 ? "-1" : order > 0 ? "1" : "0");
}
JsResult all_equal(Interpreter&, JsValue, std::span<const JsValue>) { return JsValue::number(0); }

// The sort against std::stable_sort over seeded random arrays with many
// ties and some undefined values (which go last, in their order, and never
// reach the comparator).
TEST_F(ArraySort, ComparatorSortMatchesAStableReference) {
    struct Row {
        const char* name;
        NativeFn comparator;
        bool (*before)(double, double);
    };
    const Row rows[] = {
        {"by key", by_key, [](double x, double y) { return std::floor(x / 1000) < std::floor(y / 1000); }},
        {"by key, descending", by_key_descending,
         [](double x, double y) { return std::floor(x / 1000) > std::floor(y / 1000); }},
        {"by parity, answered as text", by_parity_as_text,
         [](double x, double y) { return std::fmod(std::floor(x / 1000), 2) < std::fmod(std::floor(y / 1000), 2); }},
        {"all equal", all_equal, [](double, double) { return false; }},
    };
    std::mt19937 random(7321);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::uint32_t comparator = native(row.comparator, "cmp", 2).as_function();
        for (int round = 0; round < 60; ++round) {
            const std::size_t size = random() % 300;
            const std::size_t keys = size / 4 + 1;
            std::vector<JsValue> items;
            std::vector<double> expected;
            std::size_t undefined_count = 0;
            for (std::size_t i = 0; i < size; ++i) {
                if (random() % 10 == 0) {
                    items.push_back(JsValue::undefined());
                    ++undefined_count;
                    continue;
                }
                const double value = static_cast<double>(random() % keys) * 1000 + static_cast<double>(i);
                items.push_back(num(value));
                expected.push_back(value);
            }
            std::stable_sort(expected.begin(), expected.end(), row.before);
            ASSERT_TRUE(sort_values(interp, comparator, items).has_value()) << "round " << round;
            ASSERT_EQ(items.size(), expected.size() + undefined_count);
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (i < expected.size()) {
                    ASSERT_TRUE(items[i].is_number() && items[i].as_number() == expected[i])
                        << "round " << round << " index " << i;
                } else {
                    ASSERT_TRUE(items[i].is_undefined()) << "round " << round << " index " << i;
                }
            }
        }
    }
}

// About n log2 n comparisons, and n - 1 for a sorted input.
TEST_F(ArraySort, ComparisonCounts) {
    const std::uint32_t comparator = native(by_key, "cmp", 2).as_function();
    struct Row {
        const char* name;
        std::size_t size;
        double (*key)(std::size_t);
        int at_most;
    };
    const Row rows[] = {
        {"5,000 scattered rows", 5000, [](std::size_t i) { return static_cast<double>(i * 7919 % 5003); }, 100000},
        {"sorted", 5000, [](std::size_t i) { return static_cast<double>(i); }, 4999},
        {"reversed", 5000, [](std::size_t i) { return static_cast<double>(5000 - i); }, 100000},
        {"one key", 5000, [](std::size_t) { return 0.0; }, 4999},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<JsValue> items;
        for (std::size_t i = 0; i < row.size; ++i) items.push_back(num(row.key(i) * 1000 + static_cast<double>(i % 1000)));
        g_comparisons = 0;
        ASSERT_TRUE(sort_values(interp, comparator, items).has_value());
        EXPECT_LE(g_comparisons, row.at_most);
        for (std::size_t i = 1; i < items.size(); ++i) ASSERT_LE(key_of(items[i - 1]), key_of(items[i]));
    }
}

// A native comparator runs no script of its own, so each call is charged
// one step: a step limit still ends a long sort.
TEST_F(ArraySort, NativeComparatorCallsAreCharged) {
    const std::uint32_t comparator = native(by_key, "cmp", 2).as_function();
    std::vector<JsValue> items;
    for (std::size_t i = 0; i < 2000; ++i) items.push_back(num(static_cast<double>(i * 7919 % 2003) * 1000));
    g_comparisons = 0;
    const std::uint64_t before = interp.steps;
    ASSERT_TRUE(sort_values(interp, comparator, items).has_value());
    EXPECT_GT(g_comparisons, 0);
    // Each call one step, beside the price of moving the items.
    EXPECT_EQ(interp.steps - before, static_cast<std::uint64_t>(g_comparisons) + sort_items_steps(items.size()));

    std::vector<JsValue> reversed(items.rbegin(), items.rend());
    interp.set_limits(testing::step_limit(interp.steps + 100));
    EXPECT_EQ(error_text(sort_values(interp, comparator, reversed)), testing::k_step_limit_text);
}

// Long sorts with script comparators finish within a step budget that a
// quadratic sort (6.25 million calls for 5,000 rows) would spend many times.
TEST(ArraySortScripts, LongSortsWithComparators) {
    const testing::ScriptCase cases[] = {
        {"let calls = 0;"
         "const rows = Array.from({length: 5000}, (_, i) => ({v: (i * 7919) % 5003, i}));"
         "const sorted = rows.toSorted((x, y) => { calls++; return x.v - y.v; });"
         "let ordered = true;"
         "for (let k = 1; k < sorted.length; k++) if (sorted[k - 1].v > sorted[k].v) ordered = false;"
         "rows.sort((x, y) => x.v - y.v);"
         "[ordered, calls < 100000, rows.every((row, k) => row === sorted[k])].join()",
         "true,true,true", {}, testing::step_limit(3000000)},
        {"const words = Array.from({length: 12000}, (_, i) => 'w' + ((i * 7919) % 12007));"
         "words.sort((a, b) => a.localeCompare(b)); words[0] + ' ' + words[11999]",
         "w0 w9999", {}, testing::step_limit(3000000)},
        // A comparator error ends the sort at once and leaves the array.
        {"const a = [5, 4, 3, 2, 1]; let calls = 0;"
         "try { a.sort(() => { if (++calls === 3) throw 'stop'; return 1; }); } catch (e) {}"
         "calls + ' ' + a.join()",
         "3 5,4,3,2,1"},
        // An inconsistent comparator ends, with the same values in some order.
        {"const a = Array.from({length: 200}, (_, i) => i); let flip = 0;"
         "a.sort(() => (flip++ % 3) - 1);"
         "a.length + ' ' + a.slice().sort((x, y) => x - y).every((v, k) => v === k)",
         "200 true"},
    };
    testing::check_script_cases(cases);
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
