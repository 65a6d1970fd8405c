#pragma once
// The Streamable HTTP transport's sessions. The shared SessionTable maps each
// session id to its entry; each session owns a PushHub: a ring of the last
// k_push_ring_capacity notifications pushed to it, numbered per session, the
// mark that an event stream is attached, and a wake-up point for that stream.
//
// Locks: the table lock and each hub's lock are plain mutexes held only for
// short work that never waits. No code holds the table lock and a hub lock at
// once: a hub handle is taken under the table lock, which is released before
// the hub is locked. A holder that leaves by an exception poisons its lock,
// and the next taker ends the program naming it.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "json/json.hpp"
#include "mcp/method.hpp"

namespace mcp {

// Why 256: enough for a client to reconnect after a short outage without
// losing decisions, while one abandoned session costs a bounded backlog.
inline constexpr std::size_t k_push_ring_capacity = 256;

struct StoredEvent {
    std::string text;  // the notification frame as compact JSON, one line
    std::uint64_t event_id = 0;

    bool operator==(const StoredEvent&) const = default;
};

class PushHub {
public:
    PushHub() = default;
    PushHub(const PushHub&) = delete;
    PushHub& operator=(const PushHub&) = delete;

    // Appends the notification with the next event id, drops the oldest
    // events beyond the ring's capacity, then wakes every registered waiter.
    // Returns the id given to the event.
    std::uint64_t store(McpMethod method, json::JsonValue params);

    // Marks a stream as attached; false when one already was.
    bool attach_stream();
    void detach_stream();
    bool stream_attached() const;

    // Copies of the stored events whose id is greater than `after`, oldest
    // first.
    std::vector<StoredEvent> replay_after(std::uint64_t after) const;

    // The wake-up point. `wake` runs once, on the pushing thread, at the
    // first push after the registration, unless removed before; a push wakes
    // only the waiters registered at that moment. Register before reading the
    // ring, so that no push after the read is missed. `wake` must not block.
    using WaiterId = std::uint64_t;
    WaiterId add_waiter(std::function<void()> wake);
    void remove_waiter(WaiterId id);

private:
    mutable std::mutex m_mutex;  // guards the three members below
    mutable bool m_poisoned = false;
    std::deque<StoredEvent> m_events;
    std::uint64_t m_next_event_id = 1;
    bool m_stream_attached = false;

    std::mutex m_waiters_mutex;  // a leaf lock, taken after the hub lock is released
    std::vector<std::pair<WaiterId, std::function<void()>>> m_waiters;
    WaiterId m_next_waiter = 1;
};

// Why 4,096: far more than the clients one gate serves at a time, while a
// client that opens sessions without ever ending them holds a bounded table.
inline constexpr std::size_t k_max_sessions = 4096;

struct SessionEntry {
    std::string owner;  // the subject of the identity that created the session
    std::shared_ptr<PushHub> hub;
    bool initialized = false;
};

class SessionTable {
public:
    // A table of at most `capacity` sessions (at least one).
    static std::shared_ptr<SessionTable> create(std::size_t capacity = k_max_sessions);
    SessionTable(const SessionTable&) = delete;
    SessionTable& operator=(const SessionTable&) = delete;

    // Stores one notification for the session: true when the table holds the
    // id, false otherwise (the params are then discarded). Neither the owner
    // nor the initialized flag is consulted.
    bool push(const std::string& session_id, McpMethod method, json::JsonValue params);

    // Inserts a new, not yet initialized session with an empty hub; an entry
    // already under the id is replaced. When the table is full, the session
    // idle the longest (the one that `insert`, `find` and `mark_initialized`
    // reached least recently) is removed first, as by `remove`. Returns the
    // new entry's hub.
    std::shared_ptr<PushHub> insert(const std::string& session_id, std::string owner);

    // What a request sees of its session: present when the table holds the id
    // and the entry's owner equals `subject` byte for byte.
    struct Found {
        std::shared_ptr<PushHub> hub;
        bool initialized = false;
    };
    std::optional<Found> find(const std::string& session_id, const std::string& subject) const;

    // Sets the initialized flag of the session found as by `find`; false when
    // it is not found.
    bool mark_initialized(const std::string& session_id, const std::string& subject);

    // Removes the session found as by `find`; false when it is not found.
    bool remove(const std::string& session_id, const std::string& subject);

    std::size_t size() const;

private:
    explicit SessionTable(std::size_t capacity) : m_capacity(capacity < 1 ? 1 : capacity) {}

    // An entry and its place in the use order.
    struct Slot {
        SessionEntry entry;
        std::list<std::string>::iterator use;
    };
    // Moves the slot to the front of the use order; the caller holds the lock.
    void touch(const Slot& slot) const;

    const std::size_t m_capacity;
    mutable std::mutex m_mutex;  // guards the members below
    mutable bool m_poisoned = false;
    std::unordered_map<std::string, Slot> m_sessions;
    mutable std::list<std::string> m_use_order;  // session ids, most recently used first
};

// A new session id: 128 bits from the system's random source, written as 32
// lower-case hexadecimal digits. None only when the random source fails.
std::optional<std::string> new_session_id();

}  // namespace mcp
