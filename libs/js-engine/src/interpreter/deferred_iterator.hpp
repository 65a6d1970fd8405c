#pragma once
// An iterator that a consumer steps one value at a time (array patterns),
// opened without making an array's iterator until a script could see it.
//
// GetIterator on an array whose @@iterator is the realm's
// Array.prototype[@@iterator] answers a new %ArrayIteratorPrototype% object
// over the array, and while that prototype's `next` is the realm's own,
// stepping it only reads the array's elements. Such an iterator is held
// here as the array and a position: neither the iterator nor its result
// objects are made, and every operation charges what the protocol's reads
// and calls would have charged: the same steps at the same points, the same
// call-depth tests, and every object the protocol would have made counted as
// made (ObjectStore::unstored). The step, depth and object limits
// therefore stop a run at the same place either way.
//
// A target's setter or default may change %ArrayIteratorPrototype% in the
// middle of a pattern. So `next` is looked up before every step, and "return"
// before closing; when either would run anything but the realm's `next`, the
// iterator object is made then, at the position reached, and the protocol
// (builtins/iteration.hpp) takes over.

#include <cstdint>
#include <optional>

#include "interpreter/interpreter.hpp"
#include "runtime/object_record.hpp"
#include "runtime/property.hpp"
#include "runtime/property_table.hpp"

namespace js {

// Whether GetIterator of `value`, whose @@iterator is `method`, answers the
// realm's own array iterator and stepping that iterator runs the realm's
// own `next`: iteration then only reads the array's elements, by index
// while below its current length, as array_iteration_value reads them.
// Answered from the positions Interpreter::array_iteration_spots remembers.
bool realm_array_iteration_in_place(Interpreter& interp, std::uint32_t method, const JsValue& value);
// plain_array_iterates_in_place when the remembered positions do not
// answer: found again, and remembered.
bool plain_array_iterates_in_place_found_again(Interpreter& interp, const ObjectRecord& array);

// realm_array_iteration_in_place for an array of no kind whose @@iterator
// GetIterator would find on Array.prototype after one link (the array holds
// no symbol key and links to it), without that lookup, which would charge
// nothing at that depth and run no script: false when it cannot tell so,
// and the caller looks the method up. Inline: every spread of an array
// asks, and the answer is a few loads while nothing has moved.
inline bool plain_array_iterates_in_place(Interpreter& interp, const ObjectRecord& array) {
    if (!array.elements || array.kind || !array.symbol_properties.empty()) return false;
    const ArrayIterationSpots& spots = interp.array_iteration_spots;
    if (!spots.array_prototype || array.prototype != spots.array_prototype_id) [[unlikely]]
        return plain_array_iterates_in_place_found_again(interp, array);
    const Property* method = spots.array_prototype->symbol_properties.at(spots.method_pos, spots.iterator_symbol);
    const Property::Data* method_data = method ? method->data_if() : nullptr;
    const ObjectRecord& iterator_prototype = *spots.iterator_prototype;
    const ConstPropertyRef next = iterator_prototype.lazy_tag == 0
                                      ? iterator_prototype.properties.at(spots.next_pos, spots.next_key)
                                      : ConstPropertyRef();
    const JsValue* next_value = next ? next.value() : nullptr;
    if (method_data && method_data->value.is_function() && method_data->value.as_function() == spots.method &&
        next_value && next_value->is_function() && next_value->as_function() == spots.next) [[likely]]
        return true;
    return plain_array_iterates_in_place_found_again(interp, array);
}
// array_iterator_closes_without_script past the epoch it was known under.
bool array_iterator_closes_without_script_found_again(Interpreter& interp);
// Whether reading "return" from an array iterator finds nothing to call.
// Answered from the epoch while it holds.
inline bool array_iterator_closes_without_script(Interpreter& interp) {
    if (interp.array_iteration_spots.return_absent_epoch == interp.objects.prototype_epoch()) [[likely]]
        return true;
    return array_iterator_closes_without_script_found_again(interp);
}
// A new %ArrayIteratorPrototype% object over the elements of `array` (none:
// already exhausted), whose next value is the one at `position`.
JsValue make_array_iterator_at(Interpreter& interp, std::optional<ObjId> array, std::uint64_t position);

class DeferredIterator {
public:
    // GetIterator(value).
    static JsExpected<DeferredIterator> open(Interpreter& interp, const JsValue& value);

    // iterator_next: the next value, or none when the iterator says done.
    // An error here came from the iterator: the caller does not close it.
    JsExpected<std::optional<JsValue>> next(Interpreter& interp);
    // iterator_close_normal and iterator_close_after_error.
    JsExpected<void> close_normal(Interpreter& interp);
    EngineError close_after_error(Interpreter& interp, EngineError error);

private:
    DeferredIterator() = default;

    // Whether the iterator is still unmade and reading "return" from it
    // would find nothing to call.
    bool closes_without_script(Interpreter& interp) const;
    // The iterator object, made now at the position reached if it is still
    // deferred.
    const JsValue& materialised(Interpreter& interp);

    // The iterator object, once made (undefined while deferred).
    JsValue m_iterator;
    // While deferred: the array (none once a step found its end) and the
    // index of the next element to hand out.
    std::optional<ObjId> m_array;
    std::uint64_t m_position = 0;
    bool m_deferred = false;
};

}  // namespace js
