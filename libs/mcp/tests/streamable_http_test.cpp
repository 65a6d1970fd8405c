// Streamable HTTP over a real socket: every row of the routing table, the
// session life cycle, pushed notifications with replay, ring overflow, body
// limits, the Origin refusal, and hostile clients.

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>

#include "http_test_support.hpp"
#include "mcp/frame.hpp"
#include "mcp/session_table.hpp"

namespace {

using namespace http_test;
using mcp::McpMethod;
using mcp::McpWireError;

// Accepts exactly 32 characters, digits or lowercase a to f, which is 128 bits in hex. Capitals
// fail, so a change in how ids are printed shows up in the tests that call this.
bool is_session_id(const std::string& id) {
    return id.size() == 32 &&
           std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The ids of the events of one chunk, which must consist of whole events
// "id: N\ndata: TEXT\n\n" and nothing else; {-1} when it does not.
std::vector<int> event_ids(std::string_view chunk) {
    // An empty chunk gives an empty list, not {-1}, so a caller that expects events has to compare
    // the whole list or its size.
    std::vector<int> ids;
    while (!chunk.empty()) {
        if (!chunk.starts_with("id: ")) return {-1};
        const auto line_end = chunk.find('\n');
        // The first blank line ends the event. This relies on the data being one line of JSON,
        // where a newline inside a string is escaped. For "id: 7\n\n" both searches stop at the
        // same newline, and the data check below then rejects the chunk.
        const auto event_end = chunk.find("\n\n");
        if (line_end == std::string_view::npos || event_end == std::string_view::npos) return {-1};
        // The opening brace is part of the check: an event whose data is not a JSON object makes
        // the whole chunk count as malformed.
        if (!chunk.substr(line_end + 1).starts_with("data: {")) return {-1};
        // The number starts after the four characters of "id: ". For "id: 45\n" the newline is at
        // 6, so two characters from 4 on are read, giving 45. An id that does not start with a
        // number makes std::stoi throw, which fails the test.
        ids.push_back(std::stoi(std::string(chunk.substr(4, line_end - 4))));
        // Skips the text and both newlines, so the next pass must start right at another "id: ".
        // Stray bytes between events or after the last one therefore end in {-1}.
        chunk.remove_prefix(event_end + 2);
    }
    return ids;
}

// Gives each test its own server, session table and gate. The tests reach the server through real
// sockets and look behind it through m_sessions and m_gate, which are the same objects the server
// works on. A test that needs other options calls start() again, which replaces all three.
class StreamableHttp : public ::testing::Test {
protected:
    // Every test begins with a default server already running, so counts such as
    // m_sessions->size() start at zero.
    void SetUp() override { start({}); }

    // Builds the whole setup anew. Session ids opened before the call are unknown to the new
    // table, so a test must call start() before open_session(), and must read port() again
    // afterwards.
    void start(mcp::HttpOptions options, std::optional<std::string> metadata = std::nullopt,
               mcp::WorkerPool::Options pool = {.threads = 4}) {
        // The old server goes first, before the table and gate it works on are replaced, so two
        // servers never run side by side in one fixture.
        m_server.reset();
        m_sessions = mcp::SessionTable::create();
        m_gate = std::make_shared<FakeGate>(m_sessions);
        auto auth = std::make_shared<TokenAuth>(std::move(metadata));
        // Local copies let the lambda capture the shared pointers by value. Capturing `this` would
        // make it read the members at call time instead, and tie it to the fixture.
        auto gate = m_gate;
        auto sessions = m_sessions;
        m_server = std::make_unique<TestServer>(
            [gate, auth, sessions](asio::any_io_executor ex, mcp::SocketAddress address, mcp::WorkerPool& workers,
                                   mcp::HttpOptions opts) {
                return mcp::serve_streamable_http(ex, address, gate, test_config(), auth, sessions, workers, opts);
            },
            options, "127.0.0.1:0", pool);
    }

    // Uses a new connection for each call, so nothing a test sees through post() depends on
    // connection reuse. An empty result means that no reply came, which is why callers check it
    // before reading a field.
    std::optional<Reply> post(const std::string& body, const Headers& headers = {}) {
        Client client(port());
        return client.request("POST", "/mcp", body, headers);
    }

    // A session that completed initialize (and notifications/initialized
    // when `initialized`); returns its id.
    std::string open_session(bool initialized = true, const Headers& extra = {}) {
        auto reply = post(initialize_body(), extra);
        // EXPECT and not ASSERT, because ASSERT macros return without a value and cannot be used
        // in a function that returns a string. After a failure the helper goes on, with an empty
        // id if there was no reply.
        EXPECT_TRUE(reply && reply->status == 200);
        std::string id = reply ? reply->header("mcp-session-id") : "";
        if (initialized) {
            // The extra headers go with the second message too. They may carry the caller's token,
            // and a session answers 404 to anyone but its owner, as the routing table below shows.
            Headers headers = extra;
            headers.emplace_back("mcp-session-id", id);
            auto done = post(k_initialized, headers);
            EXPECT_TRUE(done && done->status == 202);
        }
        return id;
    }

    std::uint16_t port() const { return m_server->port(); }

    // Members are destroyed in reverse order, so the server, declared last, ends before the
    // fixture lets go of the gate and the table.
    std::shared_ptr<mcp::SessionTable> m_sessions;
    std::shared_ptr<FakeGate> m_gate;
    std::unique_ptr<TestServer> m_server;
};

// The routing table, row by row. `session` says what session id the request
// carries: none, a blank one, an unknown one, or one of a session set up in
// the given state.
enum class Session { None, Blank, Unknown, Fresh, Initialized };

// One request and the reply expected for it. `headers` are sent along with the session header that
// `session` calls for, but they are not used when that session is opened.
struct StreamableRouteCase {
    const char* name;
    std::string method;
    std::string target;
    std::string body;
    Session session;
    Headers headers;
    unsigned status;
    std::string content_type;  // expected; empty: no content-type at all
    std::string body_contains;  // expected substring of the body; empty: empty body
};

// Rows are independent: a row that needs a session opens its own, so the DELETE row or a row that
// initializes its session cannot change what a later row sees. To add a route, add a row; the
// checks at the end of the loop apply to it as well.
TEST_F(StreamableHttp, AnswersEveryRouteWithItsStatus) {
    const std::vector<StreamableRouteCase> cases = {
        {"well-known without metadata", "GET", "/.well-known/oauth-protected-resource", "", Session::None, {}, 404, "", ""},
        {"well-known by POST", "POST", "/.well-known/oauth-protected-resource", "{}", Session::None, {}, 404, "", ""},
        {"refused caller", "POST", "/mcp", k_tools_list, Session::Initialized, {{"authorization", "Bearer deny"}}, 401, "", ""},
        {"refused caller, any method", "PUT", "/mcp", "", Session::None, {{"authorization", "Bearer deny"}}, 401, "", ""},
        {"capital BEARER is no token", "POST", "/mcp", k_tools_list, Session::Initialized, {{"authorization", "BEARER deny"}}, 200, "application/json", "\"tools\""},
        {"not UTF-8", "POST", "/mcp", "{\"a\":\"\xff\"}", Session::None, {}, 400, "", ""},
        {"not JSON", "POST", "/mcp", "hello", Session::None, {}, 400, "", ""},
        {"wrong version", "POST", "/mcp", R"({"jsonrpc":"1.0"})", Session::None, {}, 400, "", ""},
        {"unknown method", "POST", "/mcp", R"({"jsonrpc":"2.0","id":1,"method":"tools/run"})", Session::Initialized, {}, 400, "", ""},
        {"a response frame", "POST", "/mcp", R"({"jsonrpc":"2.0","id":1,"result":{}})", Session::None, {}, 202, "", ""},
        {"initialize with bad params", "POST", "/mcp", R"({"jsonrpc":"2.0","id":1,"method":"initialize"})", Session::None, {}, 200, "application/json", "\"InvalidParams\""},
        {"initialize refused by the handler", "POST", "/mcp", initialize_body("1.0"), Session::None, {}, 200, "application/json", "\"UnsupportedVersion\""},
        {"request without session", "POST", "/mcp", k_tools_list, Session::None, {}, 400, "", ""},
        {"request with blank session", "POST", "/mcp", k_tools_list, Session::Blank, {}, 400, "", ""},
        {"request, session unknown", "POST", "/mcp", k_tools_list, Session::Unknown, {}, 404, "", ""},
        {"request, session of another owner", "POST", "/mcp", k_tools_list, Session::Initialized, {{"authorization", "Bearer bob"}}, 404, "", ""},
        {"request before initialized", "POST", "/mcp", k_tools_list, Session::Fresh, {}, 200, "application/json", "session not initialized"},
        {"request, initialized", "POST", "/mcp", k_tools_list, Session::Initialized, {}, 200, "application/json", R"("result":{"tools":[]})"},
        {"handler error", "POST", "/mcp", R"({"jsonrpc":"2.0","id":"t","method":"ping"})", Session::Initialized, {}, 200, "application/json", R"("id":"t")"},
        {"notification without session", "POST", "/mcp", k_initialized, Session::None, {}, 400, "", ""},
        {"notification, session unknown", "POST", "/mcp", k_initialized, Session::Unknown, {}, 404, "", ""},
        {"initialized, session found", "POST", "/mcp", k_initialized, Session::Fresh, {}, 202, "", ""},
        {"initialized again", "POST", "/mcp", k_initialized, Session::Initialized, {}, 202, "", ""},
        {"other notification before initialized", "POST", "/mcp", k_cancelled, Session::Fresh, {}, 400, "", ""},
        {"other notification, initialized", "POST", "/mcp", k_cancelled, Session::Initialized, {}, 202, "", ""},
        {"GET without session", "GET", "/mcp", "", Session::None, {}, 400, "", ""},
        {"GET, session unknown", "GET", "/mcp", "", Session::Unknown, {}, 404, "", ""},
        {"DELETE without session", "DELETE", "/mcp", "", Session::None, {}, 400, "", ""},
        {"DELETE, session unknown", "DELETE", "/mcp", "", Session::Unknown, {}, 404, "", ""},
        {"DELETE", "DELETE", "/mcp", "", Session::Fresh, {}, 204, "", ""},
        {"PUT", "PUT", "/mcp", "", Session::None, {}, 405, "", ""},
        {"PATCH", "PATCH", "/mcp", "{}", Session::None, {}, 405, "", ""},
        {"OPTIONS", "OPTIONS", "/mcp", "", Session::None, {}, 405, "", ""},
        {"HEAD", "HEAD", "/mcp", "", Session::None, {}, 405, "", ""},
        {"trailing slash", "POST", "/mcp/", k_tools_list, Session::Initialized, {}, 404, "", ""},
        {"capitals", "POST", "/MCP", k_tools_list, Session::Initialized, {}, 404, "", ""},
        {"query ignored", "POST", "/mcp?x=1", k_tools_list, Session::Initialized, {}, 200, "application/json", "\"tools\""},
        {"other path", "GET", "/", "", Session::None, {}, 404, "", ""},
        {"foreign Origin", "POST", "/mcp", k_tools_list, Session::Initialized, {{"origin", "http://evil.example"}}, 403, "", ""},
        {"foreign Origin, well-known", "GET", "/.well-known/oauth-protected-resource", "", Session::None, {{"origin", "https://evil.example:8443"}}, 403, "", ""},
        {"opaque Origin", "GET", "/mcp", "", Session::None, {{"origin", "null"}}, 403, "", ""},
        {"localhost Origin", "POST", "/mcp", k_tools_list, Session::Initialized, {{"origin", "http://localhost:5173"}}, 200, "application/json", "\"tools\""},
        {"127/8 Origin", "POST", "/mcp", k_tools_list, Session::Initialized, {{"origin", "http://127.9.9.9"}}, 200, "application/json", "\"tools\""},
        {"[::1] Origin", "POST", "/mcp", k_tools_list, Session::Initialized, {{"origin", "http://[::1]:80"}}, 200, "application/json", "\"tools\""},
    };
    // Sessions are opened without the row's headers, hence without a token. That is why a row
    // sending "Bearer bob" meets a session of another owner and gets 404, while "BEARER deny",
    // which counts as no token, still matches the session and gets 200.
    for (const StreamableRouteCase& c : cases) {
        SCOPED_TRACE(c.name);
        Headers headers = c.headers;
        switch (c.session) {
            case Session::None: break;
            // Blanks must count as no session at all: the row expects 400, as without the header,
            // and not the 404 of an id that was looked up and not found.
            case Session::Blank: headers.emplace_back("mcp-session-id", "  "); break;
            // Has the shape of a real id, 32 lowercase hex digits, so the 404 comes from the
            // lookup and not from a check of its form.
            case Session::Unknown: headers.emplace_back("mcp-session-id", "0123456789abcdef0123456789abcdef"); break;
            // Stops after initialize, without notifications/initialized. Such a session exists, so
            // it can be deleted, but a tools/list on it gets a JSON-RPC error inside a 200.
            case Session::Fresh: headers.emplace_back("mcp-session-id", open_session(false)); break;
            case Session::Initialized: headers.emplace_back("mcp-session-id", open_session(true)); break;
        }
        Client client(port());
        auto reply = client.request(c.method, c.target, c.body, headers);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        EXPECT_EQ(reply->header("content-type"), c.content_type);
        // An empty expectation is strict: the body must be empty. Otherwise a substring is enough,
        // so rows need not spell out the whole JSON.
        if (c.body_contains.empty()) EXPECT_EQ(reply->body, "");
        else EXPECT_NE(reply->body.find(c.body_contains), std::string::npos) << reply->body;
        // The session id is sent only when initialize succeeds. The two initialize rows in the
        // table both fail, so no row may carry it. A row with a successful initialize would need
        // its own test.
        EXPECT_FALSE(reply->has_header("mcp-session-id"));
        // Also holds for the localhost origins that are let through: they are served, but no CORS
        // permission is announced.
        EXPECT_FALSE(reply->has_header("access-control-allow-origin"));
        EXPECT_TRUE(reply->has_header("date"));
    }
}

TEST_F(StreamableHttp, PublishesTheProvidersMetadata) {
    // The server from SetUp has no metadata and answers 404 on this path, so the test needs one
    // started with a document to publish.
    start({}, R"({"resource":"http://127.0.0.1/mcp"})");
    Client client(port());
    // The token "deny" gets 401 on /mcp. Getting 200 here shows that the metadata is served
    // without asking who the caller is, which a client needs in order to learn how to authorize.
    auto reply = client.request("GET", "/.well-known/oauth-protected-resource", "", {{"authorization", "Bearer deny"}});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200u);
    EXPECT_EQ(reply->header("content-type"), "application/json");
    // Compared in full: the provider's text must pass through byte for byte, not be parsed and
    // printed again.
    EXPECT_EQ(reply->body, R"({"resource":"http://127.0.0.1/mcp"})");
}

TEST_F(StreamableHttp, ChallengeCarriesTheSchemeAlone) {
    Client client(port());
    // A lowercase scheme, several spaces and trailing blanks must still yield the token "deny". If
    // any of them broke the parsing, the caller would pass as having no token and get 400 for the
    // lacking session instead of 401.
    auto reply = client.request("GET", "/mcp", "", {{"authorization", "bearer   deny  "}});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 401u);
    // Exact equality, so adding a parameter such as a realm to the challenge breaks this test.
    EXPECT_EQ(reply->header("www-authenticate"), "Bearer");
}

TEST_F(StreamableHttp, InitializeOpensANewSessionEachTime) {
    auto first = post(initialize_body());
    // A session id sent along with initialize is not looked up. "ignored" names no session, yet
    // the answer is a new session and not a 404.
    auto second = post(initialize_body(), {{"mcp-session-id", "ignored"}});
    ASSERT_TRUE(first && second);
    const std::string a = first->header("mcp-session-id");
    const std::string b = second->header("mcp-session-id");
    EXPECT_TRUE(is_session_id(a)) << a;
    EXPECT_TRUE(is_session_id(b)) << b;
    EXPECT_NE(a, b);
    EXPECT_EQ(m_sessions->size(), 2u);
    // The full text pins the order of the keys, which is alphabetical at each level, as well as
    // the version strings. A change to the server's name or version in the test configuration has
    // to be made here too.
    EXPECT_EQ(first->body,
              R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{},"protocolVersion":"2025-11-25","serverInfo":{"name":"varn","version":"0.1.0"}}})");
    EXPECT_EQ(first->header("content-type"), "application/json");
}

