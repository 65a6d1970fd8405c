#pragma once
// Interpreter: the one context of a JavaScript run.
//
// Every engine operation and every builtin native receives the interpreter by
// exclusive reference; there is no other engine state. It owns the
// environment records, the function table, the object store with its
// property-key interner, the symbol table, the realm's intrinsics, the
// collected console lines, and the counters and limits that bound a run.
// Objects, functions, environments, symbols and the side tables' records
// live in tables addressed by 32-bit indices; the collector
// (collector.hpp) frees the objects, functions, environments and records a
// run can no longer reach, and the rest are released together when the
// interpreter is dropped.
//
// The operations are defined by concern, in this directory:
//   interpreter.cpp      context, run limits, error objects, console
//   calls.cpp            call dispatch, builtin function objects
//   conversions.cpp      ToPrimitive, ToNumber, ToString, ToObject, ...
//   property_access.cpp  Get, Set, HasProperty, Delete, own keys
//   references.cpp       identifiers, with, private names, GetValue/PutValue
//   display.cpp          the console display of values (display.hpp)
//   program.cpp, statements.cpp, evaluator.cpp  running programs
// and, as free functions in headers of their own: function objects and
// activations (functions.hpp), member and call chains (call_expressions.hpp),
// construction (construct.hpp), classes (classes.hpp), object literals and
// tagged templates (object_literals.hpp), among others.
// They sit above the runtime (values, environments, the object store),
// which knows nothing of the interpreter.
//
// One thread: an interpreter is used by the thread that runs it and shares
// nothing with other interpreters.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "js/ast.hpp"
#include "js/engine.hpp"
#include "js/engine_error.hpp"
#include "js/js_string.hpp"
#include "js/value.hpp"
#include "interpreter/collector.hpp"
#include "interpreter/control_flow.hpp"
#include "interpreter/function_record.hpp"
#include "interpreter/iterator_records.hpp"
#include "interpreter/promise_records.hpp"
#include "interpreter/regexp_records.hpp"
#include "interpreter/stepper_records.hpp"
#include "interpreter/syntax_memos.hpp"
#include "runtime/cpu_watch.hpp"
#include "runtime/env_store.hpp"
#include "runtime/memory_account.hpp"
#include "runtime/native_stack.hpp"
#include "runtime/object_store.hpp"
#include "runtime/property.hpp"
#include "runtime/record_table.hpp"
#include "runtime/reference.hpp"
#include "runtime/symbol_registry.hpp"
#include "interpreter/temporal_record.hpp"

namespace js {

struct MemberSite;

class Interpreter;

// The well-known symbols, in their fixed order: X(enumerator, description).
#define JS_WELL_KNOWN_SYMBOLS(X)                         \
    X(Iterator, "Symbol.iterator")                       \
    X(AsyncIterator, "Symbol.asyncIterator")             \
    X(ToStringTag, "Symbol.toStringTag")                 \
    X(ToPrimitive, "Symbol.toPrimitive")                 \
    X(HasInstance, "Symbol.hasInstance")                 \
    X(Match, "Symbol.match")                             \
    X(MatchAll, "Symbol.matchAll")                       \
    X(Replace, "Symbol.replace")                         \
    X(Split, "Symbol.split")                             \
    X(Search, "Symbol.search")                           \
    X(Dispose, "Symbol.dispose")                         \
    X(AsyncDispose, "Symbol.asyncDispose")               \
    X(Species, "Symbol.species")                         \
    X(IsConcatSpreadable, "Symbol.isConcatSpreadable")   \
    X(Unscopables, "Symbol.unscopables")

enum class WellKnownSymbol : std::uint8_t {
#define JS_WELL_KNOWN_SYMBOL_ENUM(name, description) name,
    JS_WELL_KNOWN_SYMBOLS(JS_WELL_KNOWN_SYMBOL_ENUM)
#undef JS_WELL_KNOWN_SYMBOL_ENUM
};

inline constexpr std::array k_well_known_symbol_descriptions = {
#define JS_WELL_KNOWN_SYMBOL_TEXT(name, description) std::string_view(description),
    JS_WELL_KNOWN_SYMBOLS(JS_WELL_KNOWN_SYMBOL_TEXT)
#undef JS_WELL_KNOWN_SYMBOL_TEXT
};

// The Temporal types in the order of their intrinsic slots.
enum class TemporalType : std::uint8_t {
    PlainDate,
    Duration,
    PlainTime,
    PlainDateTime,
    PlainYearMonth,
    PlainMonthDay,
    Instant,
    ZonedDateTime,
};
inline constexpr std::size_t k_temporal_type_count = 8;

// Where the realm's array iteration was last found: Array.prototype's own
// @@iterator and %ArrayIteratorPrototype%'s own "next" at positions their
// maps check in O(1) (IdMap::at, PropertyTable::at), and the prototype epoch
// under which no "return" lay on %ArrayIteratorPrototype%'s chain, whose
// links were watched then (0, never an epoch: not known). The two
// prototypes' records are held by address (records never move, and the
// realm's are never freed); null until the realm has them all.
struct ArrayIterationSpots {
    const ObjectRecord* array_prototype = nullptr;
    const ObjectRecord* iterator_prototype = nullptr;
    ObjId array_prototype_id = 0;
    SymbolId iterator_symbol = 0;
    KeyId next_key = 0;
    std::uint32_t method = 0;
    std::uint32_t next = 0;
    std::uint32_t method_pos = 0;
    std::uint32_t next_pos = 0;
    std::uint64_t return_absent_epoch = 0;
};

// The realm's intrinsics, filled once by the realm set-up before any script
// runs and never written again: the engine's own operations read these, not
// the global bindings a script may reassign. A prototype or namespace slot
// holds an object id, a constructor slot a function index. An absent slot
// stays absent (an object made with it has no prototype).
struct Intrinsics {
    using FunctionSlot = std::optional<std::uint32_t>;
    using ObjectSlot = std::optional<ObjId>;

