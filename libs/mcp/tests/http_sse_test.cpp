// HTTP+SSE over a real socket: the routing table, the endpoint event, one
// session per open stream, frames in POST order, the bounded channels, and
// what a client that leaves does to the stream slot.

#include <gtest/gtest.h>

#include <future>

#include "http_test_support.hpp"

namespace {

using namespace http_test;

class HttpSse : public ::testing::Test {
protected:
    void SetUp() override { start({}); }

    void start(mcp::HttpOptions options, mcp::WorkerPool::Options pool = {.threads = 4}) {
        m_server.reset();
        m_gate = std::make_shared<FakeGate>(mcp::SessionTable::create());
        auto auth = std::make_shared<TokenAuth>();
        auto gate = m_gate;
        m_server = std::make_unique<TestServer>(
            [gate, auth](asio::any_io_executor ex, mcp::SocketAddress address, mcp::WorkerPool& workers,
                         mcp::HttpOptions opts) {
                return mcp::serve_http_sse(ex, address, gate, test_config(), auth, workers, opts);
            },
            options, "127.0.0.1:0", pool);
    }

    std::optional<Reply> post(const std::string& body, const std::string& target = "/messages", const Headers& headers = {}) {
        Client client(port());
        return client.request("POST", target, body, headers);
    }

    // Reads the endpoint event that opens every stream; its path and query.
    static std::string endpoint_of(Client& stream) {
        auto event = stream.next_chunk();
        if (!event) return "no endpoint event";
        const std::string head = "event: endpoint\ndata: ";
        if (!event->starts_with(head) || !event->ends_with("\n\n")) return "not an endpoint event: " + *event;
        return event->substr(head.size(), event->size() - head.size() - 2);
    }

    // Opens the stream and completes the handshake on it.
    void handshake(Client& stream, const Headers& headers = {}) {
        auto head = stream.open_stream("/sse", headers);
        ASSERT_TRUE(head);
        ASSERT_EQ(head->status, 200u);
        ASSERT_TRUE(endpoint_of(stream).starts_with("/messages?sessionId="));
        ASSERT_EQ(post(initialize_body())->status, 202u);
        auto answer = stream.next_chunk();
        ASSERT_TRUE(answer);
        ASSERT_TRUE(answer->starts_with(R"(data: {"id":1,"jsonrpc":"2.0","result":{)")) << *answer;
        ASSERT_EQ(post(k_initialized)->status, 202u);
    }

