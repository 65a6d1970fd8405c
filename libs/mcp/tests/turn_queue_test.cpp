#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "mcp/call_lane.hpp"
#include "turn_queue.hpp"

namespace {

using mcp::LaneLimits;
using mcp::LaneRefusal;
using mcp::detail::TurnQueue;

// Plays `script` on a queue: "+a" queues a job of session a (charged 10
// bytes, or the bytes after a colon: "+a:60"), "-" takes the next job. The
// trace names each job taken by its session and the number of the push that
// queued it ("a2": a's second push), each refused push with "!" and the
// limit ("!a3:runs"), and a take from an empty queue with "none". Every job
// checks that it is the one the trace names.
std::string play(const LaneLimits& limits, const std::string& script) {
    TurnQueue queue(limits);
    std::map<std::string, int> pushes;
    std::vector<std::string> trace;
    std::string ran;
    std::istringstream ops(script);
    for (std::string op; ops >> op;) {
        if (op == "-") {
            auto job = queue.pop();
            if (!job) {
                trace.push_back("none");
                continue;
            }
            (*job)();
            trace.push_back(ran);
            continue;
        }
        const auto colon = op.find(':');
        const std::string session = op.substr(1, colon - 1);
        const std::size_t bytes = colon == std::string::npos ? 10 : std::stoul(op.substr(colon + 1));
        const std::string name = session + std::to_string(++pushes[session]);
        TurnQueue::Job job = [&ran, name] { ran = name; };
        auto pushed = queue.push(session, bytes, job);
        if (!pushed) {
            // A refused job stays with the caller, whole.
            EXPECT_TRUE(job) << name;
            trace.push_back("!" + name + (pushed.error().limit == LaneRefusal::Limit::SessionRuns ? ":runs" : ":bytes"));
        }
    }
    std::string out;
    for (const auto& t : trace) out += (out.empty() ? "" : " ") + t;
    return out;
}

TEST(TurnQueue, SessionsTakeTurnsWithinTheirLimits) {
    const LaneLimits four{.waiting_runs_per_session = 4, .waiting_bytes = 1000};
    const LaneLimits two{.waiting_runs_per_session = 2, .waiting_bytes = 100};
    struct Row {
        const char* name;
        LaneLimits limits;
        const char* script;
        const char* trace;
    };
    const Row rows[] = {
        {"one session: its own order", four, "+a +a +a - - - -", "a1 a2 a3 none"},
        {"sessions in turn, whatever one has queued", four, "+a +a +a +b +c - - - - -", "a1 b1 c1 a2 a3"},
        // c comes while a and b both have jobs waiting: it waits one turn
        // for each, not for everything a queued.
        {"a newcomer joins at the back", four, "+a +a +a +a +b - +c - - - - - -", "a1 b1 a2 c1 a3 a4 none"},
        {"a session that ran dry starts again at the back", four, "+a +b - +a - - -", "a1 b1 a2 none"},
        {"the fifth waiting run of a session is refused", four, "+a +a +a +a +a +b - - - - - -",
         "!a5:runs a1 b1 a2 a3 a4 none"},
        {"a taken run frees its place", two, "+a +a +a - +a - - -", "!a3:runs a1 a2 a4 none"},
        {"other sessions are not held to a full one's limit", two, "+a +a +b +b +a +c - - - - -",
         "!a3:runs a1 b1 c1 a2 b2"},
        {"bytes: up to the bound, not past it", two, "+a:60 +b:50 +c:40 - +b:50 - - -", "!b1:bytes a1 c1 b2 none"},
        {"bytes: a request larger than the bound alone", two, "+a:101 +a:100 -", "!a1:bytes a2"},
        {"the session's limit is looked at before the bytes", two, "+a:50 +a:50 +a:1 +b:1", "!a3:runs !b1:bytes"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(play(row.limits, row.script), row.trace);
    }
}

TEST(TurnQueue, CountsWhatWaits) {
    TurnQueue queue({.waiting_runs_per_session = 4, .waiting_bytes = 1000});
    for (const char* session : {"a", "a", "b"}) {
        TurnQueue::Job job = [] {};
        ASSERT_TRUE(queue.push(session, 100, job));
    }
    EXPECT_EQ(queue.waiting(), 3u);
    EXPECT_EQ(queue.waiting_bytes(), 300u);
    ASSERT_TRUE(queue.pop());
    EXPECT_EQ(queue.waiting(), 2u);
    EXPECT_EQ(queue.waiting_bytes(), 200u);
    ASSERT_TRUE(queue.pop());
    ASSERT_TRUE(queue.pop());
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.waiting_bytes(), 0u);
}

// Bodies being read share the ledger: what they hold is room the queue
// cannot give, and what the queue gives back is room for them.
TEST(TurnQueue, SharesItsLimitWithTheLedger) {
    auto ledger = std::make_shared<mcp::detail::ByteLedger>(1000);
    {
        TurnQueue queue({.waiting_runs_per_session = 4, .waiting_bytes = 1000}, ledger);
        ASSERT_TRUE(ledger->try_charge(700));  // a body being read
        TurnQueue::Job job = [] {};
        ASSERT_TRUE(queue.push("a", 300, job));
        EXPECT_EQ(ledger->charged(), 1000u);
        TurnQueue::Job more = [] {};
        auto refused = queue.push("b", 1, more);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), (LaneRefusal{LaneRefusal::Limit::WaitingBytes, 1000}));
        EXPECT_FALSE(ledger->try_charge(1));

        ASSERT_TRUE(queue.pop());
        EXPECT_EQ(ledger->charged(), 700u);
        ASSERT_TRUE(queue.push("b", 200, more));
        ledger->release(700);
        EXPECT_EQ(ledger->charged(), 200u);
    }
    // A queue that goes with jobs still waiting gives their bytes back.
    EXPECT_EQ(ledger->charged(), 0u);
}

TEST(LaneRefusal, NamesTheLimit) {
    struct Row {
        LaneRefusal refusal;
        const char* text;
        const char* name;
    };
    const Row rows[] = {
        {{LaneRefusal::Limit::SessionRuns, 4},
         "this session already has 4 runs waiting for their turn (the limit per session)", "runs_per_session"},
        {{LaneRefusal::Limit::SessionRuns, 1},
         "this session already has 1 run waiting for their turn (the limit per session)", "runs_per_session"},
        {{LaneRefusal::Limit::WaitingBytes, std::size_t{64} << 20},
         "the runs waiting for their turn would hold more than 64 MiB of requests (the limit for all sessions together)",
         "queued_bytes"},
        {{LaneRefusal::Limit::WaitingBytes, 1000},
         "the runs waiting for their turn would hold more than 1000 bytes of requests (the limit for all sessions "
         "together)",
         "queued_bytes"},
        {{LaneRefusal::Limit::BodyBytes, std::size_t{64} << 20},
         "the requests being read and the runs waiting for their turn would hold more than 64 MiB (the limit for all "
         "sessions together)",
         "queued_bytes"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.refusal.text(), row.text);
        EXPECT_EQ(row.refusal.limit_name(), row.name);
    }
}

}  // namespace
