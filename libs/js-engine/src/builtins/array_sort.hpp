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

// A stable sort by an order that runs no script: `less(a, b)` -> bool is a
// strict weak order. It may pay for its own work (a comparison of long
// texts pays as it reads them); once a payment fails its answers no longer
// matter, since a run past a limit stays past it and the sort ends at its
// next charge point with that failure. Runs of a few items are sorted by
// insertion, then merged pairwise between `items` and a buffer of its size;
// two runs already in order cost one comparison. The caller pays for the
// sort's size up front; the sort itself meets the run's limits
// (Interpreter::native_charge_point) after every run and every few
// thousand items moved, so that the CPU budget and the host's stop end it
// however many items it has. An error ends it at once, leaving `items` in
// no particular order, some of them moved from.
template <class T, class Less>
JsExpected<void> sort_without_script(Interpreter& interp, std::vector<T>& items, Less&& less) {
    constexpr std::size_t k_sorted_run = 8;
    constexpr std::size_t k_merge_piece = 4096;
    const std::size_t n = items.size();
    for (std::size_t lo = 0; lo < n; lo += k_sorted_run) {
        const std::size_t hi = std::min(n, lo + k_sorted_run);
        for (std::size_t i = lo + 1; i < hi; ++i) {
            if (!less(items[i], items[i - 1])) continue;
            T item = std::move(items[i]);
            items[i] = std::move(items[i - 1]);
            std::size_t j = i - 1;
            while (j > lo && less(item, items[j - 1])) {
                items[j] = std::move(items[j - 1]);
                --j;
            }
            items[j] = std::move(item);
        }
        JS_TRY(interp.native_charge_point());
    }
    if (n <= k_sorted_run) return {};
    std::vector<T> buffer(n);
    std::vector<T>* from = &items;
    std::vector<T>* to = &buffer;
    for (std::size_t width = k_sorted_run; width < n; width *= 2) {
        for (std::size_t lo = 0; lo < n; lo += 2 * width) {
            const std::size_t mid = std::min(n, lo + width);
            const std::size_t hi = std::min(n, mid + width);
            std::size_t i = lo;
            std::size_t j = mid;
            std::size_t k = lo;
            T* in = from->data();
            T* out = to->data();
            // Two runs already in order are moved whole.
            if (j < hi && less(in[j], in[j - 1])) {
                std::size_t charge_at = k + k_merge_piece;
                while (i < mid && j < hi) {
                    if (k >= charge_at) {
                        JS_TRY(interp.native_charge_point());
                        charge_at = k + k_merge_piece;
                    }
                    // So many moves leave both runs unread in part: the
                    // loop need not look at their ends.
                    const std::size_t count = std::min({mid - i, hi - j, charge_at - k});
                    for (std::size_t moved = 0; moved < count; ++moved)
                        out[k++] = less(in[j], in[i]) ? std::move(in[j++]) : std::move(in[i++]);
                }
            }
            while (i < mid || j < hi) {
                const std::size_t piece_end = std::min(hi, k + k_merge_piece);
                if (i < mid) {
                    const std::size_t count = std::min(mid - i, piece_end - k);
                    std::move(in + i, in + i + count, out + k);
                    i += count;
                    k += count;
                } else {
                    const std::size_t count = std::min(hi - j, piece_end - k);
                    std::move(in + j, in + j + count, out + k);
                    j += count;
                    k += count;
                }
                JS_TRY(interp.native_charge_point());
            }
        }
        std::swap(from, to);
    }
    if (from != &items) items = std::move(*from);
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
// made once and sorted by sort_without_script, which gives the identical
// order.
JsExpected<void> sort_values(Interpreter& interp, std::optional<std::uint32_t> comparator, std::vector<JsValue>& items);

}  // namespace js
