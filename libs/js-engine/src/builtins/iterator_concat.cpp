// Iterator.concat and the steps of its objects.

#include "builtins/iterator_concat.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "interpreter/iteration.hpp"

namespace js {

namespace {

// Holds a concat record's `running` flag for the length of a `next` step
// and clears it on every way out. The index on the stack keeps the record
// while the step runs.
class ConcatRunningFlag {
public:
    ConcatRunningFlag(Interpreter& interp, std::uint32_t index) : m_interp(interp), m_index(index) {
        m_interp.concat_records[m_index].running = true;
    }
    ~ConcatRunningFlag() { m_interp.concat_records[m_index].running = false; }
    ConcatRunningFlag(const ConcatRunningFlag&) = delete;
    ConcatRunningFlag& operator=(const ConcatRunningFlag&) = delete;

private:
    Interpreter& m_interp;
    std::uint32_t m_index;
};

JsExpected<ConcatRecord*> concat_record(Interpreter& interp, std::uint32_t index) {
    if (index >= interp.concat_records.size()) return Interpreter::internal_error("concat index outside its table");
    return &interp.concat_records[index];
}

// The loop of one `next`: values of the current item, then the next items
// opened in turn. `inner` and `next_index` are the record's, copied out
// and written back by the caller.
JsExpected<std::optional<JsValue>> concat_step(Interpreter& interp, std::uint32_t index,
                                               std::optional<IteratorRecord>& inner, std::uint64_t& next_index) {
    for (;;) {
        JS_TRY(interp.charge_step());
        if (inner) {
            std::optional<JsValue> value = JS_TRY(iterator_step_value(interp, *inner));
            if (value) return value;
            inner.reset();
            continue;
        }
        // Looked up afresh: the calls below may grow the table.
        const std::vector<std::pair<JsValue, JsValue>>& iterables = interp.concat_records[index].iterables;
        if (next_index >= iterables.size()) return std::nullopt;
        auto [item, method] = iterables[next_index];
        JsValue iterator = JS_TRY(interp.call_function(method.as_function(), std::move(item), {}));
        if (!is_object_like(iterator)) return type_error("Symbol.iterator result is not an object");
        inner = JS_TRY(get_iterator_direct(interp, std::move(iterator)));
        ++next_index;
    }
}

}  // namespace

JsResult iterator_concat(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    std::vector<std::pair<JsValue, JsValue>> iterables;
    iterables.reserve(args.size());
    for (const JsValue& item : args) {
        if (!is_object_like(item)) return type_error("Iterator.concat argument is not an object");
        JsValue method = JS_TRY(interp.get_symbol(item, interp.symbol(WellKnownSymbol::Iterator)));
        if (method.is_nullish()) return type_error("Iterator.concat argument is not iterable");
        if (!method.is_function()) return type_error("Symbol.iterator is not callable");
        iterables.emplace_back(item, std::move(method));
    }
    const std::uint32_t index =
        interp.concat_records.add(ConcatRecord{std::move(iterables), std::nullopt, 0, false, false});
    const ObjId object = interp.objects.alloc_object(interp.intrinsics.iterator_helper_prototype);
    interp.objects.set_kind(object, ObjectKind{ObjectKind::Concat{index}});
    return JsValue::object(object);
}

JsResult concat_next(Interpreter& interp, std::uint32_t index) {
    const ConcatRecord* record = JS_TRY(concat_record(interp, index));
    if (record->running) return type_error("Iterator Helper is already running");
    if (record->done) return create_iter_result_object(interp, JsValue::undefined(), true);
    std::optional<IteratorRecord> inner = record->inner;
    std::uint64_t next_index = record->next_index;
    JsExpected<std::optional<JsValue>> outcome = [&] {
        ConcatRunningFlag running(interp, index);
        return concat_step(interp, index, inner, next_index);
    }();
    ConcatRecord& after = interp.concat_records[index];
    after.next_index = next_index;
    if (outcome && *outcome) {
        after.inner = std::move(inner);
        return create_iter_result_object(interp, std::move(**outcome), false);
    }
    // Finished or failed: done for good.
    after.done = true;
    after.inner.reset();
    if (!outcome) return std::unexpected(std::move(outcome).error());
    return create_iter_result_object(interp, JsValue::undefined(), true);
}

JsResult concat_return(Interpreter& interp, std::uint32_t index) {
    ConcatRecord* record = JS_TRY(concat_record(interp, index));
    if (record->running) return type_error("Iterator Helper is already running");
    const bool was_done = std::exchange(record->done, true);
    std::optional<IteratorRecord> inner = std::exchange(record->inner, std::nullopt);
    if (!was_done && inner) JS_TRY(iterator_close_normal(interp, inner->iterator));
    return create_iter_result_object(interp, JsValue::undefined(), true);
}

}  // namespace js
