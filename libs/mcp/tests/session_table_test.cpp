// The session table, push hubs, session ids and the event-stream body.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <set>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>

#include "mcp/session_table.hpp"
#include "session_event_stream.hpp"

namespace {

using namespace std::chrono_literals;
using mcp::McpMethod;

// Keeps the order of the events, so comparing the result with a list checks the order as well as
// the ids.
std::vector<std::uint64_t> ids_of(const std::vector<mcp::StoredEvent>& events) {
    std::vector<std::uint64_t> ids;
    for (const auto& e : events) ids.push_back(e.event_id);
    return ids;
}

// A push to an unknown id returns false and stores nothing. Ids are matched by exact case: "S1"
// does not reach the session "s1", whose hub is still empty afterwards.
TEST(SessionTable, PushNeedsAKnownSession) {
    auto table = mcp::SessionTable::create();
    EXPECT_FALSE(table->push("nobody", McpMethod::NotificationsMessage, json::JsonValue::object()));
    auto hub = table->insert("s1", "");
    EXPECT_FALSE(table->push("S1", McpMethod::NotificationsMessage, json::JsonValue::object()));
    EXPECT_TRUE(hub->replay_after(0).empty());
    // Neither the owner nor the initialized flag matters to a push.
    EXPECT_TRUE(table->push("s1", McpMethod::NotificationsMessage, json::JsonValue{{"a", 1}}));
    // Event ids start at 1, so asking for what came after 0 returns everything the hub still
    // holds.
    auto events = hub->replay_after(0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (mcp::StoredEvent{R"({"jsonrpc":"2.0","method":"notifications/message","params":{"a":1}})", 1}));
}

// The counter belongs to the hub and not to the table: after three pushes to "a", the first push
// to "b" still gets id 1.
TEST(SessionTable, SessionsNumberTheirEventsApart) {
    auto table = mcp::SessionTable::create();
    auto a = table->insert("a", "");
    auto b = table->insert("b", "");
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(table->push("a", McpMethod::NotificationsMessage, json::JsonValue(i)));
    ASSERT_TRUE(table->push("b", McpMethod::NotificationsMessage, json::JsonValue(9)));
    EXPECT_EQ(ids_of(a->replay_after(0)), (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_EQ(ids_of(b->replay_after(0)), (std::vector<std::uint64_t>{1}));
}

// Storing 300 events in a ring of 256 drops the oldest 44, so ids 45 to 300 remain. The ids go on
// counting and are not reused when an event is dropped.
TEST(SessionTable, RingKeepsTheNewest256) {
    mcp::PushHub hub;
    for (int i = 0; i < 300; ++i) hub.store(McpMethod::NotificationsMessage, json::JsonValue(i));
    auto all = hub.replay_after(0);
    ASSERT_EQ(all.size(), mcp::k_push_ring_capacity);
    EXPECT_EQ(all.front().event_id, 45u);
    EXPECT_EQ(all.back().event_id, 300u);
    struct Case {
        std::uint64_t after;
        std::vector<std::uint64_t> ids;
    };
    // The given id is exclusive: after 299 comes just 300. The largest 64-bit value guards against
    // computing after + 1, which would wrap to 0 and return the whole ring.
    for (const Case& c : std::vector<Case>{{299, {300}},
                                           {300, {}},
                                           {std::numeric_limits<std::uint64_t>::max(), {}},
                                           {298, {299, 300}}}) {
        SCOPED_TRACE(c.after);
        EXPECT_EQ(ids_of(hub.replay_after(c.after)), c.ids);
    }
    // Ids 11 to 44 are already gone. The hub does not report the gap and returns the 256 events it
    // has.
    EXPECT_EQ(hub.replay_after(10).size(), 256u);
}

// Four threads push 60 events each. The total of 240 stays below the ring's 256, so nothing is
// dropped and the ids must run from 1 to 240 without a gap, a repeat or a swap.
TEST(SessionTable, ConcurrentPushesGetDistinctOrderedIds) {
    auto table = mcp::SessionTable::create();
    auto hub = table->insert("s", "");
    std::vector<std::thread> pushers;
    for (int t = 0; t < 4; ++t)
        pushers.emplace_back([&] {
            for (int i = 0; i < 60; ++i) table->push("s", McpMethod::NotificationsMessage, json::JsonValue(i));
        });
    // All pushers must be done before the replay, or it could miss late events.
    for (auto& t : pushers) t.join();
    auto ids = ids_of(hub->replay_after(0));
    ASSERT_EQ(ids.size(), 240u);
    for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], i + 1);
}

// Attaching works like a flag that is taken and given back: a second attach is refused until the
// first is detached.
TEST(SessionTable, OneStreamAttachesAtATime) {
    mcp::PushHub hub;
    EXPECT_TRUE(hub.attach_stream());
    EXPECT_FALSE(hub.attach_stream());
    hub.detach_stream();
    EXPECT_TRUE(hub.attach_stream());
}

// The owner is part of the lookup. With the wrong owner, find, mark_initialized and remove all
// fail as they would for an unknown id, and the entry stays unchanged.
TEST(SessionTable, EntriesAreFoundByIdAndOwner) {
    auto table = mcp::SessionTable::create();
    auto first = table->insert("s", "alice");
    EXPECT_TRUE(table->find("s", "alice"));
    EXPECT_FALSE(table->find("s", ""));
    EXPECT_FALSE(table->mark_initialized("s", "bob"));
    EXPECT_FALSE(table->find("s", "alice")->initialized);
    EXPECT_TRUE(table->mark_initialized("s", "alice"));
    EXPECT_TRUE(table->find("s", "alice")->initialized);
    // A second insert under the same id replaces the entry whole.
    auto second = table->insert("s", "bob");
    EXPECT_NE(first, second);
    EXPECT_FALSE(table->find("s", "alice"));
    // The initialized flag set for the earlier entry does not carry over to its replacement.
    EXPECT_FALSE(table->find("s", "bob")->initialized);
    EXPECT_FALSE(table->remove("s", "alice"));
    EXPECT_TRUE(table->remove("s", "bob"));
    EXPECT_FALSE(table->remove("s", "bob"));
    EXPECT_EQ(table->size(), 0u);
}

// A full table closes the session idle the longest; a request for it then
// finds no session, as after DELETE.
TEST(SessionTable, FullTableClosesTheSessionIdleLongest) {
    // Both find and mark_initialized count as use. From idlest to newest the order is a, b, c
    // after the inserts, then b, c, a after the find, so inserting "d" drops "b". Marking "c"
    // turns c, a, d into a, d, c, so inserting "e" drops "a".
    auto table = mcp::SessionTable::create(3);
    for (const char* id : {"a", "b", "c"}) table->insert(id, "alice");
    ASSERT_TRUE(table->find("a", "alice"));  // "b" is now the idlest
    table->insert("d", "alice");
    EXPECT_EQ(table->size(), 3u);
    EXPECT_FALSE(table->find("b", "alice"));
    EXPECT_FALSE(table->push("b", McpMethod::NotificationsMessage, json::JsonValue::object()));
    EXPECT_FALSE(table->remove("b", "alice"));
    ASSERT_TRUE(table->mark_initialized("c", "alice"));  // "a" is now the idlest
    table->insert("e", "alice");
    EXPECT_FALSE(table->find("a", "alice"));
    for (const char* id : {"c", "d", "e"}) EXPECT_TRUE(table->find(id, "alice")) << id;
    // Replacing an entry under a present id closes nothing else.
    table->insert("d", "bob");
    EXPECT_EQ(table->size(), 3u);
    for (const char* id : {"c", "e"}) EXPECT_TRUE(table->find(id, "alice")) << id;
}

// The loop inserts 4097 sessions, one more than fits. None is used in between, so the oldest,
// "s0", is the one closed.
TEST(SessionTable, DefaultTableHoldsAtMost4096Sessions) {
    auto table = mcp::SessionTable::create();
    for (int i = 0; i <= 4096; ++i) table->insert("s" + std::to_string(i), "");
    EXPECT_EQ(table->size(), 4096u);
    EXPECT_FALSE(table->find("s0", ""));
    EXPECT_TRUE(table->find("s1", ""));
    EXPECT_TRUE(table->find("s4096", ""));
}

// A waiter is used up by the push that wakes it, so the second store leaves woken_a at 1. The
// counts are read without any event loop running, so the callback must have run by the time store
// returns.
TEST(SessionTable, WaitersAreWokenOnceByTheNextPush) {
    mcp::PushHub hub;
    int woken_a = 0, woken_b = 0;
    hub.add_waiter([&] { ++woken_a; });
    const auto b = hub.add_waiter([&] { ++woken_b; });
    hub.remove_waiter(b);
    hub.store(McpMethod::NotificationsMessage, json::JsonValue());
    hub.store(McpMethod::NotificationsMessage, json::JsonValue());
    EXPECT_EQ(woken_a, 1);
    EXPECT_EQ(woken_b, 0);
}

// 32 hex digits of 4 bits each make 128 bits. With that many random bits a repeat among 2000 ids
// is practically impossible, so one would point to a broken generator.
TEST(SessionTable, SessionIdsAre128RandomBitsInHex) {
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i) {
        auto id = mcp::new_session_id();
        ASSERT_TRUE(id);
        ASSERT_EQ(id->size(), 32u);
        ASSERT_TRUE(std::all_of(id->begin(), id->end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
            << *id;
        seen.insert(*id);
    }
    EXPECT_EQ(seen.size(), 2000u);
}

// Drives a session event stream on a strand of a running io_context.
class EventStream : public ::testing::Test {
protected:
    // The work guard must exist before the thread starts, or run() could return at once for lack
    // of work. Starting the thread in the body ensures that all members are built first.
    EventStream() : m_work(m_io.get_executor()), m_strand(boost::asio::make_strand(m_io)) {
        m_thread = std::thread([this] { m_io.run(); });
    }
    ~EventStream() override {
        // stop() makes run() return even if a coroutine is still waiting on a timer. The join must
        // follow, because destroying a joinable std::thread ends the program.
        m_work.reset();
        m_io.stop();
        m_thread.join();
    }

    // Runs one next() on the strand and blocks the test thread for its chunk. A timeout gives
    // nullopt but does not cancel the coroutine, so the stream must stay alive after it.
    std::optional<std::string> next(mcp::detail::ChunkSource& stream, std::chrono::milliseconds timeout = 5s) {
        auto future = boost::asio::co_spawn(m_strand, stream.next(), boost::asio::use_future);
        if (future.wait_for(timeout) != std::future_status::ready) return std::nullopt;
        return future.get();
    }

    // Must be declared first: the work guard and the strand are built from it, and it has to be
    // destroyed after them.
    boost::asio::io_context m_io;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> m_work;
    boost::asio::strand<boost::asio::io_context::executor_type> m_strand;
    std::thread m_thread;
};

TEST_F(EventStream, DeliversPushesAsEventsInOneChunk) {
    auto hub = std::make_shared<mcp::PushHub>();
    ASSERT_TRUE(hub->attach_stream());
    // The 10s keep-alive is longer than the 5s waits below, so a keep-alive cannot turn up in
    // place of an expected event.
    auto stream = mcp::detail::session_event_stream(hub, 0, 10s);
    // next() starts on the other thread, so the store below may come before or after it begins to
    // wait. The event must be delivered either way.
    auto pending = boost::asio::co_spawn(m_strand, stream->next(), boost::asio::use_future);
    hub->store(McpMethod::NotificationsMessage, json::JsonValue{{"level", "info"}});
    ASSERT_EQ(pending.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(pending.get(), "id: 1\ndata: "
                             R"({"jsonrpc":"2.0","method":"notifications/message","params":{"level":"info"}})"
                             "\n\n");
    // Both events are stored before the stream is asked again, so they arrive as one chunk, each
    // closed by its own blank line.
    hub->store(McpMethod::NotificationsMessage, json::JsonValue(2));
    hub->store(McpMethod::NotificationsMessage, json::JsonValue(3));
    auto chunk = next(*stream);
    ASSERT_TRUE(chunk);
    EXPECT_EQ(*chunk, "id: 2\ndata: " R"({"jsonrpc":"2.0","method":"notifications/message","params":2})"
                      "\n\nid: 3\ndata: " R"({"jsonrpc":"2.0","method":"notifications/message","params":3})" "\n\n");
    // Dropping the stream detaches it.
    stream.reset();
    EXPECT_FALSE(hub->stream_attached());
}

TEST_F(EventStream, StartsAfterTheGivenIdAndSkipsTheGap) {
    auto hub = std::make_shared<mcp::PushHub>();
    hub->store(McpMethod::NotificationsMessage, json::JsonValue(1));
    // The short interval lets an idle next() return after 100ms. The stream starts after id 3
    // although the hub has just reached id 1, so events 2 and 3 are passed over and 4 is the first
    // one delivered.
    auto stream = mcp::detail::session_event_stream(hub, 3, 100ms);
    // Nothing above 3 yet: the stream idles with keep-alive comments.
    EXPECT_EQ(next(*stream), ": keep-alive\n\n");
    hub->store(McpMethod::NotificationsMessage, json::JsonValue(2));
    hub->store(McpMethod::NotificationsMessage, json::JsonValue(3));
    EXPECT_EQ(next(*stream), ": keep-alive\n\n");
    hub->store(McpMethod::NotificationsMessage, json::JsonValue(4));
    auto chunk = next(*stream);
    ASSERT_TRUE(chunk);
    EXPECT_TRUE(chunk->starts_with("id: 4\n")) << *chunk;
}

}  // namespace