    ObjectSlot array_prototype;
    ObjectSlot string_prototype;
    ObjectSlot number_prototype;
    ObjectSlot boolean_prototype;
    FunctionSlot number_constructor;
    FunctionSlot boolean_constructor;
    FunctionSlot string_constructor;
    ObjectSlot regexp_prototype;
    FunctionSlot regexp_constructor;
    ObjectSlot regexp_string_iterator_prototype;
    ObjectSlot weak_map_prototype;
    ObjectSlot weak_set_prototype;
    ObjectSlot date_prototype;
    FunctionSlot date_constructor;
    // Indexed by TemporalType.
    std::array<ObjectSlot, k_temporal_type_count> temporal_prototypes{};
    std::array<FunctionSlot, k_temporal_type_count> temporal_constructors{};
    FunctionSlot bigint_constructor;
    FunctionSlot symbol_constructor;
    ObjectSlot bigint_prototype;
    ObjectSlot array_buffer_prototype;
    FunctionSlot array_buffer_constructor;
    FunctionSlot proxy_constructor;
    ObjectSlot typed_array_prototype;
    FunctionSlot typed_array_constructor;
    FunctionSlot array_constructor;
    FunctionSlot object_constructor;
    ObjectSlot data_view_prototype;
    FunctionSlot data_view_constructor;
    ObjectSlot object_prototype;
    ObjectSlot function_prototype;
    // Indexed by ErrorKind. The constructor slots of AggregateError and
    // SuppressedError stay empty.
    std::array<ObjectSlot, k_error_kind_count> error_prototypes{};
    std::array<FunctionSlot, k_error_kind_count> error_constructors{};
    ObjectSlot symbol_prototype;
    ObjectSlot map_prototype;
    ObjectSlot set_prototype;
    ObjectSlot iterator_prototype;
    ObjectSlot array_iterator_prototype;
    // Array.prototype[@@iterator] and %ArrayIteratorPrototype%.next as the
    // realm made them: while both are in place, an array's iteration can be
    // known without being run (interpreter/deferred_iterator.hpp).
    FunctionSlot array_iterator_method;
    FunctionSlot array_iterator_next;
    ObjectSlot map_iterator_prototype;
    ObjectSlot set_iterator_prototype;
    ObjectSlot string_iterator_prototype;
    FunctionSlot iterator_constructor;
    ObjectSlot iterator_helper_prototype;
    ObjectSlot wrap_for_valid_iterator_prototype;
    ObjectSlot disposable_stack_prototype;
    ObjectSlot async_disposable_stack_prototype;
    ObjectSlot generator_prototype;
    ObjectSlot async_generator_prototype;
    ObjectSlot generator_function_prototype;
    ObjectSlot async_function_prototype;
    ObjectSlot async_generator_function_prototype;
    ObjectSlot async_iterator_prototype;
    ObjectSlot promise_prototype;
    FunctionSlot promise_constructor;
    // Promise.prototype.then as the realm made it: a promise resolved with
    // a promise whose `then` is still this one adopts its state without
    // making the functions no script would see (interpreter/promise.cpp).
    FunctionSlot promise_then;
    // The getter of Promise[Symbol.species] as the realm made it: while it
    // is in place, SpeciesConstructor of a plain promise is known without
    // being run (interpreter/promise.cpp).
    FunctionSlot promise_species_getter;
    // Promise.resolve as the realm made it: a combinator whose "resolve"
    // is still this one calls it without a call's argument list.
    FunctionSlot promise_resolve;
};

// What the promise operations look up at every turn, found once: the keys
// they read ("then", "constructor"), each kept once interned (keys stay),
// and where %Promise.prototype%'s own "constructor" and %Promise%'s own
// @@species were last found: positions their maps check in O(1).
struct PromiseSpots {
    std::optional<KeyRef> then_key;
    std::optional<KeyRef> constructor_key;
    std::uint32_t constructor_pos = 0;
    std::uint32_t species_pos = 0;
};

// One typed-array constructor of the realm: its function, the element kind
// it makes and that kind's default prototype. Construction finds a
// constructor's kind through these, and the natives that make a typed array
// of their receiver's kind find its constructor and prototype here.
struct TypedArrayConstructorEntry {
    std::uint32_t constructor = 0;
    ElementKind kind = ElementKind::Int8;
    ObjId prototype = 0;
};

// How a builtin constructor whose objects its own module builds makes them
// under `new` and super(...): `function` is the constructor, `new_target`
// the constructor new was applied to.
using ConstructNative = JsResult (*)(Interpreter& interp, std::uint32_t function, std::span<const JsValue> args,
                                     std::uint32_t new_target);

// One such constructor of the realm (interpreter/construct.hpp).
struct BuiltinConstructEntry {
    std::uint32_t constructor = 0;
    ConstructNative construct = nullptr;
};

// How a statement ends. Labels point into the syntax tree, which outlives
// the run.
struct StmtCompletion {
    using Kind = CompletionKind;

    Kind kind = Kind::Normal;
    // Normal: the statement's value (undefined when it has none); Return:
    // the returned value.
    JsValue value;
    // Break and Continue: the label written, if any.
    const std::string* label = nullptr;
    // Abrupt: the error.
    std::optional<EngineError> error;

    static StmtCompletion normal(JsValue value = {}) { return StmtCompletion{Kind::Normal, std::move(value), nullptr, {}}; }
    static StmtCompletion abrupt(EngineError error) { return StmtCompletion{Kind::Abrupt, {}, nullptr, std::move(error)}; }
    bool is_normal() const { return kind == Kind::Normal; }
    bool is_abrupt() const { return kind == Kind::Abrupt; }
    bool is_thrown() const { return kind == Kind::Abrupt && error->thrown_if(); }
    bool is_fatal() const { return kind == Kind::Abrupt && error->fatal_if(); }
};

// Unwraps a JsExpected or returns its error as an abrupt completion.
#define JS_TRY_COMPLETION(expr)                                                         \
    ({                                                                                  \
        auto&& js_try_completion_ = (expr);                                             \
        if (!js_try_completion_)                                                        \
            return ::js::StmtCompletion::abrupt(std::move(js_try_completion_).error()); \
        std::move(js_try_completion_).value();                                          \
    })

// One deferred piece of work, run after the script in first-in first-out
// order. Kept small: a queue of them is what a wide fan of pending work
// holds at once.
struct Job {
    // queueMicrotask: the callback with `this_value` and no arguments.
    struct Call {
        std::uint32_t function = 0;
        JsValue this_value;
    };

    // --- async (promise.cpp) ---
    // A reaction of a promise that settled as `kind` with `argument` (or of
    // an await of a value that is no object, fulfilled at once): the
    // handler (when present) with its outcome passed on to the promise it
    // answered, the resumption of an awaiting frame, the settlement of an
    // adopting promise or of a combinator's element.
    struct Reaction {
        JsValue argument;
        PromiseReaction reaction;
        ReactionKind kind = ReactionKind::Fulfill;
    };
    // Adoption of a thenable: `then` called with a fresh pair of resolving
    // functions of the promise object `promise`.
    struct ResolveThenable {
        JsValue thenable;
        ObjId promise = 0;
        std::uint32_t then = 0;
    };