TEST_F(StreamableHttp, HandlerSeesTheCallersIdentityAndSession) {
    const std::string id = open_session(true, {{"authorization", "Bearer alice"}});
    // The id is sent with a blank on either side. The context checked below must hold the bare id,
    // so the blanks have to be gone before the lookup and before the handler is called.
    auto reply = post(k_tools_list, {{"authorization", "Bearer alice"}, {"mcp-session-id", " " + id + " "}});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200u);
    auto contexts = m_gate->contexts();
    // One context only: the initialize and notifications/initialized of open_session() leave none,
    // so index 0 is the tools/list call.
    ASSERT_EQ(contexts.size(), 1u);
    EXPECT_EQ(contexts[0].identity.subject, "alice");
    EXPECT_EQ(contexts[0].session_id, id);
}

// A message naming a method outside the library's table is refused with a
// bare 400, request or notification, as every body that is not a frame is;
// the session it names goes on.
TEST_F(StreamableHttp, UnknownMethodsAreRefusedAndTheSessionGoesOn) {
    const std::string id = open_session();
    const Headers headers = {{"mcp-session-id", id}};
    // The first body has an id and the second has none. Both get the same bare 400: the request is
    // not answered with a JSON-RPC error, although it has an id to answer to.
    for (const char* body : {R"({"jsonrpc":"2.0","id":5,"method":"completion/complete","params":{}})",
                             R"({"jsonrpc":"2.0","method":"notifications/roots/list_changed"})"}) {
        SCOPED_TRACE(body);
        auto refused = post(body, headers);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 400u);
        EXPECT_EQ(refused->body, "");
    }
    auto listed = post(k_tools_list, headers);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->status, 200u);
    EXPECT_EQ(listed->body, R"({"id":2,"jsonrpc":"2.0","result":{"tools":[]}})");
    // The refusals neither dropped the session nor opened another.
    EXPECT_EQ(m_sessions->size(), 1u);
}

