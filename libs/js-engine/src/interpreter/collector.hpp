#pragma once
// The collector: frees the object, function and environment records, and
// the side tables' records (promise states, generator frames, compiled
// patterns, Temporal values, iterator state, ...), that a run can no longer
// reach, so that the memory budget counts what a script keeps rather than
// everything it ever made.
//
// It runs at safe points. Between the top-level statements of a program and
// between jobs, every value the engine still needs is held by the
// interpreter's own records (its stores, tables, queues and frames) or
// handed in as an extra root. Before a statement anywhere else, running
// code below it may hold values in its locals and in vectors of its own:
// the collector then also scans the thread's stack (any word may be an id
// or point into a record) and the run's value buffers, and code that keeps
// values in other structures of its own (most builtins, a class being
// defined) holds collections off while it runs (CollectionHold); a builtin
// that keeps them only where the collector looks lets its callbacks collect
// (FunctionRecord::Builtin::collects). Scripts cannot
// observe it: there are no weak references or finalisers, and the object
// limit still counts every object made.

#include <cstdint>
#include <span>
#include <vector>

#include "js/value.hpp"
#include "runtime/tracer.hpp"

namespace js {

class Interpreter;
struct FunctionRecord;
struct StepperFrame;
struct PromiseCapability;
struct DisposableResource;

// Where a call level's code begins on the native stack: the top of the
// frame of the function that entered the level (its call frame address),
// and a count unique to that entry. While a level's callee runs, the level
// is suspended: its frames, between its own mark and the next level's,
// change only once the callee returns.
struct StackMark {
    std::uintptr_t top = 0;
    std::uint64_t entry = 0;
};

// What a collection read in the frames of one suspended call level: the
// words of them that may be ids and those that may point into records,
// each once, kept for the next collections while the level stays
// suspended (`entry` is the entry of the callee's level when they were
// read; 0: nothing kept).
struct ScannedStackLevel {
    std::uint64_t entry = 0;
    std::uintptr_t top = 0;
    // Whether a collection has read a level at this index before.
    bool read = false;
    std::vector<std::uint32_t> words;
    std::vector<std::uintptr_t> pointers;
};

// Reports every store id, function index and value a function record
// holds: its object, environment, home object, bound target, arguments and
// the like, by kind.
void trace_function_record(const FunctionRecord& record, Tracer& tracer);

// What a promise capability and a disposable resource hold, for the tables
// and frames that keep them.
void trace_capability(const PromiseCapability& capability, Tracer& tracer);
void trace_disposable_resource(const DisposableResource& resource, Tracer& tracer);

// Reports everything a suspended or running generator/async frame holds:
// its environments, saved values, completions, iterator records and
// pending work.
void trace_stepper_frame(const StepperFrame& frame, Tracer& tracer);

// Reports the interpreter's roots: the realm's intrinsics, the global
// environment and object, the job queue, the disposal scopes being run, the
// constructor tables and the like. The side tables are no roots: a record
// is reached through what names it.
void trace_interpreter_roots(const Interpreter& interp, Tracer& tracer);

// Reports what the record at `index` of side table `table` holds.
void trace_side_record(const Interpreter& interp, SideTable table, std::uint32_t index, Tracer& tracer);

// Calls f(SideTable, table) for each side table of `interp` the collector
// frees from, in SideTable order.
template <class Interp, class F>
void for_each_side_table(Interp& interp, F&& f) {
    f(SideTable::CapabilityReactions, interp.capability_reactions);
    f(SideTable::ResolvedFlags, interp.resolved_flags);
    f(SideTable::Combinators, interp.combinators);
    f(SideTable::CombinatorFlags, interp.combinator_element_flags);
    f(SideTable::CapabilityExecutors, interp.capability_executors);
    f(SideTable::StepperFrames, interp.stepper_frames);
    f(SideTable::DisposalLists, interp.disposal_lists);
    f(SideTable::DisposableStacks, interp.disposable_stacks);
    f(SideTable::TemporalRecords, interp.temporal_table);
    f(SideTable::WrappedIterators, interp.wrapped_iterators);
    f(SideTable::IteratorHelpers, interp.iterator_helpers);
    f(SideTable::ConcatRecords, interp.concat_records);
    f(SideTable::ZipRecords, interp.zip_records);
    f(SideTable::RegExpPatterns, interp.regexp.patterns);
    f(SideTable::RegExpStringIterators, interp.regexp.string_iterators);
    f(SideTable::PrivateScopes, interp.envs.private_scopes);
}

// When interpreters made from now on collect, for the whole process; tests
// choose the last three.
enum class CollectionMode : std::uint8_t {
    // When the memory held has grown enough since the last collection.
    WhenDue,
    // At every safe point.
    EverySafePoint,
    // At every safe point, and a freed id is never handed out again, so
    // that a record freed while still in use is caught at its next use.
    Checking,
    // As Checking, but a collection runs at every safe point at which the
    // run has made something since the safe point before: at each place a
    // collection made due by an allocation can run, whatever the pacing.
    // Most statements then pay a whole collection, so only small scripts
    // run this way; a stride above 1 collects at every stride-th such
    // safe point instead.
    EveryAllocation,
};
void set_collection_mode(CollectionMode mode, std::uint32_t stride = 1);
CollectionMode collection_mode_now();
std::uint32_t collection_stride_now();

}  // namespace js
