// The standard-stream transport. The reader thread turns the input into a
// queue of chunks (a line, an over-long line, a read failure, the end); the
// session's task takes them one at a time and decodes them, and answers an
// over-long line itself.

#include "mcp/stdio_transport.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "json/text.hpp"
#include "request_id_scan.hpp"

namespace mcp {
namespace {

// Bytes taken from the input per read.
constexpr std::size_t k_read_buffer_bytes = 8192;
// Room a fresh line buffer starts with.
constexpr std::size_t k_line_reserve_bytes = 4096;
// The read-ahead stops when this many chunks wait, or when the waiting lines
// hold more than one maximal frame: memory stays bounded whatever the client
// sends, and a pipelining client still never waits for a read. A stopped
// reader resumes only once the queue is down to half of either bound, so a
// full queue costs one wake-up per half queue, not one per line.
constexpr std::size_t k_max_queued_chunks = 64;
constexpr std::size_t k_max_queued_bytes = k_max_frame_bytes;
// Spent line buffers kept for reuse; larger ones are let go.
constexpr std::size_t k_max_spare_buffers = 4;
constexpr std::size_t k_max_spare_capacity = 64 * 1024;

std::string os_error_text(int error_number) {
    return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

struct Chunk {
    enum class Kind { Line, TooLong, Failed, End };
    Kind kind = Kind::End;
    std::string text;  // the line with its line feed removed, or the failure's reason
    std::optional<RequestId> id;  // TooLong: the line's identifier, when it could be read
};

}  // namespace

struct StdioTransport::Reader {
    explicit Reader(int fd_) : fd(fd_) {}

    const int fd;  // the reader's own descriptor; closed by the thread when it ends

    std::mutex mutex;  // guards everything below
    std::condition_variable space;  // signalled when the queue shrinks or the transport goes away
    std::deque<Chunk> queue;
    std::size_t queued_bytes = 0;
    // The session task's wake-up while it waits for a chunk; called at most
    // once, by the thread, outside the mutex.
    std::move_only_function<void()> waiter;
    std::vector<std::string> spare;
    bool reader_waiting = false;  // the thread waits on `space`
    bool abandoned = false;       // the transport is gone: the thread stops at its next chance

    bool full() const { return queue.size() >= k_max_queued_chunks || queued_bytes > k_max_queued_bytes; }
    bool drained() const { return queue.size() <= k_max_queued_chunks / 2 && queued_bytes <= k_max_queued_bytes / 2; }

    // Called by the thread with the mutex held: waits until `ready` or the
    // transport is gone; false for the latter.
    template <class Ready>
    bool wait_for_space(std::unique_lock<std::mutex>& lock, Ready ready) {
        reader_waiting = true;
        space.wait(lock, [&] { return abandoned || ready(); });
        reader_waiting = false;
        return !abandoned;
    }

    // Queues one chunk, waiting while the queue is full. False when the
    // transport has gone away meanwhile.
    bool push(Chunk chunk) {
        std::move_only_function<void()> wake;
        {
            std::unique_lock lock(mutex);
            if (abandoned) return false;
            if (full() && !wait_for_space(lock, [&] { return drained(); })) return false;
            queued_bytes += chunk.text.size();
            queue.push_back(std::move(chunk));
            wake = std::exchange(waiter, nullptr);
        }
        if (wake) wake();
        return true;
    }

    // A buffer for the next line, reused when one is spare.
    std::string fresh_buffer() {
        {
            std::lock_guard lock(mutex);
            if (!spare.empty()) {
                std::string buffer = std::move(spare.back());
                spare.pop_back();
                return buffer;
            }
        }
        std::string buffer;
        buffer.reserve(k_line_reserve_bytes);
        return buffer;
    }

    // Called by the session task. None when the queue is empty.
    std::optional<Chunk> try_take() {
        std::lock_guard lock(mutex);
        return take_locked();
    }

    std::optional<Chunk> take_locked() {
        if (queue.empty()) return std::nullopt;
        Chunk chunk = std::move(queue.front());
        queue.pop_front();
        queued_bytes -= chunk.text.size();
        if (reader_waiting && drained()) space.notify_one();
        return chunk;
    }

