#pragma once
// The iteration protocol: the one way the engine and its builtins open,
// step and close iterators (for-of, spread, destructuring, yield*, the
// Promise combinators, the collection constructors, Array.from, the
// Iterator helpers).
//
// Costs: a string-keyed read here is Interpreter::get_v, which charges one
// step; symbol-keyed reads and calls charge none (a called script body
// charges its own). Only create_iter_result_object makes objects.
//
// Closing: an error raised by an iterator's own `next` (or by reading the
// "done" or "value" of its result) never closes that iterator; the callers
// close with iterator_close when an error comes from anywhere else. A Syntax
// or Fatal error is never replaced by anything a `return` method does.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "interpreter/interpreter.hpp"
#include "interpreter/iterator_records.hpp"

namespace js {

// IteratorRecord: interpreter/iterator_records.hpp.

// Whether get_iterator_flattenable accepts a string as its input.
enum class StringInput : std::uint8_t { Refuse, Accept };

// A new ordinary object (prototype %Object.prototype%) with the own data
// properties "value" then "done".
JsResult create_iter_result_object(Interpreter& interp, JsValue value, bool done);
// {value, done: false} for a value, {value: undefined, done: true} for none.
JsResult iter_result_from_option(Interpreter& interp, std::optional<JsValue> value);

// The record of an object or function value and its "next" (read once);
// TypeError "Iterator method called on a non-object" for anything else.
JsExpected<IteratorRecord> get_iterator_direct(Interpreter& interp, JsValue value);

// One step that reads "next" afresh: the next value, or none when the
// result says done ("value" is then not read).
JsExpected<std::optional<JsValue>> iterator_next(Interpreter& interp, const JsValue& iterator);
// One step with the next method of the record.
JsExpected<std::optional<JsValue>> iterator_step_value(Interpreter& interp, const IteratorRecord& record);

// GetMethod(value, name) for the iterator methods: none for undefined or
// null, the function for a function value, TypeError "iterator.{name} is not
// a function" for anything else.
JsExpected<std::optional<std::uint32_t>> get_iterator_method(Interpreter& interp, const JsValue& value,
                                                             std::string_view name);

// IteratorClose. `completion` is how the iteration ended: a value (normal)
// or an error (throw). Answers the completion that stands afterwards:
//   - a Syntax or Fatal completion is answered at once; nothing is read;
//   - after a throw the thrown error stands, unless reading or calling
//     "return" raised a Syntax or Fatal error, which replaces it;
//   - after a normal end an error of reading or calling "return", or a
//     result that is not an object (TypeError "iterator return result is
//     not an object"), replaces the completion.
JsResult iterator_close(Interpreter& interp, const JsValue& iterator, JsResult completion);
// iterator_close after a normal end: nothing, or the closing error.
JsExpected<void> iterator_close_normal(Interpreter& interp, const JsValue& iterator);
// iterator_close after `error`: the error that stands (the given one, or a
// Syntax or Fatal error raised while closing).
EngineError iterator_close_after_error(Interpreter& interp, const JsValue& iterator, EngineError error);

// The iterator `for await` and an async generator's `yield*` drive: the
// result of @@asyncIterator, or, when that is not a function, the
// synchronous iterator itself (`is_sync`), whose values the caller awaits.
struct AsyncIteratorChoice {
    JsValue iterator;
    bool is_sync = false;
};
JsExpected<AsyncIteratorChoice> get_async_iterator(Interpreter& interp, const JsValue& value);

// Appends every value of an iterable to `list`, in order. A string gives one
// string per code point, without consulting @@iterator. An array whose
// iteration is the realm's own, unchanged (its @@iterator and the array
// iterator's `next` the realm's, no `return` on the array iterator), gives
// its elements by index as that iterator reads them (a hole or an accessor
// element through [[Get]], its getter run). Anything else, an array whose
// iteration a script replaced included, goes through GetIterator and
// iterator_next. An error is answered at once and the iterator is not
// closed (the error came from the iterator).
//
// A list that would pass `max_size` values is refused with RangeError
// "Invalid array length" before it is built (an open iterator is closed):
// spread passes the element limit, so that a string of a billion code
// points never becomes a billion values. The fast paths pay for the values
// they copy as they go, as the protocol's reads pay for theirs.
JsExpected<void> iterable_to_list(Interpreter& interp, const JsValue& value, std::vector<JsValue>& list,
                                  std::size_t max_size = SIZE_MAX);

// Appends the elements of `array` (an object with element storage) by
// index while the index is below the array's current length, which a
// getter may change: a present element as stored, any other index through
// [[Get]] on the array (a hole reads its prototype chain, an accessor runs
// its getter). RangeError "Invalid array length" once the list would pass
// `max_size`. Pays for the elements as it goes, a Get as one step and its
// hops.
JsExpected<void> append_array_elements(Interpreter& interp, ObjId array, std::vector<JsValue>& list,
                                       std::size_t max_size = SIZE_MAX);

// What an array iterator hands out at `index` of `array` (an object with
// element storage), or none at or past the array's current length: a
// present element as stored; a hole (or an element with its own
// descriptor) is read through [[Get]] on the array, which may run a getter
// (or a proxy's trap on the prototype chain), and costs a step.
JsExpected<std::optional<JsValue>> array_iteration_value(Interpreter& interp, ObjId array, std::uint64_t index);

// The record of an input of Iterator.from, flatMap and zip: its
// @@iterator's result, or the value itself when it has no @@iterator.
JsExpected<IteratorRecord> get_iterator_flattenable(Interpreter& interp, JsValue value, StringInput strings);

}  // namespace js
