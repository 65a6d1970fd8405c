#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "mcp/frame.hpp"
#include "mcp/stdio_transport.hpp"

namespace {

using mcp::McpWireError;

// Runs one transport operation to its end on a context of its own.
template <class T>
T run(boost::asio::awaitable<T> operation) {
    boost::asio::io_context io;
    auto future = boost::asio::co_spawn(io, std::move(operation), boost::asio::use_future);
    io.run();
    return future.get();
}

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// "frame <compact JSON>", "end", or "error <diagnostic>".
std::string describe(const mcp::Received& received) {
    if (!received) return "error " + received.error().diagnostic();
    if (!*received) return "end";
    return "frame " + mcp::encode_frame(**received);
}

// Writes to a pipe whose reader is gone fail instead of ending the test
// binary, as they do under `serve`.
const bool k_sigpipe_ignored = [] {
    ::signal(SIGPIPE, SIG_IGN);
    return true;
}();

// A transport between two pipes: the test plays the client, writing its
// input and reading what the transport sends.
class StdioWire {
public:
    enum class Then { Close, KeepOpen };

    StdioWire() {
        EXPECT_EQ(::pipe2(m_in.data(), O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(m_out.data(), O_CLOEXEC), 0);
        auto transport = mcp::StdioTransport::create(m_in[0], m_out[1]);
        EXPECT_TRUE(transport);
        if (transport) m_transport = std::move(*transport);
        // The transport reads from its own duplicate.
        close_fd(m_in[0]);
    }

    ~StdioWire() {
        // Releasing the transport stops its reader, so a feeder still
        // writing fails instead of blocking.
        m_transport.reset();
        join_feeder();
        close_fd(m_in[1]);
        close_fd(m_out[0]);
        close_fd(m_out[1]);
    }

    // Writes the client's bytes from a thread of its own (input larger than
    // the pipe would block the test otherwise), then ends the input or not.
    void feed(std::string bytes, Then then = Then::Close) {
        join_feeder();
        int fd = then == Then::Close ? std::exchange(m_in[1], -1) : m_in[1];
        m_feeder = std::thread([fd, bytes = std::move(bytes), then] {
            write_all(fd, bytes);
            if (then == Then::Close) ::close(fd);
        });
    }

    mcp::Received recv() { return run(m_transport->recv()); }
    std::expected<void, McpWireError> send(mcp::Frame frame) { return run(m_transport->send(std::move(frame))); }

    // Everything the transport wrote (the transport is released first).
    std::string sent() {
        m_transport.reset();
        close_fd(m_out[1]);
        std::string out;
        char buffer[4096];
        for (ssize_t n; (n = ::read(m_out[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
        return out;
    }

    // The client stops reading the transport's output.
    void close_client_reader() { close_fd(m_out[0]); }

private:
    static void close_fd(int& fd) {
        if (fd >= 0) ::close(std::exchange(fd, -1));
    }
    void join_feeder() {
        if (m_feeder.joinable()) m_feeder.join();
    }

    std::array<int, 2> m_in{-1, -1};
    std::array<int, 2> m_out{-1, -1};
    std::unique_ptr<mcp::StdioTransport> m_transport;
    std::thread m_feeder;
};

const std::string k_ping = R"({"jsonrpc":"2.0","id":7,"method":"ping"})";
const std::string k_ping_frame = "frame " + mcp::encode_frame(*mcp::decode_frame(k_ping));

// What successive receives report for one complete input.
std::vector<std::string> receive_all(const std::string& input, std::size_t receives) {
    StdioWire wire;
    wire.feed(input);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < receives; ++i) out.push_back(describe(wire.recv()));
    return out;
}

TEST(StdioTransport, LinesAndTheirEndings) {
    const std::string malformed = "error MalformedFrame";
    struct Row {
        std::string name;
        std::string input;
        std::vector<std::string> expected;
    };
    const std::vector<Row> rows = {
        {"line feed", k_ping + "\n", {k_ping_frame, "end", "end"}},
        {"carriage return and line feed", k_ping + "\r\n", {k_ping_frame, "end"}},
        {"several breaks in any mix", k_ping + "\r\r\n\r\n\n", {k_ping_frame, "end"}},
        {"blank and carriage-return-only lines skipped", "\n\r\n\r\r\n\n" + k_ping + "\n\n", {k_ping_frame, "end"}},
        {"a line of spaces reaches the decoder", "   \n" + k_ping + "\n", {malformed, k_ping_frame, "end"}},
        {"blanks around the JSON text stay", "  " + k_ping + " \t \r\n", {k_ping_frame, "end"}},
        {"last line without a line feed", k_ping, {k_ping_frame, "end", "end", "end"}},
        {"not JSON", "hello\n" + k_ping + "\n", {malformed, k_ping_frame, "end"}},
        {"not UTF-8", "{\"x\":\"\xff\"}\n" + k_ping + "\n",
         {R"(error Transport { reason: "read_line: stream did not contain valid UTF-8" })", k_ping_frame, "end"}},
        {"empty input", "", {"end", "end"}},
        {"only blank lines", "\n\r\n\n", {"end"}},
        {"two frames in order", k_ping + "\n" + R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n",
         {k_ping_frame, R"(frame {"jsonrpc":"2.0","method":"notifications/initialized","params":null})", "end"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(receive_all(row.input, row.expected.size()), row.expected);
    }
}

// A ping whose whole line (without its line break) is exactly `bytes` long.
std::string ping_of_length(std::size_t bytes) {
    const std::string head = R"({"jsonrpc":"2.0","id":7,"method":"ping","params":{"pad":")";
    const std::string tail = R"("}})";
    return head + std::string(bytes - head.size() - tail.size(), 'x') + tail;
}

// What the transport answers by itself to a line past the frame limit.
std::string refusal_line(const std::string& id) {
    return R"({"error":{"code":-32700,"data":{"kind":"MalformedFrame"},"message":"malformed frame"},"id":)" + id +
           R"(,"jsonrpc":"2.0"})" "\n";
}

// Lines fed to the transport, the frames received from them and what the
// transport wrote back by itself on the way.
struct AnsweredRow {
    std::string name;
    std::string input;
    std::vector<std::string> expected;
    std::string answered = "";  // what the transport wrote
};

void check_answered_rows(const std::vector<AnsweredRow>& rows) {
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        StdioWire wire;
        wire.feed(row.input);
        std::vector<std::string> received;
        for (std::size_t i = 0; i < row.expected.size(); ++i) received.push_back(describe(wire.recv()));
        EXPECT_EQ(received, row.expected);
        EXPECT_EQ(wire.sent(), row.answered);
    }
}

TEST(StdioTransport, LongLines) {
    const std::size_t max = mcp::k_max_frame_bytes;
    const std::string longest = ping_of_length(max);
    const std::string longest_frame = "frame " + mcp::encode_frame(*mcp::decode_frame(longest));
    // A request whose "id" comes after a large "params", as some clients
    // write it.
    const std::string id_last = R"({"jsonrpc":"2.0","method":"ping","params":{"pad":")" + std::string(max, 'x') +
                                R"(","nested":[{"id":1},"\"id\":2"]},"id":"late"})";
    const std::vector<AnsweredRow> rows = {
        {"exactly the limit", longest + "\n", {longest_frame, "end"}},
        {"the limit, then carriage returns", longest + "\r\r\r\n" + k_ping + "\n", {longest_frame, k_ping_frame, "end"}},
        // Over the limit: answered with the line's own id, the rest of the
        // line skipped, and the next line read as a line of its own.
        {"one byte over", ping_of_length(max + 1) + "\n" + k_ping + "\n", {k_ping_frame, "end"}, refusal_line("7")},
        {"over by carriage returns inside", longest + "\r\rx\n" + k_ping + "\n", {k_ping_frame, "end"},
         refusal_line("7")},
        {"the id after the large member", id_last + "\n" + k_ping + "\n", {k_ping_frame, "end"}, refusal_line(R"("late")")},
        {"far over, with line feeds only after it", std::string(3 * max, '[') + "\n" + k_ping + "\n",
         {k_ping_frame, "end"}, refusal_line("null")},
        {"two in a row", ping_of_length(max + 1) + "\n" + id_last + "\n", {"end"},
         refusal_line("7") + refusal_line(R"("late")")},
        {"over, then the end of input", std::string(max + 10, ' '), {"end"}, refusal_line("null")},
    };
    check_answered_rows(rows);
}