    std::variant<Call, Reaction, ResolveThenable> payload;
};

// ToPrimitive's hint; the numbers are fixed.
enum class PrimitiveHint : std::uint8_t { Number = 0, String = 1, Default = 2 };

// Calls and guarded proxy operations nested at once; 512 is allowed, 513 is
// refused with a catchable RangeError.
inline constexpr std::uint64_t k_max_call_depth = 512;

// The marks of the call levels entered, by call depth, and the count of
// entries so far. Kept off the stack: the collector reads the interpreter's
// own words, and these would read as ids.
struct StackMarks {
    std::uint64_t entries = 0;
    std::array<StackMark, k_max_call_depth + 1> marks{};
};

// What a native's work costs in steps: one step per this many units of it,
// so that a step of native work takes about as long as an interpreted step
// (tens of nanoseconds), and one call whose work grows with its input meets
// the step limit as a loop doing the same work would. A family whose units
// cost more than these prices its work with a rate of its own.
inline constexpr std::uint64_t k_bytes_per_step = 256;    // copying or scanning bytes of text or buffers
inline constexpr std::uint64_t k_elements_per_step = 16;  // visiting values: searching, filling, copying elements
// A string built in a buffer and then made an engine string is written,
// checked as UTF-8 and copied: about four times the work of a plain copy of
// its bytes. Every long text pays at least this rate where it is made
// (runtime/text_work.hpp); taking part of a string (slice) is a plain copy.
inline constexpr std::uint64_t k_built_bytes_per_step = k_bytes_per_step / 4;
// Prototype-chain hops of one walk: each reads the record the last one
// names. The few links of a short walk stay in cache, so the first
// k_near_hops of a walk ride on the access's own step; every link past them
// costs a step: a long chain, or many chains read in turn, is read out of
// cache at one to two plain-loop steps' time a link (at eight links a step,
// misses taking turns between long chains cost seven times their steps).
inline constexpr std::uint64_t k_near_hops = 8;
// The steps of a walk of `hops` links.
constexpr std::uint64_t hop_steps(std::uint64_t hops) {
    return hops < k_near_hops ? 0 : hops - (k_near_hops - 1);
}
// Bytes of a key hashed whole (a property name looked up, a Map or Set key):
// keyed hashing costs more per byte than a copy or a scan.
inline constexpr std::uint64_t k_hashed_bytes_per_step = 128;
// Own keys listed: each is a text made (an index) or shared (a name) and a
// place in the list, about an interpreted step's work.
inline constexpr std::uint64_t k_keys_per_step = 1;

// Steps between two readings of the run's CPU time.
inline constexpr std::uint64_t k_cpu_check_steps = std::uint64_t{1} << 16;
// Charges by natives between two readings of it: a native whose work costs
// more than its price still meets the clock every few thousand of its
// charge points, so it stops soon after the budget is spent, while the
// reading (a system call of a microsecond or more) stays a small part of
// the work between two readings.
inline constexpr std::uint32_t k_charges_per_cpu_check = 4096;
// Elements a loop paid for up front handles between two charge points
// (Interpreter::native_charge_point): a loop over a billion of them still
// meets the CPU budget and the host's stop every millisecond or so.
inline constexpr std::uint64_t k_elements_per_charge_point = std::uint64_t{1} << 16;

inline constexpr std::string_view k_step_limit_message =
    "step limit exceeded \xE2\x80\x94 execution aborted (possible non-terminating computation)";
// Past the run's CPU budget, however its steps were priced.
inline constexpr std::string_view k_cpu_limit_message =
    "CPU time limit exceeded \xE2\x80\x94 execution aborted (excessive CPU time)";
inline constexpr std::string_view k_allocation_limit_message =
    "allocation limit exceeded \xE2\x80\x94 execution aborted (excessive object allocation)";
inline constexpr std::string_view k_call_depth_message = "Maximum call stack size exceeded";
// Expression nesting past what the native stack allows: the catchable
// RangeError of a call past the depth limit.
[[gnu::noinline, gnu::cold]] inline JsResult nesting_refused() { return range_error(std::string(k_call_depth_message)); }

// Bounds of the console: one displayed value stops at k_display_limit bytes
// (then "…" ends it), and a run's console output at k_console_limit bytes,
// after which one last line k_console_truncated_line is kept. Without them a
// value that holds itself f times displays f^6 entries, and a loop of
// console calls grows the output without end.
inline constexpr std::size_t k_display_limit = k_error_text_limit;
inline constexpr std::size_t k_console_limit = std::size_t{4} << 20;
inline constexpr std::string_view k_display_cut_mark = "\xE2\x80\xA6";
inline constexpr std::string_view k_console_truncated_line = "\xE2\x80\xA6 console output truncated";

// Whether making an interpreter builds its realm. Every run of a script
// uses Full; Bare serves the tests of core services that install a small
// realm of their own.
enum class RealmSetup : std::uint8_t { Bare, Full };

class Interpreter;

// Holds off collections at statements while the code in its scope runs.
class CollectionHold;

// A count the limit tests read that the per-step test does not: every
// change zeroes the step trigger, so the next step runs the full tests,
// which read it, whoever changed it (tests and hosts set limits directly).
class WatchedCount {
public:
    WatchedCount(std::uint64_t value, std::atomic<std::uint64_t>& trigger) : m_value(value), m_trigger(&trigger) {}
    WatchedCount(const WatchedCount&) = delete;
    WatchedCount& operator=(const WatchedCount&) = delete;

    operator std::uint64_t() const { return m_value; }
    WatchedCount& operator=(std::uint64_t value) {
        m_value = value;
        m_trigger->store(0, std::memory_order_relaxed);
        return *this;
    }

private:
    std::uint64_t m_value;
    std::atomic<std::uint64_t>* m_trigger;
};

class Interpreter {
public:
    // The global environment (index 0), an empty object store whose
    // interner holds at most Interner::k_default_limit keys, no functions
    // and no symbols; then, with RealmSetup::Full, the realm set-up
    // (setup_realm) fills the intrinsics, the global object, the well-known
    // symbols and the global bindings.
    explicit Interpreter(RealmSetup setup = RealmSetup::Bare);
    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;

    // --- State ------------------------------------------------------------

    EnvStore envs;
    // From a function's own object to its function index; get_prototype_of
    // adds the functions made since its last use.
    std::unordered_map<ObjId, std::uint32_t> function_object_index;
    FunctionTable functions;
    ObjectStore objects;
    // Per symbol id, its description.
    std::vector<std::optional<JsString>> symbols;
    // The keys of Symbol.for and their symbols.
    SymbolRegistry symbol_registry;
    // One line per console call; read by the embedding after the run.
    std::vector<std::string> console_lines;
    // Deferred work, run after the script.
    std::deque<Job> jobs;
    // The private-name scope of the code now running.
    std::optional<PrivateScopeId> private_scope;
    Intrinsics intrinsics;
    std::uint64_t call_depth = 0;
    // Where each call level entered began on the native stack (enter_call).
    std::unique_ptr<StackMarks> stack_marks = std::make_unique<StackMarks>();
    // What the collector read of the suspended levels' frames, by depth.
    std::vector<ScannedStackLevel> scanned_levels;
    std::uint64_t steps = 0;
private:
    // The step count at which a step runs the full limit tests: the next
    // CPU clock reading or the step past the limit, whichever is first, and
    // 0 (every step) once a limit count changed, the store made the object
    // that passes the object limit, the run's memory account refused an
    // allocation, the CPU monitor found the run past its budget, or a test
    // failed. The one word the per-step test reads besides the count;
    // atomic (relaxed: a plain load and store) because the monitor's thread
    // zeroes it.
    std::atomic<std::uint64_t> m_step_trigger{0};
    // Zeroes m_step_trigger when the account open at the interpreter's
    // making refuses: a refusal some code caught (or a nothrow allocation
    // answered with null) ends the run at its next step.
    memory::RefusalWatch m_refusal_watch{m_step_trigger};
    // Zeroes m_step_trigger when the thread that set the limits passes its
    // CPU budget, whatever it is doing then.
    CpuWatch m_cpu_watch{m_step_trigger};
public:
    // Set once the run's thread passes its CPU budget or the host stops
    // every run: long work that pays no steps as it goes (a pattern's
    // compile) polls it.
    const std::atomic<bool>& run_must_end() const noexcept { return m_cpu_watch.give_up_flag(); }
    WatchedCount step_limit{100'000'000, m_step_trigger};
    WatchedCount object_limit{10'000'000, m_step_trigger};
    // The object count when the run started: the realm's own objects are not
    // charged to the run.
    WatchedCount object_baseline{0, m_step_trigger};
    // --- The collector (collector.cpp) ------------------------------------
    // The next collection is due when the run's memory account holds this
    // many bytes, or, for an interpreter run without an account, when the
    // store has made this many objects.
    std::uint64_t collect_at_bytes = 0;
    std::uint64_t collect_at_objects = 0;
    // Collections so far, and the suspended call levels they fed from what
    // an earlier collection read rather than reading them again.
    std::uint64_t collections = 0;
    std::uint64_t call_levels_fed = 0;
    // When this interpreter collects (see set_collection_mode).
    CollectionMode collection_mode = CollectionMode::WhenDue;
    // Above zero while code runs that may hold values the collector cannot
    // find (a builtin's own structures, a class being defined): statements
    // inside it are no safe points. See CollectionHold.
    std::uint32_t collection_holds = 0;
    // At a safe point (see interpreter/collector.hpp): collects when due,
    // keeping `roots` beside what the interpreter itself holds.
    void collect_if_due(std::span<const JsValue> roots);
    // The safe point before each statement, anywhere: when the run's account
    // has grown past its mark, collects, scanning the thread's stack and
    // value buffers for what running code holds.
    void statement_safe_point() {
        const memory::Account* account = memory::current_account();
        if (account && account->live + account->recycled >= m_collect_inside_at) [[unlikely]]
            collect_inside();
    }
    // Collects now; `scan_running` also scans the stack and value buffers.
    void collect(std::span<const JsValue> roots, bool scan_running = false);
    // ArrayBuffer bytes allocated during the run (only ever grows), and
    // the run's limit for them.
    std::uint64_t buffer_bytes = 0;
    std::uint64_t buffer_limit = std::uint64_t{8} << 30;
    // The twelve typed-array constructors in element-kind order, filled by
    // the realm set-up and never changed afterwards.
    std::vector<TypedArrayConstructorEntry> typed_array_constructors;
    // The builtin constructors construction hands over to their own module,
    // registered by the realm set-up and never changed afterwards.
    std::vector<BuiltinConstructEntry> builtin_constructs;
    EnvId global_env = 0;
    ObjId global_object = 0;
    std::uint32_t private_name_counter = 0;
    std::array<SymbolId, k_well_known_symbol_descriptions.size()> well_known_symbols{};

