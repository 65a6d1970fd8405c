/*
 * Declares the native functions behind the array methods, grouped by the source file that defines
 * them. They share one signature (interpreter, this value, borrowed span of arguments), which lets
 * a single table in array_prototype.cpp hold them all. Script finds them on the prototype once
 * init_array_prototype has installed that table. A failure comes back through the JsResult.
 */
#pragma once
// The natives of %Array.prototype% (sorting is in array_sort.hpp) and the
// realm step that makes the prototype with its method table.

#include <span>

#include "interpreter/interpreter.hpp"

namespace js {

// array_callbacks.cpp
JsResult array_map(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult array_filter(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult array_for_each(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult array_some(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult array_every(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult array_find(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult array_find_index(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult array_find_last(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult array_find_last_index(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult array_reduce(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult array_reduce_right(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// array_search.cpp
JsResult array_index_of(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
// A negative fromIndex counts from the end: with length 5 and -2, the search starts at index 3 and
// runs down. An explicit undefined counts as given and converts to 0, so only index 0 is looked
// at.
JsResult array_last_index_of(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult array_includes(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// array_length_changes.cpp
JsResult array_push(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
// Reads the last element before deleting it, then cuts the length. An empty receiver still has its
// length set to 0.
JsResult array_pop(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
// Moves elements front to back, holes included: [a, hole, c] returns a and leaves [hole, c].
JsResult array_shift(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
// Moves from the back so nothing is overwritten early: length 3 with two arguments moves 2 to 4, 1
// to 3, 0 to 2, then fills 0 and 1.
JsResult array_unshift(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
// With start alone it removes everything to the end; with no arguments, nothing. On length 5,
// start 1, remove 2, insert 1: 3 moves to 2, 4 to 3, index 4 is deleted.
JsResult array_splice(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
// Skipped elements are never read, and the receiver is not written to.
JsResult array_to_spliced(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// array_copying.cpp
JsResult array_slice(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult array_concat(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult array_flat(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult array_flat_map(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// array_element_writes.cpp
JsResult array_at(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult array_with(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult array_fill(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult array_copy_within(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// array_join.cpp
JsResult array_reverse(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult array_to_reversed(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult array_join(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
// join through the object's own "join", else Object.prototype.toString.
JsResult array_to_string(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// Realm step: the method table of %Array.prototype%, which the set-up has
// made (an ordinary object, no elements) and recorded in its slot.
void init_array_prototype(Interpreter& interp);

}  // namespace js