// A method outside the library's table: a request is answered on the way
// with UnknownMethod and its own id, a notification is dropped, and the next
// line is read either way. Only an id that cannot be read makes it a receive
// failure.
TEST(StdioTransport, UnknownMethods) {
    auto unknown_answer = [](const std::string& id, const std::string& name) {
        return R"({"error":{"code":-32601,"data":{"kind":"UnknownMethod","name":")" + name +
               R"("},"message":"unknown method: \")" + name + R"(\""},"id":)" + id + R"(,"jsonrpc":"2.0"})" "\n";
    };
    const std::vector<AnsweredRow> rows = {
        {"a request", R"({"jsonrpc":"2.0","id":1,"method":"completion/complete","params":{}})" "\n" + k_ping + "\n",
         {k_ping_frame, "end"}, unknown_answer("1", "completion/complete")},
        {"a notification", R"({"jsonrpc":"2.0","method":"notifications/roots/list_changed"})" "\n" + k_ping + "\n",
         {k_ping_frame, "end"}, ""},
        {"a notification with a null id", R"({"jsonrpc":"2.0","id":null,"method":"x"})" "\n" + k_ping + "\n",
         {k_ping_frame, "end"}, ""},
        {"several in a row, the last without a line feed",
         R"({"jsonrpc":"2.0","id":"a","method":"notifications/x"})" "\n"
         R"({"jsonrpc":"2.0","method":"notifications/y"})" "\n"
         R"({"jsonrpc":"2.0","id":2,"method":"resources/templates/list"})",
         {"end"}, unknown_answer(R"("a")", "notifications/x") + unknown_answer("2", "resources/templates/list")},
        {"an id that cannot be read", R"({"jsonrpc":"2.0","id":[1],"method":"nope"})" "\n" + k_ping + "\n",
         {R"(error UnknownMethod { name: "nope" })", k_ping_frame, "end"}, ""},
    };
    check_answered_rows(rows);
}