    // Waits until a new stream can be opened, i.e. the last session's task
    // has emptied the slot; returns that stream's head.
    std::optional<Reply> reopen(Client& stream) {
        for (int i = 0; i < 500; ++i) {
            Client probe(port());
            auto reply = probe.request("POST", "/messages", k_tools_list);
            if (reply && reply->status == 428) return stream.open_stream("/sse");
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }

    // Opens a stream on a fresh connection, asking again while the slot is
    // taken (at most two seconds): GETs only, so nothing posted can be what
    // frees the slot.
    std::optional<Reply> open_when_free(Client& stream) {
        std::optional<Reply> head;
        for (int i = 0; i < 200; ++i) {
            stream = Client(port());
            head = stream.open_stream("/sse");
            if (!head || head->status != 409) break;
            std::this_thread::sleep_for(10ms);
        }
        return head;
    }

    std::uint16_t port() const { return m_server->port(); }

    std::shared_ptr<FakeGate> m_gate;
    std::unique_ptr<TestServer> m_server;
};

struct RouteCase {
    const char* name;
    std::string method;
    std::string target;
    std::string body;
    Headers headers;
    unsigned status;
};

TEST_F(HttpSse, AnswersEveryRouteWithoutAStream) {
    const std::string frame = R"({"jsonrpc":"2.0","id":1,"result":{}})";
    const std::string at_limit = frame + std::string(mcp::k_max_http_body_bytes - frame.size(), ' ');
    const std::vector<RouteCase> cases = {
        {"no stream open", "POST", "/messages", k_tools_list, {}, 428},
        {"query ignored", "POST", "/messages?x=1", k_tools_list, {}, 428},
        {"body at the limit is decoded", "POST", "/messages", at_limit, {}, 428},
        {"body over the limit", "POST", "/messages", at_limit + " ", {}, 413},
        {"not JSON", "POST", "/messages", "hello", {}, 400},
        {"not UTF-8", "POST", "/messages", "{\"a\":\"\xc3\"}", {}, 400},
        {"not a frame", "POST", "/messages", R"({"jsonrpc":"1.0"})", {}, 400},
        {"refused caller, POST", "POST", "/messages", k_tools_list, {{"authorization", "Bearer deny"}}, 401},
        {"refused caller, GET", "GET", "/sse", "", {{"authorization", "bearer deny"}}, 401},
        {"well-known without metadata", "GET", "/.well-known/oauth-protected-resource", "", {{"authorization", "Bearer deny"}}, 404},
        {"well-known by POST", "POST", "/.well-known/oauth-protected-resource", "{}", {}, 404},
        {"POST /sse", "POST", "/sse", k_tools_list, {}, 404},
        {"GET /messages", "GET", "/messages", "", {}, 404},
        {"PUT /sse", "PUT", "/sse", "", {}, 404},
        {"HEAD /sse", "HEAD", "/sse", "", {}, 404},
        {"OPTIONS /sse", "OPTIONS", "/sse", "", {}, 404},
        {"/message", "POST", "/message", k_tools_list, {}, 404},
        {"/sse/", "GET", "/sse/", "", {}, 404},
        {"/SSE", "GET", "/SSE", "", {}, 404},
        {"foreign Origin", "POST", "/messages", k_tools_list, {{"origin", "http://evil.example"}}, 403},
        {"foreign Origin, GET", "GET", "/sse", "", {{"origin", "https://attacker.test:443"}}, 403},
        {"loopback Origin", "POST", "/messages", k_tools_list, {{"origin", "http://127.0.0.1:6274"}}, 428},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.name);
        Client client(port());
        auto reply = client.request(c.method, c.target, c.body, c.headers);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        EXPECT_EQ(reply->body, "");
        EXPECT_FALSE(reply->has_header("content-type"));
        EXPECT_EQ(reply->header("www-authenticate"), c.status == 401 ? "Bearer" : "");
    }
}

TEST_F(HttpSse, SessionRunsOverTheStream) {
    Client stream(port());
    auto head = stream.open_stream("/sse");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200u);
    EXPECT_EQ(head->header("content-type"), "text/event-stream");
    EXPECT_EQ(head->header("cache-control"), "no-cache");
    EXPECT_EQ(head->header("connection"), "keep-alive");
    // The stream opens with where to post, and nothing else.
    const std::string endpoint = endpoint_of(stream);
    const std::string prefix = "/messages?sessionId=";
    ASSERT_TRUE(endpoint.starts_with(prefix)) << endpoint;
    const std::string id = endpoint.substr(prefix.size());
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    EXPECT_FALSE(stream.next_chunk(200ms));

    ASSERT_EQ(post(initialize_body(), endpoint)->status, 202u);
    EXPECT_EQ(stream.next_chunk(),
              "data: "
              R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{},"protocolVersion":"2025-11-25","serverInfo":{"name":"varn","version":"0.1.0"}}})"
              "\n\n");
    ASSERT_EQ(post(k_initialized)->status, 202u);
    // A body that is not a frame is refused and writes nothing to the stream;
    // so is a message naming a method outside the library's table, request
    // or notification, and the session goes on.
    ASSERT_EQ(post("{")->status, 400u);
    ASSERT_EQ(post(R"({"jsonrpc":"2.0","id":9,"method":"completion/complete"})")->status, 400u);
    ASSERT_EQ(post(R"({"jsonrpc":"2.0","method":"notifications/roots/list_changed"})")->status, 400u);
    ASSERT_EQ(post(k_tools_list, "/messages?session=x")->status, 202u);
    EXPECT_EQ(stream.next_chunk(), "data: " R"({"id":2,"jsonrpc":"2.0","result":{"tools":[]}})" "\n\n");

    // One stream at a time.
    Client second(port());
    auto refused = second.request("GET", "/sse");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 409u);

    // The open stream still works after the refusal.
    ASSERT_EQ(post(echo_call(3, "x"))->status, 202u);
    auto answer = stream.next_chunk();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->starts_with(R"(data: {"id":3,)")) << *answer;
}

