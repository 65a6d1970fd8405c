#pragma once
// StdioTransport: MCP frames over the process's standard streams, one
// JSON-RPC message per line each way.
//
// Input is read by a dedicated thread: standard input may be a regular file
// or a terminal, which the I/O threads cannot poll. The thread reads ahead
// through an 8,192-byte buffer into a small bounded queue of lines, so a
// pipelining client finds its next line already waiting. A line longer than
// k_max_frame_bytes is never buffered whole: the rest of it is skipped up to
// its line feed, and the transport answers it with MalformedFrame (carrying
// the line's identifier when it could be read, else a null one) and goes on
// with the next line, so one over-long message does not end the session.
// A message naming a method outside the library's table is handled the same
// way: a request is answered with UnknownMethod, a notification is dropped,
// and neither reaches the session loop. Any other line that does not decode
// (not JSON, not a JSON-RPC message) is a receive failure, which ends the
// session.
//
// Output is written straight to the descriptor, one whole line per frame,
// from the task that sends. There is one session per process on these
// streams and it waits for each answer to be written before it reads on, so
// there is nothing else that a full output pipe could hold up.
//
// Writing to a closed output raises SIGPIPE, which ends the process unless
// the program handles that signal; the `serve` command does, so such a write
// fails with EPIPE instead.

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "mcp/frame.hpp"
#include "mcp/handler.hpp"
#include "mcp/session.hpp"
#include "mcp/wire_error.hpp"

namespace mcp {

class StdioTransport final : public FrameTransport {
public:
    // Over standard input and standard output.
    static std::expected<std::unique_ptr<StdioTransport>, McpWireError> create();
    // Over other descriptors (tests use pipes). The transport reads from its
    // own duplicate of `input_fd`, which the reader thread closes when the
    // input ends; `output_fd` stays the caller's and must stay open for the
    // transport's life. Fails only when the duplicate or the thread cannot
    // be made.
    static std::expected<std::unique_ptr<StdioTransport>, McpWireError> create(int input_fd, int output_fd);

    // Leaves the reader thread to end on its own: it may be blocked reading
    // from a client that keeps its end open, and nothing can interrupt that.
    ~StdioTransport() override;
    StdioTransport(const StdioTransport&) = delete;
    StdioTransport& operator=(const StdioTransport&) = delete;

    // The next non-blank line decoded into a frame, a receive failure, or
    // end of input (final: later calls report it again without reading).
    // Trailing carriage returns and line feeds are removed before decoding;
    // nothing else is. A line past the frame limit, and a request for an
    // unknown method, are answered on the way and not reported, as a
    // notification of an unknown method is not; should such an answer fail
    // to be written, its failure is the receive failure.
    boost::asio::awaitable<Received> recv() override;

    // Writes the frame as one line. After the end of input: "transport
    // closed", and nothing is written.
    boost::asio::awaitable<std::expected<void, McpWireError>> send(Frame frame) override;

    // Nobody is authenticated on the standard streams.
    std::optional<CallerIdentity> identity() const override { return std::nullopt; }

    struct Reader;  // state shared with the reader thread

private:
    StdioTransport(std::shared_ptr<Reader> reader, int output_fd);

    // Writes `text` and a line feed, as many writes as it takes.
    std::expected<void, McpWireError> write_line(std::string text);

    std::shared_ptr<Reader> m_reader;
    int m_output_fd;
    std::string m_line;  // the line being decoded; its room is kept from one line to the next
    bool m_closed = false;
};

}  // namespace mcp