TEST_F(StreamableHttp, DeleteEndsTheSession) {
    const std::string id = open_session();
    const Headers headers = {{"mcp-session-id", id}};
    Client client(port());
    auto first = client.request("DELETE", "/mcp", "", headers);
    // The second DELETE and the call after it name an id that was valid a moment ago. They get
    // 404, the answer for an id not in the table, and not the 400 for a lacking one.
    auto second = client.request("DELETE", "/mcp", "", headers);
    auto call = client.request("POST", "/mcp", k_tools_list, headers);
    ASSERT_TRUE(first && second && call);
    EXPECT_EQ(first->status, 204u);
    EXPECT_EQ(second->status, 404u);
    EXPECT_EQ(call->status, 404u);
    EXPECT_EQ(m_sessions->size(), 0u);
}

TEST_F(StreamableHttp, PushedNotificationsArriveOnTheStream) {
    const std::string id = open_session();
    Client stream(port());
    // Reads the head only; the reply has no end while the stream is open, so its events are
    // fetched one by one with next_chunk().
    auto head = stream.open_stream("/mcp", {{"mcp-session-id", id}});
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200u);
    EXPECT_EQ(head->header("content-type"), "text/event-stream");
    EXPECT_EQ(head->header("cache-control"), "no-cache");
    EXPECT_EQ(head->header("transfer-encoding"), "chunked");

    // The call has two outcomes on two connections: its result comes back in the POST reply, and
    // the notification it pushes goes to the open stream.
    auto call = post(echo_call(3, "one"), {{"mcp-session-id", id}});
    ASSERT_TRUE(call);
    EXPECT_EQ(call->body, R"({"id":3,"jsonrpc":"2.0","result":{"content":[{"text":"ok","type":"text"}]}})");
    // One event fills one chunk, and ids count from 1 in each session. The id of the event is
    // unrelated to the id of the request, which is 3 here.
    EXPECT_EQ(stream.next_chunk(),
              "id: 1\ndata: "
              R"({"jsonrpc":"2.0","method":"notifications/message","params":{"data":{"word":"one"},"level":"info"}})"
              "\n\n");
    ASSERT_TRUE(post(echo_call(4, "two"), {{"mcp-session-id", id}}));
    auto second = stream.next_chunk();
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->starts_with("id: 2\ndata: ")) << *second;

    // A second stream on the same session is refused while this one is open.
    Client other(port());
    // A plain request is enough because a refusal is a complete reply, unlike the endless one of
    // an accepted stream.
    auto refused = other.request("GET", "/mcp", "", {{"mcp-session-id", id}});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 409u);
}

