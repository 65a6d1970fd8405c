/*
 * Runs one io_context on a fixed pool of threads. Creation settles the thread count, gives the
 * context a work guard and only then starts the threads; shutdown, which the destructor also
 * calls, releases the guard, stops the context and joins them.
 */
#include "runtime.hpp"

#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "mcp/worker_pool.hpp"

namespace varn {

struct Runtime::Impl {
    // Declared first, hence destroyed last, after the guard that refers to it.
    boost::asio::io_context io;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> guard;
    std::vector<std::thread> threads;
};

Runtime::Runtime(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

Runtime::~Runtime() { shutdown(); }

std::expected<std::unique_ptr<Runtime>, std::string> Runtime::create() {
    std::size_t workers = mcp::usable_processors();
    if (const char* v = std::getenv("VARN_WORKER_THREADS"); v && *v) {
        char* end = nullptr;
        unsigned long n = std::strtoul(v, &end, 10);
        // "8x" fails on the leftover text, and an overflowing number becomes ULONG_MAX and fails
        // the upper bound.
        if (*end != '\0' || n == 0 || n > 1024) return std::unexpected("VARN_WORKER_THREADS must be a number from 1 to 1024");
        workers = n;
    }
    if (workers == 0) workers = 1;
    auto impl = std::make_unique<Impl>();
    // Without the guard, run() would return as soon as no work was pending and the threads would
    // end.
    impl->guard.emplace(impl->io.get_executor());
    try {
        for (std::size_t i = 0; i < workers; ++i) impl->threads.emplace_back([io = &impl->io] { io->run(); });
    } catch (const std::system_error& e) {
        impl->guard.reset();
        impl->io.stop();
        // Threads already started must be joined, since destroying a joinable std::thread
        // terminates the process.
        for (auto& t : impl->threads) t.join();
        return std::unexpected(std::string(e.what()));
    }
    return std::unique_ptr<Runtime>(new Runtime(std::move(impl)));
}

boost::asio::io_context& Runtime::io() { return m_impl->io; }

std::size_t Runtime::worker_count() const { return m_impl->threads.size(); }

void Runtime::shutdown() {
    if (!m_impl) return;
    m_impl->guard.reset();
    m_impl->io.stop();
    for (auto& t : m_impl->threads)
        if (t.joinable()) t.join();
    m_impl->threads.clear();
}

}  // namespace varn
