// Sorting: SortCompare, the stable sorts behind it, and the two Array
// methods that use them.

#include "builtins/array_sort.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "builtins/array_common.hpp"
#include "interpreter/operators.hpp"

namespace js {

namespace {

// UTF-8 byte order is code-point order. Two long texts that agree for a
// long way cost their common part: the comparison pays as it reads it.
JsExpected<int> compare_texts(const JsString& a, const JsString& b, WorkMeter& meter) {
    const int order = JS_TRY(compare_text(a.view(), b.view(), meter));
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// Whether `a` goes before `b`, paid as compare_texts pays. Past a limit the
// texts are read no further and the answer is false: the sort that asks
// ends at its next charge point anyway. Out of line, so that the sort's
// comparison of short texts stays small.
[[gnu::noinline]] bool long_text_before(const JsString& a, const JsString& b, WorkMeter& meter) {
    const JsExpected<int> order = compare_texts(a, b, meter);
    return order && *order < 0;
}

// Whether the default comparison can run script code: only the conversion
// of an object or a function can.
bool default_order_is_observable(const std::vector<JsValue>& items) {
    return std::any_of(items.begin(), items.end(),
                       [](const JsValue& item) { return item.is_object() || item.is_function(); });
}

// The price of the default order of primitives: each text made of a value
// that is no string (a number's digits) costs about an interpreted step, and
// the sort makes about n log2 n comparisons of prefixes and, where they
// tie, of texts, each about a step once the entries outgrow the caches;
// paid before the sort starts. Texts that tie far past their prefixes pay
// for the bytes they compare besides, as they compare them.
constexpr std::uint64_t k_texts_per_step = 1;
constexpr std::uint64_t k_comparisons_per_step = 1;

std::uint64_t comparisons_of_sort(std::uint64_t n) {
    std::uint64_t rounds = 0;
    while (rounds < 64 && (std::uint64_t{1} << rounds) < n) ++rounds;
    return n * rounds;
}

// The default order of primitives: the texts are made once and sorted
// stably, undefined last. The result equals the merge sort's because both
// are stable and the order is a consistent total preorder.
JsExpected<void> sort_primitives(Interpreter& interp, std::vector<JsValue>& items) {
    std::size_t defined = 0;
    bool has_symbol = false;
    for (const JsValue& item : items) {
        if (!item.is_undefined()) ++defined;
        if (item.is_symbol()) has_symbol = true;
    }
    // With two defined values or more, any comparison sort converts a symbol
    // while comparing it with another defined value, and ToString refuses
    // it; the conversions before it have no effect.
    if (has_symbol && defined >= 2) return type_error("Cannot convert a Symbol value to a string");

    // The undefined values keep their order at the end; the others sort by
    // text, each entry holding its text beside its position so that the
    // comparisons touch one array.
    // The first eight bytes of a text, big-endian and zero-padded, order
    // entries without touching the texts themselves whenever they differ
    // there; equal prefixes fall back to the whole texts.
    struct Entry {
        std::uint64_t prefix = 0;
        JsString text;
        std::size_t position = 0;
    };
    auto prefix_of = [](std::string_view text) {
        std::uint64_t prefix = 0;
        for (std::size_t i = 0; i < 8; ++i) {
            prefix <<= 8;
            if (i < text.size()) prefix |= static_cast<unsigned char>(text[i]);
        }
        return prefix;
    };
    std::vector<Entry> entries;
    entries.reserve(defined);
    std::vector<JsValue> undefined_tail;
    WorkMeter texts(interp, k_texts_per_step);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].is_undefined()) {
            undefined_tail.push_back(std::move(items[i]));
            continue;
        }
        if (!items[i].is_string()) JS_TRY(texts.add());
        // A symbol here is the only defined value and is never compared.
        JsString text = items[i].is_symbol() ? JsString() : JS_TRY(interp.to_string(items[i]));
        const std::uint64_t prefix = prefix_of(text.view());
        entries.push_back(Entry{prefix, std::move(text), i});
    }
    JS_TRY(interp.charge_work(comparisons_of_sort(entries.size()), k_comparisons_per_step));
    WorkMeter compared(interp, k_bytes_per_step);
    JS_TRY(sort_without_script(interp, entries, [&](const Entry& a, const Entry& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        // Texts of a step's bytes or fewer (a number's digits, most words)
        // cost no more than the comparison's own price.
        if (std::min(a.text.byte_size(), b.text.byte_size()) <= k_bytes_per_step) return a.text.view() < b.text.view();
        return long_text_before(a.text, b.text, compared);
    }));
    std::vector<JsValue> sorted;
    sorted.reserve(items.size());
    for (const Entry& entry : entries) sorted.push_back(std::move(items[entry.position]));
    for (JsValue& value : undefined_tail) sorted.push_back(std::move(value));
    items = std::move(sorted);
    return {};
}