// What the transport answers on the way (a line past the frame limit, a
// request for an unknown method) fails to be written: that receive fails,
// and the next reads on.
TEST(StdioTransport, AFailedAnswerOnTheWayIsTheReceiveFailure) {
    ASSERT_TRUE(k_sigpipe_ignored);
    for (const std::string& line :
         {ping_of_length(mcp::k_max_frame_bytes + 1), std::string(R"({"jsonrpc":"2.0","id":3,"method":"nope"})")}) {
        SCOPED_TRACE(line.substr(0, 60));
        StdioWire wire;
        wire.close_client_reader();
        wire.feed(line + "\n" + k_ping + "\n");
        EXPECT_EQ(describe(wire.recv()), R"x(error Transport { reason: "write_all: Broken pipe (os error 32)" })x");
        EXPECT_EQ(describe(wire.recv()), k_ping_frame);
    }
}

TEST(StdioTransport, WaitsForInputThatComesLater) {
    // The first line comes only after the receive has started waiting; the
    // input stays open after it.
    StdioWire wire;
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        wire.feed(k_ping + "\n", StdioWire::Then::KeepOpen);
    });
    EXPECT_EQ(describe(wire.recv()), k_ping_frame);
    late.join();
    wire.feed(k_ping);
    EXPECT_EQ(describe(wire.recv()), k_ping_frame);
    EXPECT_EQ(describe(wire.recv()), "end");
}