    void give_back(std::string buffer) {
        if (buffer.capacity() == 0 || buffer.capacity() > k_max_spare_capacity) return;
        buffer.clear();
        std::lock_guard lock(mutex);
        if (spare.size() < k_max_spare_buffers) spare.push_back(std::move(buffer));
    }

    // The thread's body: read until the end of input, or until the transport
    // is gone.
    void run() {
        char buffer[k_read_buffer_bytes];
        std::string line = fresh_buffer();
        bool skipping = false;  // the current line passed the frame limit: drop bytes up to its line feed
        // While skipping: what the dropped line says its identifier is.
        std::optional<detail::RequestIdScan> id_scan;

        // Adds a piece of the current line, keeping at most k_max_frame_bytes.
        // Carriage returns past the limit are dropped without overflowing:
        // they are removed before decoding anyway, so only other bytes can
        // make a line too long.
        auto append = [&](std::string_view piece) {
            if (skipping) {
                id_scan->feed(piece);
                return;
            }
            const std::size_t room = k_max_frame_bytes - line.size();
            if (piece.size() <= room) {
                line.append(piece);
                return;
            }
            line.append(piece.substr(0, room));
            if (piece.substr(room).find_first_not_of('\r') != std::string_view::npos) {
                skipping = true;
                id_scan.emplace();
                id_scan->feed(line);
                id_scan->feed(piece.substr(room));
                line.clear();
            }
        };
        // Ends the current line; false when the transport is gone.
        auto finish_line = [&]() -> bool {
            Chunk chunk;
            if (skipping) {
                chunk.kind = Chunk::Kind::TooLong;
                chunk.id = id_scan->id();
                id_scan.reset();
                skipping = false;
            } else {
                chunk.kind = Chunk::Kind::Line;
                chunk.text = std::exchange(line, fresh_buffer());
            }
            return push(std::move(chunk));
        };

        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR) continue;
                // A failure is reported once per receive; the next receive
                // reads again. Waiting for the queue to drain first keeps a
                // descriptor that fails at once from filling the queue.
                const int error_number = errno;
                if (!push(Chunk{Chunk::Kind::Failed, "read_line: " + os_error_text(error_number)})) break;
                std::unique_lock lock(mutex);
                if (!wait_for_space(lock, [&] { return queue.empty(); })) break;
                continue;
            }
            if (n == 0) {
                // A last line without its line feed still counts.
                if ((!line.empty() || skipping) && !finish_line()) break;
                push(Chunk{Chunk::Kind::End, {}});
                break;
            }
            std::string_view rest(buffer, static_cast<std::size_t>(n));
            bool gone = false;
            while (!rest.empty()) {
                const std::size_t newline = rest.find('\n');
                if (newline == std::string_view::npos) {
                    append(rest);
                    break;
                }
                append(rest.substr(0, newline));
                rest.remove_prefix(newline + 1);
                if (!finish_line()) {
                    gone = true;
                    break;
                }
            }
            if (gone) break;
        }
        ::close(fd);
    }
};

std::expected<std::unique_ptr<StdioTransport>, McpWireError> StdioTransport::create() {
    return create(STDIN_FILENO, STDOUT_FILENO);
}

std::expected<std::unique_ptr<StdioTransport>, McpWireError> StdioTransport::create(int input_fd, int output_fd) {
    const int own_fd = ::fcntl(input_fd, F_DUPFD_CLOEXEC, 0);
    if (own_fd < 0) return std::unexpected(McpWireError::transport("stdin: " + os_error_text(errno)));
    auto reader = std::make_shared<Reader>(own_fd);
    try {
        std::thread([reader] { reader->run(); }).detach();
    } catch (const std::system_error& e) {
        ::close(own_fd);
        return std::unexpected(McpWireError::transport(std::string("stdin reader thread: ") + e.what()));
    }
    return std::unique_ptr<StdioTransport>(new StdioTransport(std::move(reader), output_fd));
}