TEST_F(StreamableHttp, ReplaysAfterTheLastEventId) {
    const std::string id = open_session();
    // No stream is open yet, so the five events are only kept, with ids 1 to 5. Replaying does not
    // use them up: each case below reads from the same five.
    for (int i = 1; i <= 5; ++i) ASSERT_TRUE(post(echo_call(10 + i, "w" + std::to_string(i)), {{"mcp-session-id", id}}));

    struct Case {
        const char* last_event_id;  // nullptr: no header
        std::vector<int> ids;
    };
    // Blanks and a plus sign are tolerated, so " +3 " means 3. What is no unsigned 64-bit number,
    // such as "abc", "-5" or 2^64, counts as no header and replays everything. 2^64 - 1 still
    // fits, and nothing comes after it.
    const std::vector<Case> cases = {
        {nullptr, {1, 2, 3, 4, 5}}, {"3", {4, 5}}, {" +3 ", {4, 5}}, {"0", {1, 2, 3, 4, 5}},
        {"abc", {1, 2, 3, 4, 5}},   {"-5", {1, 2, 3, 4, 5}},          {"18446744073709551616", {1, 2, 3, 4, 5}},
        {"5", {}},                  {"18446744073709551615", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last_event_id ? c.last_event_id : "(none)");
        Headers headers = {{"mcp-session-id", id}};
        if (c.last_event_id) headers.emplace_back("last-event-id", c.last_event_id);
        Client stream(port());
        auto head = stream.open_stream("/mcp", headers);
        ASSERT_TRUE(head);
        ASSERT_EQ(head->status, 200u);
        if (c.ids.empty()) {
            // Nothing to replay can only be shown by silence. The wait of 300 ms is far below the
            // default keep-alive interval of 20 s, so no comment line can arrive and be taken for
            // an event.
            EXPECT_FALSE(stream.next_chunk(300ms));
        } else {
            // The whole replay must arrive as one chunk: a server that sent one chunk per event
            // would give {1} here and fail.
            auto chunk = stream.next_chunk();
            ASSERT_TRUE(chunk);
            EXPECT_EQ(event_ids(*chunk), c.ids);
        }
        // The session allows one stream at a time, so the next case would get 409 if this one were
        // still attached.
        stream.close();
        // The stream detaches once its client has left, so the next GET can attach.
        for (int i = 0; i < 200 && m_sessions->find(id, "")->hub->stream_attached(); ++i) std::this_thread::sleep_for(10ms);
    }
}

TEST_F(StreamableHttp, RingKeepsTheLast256Events) {
    const std::string id = open_session();
    // Pushes into the table directly, which is quicker than 300 calls over HTTP. With no stream
    // attached, the events pile up in the ring.
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(m_sessions->push(id, McpMethod::NotificationsMessage, json::JsonValue{{"n", i}}));
    Client stream(port());
    auto head = stream.open_stream("/mcp", {{"mcp-session-id", id}});
    ASSERT_TRUE(head && head->status == 200);
    auto chunk = stream.next_chunk();
    ASSERT_TRUE(chunk);
    const std::vector<int> ids = event_ids(*chunk);
    ASSERT_EQ(ids.size(), 256u);
    // 300 events less the 256 kept leaves 44 dropped, ids 1 to 44, so the oldest one left is 45.
    // Ids are not renumbered when old events fall out.
    EXPECT_EQ(ids.front(), 45);
    EXPECT_EQ(ids.back(), 300);
}

