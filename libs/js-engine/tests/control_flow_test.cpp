// Compound statements answer alike whether a function body runs whole or
// is stepped: each body runs as a plain function, as a generator with a
// `yield` at every marked point and as an async function with an `await`
// there, and all three must log the same lines and end the same way.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine_test_driver.hpp"
#include "stepper_test_support.hpp"

namespace js {
namespace {

// `body` marks with `@` where the stepped runs suspend. `console` ends with
// the call's outcome: "result <value>" or "threw <value>".
struct BodyCase {
    const char* body;
    std::vector<std::string> console;
};

void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.body; }

std::string with_marks(std::string_view body, std::string_view mark) {
    std::string out;
    for (char c : body) {
        if (c == '@')
            out += mark;
        else
            out += c;
    }
    return out;
}

std::string plain_run(std::string_view body) {
    return "function f(){ " + with_marks(body, "") +
           " } try { log('result', f()); } catch (e) { log('threw', e); } 0";
}

std::string generator_run(std::string_view body) {
    return "function* f(){ " + with_marks(body, "yield 0;") +
           " } try { const it = f(); let r; while (!(r = it.next()).done); log('result', r.value); }"
           " catch (e) { log('threw', e); } 0";
}

std::string async_run(std::string_view body) {
    return "async function f(){ " + with_marks(body, "await 0;") +
           " } (async function(){ try { log('result', await f()); } catch (e) { log('threw', e); } })(); 0";
}

class SteppedAndWhole : public testing::AsyncScriptRun, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(SteppedAndWhole, AnswerAlike) {
    const BodyCase& c = GetParam();
    for (const std::string& source : {plain_run(c.body), generator_run(c.body), async_run(c.body)}) {
        testing::ScriptOutcome outcome = run(source);
        EXPECT_EQ(outcome.text, "0") << source;
        EXPECT_EQ(outcome.console, c.console) << source;
    }
}

const BodyCase k_bodies[] = {
    // A switch starts at the matching case, else at a default standing
    // between cases, and runs on through the cases after it.
    {"let s = ''; const ds = [1, 2, 9]; for (let k = 0; k < 3; k++) { switch (ds[k]) { case 1: @ s += 'a';"
     " default: @ s += 'd'; case 2: @ s += 'b'; break; case 3: s += 'c'; } } return s;",
     {"result adbbdb"}},
    // A case test runs only until one matches.
    {"switch (2) { case log('t1'), 1: @ return 'one'; case log('t2'), 2: @ return 'two';"
     " case log('t3'), 3: return 'three'; }",
     {"t1", "t2", "result two"}},
    {"switch (5) { case 1: @ return 'one'; } @ return 'none';", {"result none"}},
    // A labelled continue leaves two loops, running each finally it passes.
    {"let s = ''; outer: for (let i = 0; i < 3; i++) { for (let j = 0; j < 3; j++) { try { @"
     " if (j === 1) continue outer; s += i + '' + j; } finally { @ s += 'f'; } } s += 'never'; } return s;",
     {"result 00ff10ff20ff"}},
    // A break from a finally block drops the throw that entered it.
    {"let s = ''; while (true) { try { @ throw 'lost'; } finally { @ s += 'f'; break; } } return s + ' after';",
     {"result f after"}},
    // A return from a finally block replaces a throw from the catch clause.
    {"try { @ throw 1; } catch (e) { @ throw e + 1; } finally { @ return 'fin'; }", {"result fin"}},
    // A normal finally keeps the completion that entered it.
    {"try { @ return 'try'; } finally { @ log('fin'); }", {"fin", "result try"}},
    {"try { try { @ throw 'a'; } finally { @ log('f'); } } catch (e) { return 'caught ' + e; }",
     {"f", "result caught a"}},
    {"try { @ throw 'x'; } finally { @ log('f'); }", {"f", "threw x"}},
    // An unlabelled break inside a labelled block leaves the loop around
    // it; a labelled one leaves the block only.
    {"let s = ''; for (let i = 0; i < 3; i++) { b: { @ if (i === 1) break; s += i; } } return s;", {"result 0"}},
    {"let s = ''; for (let i = 0; i < 3; i++) { b: { @ if (i === 1) break b; s += i; } } return s;",
     {"result 02"}},
    // A labelled continue of a do-while runs its test; a labelled break
    // from a switch leaves the loop.
    {"let n = 0, s = ''; l: do { n++; switch (n) { case 1: @ continue l; case 2: @ s += n; break l; } }"
     " while (log('test', n), n < 5); return s;",
     {"test 1", "result 2"}},
    // Leaving a for-of from its body closes the iterator after the body's
    // finally; a continue keeps it open.
    {"function* src(){ try { yield 1; yield 2; yield 3; } finally { log('close'); } }"
     " for (const v of src()) { try { @ if (v === 1) continue; if (v === 2) break; } finally { log('fin', v); } }"
     " return 'after';",
     {"fin 1", "fin 2", "close", "result after"}},
    {"function* src(){ try { yield 1; } finally { log('close'); } }"
     " for (const v of src()) { @ throw 'out'; }",
     {"close", "threw out"}},
    // Each pass of a `let` loop has its own binding.
    {"const fs = []; for (let i = 0; i < 3; i++) { @ fs[i] = () => i; } let s = '';"
     " for (let k = 0; k < 3; k++) s += fs[k](); return s;",
     {"result 012"}},
};
INSTANTIATE_TEST_SUITE_P(Bodies, SteppedAndWhole, ::testing::ValuesIn(k_bodies));

// A Fatal error is neither caught nor replaced by a finally block, whether
// the body runs whole or stepped: a limit reached in the try block, and
// the test realm's `fatal`, whose finalizer can still run.
class FatalThroughTry : public testing::AsyncScriptRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(FatalThroughTry, EndsTheRun) {
    const struct {
        const char* body;
        const char* text;
    } cases[] = {
        {"try { @ while (true) {} } catch (e) { log('caught'); } finally { log('fin'); return 1; }",
         testing::k_step_limit_text},
        {"try { @ fatal; } catch (e) { log('caught'); } finally { return 1; }", "Fatal: test abort"},
        {"for (;;) { try { @ fatal; } finally { break; } } return 1;", "Fatal: test abort"},
    };
    for (const auto& c : cases) {
        const std::string kind = GetParam();
        const std::string source = kind == "plain" ? plain_run(c.body)
                                   : kind == "generator" ? generator_run(c.body)
                                                         : async_run(c.body);
        interp.step_limit = interp.steps + 10'000;
        testing::ScriptOutcome outcome = run(source);
        EXPECT_EQ(outcome.text, c.text) << source;
        EXPECT_EQ(outcome.console, std::vector<std::string>{}) << source;
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, FatalThroughTry, ::testing::Values("plain", "generator", "async"));

}  // namespace
}  // namespace js
