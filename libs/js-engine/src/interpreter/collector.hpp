#pragma once
// The collector: frees the object, function and environment records a run
// can no longer reach, so that the memory budget counts what a script keeps
// rather than everything it ever made.
//
// It runs at safe points. Between the top-level statements of a program and
// between jobs, every value the engine still needs is held by the
// interpreter's own records (its stores, tables, queues and frames) or
// handed in as an extra root. Before a statement anywhere else, running
// code below it may hold values in its locals and in vectors of its own:
// the collector then also scans the thread's stack (any word may be an id
// or point into a record) and the run's value buffers, and code that keeps
// values in other structures of its own (builtins, a class being defined)
// holds collections off while it runs (CollectionHold). Scripts cannot
// observe it: there are no weak references or finalisers, and the object
// limit still counts every object made.

#include <cstdint>
#include <span>

#include "js/value.hpp"
#include "runtime/tracer.hpp"

namespace js {

class Interpreter;
struct FunctionRecord;
struct StepperFrame;
struct PromiseCapability;
struct DisposableResource;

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
// environment and object, the job queue, and every side table (promises,
// stepper frames, iterator records, disposables, Temporal and RegExp
// records, constructor tables and the like), whole.
void trace_interpreter_roots(const Interpreter& interp, Tracer& tracer);

// When interpreters made from now on collect, for the whole process; tests
// choose the last two.
enum class CollectionMode : std::uint8_t {
    // When the memory held has grown enough since the last collection.
    WhenDue,
    // At every safe point.
    EverySafePoint,
    // At every safe point, and a freed id is never handed out again, so
    // that a record freed while still in use is caught at its next use.
    Checking,
};
void set_collection_mode(CollectionMode mode);
CollectionMode collection_mode_now();

}  // namespace js