    // --- Calls and construction state (calls.cpp, construct.cpp) ---------------

    // One entry per running explicit derived-class constructor: the object
    // super(...) produced, once it has run.
    struct DerivedConstructorFrame {
        std::optional<ObjId> this_object;
        bool super_called = false;
    };
    std::vector<DerivedConstructorFrame> derived_constructors;
    // How many functions, from the first, function_object_index holds.
    std::size_t function_object_indexed = 0;
    // The time value Date.now() and new Date() answer: the epoch, never
    // advanced, so that every run is deterministic.
    double clock_ms = 0;
    // The same clock for Temporal.Now, in exact epoch nanoseconds; also
    // never advanced.
    Int128 clock_epoch_ns = 0;

    // --- Arrays (array_join.cpp) -----------------------------------------------
    // The objects whose Array.prototype.join is running, innermost last; a
    // join reached again for one of them answers "" instead of recursing.
    std::vector<ObjId> join_stack;

    // --- Array iteration (deferred_iterator.cpp) -------------------------------
    // Where the realm's own array iteration was last found in place, so that
    // a spread or loop over an array tests it again in a few loads instead of
    // walking prototype chains (see realm_array_iteration_in_place).
    ArrayIterationSpots array_iteration_spots;

    // --- Promises (promise.cpp) ------------------------------------------------
    PromiseSpots promise_spots;

    // --- Tagged templates (object_literals.cpp) --------------------------------
    // The template object of each tagged template site evaluated so far, by
    // the index its site's node keeps: a site passes the same frozen
    // strings array at each evaluation, kept for the run.
    std::vector<ObjId> template_objects;

    // --- Side tables --------------------------------------------------------
    // Records behind objects and functions, by the index their holder keeps.
    // The collector frees a record once nothing that names it is reachable
    // (see for_each_side_table); every holder of an index, a new one
    // included, must report it to the tracer.

    // --- Temporal (temporal/temporal_objects.cpp) --------------------------------
    // The record of every Temporal object, by the index its object's kind
    // holds. Only the creators add; a record is never changed, so an
    // object's value is fixed for its life.
    RecordTable<TemporalRecord> temporal_table;

    // --- iterators (iterator_constructor.cpp, iterator_helpers.cpp, iterator_concat.cpp, iterator_zip.cpp) ---
    // The records of Iterator.from wrappers, Iterator helpers, concat and
    // zip objects, by the index their object's kind holds.
    RecordTable<IteratorRecord> wrapped_iterators;
    RecordTable<IteratorHelperRecord> iterator_helpers;
    RecordTable<ConcatRecord> concat_records;
    RecordTable<ZipRecord> zip_records;

    // --- async (promise.cpp, stepper.cpp, generators.cpp, disposal.cpp) ---
    // Generator and async activations by frame index; a frame stays put
    // while a nested activation adds another.
    RecordTable<StepperFrame> stepper_frames;
    // One resource list per disposal scope or disposable stack, by index;
    // disposing takes a list and leaves it empty.
    RecordTable<std::vector<DisposableResource>> disposal_lists;
    RecordTable<DisposableStackData> disposable_stacks;
    // The scopes of the blocks the statement executor is running, innermost
    // last: an executed `using` registers in the top one.
    std::vector<std::uint32_t> disposal_scopes;
    // What waits, weighed in the steps its holding costs, and the most
    // there has been at once: the reactions registered on promises still
    // pending (one per `then`, await, adoption or combinator element) and
    // the jobs queued. What waits is kept until it runs (an awaiting frame,
    // a promise adopting another, a derived promise), and a run pays for
    // holding more of it than ever before (interpreter/promise.cpp).
    std::uint64_t waiting_weight = 0;
    std::uint64_t most_waiting_weight = 0;
    // The reactions registered through a capability of another constructor
    // than the intrinsic Promise, by the index their reaction holds.
    RecordTable<CapabilityReaction> capability_reactions;
    // What failed with no one to see it, in order: the promise objects
    // rejected while no reaction was registered on them (one handled since
    // stays listed, its slots' `handled` set), and the first error a job threw,
    // after the first `job_failure_at` of those rejections. When the job
    // queue has drained, the first still unhandled ends the run
    // (unhandled_failure, program.cpp).
    std::vector<ObjId> unhandled_rejections;
    std::optional<EngineError> job_failure;
    std::size_t job_failure_at = 0;
    // The already-resolved flag shared by each pair of resolving functions.
    RecordTable<std::uint8_t> resolved_flags;
    RecordTable<CombinatorRecord> combinators;
    RecordTable<CapabilityExecutorRecord> capability_executors;
    // The already-called flag of each combinator element (shared by the two
    // functions of an allSettled element).
    RecordTable<std::uint8_t> combinator_element_flags;

    // --- regular expressions (builtins/regexp_*.cpp) ---
    RegExpState regexp;

    // --- Run limits (interpreter.cpp) ------------------------------------------

    // Takes the limits; the CPU time limit counts from this call.
    void set_limits(const RunLimits& limits);

