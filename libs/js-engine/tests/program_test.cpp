// Whole programs through the engine test driver: completion values, the
// statements and expressions the engine runs, run limits and the job queue.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "collection_mode_scope.hpp"
#include "engine_test_driver.hpp"
#include "interpreter/functions.hpp"

namespace js {
namespace {

using testing::ScriptOutcome;
using testing::ScriptRun;

// One row of the parameterised tests: a whole program, the text its run must end with, and what it
// must log. Rows are filled by position, and the last two members have defaults, so most rows stop
// after the expected text.
struct ProgramCase {
    // Shown when a row is printed. It is not part of the test's name, so it may hold spaces and
    // punctuation.
    const char* name;
    const char* source;
    // Compared with the run's rendered outcome, so one field covers both values and errors, the
    // latter with a prefix such as "Uncaught" or "Fatal".
    const char* expected;
    // The empty default is checked too: a row without a list fails if its program logs anything.
    std::vector<std::string> console = {};
    // Left empty, the choice of limits stays with run().
    std::optional<RunLimits> limits = std::nullopt;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ProgramCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.name; }

// ScriptRun supplies run(), and the second base supplies the row. The leading :: is needed because
// a plain testing:: inside namespace js finds js::testing, the driver's namespace, first.
class Programs : public ScriptRun, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(Programs, Run) {
    const ProgramCase& c = GetParam();
    ScriptOutcome outcome = run(c.source, c.limits);
    // The source is added to the message because the test name holds just a row number.
    EXPECT_EQ(outcome.text, c.expected) << c.source;
    EXPECT_EQ(outcome.console, c.console) << c.source;
}

// The escaped bytes keep the expected text independent of the encoding of this source. The space
// after them matters: a hex escape takes in every hex digit that follows it.
constexpr const char* k_step_text =
    "Fatal: step limit exceeded \xE2\x80\x94 execution aborted (possible non-terminating computation)";
constexpr const char* k_allocation_text =
    "Fatal: allocation limit exceeded \xE2\x80\x94 execution aborted (excessive object allocation)";

// Makes the step limit the one that bites and leaves the other bounds far too large for these
// short programs. The members are filled by position, so a change to their order in RunLimits
// would silently alter what is limited.
RunLimits steps(std::uint64_t n) { return RunLimits{n, 10'000'000, std::uint64_t{1} << 30}; }
// The counterpart for objects. The step limit stays finite, so a program that fails to meet the
// object limit still ends.
RunLimits objects(std::uint64_t n) { return RunLimits{100'000, n, std::uint64_t{1} << 30}; }

// The text is the program's completion value. A declaration, an empty block and an if that is not
// taken each leave undefined behind, even after a statement that had a value. In the rows with a
// break, the code after it would change the result or throw if it ran. In the switch row nothing
// matches 3, so default runs first and falls into the case written below it, giving "d1".
const ProgramCase k_completion_cases[] = {
    {"last expression", "1; 2", "2"},
    {"a declaration replaces the value", "1; var x;", "undefined"},
    {"an empty block replaces the value", "1; {}", "undefined"},
    {"a block's last value", "{ 1; 'b' }", "b"},
    {"break of a labelled block", "a: { 1; break a; boom }", "undefined"},
    {"nested labels", "a: b: { break a; }; 'after'", "after"},
    {"let and const", "let y = 5; const c = 'c'; y; c", "c"},
    {"uninitialised let is undefined", "let u; u", "undefined"},
    {"var keeps its value", "var v = 3; var v; v", "3"},
    {"if and else", "if (0) 'yes'; else 'no'", "no"},
    {"if without else", "1; if (null) 2", "undefined"},
    {"a break at the top level is dropped", "a: { 1 }; 2", "2"},
    {"switch falls from default into a later case", "var r = ''; switch (3) { default: r += 'd'; case 1: r += '1' } r",
     "d1"},
    {"break skips the rest of a labelled block", "var r = 0; a: { r = 1; break a; r = 2 } r", "1"},
};
// Test names may hold just letters and digits, so the rows are named by index and not by their
// name field. Inserting a row in the middle renumbers the ones after it.
INSTANTIATE_TEST_SUITE_P(Completion, Programs, ::testing::ValuesIn(k_completion_cases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// Reading the bare name tick logs a line and yields 1, which makes evaluation visible. In the
// short-circuit row three operators skip their right side, and the empty console proves it; "0 ||
// tick" shows the opposite case with one logged line and the value 1. The constructor row logs
// once because the name is read before the call is refused.
const ProgramCase k_expression_cases[] = {
    {"or", "0 || 'b'", "b"},
    {"and", "1 && 0", "0"},
    {"nullish of null", "null ?? 1", "1"},
    {"nullish of zero", "0 ?? 1", "0"},
    {"short circuit", "1 || tick; 0 && tick; 'x' ?? tick", "x"},
    {"right side runs when needed", "0 || tick", "1", {"tick"}},
    {"conditional", "true ? 'y' : tick", "y"},
    {"sequence", "(tick, 2, 3)", "3", {"tick"}},
    {"template", "`a${1}b${'c'}${null}`", "a1bcnull"},
    {"array with a hole", "[1, , 'x']", "[ 1, <1 empty item>, 'x' ]"},
    {"empty array", "[]", "[]"},
    {"this at the top level", "this", "{}"},
    {"new of a non-function", "new tick()", "Uncaught TypeError: tick is not a constructor", {"tick"}},
    {"a regular-expression literal makes a RegExp", "/a/g", "[RegExp: null prototype] /a/g"},
};
INSTANTIATE_TEST_SUITE_P(Expressions, Programs, ::testing::ValuesIn(k_expression_cases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// Reading boom throws a TypeError from native code, while throwing the string 'boom' prints
// without an error name. Both dead-zone rows read the name ahead of its declaration and must not
// report it as undefined. A string given to with is wrapped as an object, so length resolves to 2.
// A syntax error has no "Uncaught" prefix, as nothing ran, and carries source offsets: the 1 in
// "let 1" stands at offset 4.
const ProgramCase k_error_cases[] = {
    {"undeclared", "u", "Uncaught ReferenceError: u is not defined"},
    {"temporal dead zone in a block", "{ x; let x; }",
     "Uncaught ReferenceError: Cannot access 'x' before initialization"},
    {"temporal dead zone at the top", "x; let x = 1",
     "Uncaught ReferenceError: Cannot access 'x' before initialization"},
    {"with null", "with (null) {}", "Uncaught TypeError: Cannot convert undefined or null to object"},
    {"with a string", "with ('ab') { length }", "2"},
    {"throw", "throw 'boom'", "Uncaught boom"},
    {"a native error", "boom", "Uncaught TypeError: boom"},
    {"a thrown error object keeps its message", "try { boom } catch (e) { throw e }", "Uncaught TypeError: boom"},
    {"a syntax error", "let 1", "SyntaxError: expected an identifier in declaration (at 4..5)"},
};
INSTANTIATE_TEST_SUITE_P(Errors, Programs, ::testing::ValuesIn(k_error_cases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// The name fatal raises an error that scripts cannot catch, and boom one that they can. Falling
// out of default runs the next case without testing it, hence two ticks before the break. A case
// test that matches ends the search, so the boom in the next one is not evaluated. A finally that
// ends normally leaves the value 1 in place, while one that breaks or throws takes over from an
// ordinary completion.
const ProgramCase k_control_cases[] = {
    {"switch falls through from default", "switch (3) { default: tick; case 2: tick; break; case 4: boom }",
     "undefined", {"tick", "tick"}},
    {"switch compares strictly", "switch (1) { case '1': boom; case 1: 'number' }", "undefined"},
    {"switch without a match", "switch (5) { case 1: boom } 'done'", "done"},
    {"switch tests in order until a match", "switch (1) { case tick: 'a'; break; case boom: 'b' }", "undefined",
     {"tick"}},
    {"labelled switch break", "s: switch (1) { case 1: { break s; } } 'out'", "out"},
    {"catch gets the value", "try { throw 'x' } catch (e) { e }", "x"},
    {"catch without a parameter", "try { boom } catch { 'caught' }", "caught"},
    {"catch gets an error object", "try { boom } catch (e) { e }", "TypeError: boom"},
    {"finally does not replace a value", "try { 1 } finally { 2 }", "1"},
    {"finally break replaces a throw", "a: try { throw 1 } finally { break a }", "undefined"},
    {"finally throw replaces a value", "try { 1 } finally { throw 'f' }", "Uncaught f"},
    {"catch does not receive Fatal", "try { fatal } catch (e) { 'caught' }", "Fatal: test abort"},
    // A finally completion never replaces a Fatal error.
    {"finally break keeps a Fatal", "a: try { fatal } finally { break a }", "Fatal: test abort"},
    {"finally throw keeps a Fatal", "try { fatal } catch (e) {} finally { throw 1 }", "Fatal: test abort"},
    {"finally runs after a Fatal", "try { fatal } finally { tick }", "Fatal: test abort", {"tick"}},
    {"finally continue keeps a Fatal", "for (;;) { try { fatal } finally { continue } }", "Fatal: test abort"},
    {"finally return keeps a Fatal", "function f() { try { fatal } finally { return 1 } } f()", "Fatal: test abort"},
    {"catch scope is its own", "let e = 'outer'; try { boom } catch (e) { let f = e; } e", "outer"},
};
INSTANTIATE_TEST_SUITE_P(Control, Programs, ::testing::ValuesIn(k_control_cases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// Steps are refused once the count would pass the limit, so two are enough for "1;" and one is
// not. The object limit is noticed at the next step and not at the allocation: with zero objects
// allowed, a final "[]" still succeeds, while "[]; 1" fails at the statement after it. The try row
// needs at least eight steps for its four statements, so a limit of 5 strikes inside the block.
const ProgramCase k_limit_cases[] = {
    // One step for the statement and one for its expression.
    {"exactly enough steps", "1;", "1", {}, steps(2)},
    {"one step short", "1;", k_step_text, {}, steps(1)},
    {"an object at the last step", "[]", "[]", {}, objects(0)},
    {"an object before a step", "[]; 1", k_allocation_text, {}, objects(0)},
    {"try does not catch the step limit", "try { 1; 1; 1; 1 } catch (e) { 'caught' }", k_step_text, {}, steps(5)},
};
INSTANTIATE_TEST_SUITE_P(Limits, Programs, ::testing::ValuesIn(k_limit_cases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

using ProgramRun = ScriptRun;

// Both kinds of declaration are readable by name, but var also creates a property of the global
// object and let does not. The fixture's interpreter is inspected directly after the run, since a
// script could not tell a property from a binding as plainly.
TEST_F(ProgramRun, GlobalDeclarationsMirrorTheGlobalObject) {
    EXPECT_EQ(run("var x = 1; let y = 2; x").text, "1");
    std::optional<Property> x = interp.objects.get_own_property(interp.global_object, "x");
    // Has to be an ASSERT, as the lines below dereference the result.
    ASSERT_TRUE(x && x->data_if());
    EXPECT_EQ(x->data_if()->value.as_number(), 1);
    EXPECT_TRUE(x->data_if()->writable && x->enumerable());
    // A var at the top level cannot be deleted from the global object, in contrast to a property
    // made by plain assignment.
    EXPECT_FALSE(x->configurable());
    EXPECT_FALSE(interp.objects.has_own_property(interp.global_object, "y"));
    // Vars nested in statements are hoisted to the program.
    EXPECT_EQ(run("if (0) { var inner = 1 } inner").text, "undefined");
    // The declaration sits in a finally inside a labelled block, so the search for vars has to go
    // through both. If it missed one, the last read would be a ReferenceError and not undefined.
    EXPECT_EQ(run("a: { try {} finally { var deep } } deep").text, "undefined");
}

// The interpreter can be run again and again, so each run has to start with a fresh count, or
// earlier programs would eat into its limits.
TEST_F(ProgramRun, CountersResetPerRun) {
    // A stale count that would show up in the total below if the run did not clear it.
    interp.steps = 12345;
    EXPECT_EQ(run("1; 2").text, "2");
    // Two statements at two steps each, one for the statement and one for its expression.
    EXPECT_EQ(interp.steps, 4u);
    // This program makes no objects, so a baseline taken anew for the run still equals the number
    // of objects at its end.
    EXPECT_EQ(interp.object_baseline, interp.objects.size());
}

// The jobs are queued by hand before the run starts, which shows that starting a program does not
// clear the queue. They still wait for the script, because its tick is the first line logged.
TEST_F(ProgramRun, JobsRunAfterTheScriptInOrder) {
    JsValue log_job = native(testing::natives::return_42, "log");
    JsValue throwing_job = native(testing::natives::throw_boom, "throws");
    // The failing job goes first on purpose; behind it, the second one shows that a throw does not
    // stop the queue. The second member of the call becomes the callee's this value, as the logged
    // lines show.
    interp.jobs.push_back(Job{Job::Call{throwing_job.as_function(), JsValue::undefined()}});
    interp.jobs.push_back(Job{Job::Call{log_job.as_function(), JsValue::string("t")}});
    ScriptOutcome outcome = run("tick; 7");
    // The next job still runs; once the queue has drained, the job's thrown
    // error is the run's.
    EXPECT_EQ(outcome.text, "Uncaught boom");
    EXPECT_EQ(outcome.console,
              (std::vector<std::string>{"tick", "throw_boom this=undefined", "return_42 this='t'"}));
    // The queue is empty even though a job failed, so nothing is left over for a later run.
    EXPECT_TRUE(interp.jobs.empty());
}

// The empty console is the proof here: the queued native logs a line when called, and the script's
// own throw ends the run before that.
TEST_F(ProgramRun, AnUncaughtErrorLeavesJobsUnrun) {
    JsValue log_job = native(testing::natives::return_42, "log");
    interp.jobs.push_back(Job{Job::Call{log_job.as_function(), JsValue::undefined()}});
    ScriptOutcome outcome = run("throw 1");
    EXPECT_EQ(outcome.text, "Uncaught 1");
    EXPECT_TRUE(outcome.console.empty());
}

// A failure of the job phase that nothing handled by the time the queue
// drained ends the run as an uncaught error (the first, in the order they
// happened), the console kept; a rejection handled before then is none.
TEST(JobFailures, FailTheRunOnceTheQueueHasDrained) {
    // Most rows end in "0", so a run without a failure shows that value and a failed one shows the
    // error in its place. The prefix tells the source apart: "(in promise)" marks an unhandled
    // rejection, and a callback that throws straight from queueMicrotask has none. In the
    // Promise.all row the rejected element counts as handled by all, and it is the promise
    // returned by then that is reported.
    const testing::ScriptCase cases[] = {
        {"async function main() { await null; throw new Error('db down') } main(); 'script'",
         "Uncaught (in promise) Error: db down"},
        {"const p = Promise.resolve(1);"
         "Promise.all([p, Promise.reject(new Error('x'))]).then(v => console.log('all', v)); 0",
         "Uncaught (in promise) Error: x"},
        {"queueMicrotask(() => { throw new Error('m') }); queueMicrotask(() => console.log('next')); 0",
         "Uncaught Error: m", {"next"}},
        {"queueMicrotask(() => null.x); 0", "Uncaught TypeError: Cannot read properties of null (reading 'x')"},
        {"Promise.reject(7); 0", "Uncaught (in promise) 7"},
        {"new Promise((_, reject) => reject('no')); 0", "Uncaught (in promise) no"},
        {"Promise.resolve().then(() => { throw new RangeError('r') }); 0", "Uncaught (in promise) RangeError: r"},
        // A reaction that only passes the rejection on leaves its own
        // promise unhandled.
        {"const p = Promise.reject(1); p.then(v => v); p.catch(() => {}); 0", "Uncaught (in promise) 1"},
        // The first in order: a rejection before a throwing job, and the
        // reverse.
        {"Promise.reject('first'); queueMicrotask(() => { throw 'second' }); 0", "Uncaught (in promise) first"},
        {"queueMicrotask(() => { throw 'first' }); queueMicrotask(() => { Promise.reject('second') }); 0",
         "Uncaught first"},
        {"Promise.reject('handled').catch(() => {}); Promise.reject('unhandled'); 0",
         "Uncaught (in promise) unhandled"},
        // Handled before the queue drained: no failure.
        {"const p = Promise.reject(new Error('late')); queueMicrotask(() => p.catch(e => console.log('caught', e.message))); 0",
         "0", {"caught late"}},
        {"async function f() { try { await Promise.reject(new Error('e')) } catch (e) { console.log('in f', e.message) } }"
         " f(); 0",
         "0", {"in f e"}},
        {"async function f() { throw 1 } f().catch(e => console.log('caught', e)); 0", "0", {"caught 1"}},
        {"async function f() { throw 1 } async function g() { try { await f() } catch { return 'ok' } }"
         " g().then(console.log); 0",
         "0", {"ok"}},
        {"Promise.allSettled([Promise.reject(1)]).then(r => console.log(r[0].status)); 0", "0", {"rejected"}},
        {"Promise.any([Promise.reject(1), Promise.resolve(2)]).then(console.log); 0", "0", {"2"}},
        {"Promise.reject(1).finally(() => {}).catch(e => console.log('after finally', e)); 0", "0",
         {"after finally 1"}},
        {"async function* g() { throw 'gen' } g().next().catch(e => console.log(e)); 0", "0", {"gen"}},
        {"(async () => { for await (const x of [Promise.reject('fa')]) {} })().catch(e => console.log(e)); 0", "0",
         {"fa"}},
        // An uncaught error of the script still ends the run before any job.
        {"Promise.reject('pending'); throw 'now'", "Uncaught now"},
    };
    testing::check_script_cases(cases);
}

// Promises rejected and handled later, many of them, leave only the one
// never handled to report.
TEST(JobFailures, ManyHandledRejectionsLeaveTheUnhandledOne) {
    // In the first row 300 rejections are handled after 'last' was rejected, and taking them out
    // must not lose it. The second mixes both kinds of failure. 'early' comes first but is handled
    // later, so the job's throw moves to the front, ahead of 'later'. The 300 rejections handled
    // between them must not disturb that order.
    const testing::ScriptCase cases[] = {
        {"const ps = []; for (let i = 0; i < 300; i++) ps.push(Promise.reject(i));"
         "Promise.reject('last');"
         "for (const p of ps) p.catch(() => {}); 0",
         "Uncaught (in promise) last"},
        // The job failed after 'early' and before 'later'; 'early' is
        // handled after the job failed.
        {"const early = Promise.reject('early');"
         "queueMicrotask(() => { throw 'job' });"
         "queueMicrotask(() => {"
         "  early.catch(() => {});"
         "  for (let i = 0; i < 300; i++) Promise.reject(i).catch(() => {});"
         "  Promise.reject('later');"
         "}); 0",
         "Uncaught job"},
    };
    testing::check_script_cases(cases);
}

// The steps of the jobs count towards the same limit as the script's, or a queue that keeps
// refilling itself would not end. The script's own value is lost, since the fatal error becomes
// the outcome.
TEST_F(ProgramRun, AJobThatRequeuesItselfMeetsTheStepLimit) {
    ScriptOutcome outcome = run("requeue; 'script'", steps(1000));
    EXPECT_EQ(outcome.text, k_step_text);
    // More than ten logged lines show that the limit struck after many jobs and not while the
    // script itself was running.
    EXPECT_GT(outcome.console.size(), 10u);
}

// Whatever no step prices, the run's CPU time bounds: with steps unbounded,
// a loop ends at a small CPU limit with the CPU-time-limit error. (The CPU
// limit tests run in the server's collection mode, the one that keeps it.)
TEST(CpuLimit, EndsARunThatNoStepLimitStops) {
    // Named so that the mode holds to the end of the test; an unnamed temporary would put the old
    // mode back at once.
    const testing::CollectionModeScope server_mode(CollectionMode::WhenDue);
    RunLimits limits;
    // All bits set is the largest count, out of reach in practice.
    limits.step_limit = ~std::uint64_t{0};
    limits.cpu_limit_ms = 50;
    // The finally row completes normally with 'kept', yet the limit's error has to survive it. The
    // last row is the control: a short loop, whose sum of 0 to 999 is 499500, must finish under
    // the same limits.
    const testing::ScriptCase cases[] = {
        {"while (true) {}", testing::k_cpu_limit_text, {}, limits},
        {"try { for (;;) {} } finally { 'kept' }", testing::k_cpu_limit_text, {}, limits},
        {"let n = 0; for (let i = 0; i < 1000; i++) n += i; n", "499500", {}, limits},
    };
    testing::check_script_cases(cases);
}

// A native that charges as it works meets the CPU clock at its charge
// points, not only every k_cpu_check_steps steps: with a spent budget, each
// form of charge (one step each here) fails within k_charges_per_cpu_check
// charges.
TEST(CpuLimit, ANativeStopsAtItsChargePoints) {
    const testing::CollectionModeScope server_mode(CollectionMode::WhenDue);
    // Gives the four ways of charging one signature, so the same loop and the same bound can test
    // them all.
    struct Form {
        const char* name;
        // Each form uses one of the two arguments and ignores the other. The result carries the
        // limit's error once a charge is refused.
        std::function<JsExpected<void>(Interpreter&, WorkMeter&)> charge;
    };
    // The amounts are chosen so that each call costs one step: a step's worth of bytes, a step's
    // worth of elements, or the number 1. Unequal costs would make the shared bound on charges
    // mean something different for each form.
    const Form forms[] = {
        {"charge_steps", [](Interpreter& interp, WorkMeter&) { return interp.charge_steps(1); }},
        {"charge_work",
         [](Interpreter& interp, WorkMeter&) { return interp.charge_work(k_bytes_per_step, k_bytes_per_step); }},
        {"charge_bulk_steps", [](Interpreter& interp, WorkMeter&) { return charge_bulk_steps(interp, 1); }},
        {"WorkMeter", [](Interpreter&, WorkMeter& meter) { return meter.add(k_elements_per_step); }},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        // A new interpreter for each form, so charges counted by the one before cannot bring the
        // next check closer.
        Interpreter interp;
        RunLimits limits;
        limits.step_limit = ~std::uint64_t{0};
        // A budget of zero is spent from the start, so the first look at the clock fails, and the
        // number of charges made before it measures how often the clock is read.
        limits.cpu_limit_ms = 0;
        interp.set_limits(limits);
        // Built after the limits are set, with the number of elements that make up one step.
        WorkMeter meter(interp, k_elements_per_step);
        // Counts the charges that succeeded. The loop also stops at k_cpu_check_steps, so a form
        // that never reads the clock ends in a failed assertion and not in a hang.
        std::uint64_t charges = 0;
        JsExpected<void> charged;
        while ((charged = form.charge(interp, meter)) && charges < k_cpu_check_steps) ++charges;
        // Needed before error() is read below, as a successful result holds no error.
        ASSERT_FALSE(charged);
        EXPECT_EQ(render_uncaught_error(charged.error()), testing::k_cpu_limit_text);
        // The tighter bound is the point of the test: reaching the ordinary step interval would
        // also stop the work, but too late to show that the charge itself reads the clock.
        EXPECT_LT(charges, k_charges_per_cpu_check);
    }
}

// Strings a run keeps are charged to its memory account (here 24 MiB), since
// one step can make a string of up to 1 GiB: kept strings end the run, also
// inside a try, strings made and dropped do not, and strings the thread held
// before the run are not charged to it.
TEST(StringMemory, KeptStringsEndTheRunAtTheMemoryLimit) {
    constexpr std::uint64_t k_limit = std::uint64_t{24} << 20;
    struct Row {
        const char* name;
        const char* source;
        std::size_t held_before;  // bytes of string the thread holds first
        const char* expected;
    };
    // A unit of 2 ** 18 characters is 256 KiB at a byte each. A hundred kept copies are 25 MiB and
    // pass the limit. The single string is six times 4 MiB, which is 24 MiB before counting the
    // piece it was built from. The dropped strings add up to 75 MiB but do not stay alive
    // together. In the last row 32 copies make 8 MiB, which fits provided the 24 MiB held
    // beforehand are left out.
    const Row rows[] = {
        {"kept", "const s = 'x'.repeat(2 ** 18); const a = []; for (let i = 0; i < 100; i++) a.push(s + i); a.length",
         0, testing::k_allocation_limit_text},
        {"kept inside try",
         "const a = []; try { const s = 'x'.repeat(2 ** 18); for (let i = 0; i < 100; i++) a.push(s + i) } "
         "catch (e) { 'caught' }",
         0, testing::k_allocation_limit_text},
        {"one string past the limit", "const s = 'x'.repeat(2 ** 22); const big = s + s + s + s + s + s; 1", 0,
         testing::k_allocation_limit_text},
        {"made and dropped",
         "const s = 'x'.repeat(2 ** 18); let t, n = 0; for (let i = 0; i < 300; i++) { t = s + i; n++ } n", 0, "300"},
        {"held before the run",
         "const s = 'x'.repeat(2 ** 18); const a = []; for (let i = 0; i < 32; i++) a.push(s + i); a.length",
         std::size_t{24} << 20, "32"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Parsed before the account opens, so the syntax tree is not part of what the run is
        // charged for. It also outlives the run, which uses it by reference.
        JsExpected<Program> program = parse_program(row.source);
        ASSERT_TRUE(program.has_value());
        // Declared outside the lambda to carry the result out of it. It stays empty if the lambda
        // does not get as far as rendering.
        std::string text;
        auto ran = run_with_stack(k_engine_stack_bytes, [&] {
            // Made before the account opens and destroyed after it closes, because locals are
            // destroyed in reverse order. Moving it below the next line would charge it to the run
            // and change what the last row tests.
            const JsString held(std::string(row.held_before, 'h'));
            memory::AccountScope account(k_limit);
            // Running out of memory can surface in two ways, as an error result or as
            // std::bad_alloc, and both have to end in the same text.
            try {
                // Built inside the try, so an exception destroys the interpreter, and the strings
                // it keeps, before the handler starts. Its setup is charged to the account as
                // well.
                Interpreter interp(RealmSetup::Full);
                JsResult result = interp.run_program(*program);
                // Comes before the rendering because building the text allocates too, and at this
                // point the account may be full.
                account.close_limit();
                text = result ? interp.display_value(*result, true, 0) : interp.render_uncaught(result.error());
            } catch (const std::bad_alloc&) {
                account.close_limit();
                text = testing::k_allocation_limit_text;
            }
        });
        // Checked before the text is compared, so a failure to run on the separate stack is
        // reported as such and not as a wrong result.
        ASSERT_TRUE(ran.has_value());
        EXPECT_EQ(text, row.expected);
    }
}

}  // namespace
}  // namespace js