TEST_F(HttpSse, FramesReachTheSessionInPostOrder) {
    Client stream(port());
    handshake(stream);
    for (int id = 10; id < 20; ++id) ASSERT_EQ(post(echo_call(id, "w"))->status, 202u);
    for (int id = 10; id < 20; ++id) {
        auto chunk = stream.next_chunk();
        ASSERT_TRUE(chunk);
        EXPECT_TRUE(chunk->starts_with("data: {\"id\":" + std::to_string(id) + ",")) << *chunk;
    }
}

TEST_F(HttpSse, SessionSeesTheIdentityOfItsStream) {
    Client stream(port());
    handshake(stream, {{"authorization", "Bearer alice"}});
    ASSERT_EQ(post(k_tools_list, "/messages", {{"authorization", "Bearer bob"}})->status, 202u);
    ASSERT_TRUE(stream.next_chunk());
    auto contexts = m_gate->contexts();
    ASSERT_EQ(contexts.size(), 1u);
    EXPECT_EQ(contexts[0].identity.subject, "alice");
    EXPECT_FALSE(contexts[0].session_id);
}

TEST_F(HttpSse, EndedSessionFreesTheSlot) {
    Client stream(port());
    ASSERT_EQ(stream.open_stream("/sse")->status, 200u);
    ASSERT_TRUE(endpoint_of(stream).starts_with("/messages?"));
    // A first frame that is not initialize ends the session unanswered; the
    // stream then ends and a new one can open.
    ASSERT_EQ(post(R"({"jsonrpc":"2.0","id":1,"method":"ping"})")->status, 202u);
    EXPECT_FALSE(stream.next_chunk());
    Client next(port());
    auto head = reopen(next);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200u);
}

// Posts that name a stream reach that stream only: a stale client's frames
// never land in the session of the client that came after it.
TEST_F(HttpSse, StreamIdInTheQueryRoutesThePost) {
    Client stream(port());
    ASSERT_EQ(stream.open_stream("/sse")->status, 200u);
    const std::string endpoint = endpoint_of(stream);
    const std::string id = endpoint.substr(endpoint.find('=') + 1);
    struct Row {
        std::string target;
        unsigned status;
    };
    const Row rows[] = {
        {"/messages?sessionId=" + std::string(32, '0'), 404},
        {"/messages?sessionId=", 404},
        {"/messages?sessionId", 404},
        {"/messages?sessionid=" + id, 202},  // another member: not a stream id
        {"/messages?x=1&sessionId=" + id, 202},
        {endpoint, 202},
    };
    // Notifications the session drops, so nothing comes back on the stream.
    const std::string k_note = R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{}})";
    ASSERT_EQ(post(initialize_body(), endpoint)->status, 202u);
    ASSERT_TRUE(stream.next_chunk());
    ASSERT_EQ(post(k_initialized, endpoint)->status, 202u);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.target);
        auto reply = post(k_note, row.target);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, row.status);
        EXPECT_EQ(reply->body, "");
    }

    // The session ends (its client leaves); a new stream gets a new id, and
    // the old id no longer reaches anything.
    stream.close();
    Client next(port());
    auto head = open_when_free(next);
    ASSERT_TRUE(head);
    ASSERT_EQ(head->status, 200u);
    const std::string next_endpoint = endpoint_of(next);
    EXPECT_NE(next_endpoint, endpoint);
    EXPECT_EQ(post(initialize_body(), endpoint)->status, 404u);
    EXPECT_FALSE(next.next_chunk(200ms));
    EXPECT_EQ(post(initialize_body(), next_endpoint)->status, 202u);
    EXPECT_TRUE(next.next_chunk());
}