    // One step, then the allocation test: made at every expression,
    // statement and property access by key. Both tests are strict: with a
    // limit of N the N-th step passes and step N+1 fails.
    // Inlined into the evaluator's every step: the tests only, whatever
    // they find answered out of line.
    // The step, clock and object tests wait behind one trigger count (see
    // m_step_trigger); the full tests run in finish_step_charge.
    [[gnu::always_inline]] JsExpected<void> charge_step() {
        // A refusal of the run's memory account unwinds the run; should
        // anything have caught one, the trigger it zeroed ends the run here.
        if (++steps >= m_step_trigger.load(std::memory_order_relaxed)) [[unlikely]]
            return finish_step_charge();
        return {};
    }
    // Charges `count` steps at once, then the tests of charge_step: the
    // price of work a native does within one call. Charged before the work
    // where its size is known, so that a call too big for the steps left
    // stops at the limit instead of finishing first.
    // Each such charge is also a charge point that reads the CPU clock
    // when due (k_charges_per_cpu_check).
    JsExpected<void> charge_steps(std::uint64_t count) {
        if (count == 0) return {};
        if (++m_native_charges >= k_charges_per_cpu_check) [[unlikely]]
            clock_due_now();
        const std::uint64_t rest = count - 1;
        steps = rest > ~std::uint64_t{0} - 1 - steps ? ~std::uint64_t{0} - 1 : steps + rest;
        return charge_step();
    }
    // A charge point of a native that adds no step (its steps were added
    // otherwise): the tests of charge_step when a limit test is due (the
    // CPU monitor's among them), and reads the CPU clock when due.
    JsExpected<void> native_charge_point() {
        if (++m_native_charges < k_charges_per_cpu_check && steps < m_step_trigger.load(std::memory_order_relaxed))
            [[likely]]
            return {};
        if (m_native_charges >= k_charges_per_cpu_check) clock_due_now();
        return finish_step_charge();
    }
    // The steps of `units` of work at `units_per_step` units a step, rounded
    // down: a small piece of work costs nothing beyond the call's own step.
    JsExpected<void> charge_work(std::uint64_t units, std::uint64_t units_per_step) {
        return charge_steps(units / units_per_step);
    }
    // The steps of a prototype walk of `hops` links (hop_steps).
    JsExpected<void> charge_walk(std::uint64_t hops) { return charge_steps(hop_steps(hops)); }
    // The objects the run has made so far, those counted but not stored
    // included; the realm's own are not charged.
    std::uint64_t objects_created() const {
        const std::uint64_t count = objects.created() + objects.unstored();
        return count > object_baseline ? count - object_baseline : 0;
    }
    // Enters one call level: refuses beyond k_max_call_depth, or when the
    // native stack runs short, leaving the depth unchanged. Every successful
    // entry is paired with leave_call().
    // The refusal is out of line, so that every call inlines the tests.
    [[gnu::always_inline]] JsExpected<void> enter_call() {
        if (call_depth + 1 > k_max_call_depth || native_stack_exhausted()) [[unlikely]]
            return call_depth_refused();
        ++call_depth;
        // The caller's frame top: inlined, this is the frame of the function
        // that runs the new level, so every frame above the mark waits for it.
        StackMarks& marks = *stack_marks;
        marks.marks[call_depth] = StackMark{reinterpret_cast<std::uintptr_t>(__builtin_dwarf_cfa()), ++marks.entries};
        return {};
    }
    [[gnu::noinline, gnu::cold]] static JsExpected<void> call_depth_refused() {
        return range_error(std::string(k_call_depth_message));
    }
    void leave_call() { --call_depth; }
    // Runs `f` one call level deeper, under the call-depth guard. Its
    // result is moved out after leave_call, never built in the caller's
    // frames (see call_function).
    template <class F>
    auto guarded(F&& f) -> decltype(f()) {
        using Result = decltype(f());
        if (JsExpected<void> entered = enter_call(); !entered) return std::unexpected(std::move(entered).error());
        Result result = f();
        leave_call();
        return Result(std::move(result));
    }

    // --- Functions (calls.cpp) ----------------------------------------------------

    // [[Call]] of any function-table entry, under the call-depth guard (512
    // calls nest; the 513th is refused with a catchable RangeError, and so is
    // a call when the native stack runs short). The values are moved in and
    // released by the call; only construction passes a new.target.
    JsResult call_function(std::uint32_t function, JsValue this_value, std::vector<JsValue> args,
                           std::optional<JsValue> new_target = std::nullopt);
    // An empty argument list, with the buffer of one a finished call gave
    // back when there is one: the calls of a run reuse a few buffers instead
    // of allocating one each.
    std::vector<JsValue> take_argument_list();
    // A builtin function object with own "length" then "name" (both
    // non-writable, non-enumerable, configurable), prototype
    // %Function.prototype%.
    JsExpected<std::uint32_t> make_native_function(NativeFn native, std::string_view name, std::uint32_t length);
    // The entry of a Function value; an index the table never handed out is
    // an internal failure that ends the run.
    JsExpected<const FunctionRecord*> function_record(std::uint32_t function) const;
    // The object holding a function's own properties.
    JsExpected<ObjId> function_object(std::uint32_t function) const;
    // The proxy record of a callable proxy; none for any other function.
    std::optional<ObjId> callable_proxy_of(std::uint32_t function) const;

    // --- Symbols -------------------------------------------------------------

    SymbolId new_symbol(std::optional<JsString> description);
    SymbolId symbol(WellKnownSymbol which) const { return well_known_symbols[static_cast<std::size_t>(which)]; }

    // --- Errors and console (interpreter.cpp) --------------------------------------

    // A new error object of `kind` (prototype from the intrinsics, kind
    // Error) with an own non-enumerable "message" when one is given.
    JsExpected<ObjId> make_error_object(ErrorKind kind, std::optional<std::string_view> message);
    // The script value of a thrown completion: a thrown value unchanged, a
    // native error as a new error object; undefined for Syntax and Fatal.
    JsResult thrown_value(const EngineError& error);
    // The text of an error that ended the run: as render_uncaught_error, but
    // a thrown error object (an object of kind Error) renders as "Uncaught "
    // + its name + ": " + its message, read without running script code,
    // and any other thrown object or function as "Uncaught " + its console
    // display. Bounded like a displayed value.
    std::string render_uncaught(const EngineError& error) const;
    // Appends one console line under the run's console bound.
    void append_console_line(std::string line);
    std::size_t console_bytes() const { return m_console_bytes; }
    // The longest line append_console_line would still keep; none once the
    // output has been truncated (every later line is dropped).
    std::optional<std::size_t> console_room() const {
        if (m_console_truncated || m_console_bytes >= k_console_limit) return std::nullopt;
        return k_console_limit - m_console_bytes - 1;
    }

    // An internal failure (an index the engine handed out is not there): a
    // Fatal error that ends the run.
    static std::unexpected<EngineError> internal_error(std::string_view what);
    JsExpected<void> check_env(EnvId env) const {
        if (!envs.contains(env)) [[unlikely]]
            return internal_error("environment index outside the store");
        return {};
    }

    // --- Conversions (conversions.cpp) ---------------------------------------

    JsResult to_primitive(const JsValue& value, PrimitiveHint hint);
    JsExpected<double> to_number(JsValue value);
    JsExpected<JsString> to_string(const JsValue& value);
    JsResult to_object(const JsValue& value);
    JsResult to_bigint(std::optional<JsValue> value);
    // GetIterator, synchronous: the iterator object alone.
    JsResult get_iterator(const JsValue& value);
    // Its two halves, for a caller that recognises the method before
    // calling it: the value's @@iterator function (TypeError "... is not
    // iterable" for undefined, null and a value without a callable one),
    // and the call of that function with its result checked.
    JsExpected<std::uint32_t> iterator_method_of(const JsValue& value);
    JsResult call_iterator_method(const JsValue& value, std::uint32_t method);
    // "undefined", "object", "boolean", "number", "string", "symbol",
    // "bigint" or "function".
    std::string_view typeof_name(const JsValue& value) const;

    // --- Property access (property_access.cpp) --------------------------------