TEST_F(StreamableHttp, IdleStreamSendsKeepAliveComments) {
    // Short enough that two intervals pass quickly. The default of 20 s would make the test wait
    // too long.
    start({.keep_alive_interval = 150ms});
    const std::string id = open_session();
    Client stream(port());
    ASSERT_TRUE(stream.open_stream("/mcp", {{"mcp-session-id", id}}));
    // In an event stream, a line that starts with a colon is a comment: clients skip it, and since
    // it has no id it does not move the point a client resumes from.
    EXPECT_EQ(stream.next_chunk(), ": keep-alive\n\n");
    EXPECT_EQ(stream.next_chunk(), ": keep-alive\n\n");
}

TEST_F(StreamableHttp, StreamOfADeletedSessionLivesOnWithoutPushes) {
    start({.keep_alive_interval = 150ms});
    const std::string id = open_session();
    Client stream(port());
    ASSERT_TRUE(stream.open_stream("/mcp", {{"mcp-session-id", id}}));
    Client client(port());
    ASSERT_EQ(client.request("DELETE", "/mcp", "", {{"mcp-session-id", id}})->status, 204u);
    // push() reports false once the session is gone, even though the stream that belonged to it is
    // still connected.
    EXPECT_FALSE(m_sessions->push(id, McpMethod::NotificationsMessage, json::JsonValue::object()));
    // The next chunk is a keep-alive: the connection is still served, and the refused push left
    // nothing on it.
    EXPECT_EQ(stream.next_chunk(), ": keep-alive\n\n");
}

TEST_F(StreamableHttp, ClientThatLeavesDetachesAtOnce) {
    const std::string id = open_session();
    {
        Client stream(port());
        ASSERT_EQ(stream.open_stream("/mcp", {{"mcp-session-id", id}})->status, 200u);
        stream.close();
    }
    // No push and no keep-alive is due (20 s), yet the next GET attaches.
    bool attached = false;
    // Up to 200 tries 10 ms apart, about two seconds of waiting. That is well below the 20 s after
    // which a failed keep-alive write would reveal the lost client, so success means that the
    // close itself was noticed.
    for (int i = 0; i < 200 && !attached; ++i) {
        Client again(port());
        auto head = again.open_stream("/mcp", {{"mcp-session-id", id}});
        ASSERT_TRUE(head);
        attached = head->status == 200;
        if (!attached) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(attached);
}

TEST_F(StreamableHttp, BodyLimitIs4MiB) {
    const std::string id = open_session();
    const std::string frame = R"({"jsonrpc":"2.0","id":1,"result":{}})";
    // Spaces after the value are legal JSON, so the frame can be padded to exactly the limit and
    // still decode. A response frame needs no session and gets 202, so the status depends on the
    // size alone.
    const std::string at_limit = frame + std::string(mcp::k_max_http_body_bytes - frame.size(), ' ');
    auto accepted = post(at_limit);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->status, 202u);

    // One byte more than the body just accepted, which pins the limit as inclusive.
    auto refused = post(at_limit + " ");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 413u);
    EXPECT_EQ(refused->body, "");
}

TEST_F(StreamableHttp, OversizedBodyIsRefusedFromItsDeclaredLength) {
    // The body is never sent: the answer must come from the head alone.
    Client client(port());
    ASSERT_TRUE(client.send_raw("POST /mcp HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000000\r\n\r\n"));
    auto reply = client.read_reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 413u);
    // The connection has to end here: the announced body was not read, so whatever came next could
    // not be told apart from it.
    EXPECT_TRUE(client.closed_by_server());
}

TEST_F(StreamableHttp, OversizedChunkedBodyIsRefused) {
    Client client(port());
    // 1 MiB. Four pieces only reach the limit of 4 MiB, and the fifth passes it. With chunks no
    // total is announced, so the server has to count as they arrive.
    const std::size_t piece = 1 << 20;
    std::string request = "POST /mcp HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
    ASSERT_TRUE(client.send_raw(request));
    // 5 MiB in 1 MiB chunks; the server may stop reading partway.
    for (int i = 0; i < 5; ++i) {
        char size[32];
        // Chunk sizes are written in hex, so each piece is announced as "100000".
        std::snprintf(size, sizeof size, "%zx\r\n", piece);
        // A failed send is no failure of the test: the server may have answered and closed before
        // everything was sent. The 413 read below is what counts.
        if (!client.send_raw(size + std::string(piece, ' ') + "\r\n")) break;
    }
    client.send_raw("0\r\n\r\n");
    auto reply = client.read_reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 413u);
}

TEST_F(StreamableHttp, BrokenChunkedFramingIs400) {
    Client client(port());
    // "zz" stands where a hex chunk size belongs, so the framing itself is broken and the {} after
    // it is never taken as a body.
    ASSERT_TRUE(client.send_raw("POST /mcp HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n0\r\n\r\n"));
    auto reply = client.read_reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 400u);
}

