// Explicit resource management: `using` in blocks, switches and function
// bodies on the statement executor; `using` and `await using` on the
// stepper, with asynchronous disposal; SuppressedError chaining.

#include "interpreter/disposal.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stepper_test_support.hpp"

namespace js {
namespace {

using testing::CoreCase;

// Joins the script runner to the table parameter, so that both tables below go through one test
// body and differ just in their rows and instance names.
class Disposal : public testing::AsyncScriptRun, public ::testing::WithParamInterface<CoreCase> {};

// Compares the final text as well as the console lines: the text shows which value or error left
// the script, the lines show when each resource was disposed. The source is added to a failure,
// since a row has no other description.
TEST_P(Disposal, Run) {
    const CoreCase& c = GetParam();
    testing::ScriptOutcome outcome = run(c.source);
    EXPECT_EQ(outcome.text, c.expected) << c.source;
    EXPECT_EQ(outcome.console, c.console) << c.source;
}

// These rows dispose without awaiting. A null resource is accepted and leaves nothing to dispose,
// whereas the number 1 and an object without the dispose method throw. When the body itself throws
// 'T', a failing disposal wraps it: the disposal's error is the outer one and 'T' the suppressed
// one.
const CoreCase k_sync_cases[] = {
    {"{ using a = res('a'), b = res('b'); log('body'); } log('after');", "undefined",
     {"body", "dispose b", "dispose a", "after"}},
    {"{ using a = res('a'); { using b = res('b'); } log('inner done'); }", "undefined",
     {"dispose b", "inner done", "dispose a"}},
    {"{ using x = null; using y = log('ok'); log('end'); }", "undefined", {"ok", "end"}},
    {"{ using x = 1; }", "Uncaught TypeError: a disposable resource must be an object"},
    {"{ using x = plain_res('p'); }", "Uncaught TypeError: value is not disposable: no [Symbol.dispose] method"},
    // The earlier resource is disposed last: its error is the outer one.
    {"try { using a = bad_res('A'), b = bad_res('B'); } catch (e) { log(e.name, e.error, e.suppressed); }", "undefined",
     {"SuppressedError A B"}},
    {"try { using a = res('a'); throw 'T'; } catch (e) { log('caught', e); }", "undefined", {"dispose a", "caught T"}},
    {"try { using a = bad_res('A'); throw 'T'; } catch (e) { log(e.error, e.suppressed); }", "undefined", {"A T"}},
    // A throwing disposal replaces a return: the value is lost.
    {"function f(){ using a = bad_res('A'); return 5; } f()", "Uncaught A"},
    {"function f(){ using a = res('a'); log('in'); return 5; } f()", "5", {"in", "dispose a"}},
    {"switch (1) { case 1: using a = res('a'); log('case'); } log('after');", "undefined",
     {"case", "dispose a", "after"}},
};
INSTANTIATE_TEST_SUITE_P(Executor, Disposal, ::testing::ValuesIn(k_sync_cases), testing::case_name);

// A generator keeps its resource while suspended and disposes it when the block is left, also
// through it.return(7). With await using, the promise is still pending right after the call
// although the body has already returned 5, because the disposal has to be awaited first. Even a
// null resource costs such a wait: 'after' is logged behind 'sync'.
const CoreCase k_stepper_cases[] = {
    {"function* g(){ { using a = res('a'); yield 1; log('resumed'); } log('after block'); }"
     "var it = g(); it.next(); log('suspended'); it.next(); 0",
     "0", {"suspended", "resumed", "dispose a", "after block"}},
    {"function* g(){ { using a = res('a'); yield 1; } } var it = g(); it.next(); it.return(7).value", "7",
     {"dispose a"}},
    {"async function f(){ { await using a = async_res('a'), b = res('b'); log('body'); } log('after'); }"
     "f(); log('sync');",
     "undefined", {"body", "dispose b", "sync", "async dispose a", "after"}},
    {"async function f(){ { await using a = async_res('a'); return 5; } } var p = f(); state(p)", "pending",
     {"async dispose a"}},
    {"async function f(){ { await using a = async_res('a'); return 5; } } var p = f(); var q = f();"
     "async function g(){ await 0; await 0; await 0; log(state(p)); } g(); 0",
     "0", {"async dispose a", "async dispose a", "fulfilled 5"}},
    // A resource whose initialiser awaits belongs to its own block.
    {"async function f(){ { using c = await resolved(res('c')); log('body'); } log('after'); } f(); log('sync');",
     "undefined", {"sync", "body", "dispose c", "after"}},
    {"async function f(){ { await using n = null; log('body'); } log('after'); } f(); log('sync');", "undefined",
     {"body", "sync", "after"}},
    {"async function f(){ try { await using a = bad_res('A'), b = bad_res('B'); } catch (e) { log(e.error, e.suppressed); } }"
     "f(); 0",
     "0", {"A B"}},
};
// Runs the same test body under its own prefix, so a failing row shows by name which of the two
// tables it comes from.
INSTANTIATE_TEST_SUITE_P(Stepper, Disposal, ::testing::ValuesIn(k_stepper_cases), testing::case_name);

}  // namespace
}  // namespace js