    JsResult get_v(const JsValue& base, std::string_view key);
    // The same for a key resolved before (a member name's memo): one
    // interner lookup serves every access of the site.
    JsResult get_v(const JsValue& base, const KeyRef& key);
    JsResult ordinary_get(ObjId object, std::string_view key, JsValue receiver);
    JsResult ordinary_get(ObjId object, const KeyRef& key, JsValue receiver);
    // get_v of the key a number `index` converts to, without writing its
    // text when an element, a typed-array element or a string's code point
    // answers it.
    JsResult get_index(const JsValue& base, std::uint32_t index);
    JsResult get_symbol(const JsValue& base, SymbolId symbol);
    JsResult ordinary_get_symbol(ObjId object, SymbolId symbol, JsValue receiver);
    JsResult get_by_key(const JsValue& base, const PropertyKey& key);
    JsExpected<bool> has_property(const JsValue& base, std::string_view key);
    // HasProperty of an ordinary object, its walk priced; a proxy met at
    // the chain's end answers through its "has" trap. The ordinary reads
    // (ordinary_get, ordinary_get_symbol) and writes hand over to such a
    // proxy the same way, with their receiver.
    JsExpected<bool> ordinary_has_property(ObjId object, std::string_view key);
    JsExpected<bool> ordinary_has_symbol_property(ObjId object, SymbolId symbol);
    // ObjectStore::get_plain_value with its walk priced: the data value the
    // chain holds for `key` (no getter runs), undefined otherwise.
    JsResult plain_value_in_chain(ObjId object, std::string_view key);
    std::optional<Property> ordinary_get_own_property(ObjId object, std::string_view key) const;
    // [[Set]] of sloppy code: refusals are silent.
    JsExpected<void> set_v(const JsValue& base, std::string_view key, JsValue value);
    JsExpected<void> set_v(const JsValue& base, const KeyRef& key, JsValue value);
    // OrdinarySet: a property found on the chain decides (a setter runs
    // with the receiver); a proxy met at the chain's end takes the write
    // through its "set" trap; otherwise the receiver takes the value as its
    // own property (the object itself when the receiver is a proxy that
    // forwarded here, nothing for a primitive receiver).
    JsExpected<void> ordinary_set(ObjId object, std::string_view key, JsValue value, JsValue receiver);
    JsExpected<void> ordinary_set(ObjId object, const KeyRef& key, JsValue value, JsValue receiver);
    // The object whose own property an ordinary set of `object` with
    // `receiver` stores; none for a primitive receiver.
    JsExpected<std::optional<ObjId>> store_holder(ObjId object, const JsValue& receiver) const;
    // Why `holder`, about to take the value of an ordinary set as its own
    // property (nothing on the chain decided the set), would refuse it: its
    // own accessor or read-only property, a new key where it takes none, or
    // a canonical numeric key outside it when it is a typed array, which
    // stores nothing else under such a key. The set drops a refused value;
    // Reflect.set answers false, a strict write throws.
    enum class ReceiverRefusal : std::uint8_t { None, ReadOnly, NotExtensible, NotAnElement };
    ReceiverRefusal receiver_refusal(ObjId holder, std::string_view key) const;
    ReceiverRefusal receiver_refusal(ObjId holder, SymbolId symbol) const;
    // Set(O, P, V, true): refusals are TypeErrors.
    JsExpected<void> set_property(const JsValue& base, std::string_view key, JsValue value);
    JsExpected<void> set_property(const JsValue& base, const KeyRef& key, JsValue value);
    // set_property (strict) or set_v of the key a number `index` converts
    // to, without writing its text when an existing element or a typed-array
    // element takes the value.
    JsExpected<void> set_index(const JsValue& base, std::uint32_t index, JsValue value, bool strict);
    // set_property (strict) or set_v of element `index` of array `object`,
    // for which ObjectStore::unseen_element_adds answered `hops`: nothing on
    // the way can see or refuse the write, so it is stored at once, with the
    // charges of the general way in their order.
    JsExpected<void> add_unseen_element(ObjId object, std::uint32_t index, std::uint32_t hops, JsValue value,
                                        bool strict);
    // The property key `name` (an object literal's key) through its memo.
    KeyRef member_key(std::string_view name, KeyMemo& memo);
    // get_v, and set_property (strict) or set_v, of a named member access
    // `base.name`: the same answers, charges and errors, by the key the
    // site's cache holds and, on an object whose kind routes no string key
    // of its own, through where the site last found the key (its flat
    // node's cache).
    JsResult get_member(const JsValue& base, const MemberPropNamed& named, MemberSite& site);
    JsExpected<void> put_member(const JsValue& base, const MemberPropNamed& named, JsValue value, bool strict,
                                MemberSite& site);
    JsExpected<void> set_symbol(const JsValue& base, SymbolId symbol, JsValue value);
    JsExpected<void> ordinary_set_symbol(ObjId object, SymbolId symbol, JsValue value, JsValue receiver);
    JsExpected<void> set_symbol_or_throw(const JsValue& base, SymbolId symbol, JsValue value);
    bool ordinary_delete(ObjId object, std::string_view key);
    // The own keys of an ordinary object: its string keys ("length" of an
    // array among them) then its symbols.
    std::vector<PropertyKey> own_property_keys(ObjId object) const;
    // own_property_keys, and the enumerable string keys, for a script: the
    // listing is priced before it is made, per key or slot it visits.
    JsExpected<std::vector<PropertyKey>> list_own_keys(ObjId object);
    JsExpected<std::vector<JsString>> list_enumerable_keys(ObjId object);
    // The price of listing the own keys of `object`, per key or slot the
    // listing visits.
    JsExpected<void> charge_key_listing(ObjId object);
    void set_function_name(const JsValue& value, std::string_view name);

    // --- Proxies (proxy.cpp) ----------------------------------------------------------

    // ProxyCreate: the proxy's value (a Function for a function target) and
    // its proxy id.
    JsExpected<std::pair<JsValue, ObjId>> proxy_create(JsValue target, JsValue handler);
    // The handler's trap of that name: none for undefined or null.
    JsExpected<std::optional<std::uint32_t>> get_method_trap(const JsValue& handler, std::string_view name);
    JsResult proxy_get(ObjId proxy, const PropertyKey& key, JsValue receiver);
    JsResult proxy_get_guarded(ObjId proxy, const PropertyKey& key, JsValue receiver);
    JsExpected<bool> proxy_has(ObjId proxy, const PropertyKey& key);
    // true: the assignment is reported done.
    JsExpected<bool> proxy_set(ObjId proxy, const PropertyKey& key, JsValue value, JsValue receiver);
    // [[Delete]] of a proxy: true when deleted or absent.
    JsExpected<bool> delete_property(ObjId proxy, const PropertyKey& key);
    JsExpected<bool> is_array(const JsValue& value);
    // The proxy id of a proxy value (an Object of kind Proxy, revoked or
    // not, or a callable proxy); none for anything else.
    std::optional<ObjId> proxy_id_of(const JsValue& value) const;

    // --- Identifiers and references (references.cpp) -----------------------------