// Bodies being read count against the bytes that may wait before their
// calls are admitted, each three times over: the text, and the parser's
// buffer and the value that decoding it holds. Past the limit a request is
// refused from its head, while the bodies admitted are still arriving,
// however many come; and every way an admitted body ends gives its bytes
// back.
TEST_F(StreamableHttp, BodiesBeingReadCountAgainstTheWaitingLimit) {
    // The numbers are tuned together: a body of 28,000 bytes is charged 84,000, and 524,288 /
    // 84,000 gives six that fit. They hold 504,000 and leave 20,288, too little for a seventh.
    // Changing one constant can change what the loops below prove.
    constexpr std::size_t k_limit = 512 * 1024, k_body = 28'000, k_held = 3 * k_body;
    const mcp::WorkerPool::Options pool{.threads = 4, .long_run_limits = {.waiting_bytes = k_limit}};
    start({}, std::nullopt, pool);
    const std::string frame = R"({"jsonrpc":"2.0","id":1,"result":{}})";
    const std::string body = frame + std::string(k_body - frame.size(), ' ');
    const std::string head = "POST /mcp HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(k_body) + "\r\n\r\n";
    const std::string chunked_head = "POST /mcp HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
    const std::string refusal =
        "request refused: the requests being read and the runs waiting for their turn would hold more than 512 KiB "
        "(the limit for all sessions together) — its body was not read. Send it again once a run has ended.";

    // Six bodies fit; each is admitted and left half sent.
    const std::size_t fit = k_limit / k_held;
    std::vector<Client> admitted;
    for (std::size_t i = 0; i < fit; ++i) {
        admitted.emplace_back(port());
        // Half a body keeps the server reading, so its charge stays in place for as long as the
        // test needs it.
        ASSERT_TRUE(admitted.back().send_raw(head + body.substr(0, k_body / 2)));
        // Waits until this charge shows before the next client starts. Without that, the late
        // requests could arrive before the limit is used up and be admitted.
        ASSERT_EQ(m_server->waiting_bytes_once((i + 1) * k_held), (i + 1) * k_held);
    }
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        Client late(port());
        // Even rounds declare 28,000 bytes; odd rounds are chunked and have announced a chunk of
        // only 16 bytes (hex 10). With 20,288 bytes left both must be refused, so a chunked
        // request cannot slip in by naming a small first chunk.
        ASSERT_TRUE(late.send_raw(i % 2 == 0 ? head + body.substr(0, 100) : chunked_head + "10\r\n"));
        auto reply = late.read_reply();
        ASSERT_TRUE(reply);
        // 503 and not 413: the body is within the size limit, and the same request can succeed
        // later, as the text tells the client.
        EXPECT_EQ(reply->status, 503u);
        EXPECT_EQ(reply->header("content-type"), "text/plain; charset=utf-8");
        EXPECT_EQ(reply->body, refusal);
        EXPECT_TRUE(late.closed_by_server());
    }
    // Forty refusals must leave the total where it was, at 504,000. A charge that was made and not
    // returned for a refused request would show here.
    EXPECT_EQ(m_server->workers().waiting_bytes(), fit * k_held);

    // Read whole and answered, or its client gone: either way the bytes
    // come back.
    std::size_t charged = fit * k_held;
    for (std::size_t i = 0; i < fit; ++i) {
        SCOPED_TRACE(i);
        // Even clients send the other half and get their answer; odd ones disconnect halfway. The
        // total must fall by 84,000 after each, from 504,000 to 420,000 and so on down to 0.
        if (i % 2 == 0) {
            ASSERT_TRUE(admitted[i].send_raw(body.substr(k_body / 2)));
            auto reply = admitted[i].read_reply();
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->status, 202u);
        } else {
            admitted[i].close();
        }
        charged -= k_held;
        EXPECT_EQ(m_server->waiting_bytes_once(charged), charged);
    }

    // Chunked bodies are charged as they arrive, and given back whole or
    // broken.
    std::string chunks;
    // 28,000 bytes make seven chunks: six of 4096 and a last one of 3424.
    for (std::size_t at = 0; at < body.size(); at += 4096) {
        const std::string piece = body.substr(at, 4096);
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        chunks += size + piece + "\r\n";
    }
    Client whole(port());
    ASSERT_TRUE(whole.send_raw(chunked_head + chunks + "0\r\n\r\n"));
    auto reply = whole.read_reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 202u);
    Client broken(port());
    // The whole body arrives before the bad size line, so its bytes have been charged by the time
    // the request fails with 400. This is the error path that has to return them.
    ASSERT_TRUE(broken.send_raw(chunked_head + chunks + "zz\r\n"));
    reply = broken.read_reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 400u);
    EXPECT_EQ(m_server->waiting_bytes_once(0), 0u);

    // A body that stops arriving gives its bytes back when the connection
    // times out.
    start({.read_timeout = 1s}, std::nullopt, pool);
    Client stalled(port());
    ASSERT_TRUE(stalled.send_raw(head + body.substr(0, 100)));
    // The full 84,000 is charged although only 100 bytes were sent: with a declared length, the
    // charge follows the head and not what has arrived.
    ASSERT_EQ(m_server->waiting_bytes_once(k_held), k_held);
    EXPECT_TRUE(stalled.closed_by_server());
    EXPECT_EQ(m_server->waiting_bytes_once(0), 0u);
}

