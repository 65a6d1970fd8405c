// The session table and its push hubs. A push costs one hash lookup under the
// table lock and one encode plus an append under the hub lock; nothing waits
// for a client. Waiters are woken after the hub lock is released.

#include "mcp/session_table.hpp"

#include <openssl/rand.h>

#include <algorithm>

#include "mcp/frame.hpp"
#include "poison_lock.hpp"

namespace mcp {
namespace {

constexpr std::string_view k_table_poisoned = "session table mutex poisoned";
constexpr std::string_view k_hub_poisoned = "push hub mutex poisoned";

}  // namespace

std::uint64_t PushHub::store(McpMethod method, json::JsonValue params) {
    const Frame frame = Frame::Notification{method, std::move(params)};
    std::uint64_t id = 0;
    {
        detail::PoisonLock lock(m_mutex, m_poisoned, k_hub_poisoned);
        // The id is taken and the event appended under one lock, so ids rise from front to back of
        // the queue. The binary search in replay_after depends on that order.
        id = m_next_event_id++;
        m_events.push_back(StoredEvent{encode_frame(frame), id});
        while (m_events.size() > k_push_ring_capacity) m_events.pop_front();
    }
    std::vector<std::pair<WaiterId, std::function<void()>>> waiters;
    {
        std::lock_guard lock(m_waiters_mutex);
        // Swapping empties the list, so a waiter is woken at most once and must be added again for
        // the next push. The wake calls then run with neither mutex held, which leaves them free
        // to call back into the hub.
        waiters.swap(m_waiters);
    }
    for (auto& [waiter_id, wake] : waiters) wake();
    return id;
}

// Claims the hub's single stream place. The exchange returns the old flag, so the caller gets true
// only if the place was free; later calls get false until detach_stream clears it.
bool PushHub::attach_stream() {
    detail::PoisonLock lock(m_mutex, m_poisoned, k_hub_poisoned);
    return !std::exchange(m_stream_attached, true);
}

void PushHub::detach_stream() {
    detail::PoisonLock lock(m_mutex, m_poisoned, k_hub_poisoned);
    m_stream_attached = false;
}

bool PushHub::stream_attached() const {
    detail::PoisonLock lock(m_mutex, m_poisoned, k_hub_poisoned);
    return m_stream_attached;
}

// Returns copies, so the caller can format them without the lock. Events already pushed out of the
// ring are skipped without notice: with ids 5 to 8 stored, `after` 2 yields 5 to 8, 6 yields 7 and
// 8, and 8 yields nothing.
std::vector<StoredEvent> PushHub::replay_after(std::uint64_t after) const {
    detail::PoisonLock lock(m_mutex, m_poisoned, k_hub_poisoned);
    // Ids grow from front to back: skip to the first one above `after`.
    auto first = std::partition_point(m_events.begin(), m_events.end(),
                                      [after](const StoredEvent& e) { return e.event_id <= after; });
    return std::vector<StoredEvent>(first, m_events.end());
}

PushHub::WaiterId PushHub::add_waiter(std::function<void()> wake) {
    std::lock_guard lock(m_waiters_mutex);
    const WaiterId id = m_next_waiter++;
    m_waiters.emplace_back(id, std::move(wake));
    return id;
}

void PushHub::remove_waiter(WaiterId id) {
    std::function<void()> removed;  // released after the lock, in case it owns much
    std::lock_guard lock(m_waiters_mutex);
    auto it = std::find_if(m_waiters.begin(), m_waiters.end(), [id](const auto& w) { return w.first == id; });
    // Not an error: store() has already taken the waiter out if a push came first.
    if (it == m_waiters.end()) return;
    removed = std::move(it->second);
    m_waiters.erase(it);
}

std::shared_ptr<SessionTable> SessionTable::create(std::size_t capacity) {
    return std::shared_ptr<SessionTable>(new SessionTable(capacity));
}

// Marks the slot as most recently used; the caller must hold the table mutex. Splicing moves the
// list node itself, so the iterator kept in `slot.use` stays valid.
void SessionTable::touch(const Slot& slot) const { m_use_order.splice(m_use_order.begin(), m_use_order, slot.use); }

bool SessionTable::push(const std::string& session_id, McpMethod method, json::JsonValue params) {
    std::shared_ptr<PushHub> hub;
    {
        detail::PoisonLock lock(m_mutex, m_poisoned, k_table_poisoned);
        auto it = m_sessions.find(session_id);
        if (it == m_sessions.end()) return false;
        // The copied handle keeps the hub alive if the session is removed or evicted before the
        // store below. A push does not count as use, so it does not protect a session from
        // eviction.
        hub = it->second.entry.hub;
    }
    hub->store(method, std::move(params));
    return true;
}

std::shared_ptr<PushHub> SessionTable::insert(const std::string& session_id, std::string owner) {
    auto hub = std::make_shared<PushHub>();
    SessionEntry replaced, evicted;  // discarded after the lock is released
    detail::PoisonLock lock(m_mutex, m_poisoned, k_table_poisoned);
    if (auto it = m_sessions.find(session_id); it != m_sessions.end()) {
        // A known id starts over with a new hub and an uninitialized entry. The table does not
        // grow, so nothing is evicted here.
        replaced = std::exchange(it->second.entry, SessionEntry{std::move(owner), hub, false});
        touch(it->second);
        return hub;
    }
    // A new id in a full table displaces the least recently used session, at the back of the list.
    // With capacity 2 and order B, A, inserting C drops A and leaves C, B.
    if (m_sessions.size() >= m_capacity) {
        auto oldest = m_sessions.find(m_use_order.back());
        evicted = std::move(oldest->second.entry);
        m_sessions.erase(oldest);
        m_use_order.pop_back();
    }
    // The list node must exist first, because the slot stores an iterator to it. List and map hold
    // the same ids at all times, which the eviction lookup above relies on.
    m_use_order.push_front(session_id);
    m_sessions.emplace(session_id, Slot{SessionEntry{std::move(owner), hub, false}, m_use_order.begin()});
    return hub;
}

std::optional<SessionTable::Found> SessionTable::find(const std::string& session_id, const std::string& subject) const {
    detail::PoisonLock lock(m_mutex, m_poisoned, k_table_poisoned);
    auto it = m_sessions.find(session_id);
    // A wrong owner gets the same answer as an unknown id, and does not refresh the session's
    // place in the use order.
    if (it == m_sessions.end() || it->second.entry.owner != subject) return std::nullopt;
    touch(it->second);
    return Found{it->second.entry.hub, it->second.entry.initialized};
}

bool SessionTable::mark_initialized(const std::string& session_id, const std::string& subject) {
    detail::PoisonLock lock(m_mutex, m_poisoned, k_table_poisoned);
    auto it = m_sessions.find(session_id);
    if (it == m_sessions.end() || it->second.entry.owner != subject) return false;
    it->second.entry.initialized = true;
    touch(it->second);
    return true;
}

bool SessionTable::remove(const std::string& session_id, const std::string& subject) {
    SessionEntry removed;  // its hub handle goes after the lock is released
    detail::PoisonLock lock(m_mutex, m_poisoned, k_table_poisoned);
    auto it = m_sessions.find(session_id);
    if (it == m_sessions.end() || it->second.entry.owner != subject) return false;
    removed = std::move(it->second.entry);
    // The list node goes first, since its iterator is stored in the slot that the next line
    // destroys.
    m_use_order.erase(it->second.use);
    m_sessions.erase(it);
    return true;
}

std::size_t SessionTable::size() const {
    detail::PoisonLock lock(m_mutex, m_poisoned, k_table_poisoned);
    return m_sessions.size();
}

std::optional<std::string> new_session_id() {
    // Anyone holding a session id may use the session (no caller is
    // authenticated), so ids must not be guessable: 128 random bits.
    unsigned char bytes[16];
    // Without random bytes there is no id at all, rather than a weaker one.
    if (RAND_bytes(bytes, sizeof bytes) != 1) return std::nullopt;
    static constexpr char k_hex[] = "0123456789abcdef";
    std::string id;
    id.reserve(2 * sizeof bytes);
    for (unsigned char b : bytes) {
        // High half first, so the byte 0xa7 becomes "a7" and the id always has 32 lowercase
        // digits.
        id.push_back(k_hex[b >> 4]);
        id.push_back(k_hex[b & 0x0f]);
    }
    return id;
}

}  // namespace mcp