    // `filter`, when given, is the filter of `name` in `envs` and spares the
    // by-name walk the records that cannot hold it.
    JsResult get_identifier_value(std::string_view name, std::optional<BindingSlot> slot, EnvId env,
                                  NameFilter filter = {});
    // get_identifier_value and set_mutable_binding of an identifier of the
    // syntax tree: the same answers, with a memo of a global name's slot
    // (`memo`, its flat node's; a use without one finds the name as a first
    // visit does).
    JsResult read_identifier(const ExprIdentifier& identifier, EnvId env, GlobalSlotMemo* memo = nullptr);
    JsExpected<void> write_identifier(const ExprIdentifier& identifier, JsValue value, EnvId env,
                                      GlobalSlotMemo* memo = nullptr);
    // `x++` and its kin on a global number the memo finds: adds
    // `delta` and answers the old number, the binding found once where
    // read_identifier then write_identifier would find it twice (nothing
    // runs between the two). None, with nothing done, when the general way
    // must run: no memo, a record on the way holds the name, or the binding
    // is not a mutable initialised number.
    JsExpected<std::optional<double>> update_memoized_global(const ExprIdentifier& identifier, double delta,
                                                             EnvId env, GlobalSlotMemo* memo = nullptr);
    // The value of `name` from `env`, walking the records by name; a name an
    // object environment (`with`) holds is read from its object, which is
    // stored in `with_object` when given (the `this` of a call by that name).
    JsResult get_binding_value(std::string_view name, EnvId env, JsValue* with_object = nullptr);
    JsExpected<void> set_mutable_binding(std::string_view name, std::optional<BindingSlot> slot, JsValue value,
                                         EnvId env, NameFilter filter = {});
    JsExpected<void> set_binding_in_env(std::string_view name, JsValue value, EnvId env);
    // The assignment of a var initialiser to an existing binding. Reports
    // only the refusal, in strict code, of a global the global object holds
    // as a read-only property (`var NaN = 1`); nothing else fails.
    JsExpected<void> assign_identifier(std::string_view name, JsValue value, EnvId env);
    // Declares the names of a declaration in `env`; a global `var` also
    // gets its global-object property. Fails only on an engine limit.
    JsExpected<void> create_var_bindings(DeclKind kind, std::span<const Declarator> declarators, EnvId env);
    // As above, for names already collected (in binding order).
    JsExpected<void> create_var_bindings(DeclKind kind, std::span<const std::string_view> names, EnvId env);
    JsExpected<bool> object_env_has_binding(const JsValue& object, std::string_view name);
    // `memo` (if any) is the site's: see EnvStore::find_private_name.
    JsResult private_get(const JsValue& base, std::string_view name, PrivateNameMemo* memo = nullptr);
    JsExpected<void> private_set(const JsValue& base, std::string_view name, JsValue value,
                                 PrivateNameMemo* memo = nullptr);
    JsResult get_value(Reference& reference, EnvId env);
    JsExpected<void> put_value(Reference& reference, JsValue value, EnvId env);
    // The base of a Computed reference; TypeError "Cannot access property of
    // {}" for undefined and null.
    JsResult property_ref_base(const Reference& reference);
    // The key of a Computed reference, converted once and stored back.
    JsExpected<PropertyKey> property_ref_key(Reference& reference);

    // --- Program run and jobs (program.cpp) ----------------------------------

    // Runs one program: resets the run's counters, hoists its declarations
    // into the global environment, runs its statements and then the job
    // queue. Answers the completion value or the error that ended the run.
    JsResult run_program(const Program& program);
    JsExpected<void> hoist_declarations(std::span<const Stmt> statements, EnvId env);
    JsExpected<void> hoist_var_declarations(const Stmt& statement, EnvId env);
    // Makes a declared function closing over `env` and binds its name there
    // (mutable, initialised, replacing an earlier binding); in the global
    // environment also the global object's own property (writable,
    // enumerable, not configurable).
    // `memo`, when given, keeps the declaration's shared code.
    JsExpected<void> declare_function(const StmtFunctionDeclaration& declaration, EnvId env,
                                      std::shared_ptr<const CompiledCode>* memo = nullptr);

    // --- Expressions (evaluator.cpp) ------------------------------------------

    // A function expression's new function object; `memo` keeps the
    // definition's shared code (its node's).
    JsResult eval_function(const ExprFunction& function, EnvId env, std::shared_ptr<const CompiledCode>& memo);
    // TypeError "<name> is not a constructor" unless `callee`, the value of
    // `expr`'s callee, constructs.
    JsExpected<void> check_new_callee(const ExprNew& expr, const JsValue& callee);
    // The private-name id of `name` from the running code's scopes.
    JsExpected<std::uint32_t> resolve_private_name(std::string_view name, PrivateNameMemo& memo) const;

    // --- Display (display.cpp, display.hpp) -------------------------------------

    // The console text of a value, as Node's console shows it; runs no
    // script, takes no step, never fails. Top-level strings are shown bare,
    // nested ones quoted; objects are written out to depth 6, one met again
    // inside itself as "[Circular *n]". The text stops at k_display_limit
    // bytes, ending in "…".
    std::string display_value(const JsValue& value, bool top_level, std::uint64_t depth) const;
    // The text a run's completion value answers: its top-level display.
    std::string display_completion(const JsValue& value) const;

private:
    // The object behind an Object or Function value for the ordinary
    // routes; a callable proxy answers its proxy record with `is_proxy` set.
    struct ObjectRoute {
        ObjId id = 0;
        bool is_proxy = false;
    };
    JsExpected<ObjectRoute> route_of(const JsValue& base) const;
    bool is_proxy_object(ObjId object) const;
    bool is_string_wrapper(ObjId object, const JsString*& text) const;
    // A typed array's element at canonical numeric index `n`: undefined
    // when `n` is no valid integer index.
    JsValue typed_array_element(ObjId object, const TypedArrayView& view, double n) const;
    // The store of `value` at canonical numeric index `n` of a typed array:
    // converted first (which may run script), written when `n` is then a
    // valid integer index, dropped otherwise.
    JsExpected<void> write_typed_array_element(ObjId object, ElementKind kind, double n, JsValue value);
    // Where an integer key of `object` is answered: its elements (as for
    // any ordinary record), a typed array's buffer (`view` filled in), or
    // only the general way (a proxy's traps, a String wrapper's text).
    enum class IndexRoute : std::uint8_t { Elements, TypedArray, General };
    // A record without a kind (every plain array) is answered inline: the
    // indexed reads and writes of a loop meet it at every turn.
    [[gnu::always_inline]] IndexRoute index_route(ObjId object, TypedArrayView& view) const {
        if (!objects.record(object).kind) [[likely]]
            return IndexRoute::Elements;
        return index_route_of_kind(object, view);
    }
    IndexRoute index_route_of_kind(ObjId object, TypedArrayView& view) const;
    // get_index past a present element of a record without a kind: out of
    // line, so that the element read saves no registers and makes no frame.
    [[gnu::noinline]] JsResult get_index_general(const JsValue& base, std::uint32_t index);
    bool has_global_object() const { return global_object < objects.size(); }
    // The global object's own property that mirrors a global binding.
    JsExpected<void> write_global_property_if_own(std::string_view name, const JsValue& value);
    // The same for the binding in global slot `slot`, named `name`.
    JsExpected<void> write_global_twin(std::string_view name, std::uint32_t slot, const JsValue& value);
    // The by-name write from `from` (steps after the slot path), with the
    // errors of a binding write and the global fallback.
    JsExpected<void> set_binding_by_name(std::string_view name, JsValue value, EnvId from, bool strict,
                                         NameFilter filter = {});
    JsExpected<void> write_undeclared(std::string_view name, JsValue value, bool strict);
    JsResult read_global_fallback(std::string_view name);
    // The global record's binding that the by-name walk from `env` would
    // find for `identifier`, from global slot `slot` of its memo and
    // the filter of its name; none when the slot is k_no_slot or another
    // record on the way holds the name.
    Binding* memoized_global_binding(const ExprIdentifier& identifier, EnvId env, std::uint32_t slot,
                                     NameFilter filter);
    void remember_global_slot(const ExprIdentifier& identifier, EnvId env, GlobalSlotMemo& memo);

