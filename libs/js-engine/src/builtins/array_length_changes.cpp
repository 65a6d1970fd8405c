// The Array.prototype methods that add or remove elements: push, pop,
// shift, unshift, splice, and toSpliced, which answers a new array instead.
//
// Writes are Set with the throw flag and removals DeletePropertyOrThrow, so
// a frozen array, a read-only "length" or a refusing proxy raise a
// TypeError where it happens; nothing done before a failure is undone. The
// length-limit tests run before the first write.

#include <utility>
#include <vector>

#include "builtins/array_common.hpp"
#include "builtins/array_prototype.hpp"

namespace js {

namespace {

// Moves the element at `from` to `to`, or deletes `to` when `from` is a
// hole: the step that shift, unshift and splice repeat. A present element
// moved onto a present one of a cuttable_array is found, read and
// overwritten on the array itself: the three steps of HasProperty, Get and
// Set, and the store.
JsExpected<void> move_element(Interpreter& interp, const JsValue& object, std::uint64_t from, std::uint64_t to,
                              bool in_place) {
    if (in_place && from < k_max_elements && to < k_max_elements && cuttable_array(interp, object)) {
        const ObjId id = object.as_object();
        const JsValue* source = interp.objects.own_element(id, static_cast<std::uint32_t>(from));
        if (source && interp.objects.own_element(id, static_cast<std::uint32_t>(to))) {
            JsValue value = *source;
            JS_TRY(interp.charge_step());
            JS_TRY(interp.charge_step());
            JS_TRY(interp.charge_step());
            StoreResult<void> stored = interp.objects.set_element(id, to, std::move(value));
            if (!stored) return std::unexpected(object_error_completion(stored.error()));
            return {};
        }
    }
    const std::string from_key = index_key(from);
    const std::string to_key = index_key(to);
    if (JS_TRY(interp.has_property(object, from_key))) {
        JsValue value = JS_TRY(interp.get_v(object, from_key));
        return interp.set_property(object, to_key, std::move(value));
    }
    return delete_element_or_throw(interp, object, to, in_place);
}

// The start, insert count and delete (or skip) count of splice and
// toSpliced; start is converted before the count.
struct SpliceCounts {
    std::uint64_t start = 0;
    std::uint64_t insert = 0;
    std::uint64_t remove = 0;
};

JsExpected<SpliceCounts> splice_counts(Interpreter& interp, std::span<const JsValue> args, std::uint64_t length) {
    SpliceCounts counts;
    counts.start = JS_TRY(relative_index(interp, argument(args, 0), length));
    const std::uint64_t available = length - counts.start;
    if (args.size() == 1) {
        counts.remove = available;
    } else if (args.size() >= 2) {
        counts.insert = args.size() - 2;
        const double wanted = JS_TRY(to_integer_or_infinity(interp, args[1]));
        if (wanted <= 0) counts.remove = 0;
        else counts.remove = wanted >= static_cast<double>(available) ? available : static_cast<std::uint64_t>(wanted);
    }
    return counts;
}

}  // namespace

namespace {

// array_push on an ordinary array whose chain nothing could see the
// elements through (ObjectStore::unseen_element_adds), by index instead of
// by key text: what the general way comes to there, with its charges in
// their order. Its "length" read and write are own data properties found at
// once, one step each; the write stores a length the elements already have.
JsResult push_unseen(Interpreter& interp, ObjId object, std::uint64_t length, std::uint32_t hops,
                     std::span<const JsValue> args) {
    JS_TRY(interp.charge_step());
    for (const JsValue& item : args) {
        JS_TRY(interp.charge_step());
        JS_TRY(interp.add_unseen_element(object, static_cast<std::uint32_t>(length), hops, item, true));
        ++length;
    }
    JS_TRY(interp.charge_step());
    return length_value(length);
}

}  // namespace

JsResult array_push(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    if (this_value.is_object() && this_value.as_object() != interp.global_object) {
        const ObjId id = this_value.as_object();
        const std::uint64_t length = interp.objects.array_length(id);
        if (const std::optional<std::uint32_t> hops = interp.objects.unseen_element_adds(id, length, args.size()))
            return push_unseen(interp, id, length, *hops, args);
    }
    JsValue object = JS_TRY(interp.to_object(this_value));
    std::uint64_t length = JS_TRY(length_of_array_like(interp, object));
    if (length + args.size() > k_max_safe_length)
        return type_error("Pushing this many elements onto the array would exceed the maximum length");
    for (const JsValue& item : args) {
        JS_TRY(interp.charge_step());
        JS_TRY(interp.set_property(object, index_key(length), item));
        ++length;
    }
    JS_TRY(interp.set_property(object, "length", length_value(length)));
    return length_value(length);
}

JsResult array_pop(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    JsValue object = JS_TRY(interp.to_object(this_value));
    const bool in_place = elements_in_place(interp, object);
    const std::uint64_t length = JS_TRY(length_of_array_like(interp, object, in_place));
    if (length == 0) {
        JS_TRY(cut_length_or_throw(interp, object, 0, in_place));
        return JsValue::undefined();
    }
    const std::uint64_t last = length - 1;
    JsValue element = JS_TRY(element_at(interp, object, last, in_place));
    JS_TRY(delete_element_or_throw(interp, object, last, in_place));
    JS_TRY(cut_length_or_throw(interp, object, last, in_place));
    return element;
}

JsResult array_shift(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    JsValue object = JS_TRY(interp.to_object(this_value));
    const bool in_place = elements_in_place(interp, object);
    const std::uint64_t length = JS_TRY(length_of_array_like(interp, object, in_place));
    if (length == 0) {
        JS_TRY(cut_length_or_throw(interp, object, 0, in_place));
        return JsValue::undefined();
    }
    JsValue first = JS_TRY(element_at(interp, object, 0, in_place));
    for (std::uint64_t k = 1; k < length; ++k) JS_TRY(move_element(interp, object, k, k - 1, in_place));
    JS_TRY(delete_element_or_throw(interp, object, length - 1, in_place));
    JS_TRY(cut_length_or_throw(interp, object, length - 1, in_place));
    return first;
}

JsResult array_unshift(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    JsValue object = JS_TRY(interp.to_object(this_value));
    const bool in_place = elements_in_place(interp, object);
    const std::uint64_t length = JS_TRY(length_of_array_like(interp, object, in_place));
    const std::uint64_t count = args.size();
    if (count > 0) {
        if (length + count > k_max_safe_length)
            return type_error("Unshifting this many elements onto the array would exceed the maximum length");
        for (std::uint64_t k = length; k > 0; --k) JS_TRY(move_element(interp, object, k - 1, k + count - 1, in_place));
        for (std::uint64_t j = 0; j < count; ++j) {
            JS_TRY(interp.charge_step());
            JS_TRY(interp.set_property(object, index_key(j), args[j]));
        }
    }
    JS_TRY(interp.set_property(object, "length", length_value(length + count)));
    return length_value(length + count);
}

JsResult array_splice(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    JsValue object = JS_TRY(interp.to_object(this_value));
    const bool in_place = elements_in_place(interp, object);
    const std::uint64_t length = JS_TRY(length_of_array_like(interp, object, in_place));
    const SpliceCounts counts = JS_TRY(splice_counts(interp, args, length));
    const std::uint64_t start = counts.start;
    const std::uint64_t insert = counts.insert;
    const std::uint64_t remove = counts.remove;
    if (length + insert - remove > k_max_safe_length)
        return type_error("Array length exceeds the maximum safe integer");

    JsValue removed = JS_TRY(array_species_create(interp, object, remove));
    const bool removed_in_place = elements_in_place(interp, removed);
    for (std::uint64_t k = 0; k < remove; ++k) {
        std::optional<JsValue> element = JS_TRY(present_element(interp, object, start + k, in_place));
        if (!element) continue;
        JS_TRY(create_element_or_throw(interp, removed, k, std::move(*element), removed_in_place));
    }
    JS_TRY(cut_length_or_throw(interp, removed, remove, removed_in_place));

    // Close the gap from the front, or open it from the back, so that no
    // element is overwritten before it has moved.
    if (insert < remove) {
        for (std::uint64_t k = start; k < length - remove; ++k)
            JS_TRY(move_element(interp, object, k + remove, k + insert, in_place));
        for (std::uint64_t k = length; k > length - remove + insert; --k)
            JS_TRY(delete_element_or_throw(interp, object, k - 1, in_place));
    } else if (insert > remove) {
        for (std::uint64_t k = length - remove; k > start; --k)
            JS_TRY(move_element(interp, object, k + remove - 1, k + insert - 1, in_place));
    }
    for (std::uint64_t i = 0; i < insert; ++i) {
        JS_TRY(interp.charge_step());
        JS_TRY(interp.set_property(object, index_key(start + i), args[2 + i]));
    }
    JS_TRY(cut_length_or_throw(interp, object, length - remove + insert, in_place));
    return removed;
}

JsResult array_to_spliced(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    JsValue object = JS_TRY(interp.to_object(this_value));
    const std::uint64_t length = JS_TRY(length_of_array_like(interp, object));
    const SpliceCounts counts = JS_TRY(splice_counts(interp, args, length));
    const std::uint64_t new_length = length + counts.insert - counts.remove;
    if (new_length > k_max_safe_length) return type_error("The spliced array would exceed the maximum array length");
    // The result is built whole at the end: refuse one the store cannot hold
    // before reading a single element.
    if (new_length > k_max_elements) return range_error("Invalid array length");
    std::vector<JsValue> values;
    values.reserve(new_length);
    for (std::uint64_t i = 0; i < counts.start; ++i) values.push_back(JS_TRY(interp.get_v(object, index_key(i))));
    for (std::size_t i = 2; i < args.size(); ++i) values.push_back(args[i]);
    for (std::uint64_t r = counts.start + counts.remove; r < length; ++r)
        values.push_back(JS_TRY(interp.get_v(object, index_key(r))));
    return array_from_values(interp, std::move(values));
}

}  // namespace js