// A client that leaves its stream frees the slot by leaving: the next GET
// /sse is served without anything being posted to the old session.
TEST_F(HttpSse, ClientThatLeavesFreesTheSlot) {
    for (bool handshaken : {true, false}) {
        SCOPED_TRACE(handshaken ? "after the handshake" : "before the handshake");
        Client first(port());
        auto first_head = open_when_free(first);
        ASSERT_TRUE(first_head);
        ASSERT_EQ(first_head->status, 200u);
        const std::string first_endpoint = endpoint_of(first);
        if (handshaken) {
            ASSERT_EQ(post(initialize_body(), first_endpoint)->status, 202u);
            ASSERT_TRUE(first.next_chunk());
            ASSERT_EQ(post(k_initialized, first_endpoint)->status, 202u);
        }
        first.close();

        // The server sees the client go at its own pace, hence the retries;
        // before, the slot stayed taken until something was posted.
        Client next(port());
        auto head = open_when_free(next);
        ASSERT_TRUE(head);
        ASSERT_EQ(head->status, 200u);
        const std::string endpoint = endpoint_of(next);
        ASSERT_EQ(post(initialize_body(), endpoint)->status, 202u);
        EXPECT_TRUE(next.next_chunk());
        next.close();
    }
}

TEST_F(HttpSse, IdleStreamCarriesNoTraffic) {
    start({.keep_alive_interval = 50ms});
    Client stream(port());
    handshake(stream);
    EXPECT_FALSE(stream.next_chunk(400ms));
}

// A posted body is charged against the bytes that may wait before it is
// read, here as over Streamable HTTP; one that does not fit is refused from
// its head.
TEST_F(HttpSse, BodyPastTheWaitingLimitIsRefusedUnread) {
    start({}, {.threads = 4, .long_run_limits = {.waiting_bytes = 1024}});
    Client client(port());
    ASSERT_TRUE(client.send_raw("POST /messages HTTP/1.1\r\nHost: x\r\nContent-Length: 2000\r\n\r\n{"));
    auto refused = client.read_reply();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503u);
    EXPECT_EQ(refused->body,
              "request refused: the requests being read and the runs waiting for their turn would hold more than "
              "1 KiB (the limit for all sessions together) — its body was not read. Send it again once a run has "
              "ended.");
    EXPECT_TRUE(client.closed_by_server());

    // One that fits is read and goes its usual way.
    auto read = post(k_tools_list);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->status, 428u);
    EXPECT_EQ(m_server->waiting_bytes_once(0), 0u);
}

TEST_F(HttpSse, FullChannelHoldsBackPostsUntilTheClientLeaves) {
    Client stream(port());
    handshake(stream);
    // The session is busy in a call; 32 frames fill its inbound channel.
    ASSERT_EQ(post(k_block_call)->status, 202u);
    for (int i = 0; i < 500 && m_gate->blocked() == 0; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(m_gate->blocked(), 1);
    for (int i = 0; i < 32; ++i) ASSERT_EQ(post(echo_call(100 + i, "q"))->status, 202u);

    // The 33rd waits for room, holding the slot; a GET /sse waits behind it.
    auto waiting_post = std::async(std::launch::async, [&] { return post(echo_call(200, "late")); });
    EXPECT_EQ(waiting_post.wait_for(300ms), std::future_status::timeout);
    Client next(port());
    auto waiting_get = std::async(std::launch::async, [&] { return next.open_stream("/sse"); });
    EXPECT_EQ(waiting_get.wait_for(300ms), std::future_status::timeout);

    // The client leaves while its session is still busy in the call: its
    // inbound channel closes at once, so the waiting frame is lost (503) and
    // the waiting GET opens the next stream.
    stream.close();
    auto lost = waiting_post.get();
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->status, 503u);
    auto head = waiting_get.get();
    ASSERT_TRUE(head);
    ASSERT_EQ(head->status, 200u);
    const std::string endpoint = endpoint_of(next);

    // The old session's answer finds no reader and ends it; the new stream
    // is not disturbed and serves its own session.
    m_gate->release();
    ASSERT_EQ(post(initialize_body("2025-11-25", 7), endpoint)->status, 202u);
    auto answer = next.next_chunk();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->starts_with(R"(data: {"id":7,)")) << *answer;
}

}  // namespace