    // Tells this interpreter's memos and caches from another's.
    const std::uint64_t m_serial;
    // A member memo's key word for a name the interner lacked (the extra word
    // then holds the interner's size), and its extra words for a found key by
    // route. Ids stay below the interner's limit, itself below k_missing_key.
    static constexpr std::uint32_t k_missing_key = 0xFFFFFFFF;
    static constexpr std::uint32_t k_named_route = 0;
    static constexpr std::uint32_t k_length_route = 1;
    // get_member once charged, where the site's spot did not answer: the
    // walk for `key`, whose finds the site keeps.
    JsResult get_member_found(const JsValue& base, const MemberPropNamed& named, KeyId key, MemberSite& site);
    // get_member and put_member past their cached data hits and own
    // writes: out of line, so that those make no frame.
    [[gnu::noinline]] JsResult get_member_general(const JsValue& base, const MemberPropNamed& named, MemberSite& site);
    [[gnu::noinline]] JsExpected<void> put_member_general(const JsValue& base, const MemberPropNamed& named,
                                                          JsValue&& value, bool strict, MemberSite& site);
    // The key of `name` through `site`'s words, which it sets when they
    // are another run's or unset.
    KeyRef site_key(std::string_view name, MemberSite& site);
    // Keeps on `site` where `spot` found its key from receiver `object`.
    void fill_member_site(MemberSite& site, ObjId object, NamedSpot spot);
    JsResult get_through_accessor(const JsValue& base, const Property::Accessor& accessor, std::uint32_t hops);
    // put_member of a named key that `object` (extensible, ordinary, not
    // the global object, its record made) lacks: added at once when its
    // chain holds no property of that key, with the charges of the general
    // way; anything else goes the general way.
    JsExpected<void> put_member_absent(const JsValue& base, const KeyRef& key, JsValue value, bool strict,
                                       MemberSite& site);
    // Keeps on `site` the add put_member_absent made to `object`, whose
    // shape token was `token` before it, its chain `hops` links long.
    void fill_member_add(MemberSite& site, ObjId object, std::uintptr_t token, std::uint32_t hops,
                         std::string_view name);
    // By global slot: the key id of the global object's twin property, or
    // k_no_twin_key while it is not known; then `keys_when_missing`, when
    // not k_no_twin_key, is the interner's size when the name was found not
    // interned. While the interner holds as many keys, the name is still
    // none, and no object has a property of it.
    static constexpr KeyId k_no_twin_key = 0xFFFFFFFF;
    struct GlobalTwinKey {
        KeyId id = k_no_twin_key;
        std::uint32_t keys_when_missing = k_no_twin_key;
    };
    std::vector<GlobalTwinKey> m_global_twin_keys;
    // Empty argument lists that finished calls gave back (take_argument_list).
    std::vector<std::vector<JsValue>> m_spare_argument_lists;

    JsExpected<void> run_job(Job job);
    // The failure that ends a run whose job queue has drained: the first
    // rejection still unhandled or job error, in the order they happened.
    std::optional<EngineError> unhandled_failure() const;

    // Whether the thread's CPU time has passed the run's deadline; reads the
    // clock, and sets the step count of the next reading.
    bool cpu_time_exceeded();
    // Makes the next step read the clock.
    void clock_due_now() {
        m_next_cpu_check = 0;
        m_step_trigger.store(0, std::memory_order_relaxed);
    }
    // The tests of charge_step in their order, the step already counted:
    // the limit that ends the run, or none (the CPU clock was due for a
    // look and has time left, or a count changed), after which it sets the
    // next trigger.
    [[gnu::cold]] JsExpected<void> finish_step_charge();

    // The account size at which statement_safe_point next collects: past
    // the memory budget until a run's first collection is due.
    std::int64_t m_collect_inside_at = std::numeric_limits<std::int64_t>::max();
    // Safe points met while collection_mode is not WhenDue.
    std::uint64_t m_safe_points_met = 0;
    std::uint64_t m_next_statement_collection = 0;
    // EveryAllocation: what the run had made at the last safe point (see
    // made_so_far), and how many safe points after an allocation pass
    // between collections.
    std::uint64_t m_made_at_safe_point = 0;
    std::uint32_t m_allocation_stride = 1;
    // A count that grows whenever the run makes an object, a function, an
    // environment or a charged block, and only then.
    std::uint64_t made_so_far() const;
    // Whether a safe point collects in the current mode (not WhenDue).
    bool checking_safe_point_due();
    void collect_inside();
    // Traces the side-table records marked and not yet traced; answers
    // whether there were any.
    bool trace_marked_records(Tracer& tracer, bool checking) const;
    // Drops the compile cache's patterns no object uses.
    void drop_unused_patterns();
public:
    // Sets where statements next collect, after a collection or when a
    // program starts.
    void schedule_statement_collections();
    // Sets the next collection's mark from the bytes the account holds now
    // and the part of them still live, and the bytes of stack and value
    // buffers the collection read.
    void plan_next_collection(std::uint64_t held, std::uint64_t live, std::uint64_t bytes_scanned = 0);
private:
    std::size_t m_console_bytes = 0;
    bool m_console_truncated = false;
    // The thread CPU time, in nanoseconds, past which the run ends (none
    // until set_limits), and the step count at which it is next read: the
    // clock costs a system call, so it is read once per k_cpu_check_steps,
    // or sooner after k_charges_per_cpu_check charges by natives.
    std::uint64_t m_cpu_deadline_ns = ~std::uint64_t{0};
    std::uint64_t m_next_cpu_check = k_cpu_check_steps;
    std::uint32_t m_native_charges = 0;
};

class CollectionHold {
public:
    explicit CollectionHold(Interpreter& interp) : m_interp(interp) { ++m_interp.collection_holds; }
    ~CollectionHold() { --m_interp.collection_holds; }
    CollectionHold(const CollectionHold&) = delete;
    CollectionHold& operator=(const CollectionHold&) = delete;

private:
    Interpreter& m_interp;
};

// Pays for a native's work as it goes, where its size is not known before
// (a search that may stop early, a walk of a chain): each add() counts units
// done, and every `units_per_step` of them cost a step, with the limits
// checked at each.
class WorkMeter {
public:
    WorkMeter(Interpreter& interp, std::uint64_t units_per_step) : m_interp(interp), m_rate(units_per_step) {}
    JsExpected<void> add(std::uint64_t units = 1) {
        m_units += units;
        if (m_units < m_rate) return {};
        const std::uint64_t count = m_units / m_rate;
        m_units %= m_rate;
        return m_interp.charge_steps(count);
    }

private:
    Interpreter& m_interp;
    std::uint64_t m_rate;
    std::uint64_t m_units = 0;
};

// A prototype walk priced link by link as charge_walk prices it whole.
class HopMeter {
public:
    explicit HopMeter(Interpreter& interp) : m_interp(interp) {}
    JsExpected<void> add() {
        if (++m_hops < k_near_hops) return {};
        return m_interp.charge_steps(1);
    }

private:
    Interpreter& m_interp;
    std::uint64_t m_hops = 0;
};

// --- Conversions that need no interpreter (conversions.cpp) -------------

// ToBoolean.
bool to_boolean(const JsValue& value);
// ToIntegerOrInfinity of a primitive, running no script: objects, symbols,
// BigInts and an absent value give 0.
double primitive_to_integer_or_infinity(const std::optional<JsValue>& value);
// The index a string key denotes on a string: the canonical decimal text of
// an unsigned 64-bit integer, optionally after one "+".
std::optional<std::uint64_t> parse_string_index(std::string_view key);
// The array index a number key converts to ("0" for -0): an integer from 0
// to 4,294,967,294. None for any other value, numbers or not.
inline std::optional<std::uint32_t> number_array_index(const JsValue& key) {
    if (!key.is_number()) return std::nullopt;
    const double n = key.as_number();
    // NaN fails both tests; the bound keeps the cast in range.
    if (!(n >= 0 && n < 4294967295.0)) return std::nullopt;
    const auto index = static_cast<std::uint32_t>(n);
    if (static_cast<double>(index) != n) return std::nullopt;
    return index;
}

}  // namespace js