TEST(StdioTransport, ManyPipelinedLinesArriveInOrder) {
    std::string input;
    const int count = 2000;
    for (int i = 0; i < count; ++i) input += R"({"jsonrpc":"2.0","id":)" + std::to_string(i) + R"(,"method":"ping"})" "\n";
    StdioWire wire;
    wire.feed(input);
    for (int i = 0; i < count; ++i) {
        auto received = wire.recv();
        ASSERT_TRUE(received && *received) << i;
        const auto& request = std::get<mcp::Frame::Request>((*received)->body);
        ASSERT_EQ(request.id, mcp::RequestId(std::int64_t{i}));
    }
    EXPECT_EQ(describe(wire.recv()), "end");
}

TEST(StdioTransport, SendWritesOneLinePerFrame) {
    StdioWire wire;
    mcp::Frame first = mcp::Frame::Response{mcp::RequestId(std::int64_t{1}), json::JsonValue{{"text", "two\nlines"}}};
    mcp::Frame second = mcp::Frame::Response{mcp::RequestId(std::string("b")),
                                             std::unexpected(McpWireError::unknown_method("ping"))};
    ASSERT_TRUE(wire.send(first));
    ASSERT_TRUE(wire.send(second));
    EXPECT_EQ(wire.sent(), mcp::encode_frame(first) + "\n" + mcp::encode_frame(second) + "\n");
    EXPECT_EQ(mcp::encode_frame(first), R"({"id":1,"jsonrpc":"2.0","result":{"text":"two\nlines"}})");
}

TEST(StdioTransport, SendAfterTheEndOfInputWritesNothing) {
    StdioWire wire;
    wire.feed("");
    EXPECT_EQ(describe(wire.recv()), "end");
    auto sent = wire.send(mcp::Frame::Notification{mcp::McpMethod::Ping, nullptr});
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error(), McpWireError::transport("transport closed"));
    EXPECT_EQ(wire.sent(), "");
}

TEST(StdioTransport, SendToAClosedOutputFails) {
    ASSERT_TRUE(k_sigpipe_ignored);
    StdioWire wire;
    wire.close_client_reader();
    auto sent = wire.send(mcp::Frame::Notification{mcp::McpMethod::Ping, nullptr});
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error(), McpWireError::transport("write_all: Broken pipe (os error 32)"));
}

TEST(StdioTransport, ReadFailuresAreReportedEachTime) {
    // Reading a directory fails at once and every time.
    int dir = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    auto transport = mcp::StdioTransport::create(dir, out[1]);
    ::close(dir);
    ASSERT_TRUE(transport);
    const std::string failure = R"#(error Transport { reason: "read_line: Is a directory (os error 21)" })#";
    EXPECT_EQ(describe(run((*transport)->recv())), failure);
    EXPECT_EQ(describe(run((*transport)->recv())), failure);
    // A read failure does not close the transport.
    EXPECT_TRUE(run((*transport)->send(mcp::Frame::Notification{mcp::McpMethod::Ping, nullptr})));
    transport->reset();
    ::close(out[0]);
    ::close(out[1]);
}

TEST(StdioTransport, CreateRefusesABadDescriptor) {
    auto transport = mcp::StdioTransport::create(-1, 1);
    ASSERT_FALSE(transport);
    EXPECT_EQ(transport.error(), McpWireError::transport("stdin: Bad file descriptor (os error 9)"));
}

TEST(StdioTransport, HasNoIdentity) {
    // Through the interface the session loop uses.
    int in[2], out[2];
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    auto transport = mcp::StdioTransport::create(in[0], out[1]);
    ASSERT_TRUE(transport);
    const mcp::FrameTransport& base = **transport;
    EXPECT_EQ(base.identity(), std::nullopt);
    transport->reset();
    for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
}

}  // namespace
