#pragma once
// The process's asynchronous runtime: one Boost.Asio io_context run by a pool
// of threads. Built once by the entry; `serve` and the demos spawn their tasks
// on it. Asio stays out of this header.

#include <cstddef>
#include <expected>
#include <memory>
#include <string>

namespace boost::asio {
class io_context;
}

namespace varn {

class Runtime {
public:
    // Worker count: VARN_WORKER_THREADS when set to a positive number, else
    // the number of processors.
    static std::expected<std::unique_ptr<Runtime>, std::string> create();
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    boost::asio::io_context& io();
    std::size_t worker_count() const;

    // Stops the io_context and joins the threads; tasks still queued are
    // dropped, not awaited. Idempotent.
    void shutdown();

private:
    struct Impl;
    explicit Runtime(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace varn