// A body is charged with what decoding it holds before any of it is read:
// one whose text alone would fit the waiting limit but whose decoding would
// not is refused unread, declared or chunked; one whose decoding fits is
// read and answered.
TEST_F(StreamableHttp, BodiesAreChargedWithWhatDecodingThemHolds) {
    constexpr std::size_t k_limit = 1024 * 1024;
    start({}, std::nullopt, {.threads = 4, .long_run_limits = {.waiting_bytes = k_limit}});
    struct Case {
        bool chunked;
        std::size_t bytes;
        unsigned status;
    };
    // The limit is 1,048,576. Three times 300,000 is 900,000 and fits; three times 400,000 is
    // 1,200,000 and does not, though the text alone would. The chunked rows show the same rule
    // without a declared length.
    const Case cases[] = {
        {false, 300'000, 202u},  // three times over still fits
        {false, 400'000, 503u},  // the text fits, not what decoding it holds
        {true, 20'000, 202u},
        {true, 400'000, 503u},
    };
    const std::string frame = R"({"jsonrpc":"2.0","id":1,"result":{}})";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.chunked ? "chunked " : "declared ") + std::to_string(c.bytes));
        const std::string body = frame + std::string(c.bytes - frame.size(), ' ');
        std::string request = "POST /mcp HTTP/1.1\r\nHost: x\r\n";
        if (c.chunked) {
            request += "Transfer-Encoding: chunked\r\n\r\n";
            for (std::size_t at = 0; at < body.size(); at += 4096) {
                const std::string piece = body.substr(at, 4096);
                char size[32];
                std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
                request += size + piece + "\r\n";
            }
            request += "0\r\n\r\n";
        } else {
            request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        }
        Client client(port());
        ASSERT_TRUE(client.send_raw(request));
        auto reply = client.read_reply();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        // Compares two truth values, so the refusal text must be there with a 503 and must be
        // absent with a 202.
        EXPECT_EQ(reply->body.starts_with("request refused: "), c.status == 503u);
        EXPECT_EQ(m_server->waiting_bytes_once(0), 0u);
    }
}

// A body of many small values decodes to many times its text: past a MiB,
// what its value holds is charged as it is built, and a body whose value
// would take the waiting bytes past their limit is refused once read, with
// a text that names the limit. Every charge is given back.
TEST_F(StreamableHttp, BodiesOfManySmallValuesAreChargedAsTheyDecode) {
    struct Case {
        std::size_t limit;
        std::size_t zeros;
        unsigned status;
    };
    // 150,000 zeros make a text of about 300,000 bytes. Three times that is some 900,000, still
    // under 1 MiB, so the body is admitted and read. Only the charge for its value, made while
    // decoding, can refuse it, which keeps this apart from the refusals tested above.
    const Case cases[] = {
        {1024 * 1024, 20'000, 202u},        // its value within a MiB: nothing more to charge
        {1024 * 1024, 150'000, 503u},       // 300 KB of text whose value holds several MiB
        {16 * 1024 * 1024, 150'000, 202u},  // the same, with room for it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.zeros) + " values within " + std::to_string(c.limit));
        // The limit belongs to the worker pool, so each row needs a server of its own.
        start({}, std::nullopt, {.threads = 4, .long_run_limits = {.waiting_bytes = c.limit}});
        std::string body = R"({"jsonrpc":"2.0","id":1,"result":[0)";
        for (std::size_t i = 1; i < c.zeros; ++i) body += ",0";
        body += "]}";
        Client client(port());
        ASSERT_TRUE(client.send_raw("POST /mcp HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) +
                                    "\r\n\r\n" + body));
        auto reply = client.read_reply();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        if (c.status == 503u) {
            // Unlike the refusal from the head, this text says that the body was read but not
            // decoded. "1 MiB" is written out because the one row that expects 503 has that limit;
            // a refused row with another limit would need another text.
            EXPECT_EQ(reply->body,
                      "request refused: the requests being read and the runs waiting for their turn would hold more "
                      "than 1 MiB (the limit for all sessions together) — its body was read but not decoded. Send it "
                      "again once a run has ended.");
        }
        EXPECT_EQ(m_server->waiting_bytes_once(0), 0u);
    }
}

TEST_F(StreamableHttp, SlowCallHoldsUpNoOtherConnection) {
    const std::string id = open_session();
    // The call returns only after release(), so it needs a thread of its own. The future keeps its
    // reply until the end of the test.
    auto blocked = std::async(std::launch::async, [&] { return post(k_block_call, {{"mcp-session-id", id}}); });
    // Waits up to 2.5 s for the handler to be running. Without this the requests below might be
    // served before the slow call began, and would prove nothing.
    for (int i = 0; i < 500 && m_gate->blocked() == 0; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(m_gate->blocked(), 1);

    // Accepts, requests and new sessions go on while the call runs.
    auto list = post(k_tools_list, {{"mcp-session-id", id}});
    ASSERT_TRUE(list);
    EXPECT_EQ(list->status, 200u);
    EXPECT_FALSE(open_session().empty());

    // Must come before get(), which waits for a reply that the handler gives only once it is
    // released.
    m_gate->release();
    auto answer = blocked.get();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, R"({"id":9,"jsonrpc":"2.0","result":{"released":true}})");
}

// One worker and one long-run thread. While a long call holds the long-run
// thread and another waits behind it, every other call is answered; the one
// waiting starts only after the first has ended.
TEST_F(StreamableHttp, LongCallsTakeTurnsWhileEveryOtherCallIsServed) {
    // With one thread of each kind there is no slack: a long call run on the worker would stop the
    // quick calls, and a quick call sent to the long-run thread would wait behind "hold".
    start({}, std::nullopt, {.threads = 1, .long_run_threads = 1});
    const std::string id = open_session();
    const Headers session{{"mcp-session-id", id}};
    auto held = std::async(std::launch::async, [&] { return post(long_run_call(9, "hold"), session); });
    for (int i = 0; i < 500 && m_gate->blocked() == 0; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(m_gate->blocked(), 1);
    auto queued = std::async(std::launch::async, [&] { return post(long_run_call(10, "run", "next"), session); });

    struct Quick {
        std::string body, answer;
    };
    const Quick quick[] = {
        {k_tools_list, R"({"id":2,"jsonrpc":"2.0","result":{"tools":[]}})"},
        {R"({"jsonrpc":"2.0","id":3,"method":"ping"})", R"({"id":3,"jsonrpc":"2.0","result":{}})"},
        {echo_call(4, "w"), R"({"id":4,"jsonrpc":"2.0","result":{"content":[{"text":"ok","type":"text"}]}})"},
    };
    // These run while "hold" still has its thread, since release() comes later. A quick call that
    // had to queue behind it would get no reply in time.
    for (const auto& call : quick) {
        SCOPED_TRACE(call.body);
        auto reply = post(call.body, session);
        ASSERT_TRUE(reply) << "not answered while the long-run lane was busy";
        EXPECT_EQ(reply->body, call.answer);
    }
    EXPECT_FALSE(open_session().empty());
    // Only the first long call has started. An entry for "next" here would mean that the two ran
    // at once.
    EXPECT_EQ(m_gate->long_runs(), (std::vector<std::string>{"hold began"}));

    m_gate->release();
    auto first = held.get();
    auto second = queued.get();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->body, R"({"id":9,"jsonrpc":"2.0","result":{"released":true}})");
    EXPECT_EQ(second->body, R"({"id":10,"jsonrpc":"2.0","result":{"ran":true}})");
    // The log fixes the order: "run next" comes after "hold ended", so the thread was handed over
    // and not shared.
    EXPECT_EQ(m_gate->long_runs(), (std::vector<std::string>{"hold began", "hold ended", "run next"}));
}

TEST_F(StreamableHttp, PersistentConnectionServesRequestsInTurn) {
    const std::string id = open_session();
    Client client(port());
    // One Client serves all twenty rounds, unlike post(), so each reply has to leave the
    // connection fit for the next request.
    for (int i = 0; i < 20; ++i) {
        auto reply = client.request("POST", "/mcp", k_tools_list, {{"mcp-session-id", id}});
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200u);
    }
}

TEST_F(StreamableHttp, HostileClientsAreCutOffAlone) {
    // The timeout is what ends clients that stop sending. At 300 ms it stays well inside the 5 s
    // that each case waits for the close.
    start({.read_timeout = 300ms});
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The first three are valid so far but never finished, so only the timeout can end them. The
    // bad request line and the 64 KiB header are complete and have to be turned down for what they
    // contain.
    const std::vector<Case> cases = {
        {"idle connection", ""},
        {"partial head (slowloris)", "POST /mcp HTTP/1.1\r\nHost: x\r\nX-Slow: "},
        {"partial body", "POST /mcp HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{\"jsonrpc\""},
        {"garbage", "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03"},
        {"bad request line", "GET\r\n\r\n"},
        {"oversized head", "GET /mcp HTTP/1.1\r\nX: " + std::string(64 * 1024, 'a') + "\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Client hostile(port());
        // The result is not checked, since the server may close while the bytes are still being
        // sent.
        if (!c.bytes.empty()) hostile.send_raw(c.bytes);
        EXPECT_TRUE(hostile.closed_by_server(5s));
        // Others are still served.
        auto reply = post(initialize_body());
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200u);
    }
}

TEST_F(StreamableHttp, ThousandsOfIdleConnectionsAreServedAndClosed) {
    start({.read_timeout = 2s});
    // Each connection costs a descriptor on both ends, in this one process.
    const std::size_t count = std::min<std::size_t>(3000, (raise_descriptor_limit() - 200) / 2);
    std::vector<RawConnection> idle;
    for (std::size_t i = 0; i < count; ++i) idle.emplace_back(port());
    // Sent while the idle connections are still held by the test, so it shows that they do not use
    // up what a working client needs.
    auto reply = post(initialize_body());
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200u);
    std::size_t closed = 0;
    // Checked one after another, but the timeouts run side by side in the server, so the waits do
    // not add up to 2 s for each connection.
    for (auto& c : idle) closed += c.closed_by_server(10s) ? 1 : 0;
    EXPECT_EQ(closed, count);
}

TEST_F(StreamableHttp, RunningOutOfDescriptorsDoesNotEndTheServer) {
    start({.read_timeout = 1s});
    const rlimit saved = descriptor_limit();
    rlimit tight = saved;
    // Client and server ends come out of the same 64 spare descriptors, so the flood uses them up
    // long before its 200 connections. Only the soft limit is lowered; the hard one stays, which
    // lets the saved value be set again.
    tight.rlim_cur = open_descriptors() + 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    std::vector<RawConnection> flood;
    for (int i = 0; i < 200; ++i) {
        RawConnection c(port());
        // The test itself can run out of descriptors first. That ends the flood but not the test,
        // as the limit has then been reached anyway.
        if (!c.connected()) break;
        flood.push_back(std::move(c));
    }
    // Give the accept loop time to hit the limit.
    std::this_thread::sleep_for(300ms);
    // Closing the flood frees descriptors for the request below. The limit is then put back for
    // the whole process, so later tests in this binary are not run under the tight one.
    flood.clear();
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    std::optional<Reply> reply;
    // Tries for about five seconds, since the server may need a moment to start accepting again.
    // What matters is that it recovers, not that the first request succeeds.
    for (int i = 0; i < 50 && !reply; ++i) {
        reply = post(initialize_body());
        if (!reply) std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200u);
}

// The descriptors of this process whose socket is bound to `port` on the
// server's side: the listener and every connection it accepted (a client's
// own socket has another local port). Each with whether it is close-on-exec.
std::vector<bool> server_sockets_close_on_exec(std::uint16_t port) {
    std::vector<bool> found;
    // Linux lists a process's open descriptors here, one entry for each, named by its number.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        struct stat info {};
        // Skips files and pipes, and also the descriptor that the directory walk itself holds open
        // and may list.
        if (::fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) continue;
        sockaddr_in local{};
        socklen_t length = sizeof local;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_family != AF_INET ||
            ntohs(local.sin_port) != port)
            continue;
        // A failed query is recorded as false below, so it fails the comparison instead of passing
        // unnoticed.
        const int flags = ::fcntl(fd, F_GETFD);
        found.push_back(flags >= 0 && (flags & FD_CLOEXEC) != 0);
    }
    return found;
}

