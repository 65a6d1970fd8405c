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

namespace detail {

// Items a sort without script moves or merges between two charge points.
inline constexpr std::size_t k_sort_piece = 4096;

// Moves [from, from_end) to `to`, meeting the run's limits every piece.
template <class T>
JsExpected<T*> move_in_pieces(Interpreter& interp, T* from, T* const from_end, T* to) {
    while (from != from_end) {
        const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(from_end - from), k_sort_piece);
        to = std::move(from, from + count, to);
        from += count;
        JS_TRY(interp.native_charge_point());
    }
    return to;
}

// Merges the sorted runs [left, left_end) and [right, right_end) into
// `put`, the left run's items first among equal ones, meeting the run's
// limits every piece; answers where the merged items end. `put` may be
// the right run's own place less the left run's length: the merge then
// never writes over a right item it has yet to read, and stops when the
// left run is done, the rest being in place already. Pointers, not
// indices: the compiler keeps them in registers, and a step is a
// comparison and a move.
template <class T, class Less>
JsExpected<void> merge_runs(Interpreter& interp, T* left, T* const left_end, T* right, T* const right_end, T* put,
                            Less& less) {
    while (left != left_end && right != right_end) {
        // So many moves leave both runs unread in part: the loop need not
        // look at their ends.
        const std::size_t count = std::min<std::size_t>(
            {static_cast<std::size_t>(left_end - left), static_cast<std::size_t>(right_end - right), k_sort_piece});
        T* const piece_end = put + count;
        do {
            if (less(*right, *left)) {
                *put = std::move(*right);
                ++right;
            } else {
                *put = std::move(*left);
                ++left;
            }
        } while (++put != piece_end);
        JS_TRY(interp.native_charge_point());
    }
    put = JS_TRY(move_in_pieces(interp, left, left_end, put));
    if (put != right) JS_TRY(move_in_pieces(interp, right, right_end, put));
    return {};
}

// Sorts [first, first + n) by insertion in runs of `run` items, then by
// merging pairs of runs between it and `buffer` (room for n items); the
// result ends in [first, first + n). Two runs already in order cost one
// comparison.
template <class T, class Less>
JsExpected<void> sort_range(Interpreter& interp, T* const first, std::size_t n, T* const buffer, std::size_t run,
                            Less& less) {
    for (std::size_t lo = 0; lo < n; lo += run) {
        T* const run_first = first + lo;
        T* const run_end = first + std::min(n, lo + run);
        for (T* at = run_first + 1; at < run_end; ++at) {
            if (!less(*at, at[-1])) continue;
            T item = std::move(*at);
            T* hole = at;
            do {
                *hole = std::move(hole[-1]);
                --hole;
            } while (hole != run_first && less(item, hole[-1]));
            *hole = std::move(item);
        }
        JS_TRY(interp.native_charge_point());
    }
    T* from = first;
    T* to = buffer;
    for (std::size_t width = run; width < n; width *= 2) {
        for (std::size_t lo = 0; lo < n; lo += 2 * width) {
            T* const left = from + lo;
            T* const mid = from + std::min(n, lo + width);
            T* const right_end = from + std::min(n, lo + 2 * width);
            if (mid != right_end && less(*mid, mid[-1])) {
                JS_TRY(merge_runs(interp, left, mid, mid, right_end, to + lo, less));
            } else {
                JS_TRY(move_in_pieces(interp, left, right_end, to + lo));
            }
        }
        std::swap(from, to);
    }
    if (from != first) JS_TRY(move_in_pieces(interp, from, from + n, first));
    return {};
}

}  // namespace detail

// A stable sort by an order that runs no script: `less(a, b)` -> bool is a
// strict weak order. It may pay for its own work (a comparison of long
// texts pays as it reads them); once a payment fails its answers no longer
// matter, since a run past a limit stays past it and the sort ends at its
// next charge point with that failure. Each half of `items` is sorted by
// insertion in runs of a few items, then by merging pairs of runs between
// it and a buffer of half the items' size; the first half then waits in
// the buffer while the two merge into place. Half a copy of the items is
// all the sort holds besides them: a sort of millions of items maps that
// much fewer fresh pages. Two runs already in order cost one comparison.
// The caller pays for the sort's size up front; the sort itself meets the
// run's limits (Interpreter::native_charge_point) after every run and
// every few thousand items moved, so that the CPU budget and the host's
// stop end it however many items it has. An error ends it at once, leaving
// `items` in no particular order, some of them moved from.
template <class T, class Less>
JsExpected<void> sort_without_script(Interpreter& interp, std::vector<T>& items, Less&& less) {
    constexpr std::size_t k_sorted_run = 8;
    const std::size_t n = items.size();
    T* const first = items.data();
    if (n <= k_sorted_run) return detail::sort_range(interp, first, n, first, k_sorted_run, less);
    const std::size_t half = n / 2;
    std::vector<T> buffer(n - half);
    JS_TRY(detail::sort_range(interp, first, half, buffer.data(), k_sorted_run, less));
    JS_TRY(detail::sort_range(interp, first + half, n - half, buffer.data(), k_sorted_run, less));
    if (!less(first[half], first[half - 1])) return {};
    JS_TRY(detail::move_in_pieces(interp, first, first + half, buffer.data()));
    return detail::merge_runs(interp, buffer.data(), buffer.data() + half, first + half, first + n, first, less);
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
