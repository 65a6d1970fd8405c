#pragma once
// A bounded first-in-first-out channel for coroutines, with one receiving end
// and one sending end (the HTTP+SSE transport's inbound and outbound frames).
// A send into a full channel waits until the receiver takes a value; a send
// whose receiver is gone fails at once and hands the value back. A receive
// returns the queued values in order and reports the end only once the
// sender is gone and the queue is empty.
//
// A Closer ends the channel from outside either end: the receiver takes what
// is queued and then the end, and sends fail from then on (the HTTP+SSE
// event stream closes its session's inbound channel when its client leaves).
//
// Waiting coroutines must run on strands (see WakeSignal). Either end may be
// used and dropped on any thread.

#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/this_coro.hpp>

#include "wake_signal.hpp"

namespace mcp::detail {

template <class T>
class FrameChannel {
    struct State {
        std::mutex mutex;  // guards everything below
        std::deque<T> items;
        std::size_t capacity = 0;
        bool sender_open = true;  // false once the sender is dropped or a Closer closed the channel
        bool receiver_open = true;
        std::shared_ptr<WakeSignal> receiver_waiting;
        std::deque<std::shared_ptr<WakeSignal>> senders_waiting;
    };

    static void close_sending_side(State& state) {
        std::lock_guard lock(state.mutex);
        state.sender_open = false;
        if (auto r = std::exchange(state.receiver_waiting, nullptr)) r->notify();
        for (auto& s : state.senders_waiting) s->notify();
        state.senders_waiting.clear();
    }

public:
    class Closer {
    public:
        explicit Closer(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        void close() {
            if (m_state) close_sending_side(*m_state);
        }

    private:
        std::shared_ptr<State> m_state;
    };

    class Sender {
    public:
        explicit Sender(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        Sender(Sender&&) noexcept = default;
        Sender& operator=(Sender&& other) noexcept {
            close();
            m_state = std::move(other.m_state);
            return *this;
        }
        ~Sender() { close(); }

        // Queues `value`, waiting while the channel is full. Fails with the
        // value when the receiver is gone or a Closer closed the channel, or
        // either happens while this waits.
        boost::asio::awaitable<std::expected<void, T>> send(T value) {
            auto executor = co_await boost::asio::this_coro::executor;
            for (;;) {
                std::shared_ptr<WakeSignal> signal;
                {
                    std::lock_guard lock(m_state->mutex);
                    if (!m_state->receiver_open || !m_state->sender_open) co_return std::unexpected(std::move(value));
                    if (m_state->items.size() < m_state->capacity) {
                        m_state->items.push_back(std::move(value));
                        if (auto r = std::exchange(m_state->receiver_waiting, nullptr)) r->notify();
                        co_return std::expected<void, T>{};
                    }
                    signal = WakeSignal::create(executor);
                    m_state->senders_waiting.push_back(signal);
                }
                co_await signal->wait();
            }
        }

        // Whether a Closer closed the channel.
        bool closed() const {
            std::lock_guard lock(m_state->mutex);
            return !m_state->sender_open;
        }

        Closer closer() const { return Closer(m_state); }

    private:
        void close() {
            if (m_state) close_sending_side(*m_state);
        }
        std::shared_ptr<State> m_state;
    };

    class Receiver {
    public:
        explicit Receiver(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        Receiver(Receiver&&) noexcept = default;
        Receiver& operator=(Receiver&& other) noexcept {
            close();
            m_state = std::move(other.m_state);
            return *this;
        }
        ~Receiver() { close(); }

        // The next value, or none once the sender is gone and the queue empty.
        boost::asio::awaitable<std::optional<T>> recv() {
            auto executor = co_await boost::asio::this_coro::executor;
            for (;;) {
                std::shared_ptr<WakeSignal> signal;
                {
                    std::lock_guard lock(m_state->mutex);
                    if (!m_state->items.empty()) {
                        std::optional<T> value(std::move(m_state->items.front()));
                        m_state->items.pop_front();
                        if (!m_state->senders_waiting.empty()) {
                            m_state->senders_waiting.front()->notify();
                            m_state->senders_waiting.pop_front();
                        }
                        co_return value;
                    }
                    if (!m_state->sender_open) co_return std::nullopt;
                    signal = WakeSignal::create(executor);
                    m_state->receiver_waiting = signal;
                }
                co_await signal->wait();
            }
        }

    private:
        void close() {
            if (!m_state) return;
            std::lock_guard lock(m_state->mutex);
            m_state->receiver_open = false;
            m_state->items.clear();
            for (auto& s : m_state->senders_waiting) s->notify();
            m_state->senders_waiting.clear();
        }
        std::shared_ptr<State> m_state;
    };

    static std::pair<Sender, Receiver> make(std::size_t capacity) {
        auto state = std::make_shared<State>();
        state->capacity = capacity;
        return {Sender(state), Receiver(state)};
    }
};

}  // namespace mcp::detail