// A command that the application starts must not inherit the server's port
// or its clients' connections: both are close-on-exec from their creation.
TEST_F(StreamableHttp, ListenerAndConnectionsAreCloseOnExec) {
    // Both clients must live until the count is taken: once one is gone, the server closes its end
    // and fewer sockets are found.
    Client first(port()), second(port());
    for (Client* client : {&first, &second}) {
        // A reply proves that the server has accepted the connection. Connecting alone would not,
        // as a connection can wait in the listener's queue without a descriptor on the server's
        // side.
        auto reply = client->request("POST", "/mcp", initialize_body());
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->status, 200u);
    }
    // The listener and the two kept-alive connections.
    EXPECT_EQ(server_sockets_close_on_exec(port()), std::vector<bool>(3, true));
}

// Stands outside the fixture because it runs two servers on one address. The first is a
// TestServer; the second is started by hand on a local io_context, so that its outcome can be
// read.
TEST(StreamableHttpBind, AddressInUseEndsTheServer) {
    auto sessions = mcp::SessionTable::create();
    auto gate = std::make_shared<FakeGate>(sessions);
    auto auth = std::make_shared<TokenAuth>();
    auto serve = [&](asio::any_io_executor ex, mcp::SocketAddress address, mcp::WorkerPool& workers, mcp::HttpOptions opts) {
        return mcp::serve_streamable_http(ex, address, gate, test_config(), auth, sessions, workers, opts);
    };
    TestServer first(serve, {});

    asio::io_context io;
    auto workers = mcp::WorkerPool::create({.threads = 1});
    // Stays empty while the second server runs. It is filled only when serving ends, so a server
    // that managed to bind would be caught by the check for an outcome.
    std::optional<mcp::ServeError> outcome;
    const auto address = first.address();
    asio::co_spawn(io,
                   keep_outcome(mcp::serve_streamable_http(io.get_executor(), address, gate, test_config(), auth, sessions,
                                                           **workers, {}),
                                outcome),
                   asio::detached);
    // Nothing of the second server runs before this call. It returns as soon as no work is left,
    // so the five seconds are spent only if the server does not end.
    io.run_for(5s);
    ASSERT_TRUE(outcome);
    // The text names the address with the port the first server was given, and ends with the
    // system's own wording for a port in use.
    EXPECT_EQ(outcome->diagnostic(), "Transport(Transport { reason: \"bind 127.0.0.1:" + std::to_string(address.port) +
                                         ": Address already in use\" })");
}

}  // namespace