// The comparator argument: none for undefined or no argument, a function,
// else TypeError "{method} comparator must be undefined or a function".
JsExpected<std::optional<std::uint32_t>> comparator_of(std::span<const JsValue> args, std::string_view method) {
    if (args.empty() || args[0].is_undefined()) return std::optional<std::uint32_t>();
    if (!args[0].is_function())
        return type_error(std::string(method) + " comparator must be undefined or a function");
    return std::optional<std::uint32_t>(args[0].as_function());
}

}  // namespace

std::uint64_t sort_items_steps(std::uint64_t n) {
    constexpr std::uint64_t k_steps_per_item = 16;
    constexpr std::uint64_t k_items_per_extra_step = 16384;
    constexpr std::uint64_t k_most_extra_steps = 112;
    return n * (k_steps_per_item + std::min(n / k_items_per_extra_step, k_most_extra_steps));
}

JsExpected<int> sort_compare(Interpreter& interp, std::optional<std::uint32_t> comparator, const JsValue& x,
                             const JsValue& y) {
    if (x.is_undefined()) return y.is_undefined() ? 0 : 1;
    if (y.is_undefined()) return -1;
    if (comparator) {
        std::vector<JsValue> args;
        args.reserve(2);
        args.push_back(x);
        args.push_back(y);
        // A comparator that runs no script (a native such as Math.min) would
        // make a sort's n log n calls free: such a call is charged one step.
        // A script comparator pays for its own body.
        const std::uint64_t steps_before = interp.steps;
        JsValue result = JS_TRY(interp.call_function(*comparator, JsValue::undefined(), std::move(args)));
        if (interp.steps == steps_before) JS_TRY(interp.charge_step());
        const double number = JS_TRY(interp.to_number(std::move(result)));
        if (number < 0) return -1;
        if (number > 0) return 1;
        return 0;  // zeros and NaN
    }
    // Two texts made and compared per comparison, paid as sort_primitives
    // pays for them (an object's conversion pays for its own script).
    JS_TRY(interp.charge_work(2, k_texts_per_step));
    const JsString x_text = JS_TRY(interp.to_string(x));
    const JsString y_text = JS_TRY(interp.to_string(y));
    WorkMeter compared(interp, k_bytes_per_step);
    return compare_texts(x_text, y_text, compared);
}

JsExpected<void> sort_values(Interpreter& interp, std::optional<std::uint32_t> comparator, std::vector<JsValue>& items) {
    JS_TRY(interp.charge_steps(sort_items_steps(items.size())));
    if (!comparator && !default_order_is_observable(items)) return sort_primitives(interp, items);
    return merge_sort(items, [&](const JsValue& x, const JsValue& y) { return sort_compare(interp, comparator, x, y); });
}

JsResult array_sort(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    // The comparator is tested before the receiver.
    const std::optional<std::uint32_t> comparator = JS_TRY(comparator_of(args, "Array.prototype.sort"));
    JsValue object = JS_TRY(interp.to_object(this_value));
    const std::uint64_t length = JS_TRY(length_of_array_like(interp, object));
    std::vector<JsValue> items;
    for (std::uint64_t k = 0; k < length; ++k) {
        const std::string key = index_key(k);
        if (!JS_TRY(interp.has_property(object, key))) continue;
        items.push_back(JS_TRY(interp.get_v(object, key)));
    }
    // Nothing is written until the sort has finished.
    JS_TRY(sort_values(interp, comparator, items));
    for (std::size_t j = 0; j < items.size(); ++j)
        JS_TRY(interp.set_property(object, index_key(j), std::move(items[j])));
    // The holes gather at the end.
    for (std::uint64_t j = items.size(); j < length; ++j)
        JS_TRY(array_delete_property_or_throw(interp, object, index_key(j)));
    return object;
}

JsResult array_to_sorted(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const std::optional<std::uint32_t> comparator = JS_TRY(comparator_of(args, "Array.prototype.toSorted"));
    JsValue object = JS_TRY(interp.to_object(this_value));
    const std::uint64_t length = JS_TRY(length_of_array_like(interp, object));
    // The copy is built whole at the end: refuse one the store cannot hold
    // before reading a single element.
    if (length > k_max_elements) return range_error("Invalid array length");
    std::vector<JsValue> items;
    items.reserve(length);
    for (std::uint64_t k = 0; k < length; ++k) items.push_back(JS_TRY(interp.get_v(object, index_key(k))));
    JS_TRY(sort_values(interp, comparator, items));
    return array_from_values(interp, std::move(items));
}

}  // namespace js
