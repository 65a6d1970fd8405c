#include "server_stop.hpp"

#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/strand.hpp>

#include "gate_server.hpp"
#include "runtime.hpp"

namespace varn {
namespace {

void stop_notice(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

// Shared by the signal handler (on the runtime's threads, serialised by the
// strand) and the stopper thread, which does the blocking part of a stop:
// the I/O threads must not wait for calls or for the disk.
struct ServerStop::State {
    using Strand = boost::asio::strand<boost::asio::io_context::executor_type>;

    explicit State(boost::asio::io_context& io, std::shared_ptr<GateServer> gate_)
        : strand(boost::asio::make_strand(io)), signals(strand, SIGINT, SIGTERM), gate(std::move(gate_)) {}

    Strand strand;
    boost::asio::signal_set signals;  // used on the strand only
    std::shared_ptr<GateServer> gate;

    std::mutex lock;
    std::condition_variable wake;
    int signal = 0;         // the first stop signal; guarded by `lock`
    bool watching = true;   // guarded by `lock`
    std::thread stopper;

    // Runs on the strand. A cancelled wait re-arms nothing, which also ends
    // the handler's hold on the state.
    static void arm(const std::shared_ptr<State>& self) {
        self->signals.async_wait([self](const boost::system::error_code& error, int number) {
            if (error) return;
            bool first = false;
            {
                std::lock_guard held(self->lock);
                first = self->signal == 0;
                if (first) self->signal = number;
            }
            if (first) self->wake.notify_one();
            else self->gate->cut_stop_short();
            arm(self);
        });
    }

    void stop_when_signalled() {
        int number = 0;
        {
            std::unique_lock held(lock);
            wake.wait(held, [&] { return signal != 0 || !watching; });
            if (signal == 0) return;
            number = signal;
        }
        if (gate->stop_calls(std::chrono::steady_clock::now() + k_stop_grace) != 0) {
            // Every call that reached the gate keeps its record: those still
            // running are recorded as cut, their script runs ended, and the
            // calls get a short while to answer.
            const std::size_t cut = gate->cut_running_calls();
            const bool answered = gate->wait_for_calls(std::chrono::steady_clock::now() + k_cut_answer_grace) == 0;
            // The I/O threads write a cut call's answer once it has left the
            // gate: give them a moment before the process ends.
            if (cut != 0 && answered) std::this_thread::sleep_for(k_cut_answer_write);
            if (cut != 0)
                stop_notice("varn: stopping; " + std::to_string(cut) +
                            " call(s) still running are recorded as failed (server_stop)\n");
            if (const std::size_t unrecorded = gate->unrecorded_calls(); unrecorded != 0)
                stop_notice("varn: stopping with " + std::to_string(unrecorded) +
                            " call(s) still under way; they are not recorded\n");
        }
        settle_audit_log(*gate);
        std::fflush(stdout);
        // The status a signal gives, as if no handler had been installed.
        ::signal(number, SIG_DFL);
        ::raise(number);
        ::_exit(128 + number);
    }
};

ServerStop::ServerStop(std::shared_ptr<State> state) : m_state(std::move(state)) {}

Result<std::unique_ptr<ServerStop>> ServerStop::watch(Runtime& runtime, std::shared_ptr<GateServer> gate) {
    std::shared_ptr<State> state;
    try {
        state = std::make_shared<State>(runtime.io(), std::move(gate));
        state->stopper = std::thread([raw = state.get()] { raw->stop_when_signalled(); });
    } catch (const std::exception& e) {
        return std::unexpected(Error::plain(std::string("installing the stop signal handlers: ") + e.what()));
    }
    boost::asio::post(state->strand, [state] { State::arm(state); });
    return std::unique_ptr<ServerStop>(new ServerStop(std::move(state)));
}

ServerStop::~ServerStop() {
    {
        std::lock_guard held(m_state->lock);
        m_state->watching = false;
    }
    m_state->wake.notify_one();
    m_state->stopper.join();
    // The set's last owner may be a handler on the strand, so the signals
    // are given back there.
    boost::asio::post(m_state->strand, [state = m_state] {
        boost::system::error_code ignored;
        state->signals.clear(ignored);
        state->signals.cancel(ignored);
    });
}

void settle_audit_log(GateServer& gate) {
    if (auto copied = gate.gateway().checkpoint(); !copied) {
        const std::string db = gate.gateway().with_audit([](AuditLog& log) { return log.path(); });
        stop_notice("varn: could not copy the audit log into " + db + " (" + copied.error().display() +
               "); its newest records stay in " + db + "-wal\n");
    }
}

}  // namespace varn
