#pragma once
// Array.prototype.sort and toSorted, with the comparison and the sort they
// share with the typed arrays.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "interpreter/interpreter.hpp"

namespace js {

JsResult array_sort(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult array_to_sorted(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// SortCompare of `x` and `y`: -1 (x first), 0 or +1. Undefined goes after
// everything without a comparator call. With `comparator` it is called with
// (x, y) and this undefined, and its result goes through ToNumber (NaN
// counts as 0); a call that charged no step itself is charged one. Without
// a comparator both values go through ToString on every call and the texts
// compare by code point (byte by byte as UTF-8).
JsExpected<int> sort_compare(Interpreter& interp, std::optional<std::uint32_t> comparator, const JsValue& x,
                             const JsValue& y);

// A stable bottom-up merge sort whose every comparison is
// `compare(earlier, later)` -> JsExpected<int> (> 0: `later` goes first),
// where `earlier` always stood before `later` in the input. It makes at most
// about n log2 n comparisons; two neighbouring runs already in order cost
// one, so a sorted input costs n - 1. A comparator that is inconsistent
// still ends in some permutation, after no more comparisons. An error ends
// the sort at once and leaves `items` a permutation of its values.
template <class T, class Compare>
JsExpected<void> merge_sort(std::vector<T>& items, Compare&& compare) {
    const std::size_t n = items.size();
    std::vector<T> left;
    for (std::size_t width = 1; width < n; width *= 2) {
        for (std::size_t lo = 0; lo + width < n; lo += 2 * width) {
            const std::size_t mid = lo + width;
            const std::size_t hi = mid + std::min(width, n - mid);
            if (JS_TRY(compare(items[mid - 1], items[mid])) <= 0) continue;
            // The left run moves out; the merge fills the gap from the front,
            // never overtaking the unread part of the right run.
            left.assign(std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(lo)),
                        std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(mid)));
            std::size_t i = 0;
            std::size_t j = mid;
            std::size_t k = lo;
            while (i < left.size() && j < hi) {
                // The left run's last item against the right run's first was
                // answered above.
                bool right_first = true;
                if (i + 1 != left.size() || j != mid) {
                    JsExpected<int> order = compare(left[i], items[j]);
                    if (!order) {
                        while (i < left.size()) items[k++] = std::move(left[i++]);
                        return std::unexpected(std::move(order.error()));
                    }
                    right_first = *order > 0;
                }
                items[k++] = right_first ? std::move(items[j++]) : std::move(left[i++]);
            }
            while (i < left.size()) items[k++] = std::move(left[i++]);
        }
    }
    return {};
}

// The price of moving the items of a sort: each is read from the receiver
// and written back (or into the copy) by key, and held in the lists between,
// about 16 steps while they are few and more as they outgrow the caches
// (measured at about 1 us an item at a million items): a step more per
// 16,384 items. The reads and writes pay their own step besides.
std::uint64_t sort_items_steps(std::uint64_t n);

// Sorts `items` stably by sort_compare with merge_sort. Where no script can
// observe the comparisons (no comparator and primitive items) the texts are
// made once and sorted by a library sort, which gives the identical order.
JsExpected<void> sort_values(Interpreter& interp, std::optional<std::uint32_t> comparator, std::vector<JsValue>& items);

}  // namespace js