StdioTransport::StdioTransport(std::shared_ptr<Reader> reader, int output_fd)
    : m_reader(std::move(reader)), m_output_fd(output_fd) {
    m_line.reserve(k_line_reserve_bytes);
}

StdioTransport::~StdioTransport() {
    {
        std::lock_guard lock(m_reader->mutex);
        m_reader->abandoned = true;
    }
    m_reader->space.notify_all();
}

boost::asio::awaitable<Received> StdioTransport::recv() {
    namespace asio = boost::asio;
    for (;;) {
        if (m_closed) co_return Received(std::nullopt);

        std::optional<Chunk> chunk = m_reader->try_take();
        if (!chunk) {
            // Wait for the thread. The check is repeated under the mutex in
            // the initiation, so a chunk queued in between is not missed.
            Reader& reader = *m_reader;
            co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
                [&reader](auto handler) {
                    // Keep the caller's context from running out of work
                    // while it waits, and resume the caller there.
                    auto home = asio::prefer(asio::get_associated_executor(handler),
                                             asio::execution::outstanding_work.tracked);
                    std::unique_lock lock(reader.mutex);
                    if (!reader.queue.empty()) {
                        lock.unlock();
                        asio::post(home, std::move(handler));
                        return;
                    }
                    reader.waiter = [handler = std::move(handler), home = std::move(home)]() mutable {
                        asio::post(home, std::move(handler));
                    };
                },
                asio::use_awaitable);
            chunk = m_reader->try_take();
            if (!chunk) continue;
        }

        switch (chunk->kind) {
        case Chunk::Kind::End:
            m_closed = true;
            co_return Received(std::nullopt);
        case Chunk::Kind::Failed:
            co_return std::unexpected(McpWireError::transport(std::move(chunk->text)));
        case Chunk::Kind::TooLong: {
            // Answered here, and the session goes on: the line never reaches
            // the session loop, which would end on a frame it cannot read.
            auto answered = write_line(encode_error_answer(chunk->id, McpWireError::malformed_frame()));
            if (!answered) co_return std::unexpected(std::move(answered).error());
            continue;
        }
        case Chunk::Kind::Line:
            break;
        }

        // Keep the filled buffer, hand the spent one back for the thread.
        std::swap(m_line, chunk->text);
        m_reader->give_back(std::move(chunk->text));

        if (!json::is_valid_utf8(m_line))
            co_return std::unexpected(McpWireError::transport("read_line: stream did not contain valid UTF-8"));
        std::string_view text = m_line;
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
        if (text.empty()) continue;  // blank lines are never reported

        auto message = decode_message(text);
        if (!message) co_return std::unexpected(std::move(message).error());
        if (auto* unknown = std::get_if<UnknownMethodMessage>(&*message)) {
            // A method this library does not know, from a client that may
            // well send it (a notification its capabilities announced):
            // answered here as JSON-RPC answers it, and the session goes on.
            if (!unknown->id) continue;
            const Frame answer = Frame::Response{std::move(*unknown->id),
                                                 std::unexpected(unknown_method_error(unknown->name))};
            auto answered = write_line(encode_frame(answer));
            if (!answered) co_return std::unexpected(std::move(answered).error());
            continue;
        }
        co_return Received(std::get<Frame>(std::move(*message)));
    }
}

boost::asio::awaitable<std::expected<void, McpWireError>> StdioTransport::send(Frame frame) {
    if (m_closed) co_return std::unexpected(McpWireError::transport("transport closed"));

    // encode_frame never writes a raw line break, so the frame is one line.
    co_return write_line(encode_frame(frame));
}

std::expected<void, McpWireError> StdioTransport::write_line(std::string text) {
    text.push_back('\n');
    std::string_view rest = text;
    while (!rest.empty()) {
        const ssize_t n = ::write(m_output_fd, rest.data(), rest.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(McpWireError::transport("write_all: " + os_error_text(errno)));
        }
        if (n == 0) return std::unexpected(McpWireError::transport("write_all: failed to write whole buffer"));
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    // Nothing is buffered on this side: once written, the line is with the
    // client (or in the pipe to it), so there is no flush that could fail.
    return {};
}

}  // namespace mcp
