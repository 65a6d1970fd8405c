// The method table of %Array.prototype% and the realm step that installs it.

#include "builtins/array_prototype.hpp"

#include <array>

#include "builtins/array_iterator.hpp"
#include "builtins/array_sort.hpp"
#include "interpreter/realm_support.hpp"
#include "runtime/invariant.hpp"
#include "base/every_run_code.hpp"

namespace js {

namespace {

// In the order the prototype lists them. The methods marked k_collects hold
// what they work on in locals and value vectors only.
constexpr std::array k_array_prototype_methods = {
    realm::NativeSpec{"push", array_push, 1},
    realm::NativeSpec{"pop", array_pop, 0},
    realm::NativeSpec{"forEach", array_for_each, 1, realm::k_collects},
    realm::NativeSpec{"map", array_map, 1, realm::k_collects},
    realm::NativeSpec{"filter", array_filter, 1, realm::k_collects},
    realm::NativeSpec{"reduce", array_reduce, 1, realm::k_collects},
    realm::NativeSpec{"reduceRight", array_reduce_right, 1, realm::k_collects},
    realm::NativeSpec{"indexOf", array_index_of, 1},
    realm::NativeSpec{"includes", array_includes, 1},
    realm::NativeSpec{"join", array_join, 1},
    realm::NativeSpec{"slice", array_slice, 2},
    realm::NativeSpec{"splice", array_splice, 2},
    realm::NativeSpec{"concat", array_concat, 1},
    realm::NativeSpec{"reverse", array_reverse, 0},
    realm::NativeSpec{"find", array_find, 1, realm::k_collects},
    realm::NativeSpec{"findIndex", array_find_index, 1, realm::k_collects},
    realm::NativeSpec{"findLast", array_find_last, 1, realm::k_collects},
    realm::NativeSpec{"findLastIndex", array_find_last_index, 1, realm::k_collects},
    realm::NativeSpec{"some", array_some, 1, realm::k_collects},
    realm::NativeSpec{"every", array_every, 1, realm::k_collects},
    realm::NativeSpec{"at", array_at, 1},
    realm::NativeSpec{"sort", array_sort, 1, realm::k_collects},
    realm::NativeSpec{"fill", array_fill, 1},
    realm::NativeSpec{"lastIndexOf", array_last_index_of, 1},
    realm::NativeSpec{"shift", array_shift, 0},
    realm::NativeSpec{"unshift", array_unshift, 1},
    realm::NativeSpec{"flat", array_flat, 0},
    realm::NativeSpec{"flatMap", array_flat_map, 1, realm::k_collects},
    realm::NativeSpec{"copyWithin", array_copy_within, 2},
    realm::NativeSpec{"values", array_prototype_values, 0},
    realm::NativeSpec{"keys", array_prototype_keys, 0},
    realm::NativeSpec{"entries", array_prototype_entries, 0},
    realm::NativeSpec{"toReversed", array_to_reversed, 0},
    realm::NativeSpec{"toSorted", array_to_sorted, 1},
    realm::NativeSpec{"toSpliced", array_to_spliced, 2},
    realm::NativeSpec{"with", array_with, 2},
    realm::NativeSpec{"toString", array_to_string, 0},
};

}  // namespace

// Hands the whole constexpr table to realm::define_methods, so a native becomes a property of the
// prototype through its row: the script name "with" goes with array_with, "values" with
// array_prototype_values. A declaration in the header alone installs nothing; a new method needs a
// row too. The array takes its size from the rows, so there is no count to keep in step.
VARN_EVERY_RUN void init_array_prototype(Interpreter& interp) {
    // The next statement dereferences the slot, so the test has to come first. An empty slot means
    // the set-up steps ran in the wrong order, which no script can cause, hence an invariant
    // failure and not a TypeError.
    if (!interp.intrinsics.array_prototype) invariant_failure("%Array.prototype% is made before its method table");
    // The number in a row does not limit the arguments a native accepts: push has 1, yet
    // array_push walks its whole argument span, and splice has 2 but inserts everything from the
    // third argument on.
    realm::define_methods(interp, *interp.intrinsics.array_prototype, k_array_prototype_methods);
}

}  // namespace js
