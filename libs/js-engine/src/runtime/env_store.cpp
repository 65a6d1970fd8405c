// Environment records: creation, bindings by name and by position, this and
// new.target resolution, private-name scopes.

#include "runtime/env_store.hpp"

#include <algorithm>
#include <atomic>
#include <memory>

#include "js/ast.hpp"
#include "base/every_run_code.hpp"

namespace js {

// --- BindingNames ------------------------------------------------------------

namespace {

// A shape with up to this many successors is scanned in order; the ninth successor makes extend
// build the hash index.
constexpr std::size_t k_transition_scan_limit = 8;

// Enters next[position] into the open-addressed index by linear probing. Entries hold position + 1
// because 0 marks a free cell. The size must be a power of two for the mask, and a free cell must
// exist or the probe would not end.
void index_transition(const BindingShape& shape, std::size_t position, const HashSeed& seed) {
    const std::size_t mask = shape.next_index.size() - 1;
    std::size_t pos = keyed_hash(seed, shape.next[position].first) & mask;
    while (shape.next_index[pos] != 0) pos = (pos + 1) & mask;
    shape.next_index[pos] = static_cast<std::uint32_t>(position + 1);
}

}  // namespace

// Answers the shape that has the names of `from` followed by `name`, making it only the first
// time. Within one store, the same names appended in the same order therefore lead to the same
// pointer, which lets layouts and memos compare shapes by address. A null `from` starts at the
// root.
VARN_EVERY_RUN
const BindingShape* BindingShapes::extend(const BindingShape* from, std::string_view name, const HashSeed& seed) {
    if (!from) from = m_root.get();
    if (from->next_index.empty()) {
        for (const auto& [appended, shape] : from->next)
            if (appended.size() == name.size() && appended == name) return shape;
    } else {
        const std::size_t mask = from->next_index.size() - 1;
        for (std::size_t pos = keyed_hash(seed, name) & mask;; pos = (pos + 1) & mask) {
            const std::uint32_t entry = from->next_index[pos];
            // A free cell proves the name has no transition yet. The load limit kept below
            // guarantees that the probe meets one.
            if (entry == 0) break;
            if (from->next[entry - 1].first == name) return from->next[entry - 1].second;
        }
    }
    auto shape = std::make_unique<BindingShape>();
    shape->names.reserve(from->names.size() + 1);
    shape->names = from->names;
    shape->names.emplace_back(name);
    shape->filter = from->filter;
    shape->filter.add(NameFilter::of_name(name_filter_bits(seed, name)));
    // Counted from 1, since kept_shape and m_shape_id use 0 for "no shape".
    shape->id = static_cast<std::uint32_t>(m_shapes.size() + 1);
    // Taken before the move: ownership passes to m_shapes, but the shape itself stays at this
    // address.
    const BindingShape* made = shape.get();
    from->next.emplace_back(made->names.back(), made);
    m_shapes.push_back(std::move(shape));
    if (from->next.size() > k_transition_scan_limit) {
        // Keep the load at most one half.
        if (from->next.size() * 2 > from->next_index.size()) {
            // Nine successors need 36 cells, so the first index gets 64. It is rebuilt when the
            // 33rd successor arrives, as 66 exceeds 64.
            std::size_t size = 32;
            while (size < from->next.size() * 4) size *= 2;
            from->next_index.assign(size, 0);
            for (std::size_t i = 0; i < from->next.size(); ++i) index_transition(*from, i, seed);
        } else {
            index_transition(*from, from->next.size() - 1, seed);
        }
    }
    return made;
}

// Needs a table whose index has been built, as append leaves it. A cell holds the slot number plus
// one, and equal hashes are told apart by comparing the names.
VARN_EVERY_RUN
std::optional<std::uint32_t> BindingNames::find_in_table(std::string_view name, const HashSeed& seed) const {
    const Table& t = *m_table;
    const std::size_t mask = t.index.size() - 1;
    for (std::size_t pos = keyed_hash(seed, name) & mask;; pos = (pos + 1) & mask) {
        std::uint32_t entry = t.index[pos];
        if (entry == 0) return std::nullopt;
        if (t.names[entry - 1] == name) return entry - 1;
    }
}

// Adds a name at the next position, which is also its slot number. Short lists move along shared
// shapes; past k_linear_limit the record changes to a table of its own. No check for an equal name
// is made here: declare_binding looks the name up first.
VARN_EVERY_RUN void BindingNames::append(std::string_view name, const HashSeed& seed, BindingShapes& shapes) {
    // A table shared with other records stays theirs.
    if (m_table && m_table.use_count() > 1) {
        // Copy on write: appending in place would also add the name to the other records using
        // this table. The copy is no longer the layout's, so memos must not identify its names by
        // address.
        m_table = std::make_shared<Table>(*m_table);
        m_table->layout_owned = false;
    }
    if (!m_table) {
        if (size() < k_linear_limit) {
            m_shape = shapes.extend(m_shape, name, seed);
            return;
        }
        m_table = std::make_shared<Table>();
        // The shape is shared, so its names are copied, not moved. The new table has no index yet,
        // which sends this call through rebuild_index below.
        m_table->names = m_shape->names;
        m_table->filter = m_shape->filter;
        m_shape = nullptr;
    }
    Table& t = *m_table;
    t.names.emplace_back(name);
    t.filter.add(NameFilter::of_name(name_filter_bits(seed, name)));
    // Keep the load at most one half.
    if (t.index.empty() || t.names.size() * 2 > t.index.size()) {
        // The rebuild covers every name in the table, including the one just appended, so nothing
        // is left to insert.
        rebuild_index(seed);
        return;
    }
    const std::size_t mask = t.index.size() - 1;
    std::size_t pos = keyed_hash(seed, name) & mask;
    while (t.index[pos] != 0) pos = (pos + 1) & mask;
    t.index[pos] = static_cast<std::uint32_t>(t.names.size());
}

// Makes the index at least four times the name count, so it starts at a quarter full or less. For
// 20 names 80 cells are needed and 128 are made; append rebuilds again at the 65th name.
VARN_EVERY_RUN void BindingNames::rebuild_index(const HashSeed& seed) {
    Table& t = *m_table;
    std::size_t size = 16;
    while (size < t.names.size() * 4) size *= 2;
    t.index.assign(size, 0);
    const std::size_t mask = size - 1;
    for (std::size_t i = 0; i < t.names.size(); ++i) {
        std::size_t pos = keyed_hash(seed, t.names[i]) & mask;
        while (t.index[pos] != 0) pos = (pos + 1) & mask;
        t.index[pos] = static_cast<std::uint32_t>(i + 1);
    }
}

// Entry i names slot i. The list can be shorter than the slots when a layout's later names are not
// yet findable. The reference points into the shape or table the record uses, so a copy is needed
// to keep it beyond that.
const std::vector<std::string>& BindingNames::in_slot_order() const {
    static const std::vector<std::string> k_none;
    if (m_shape) return m_shape->names;
    return m_table ? m_table->names : k_none;
}

// --- Creation ------------------------------------------------------------------

namespace {

// Serials let a layout or memo filled by one store be recognized as foreign by another. Only
// uniqueness matters, so relaxed ordering is enough.
std::uint64_t next_store_serial() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

// Each store hashes with its own random seed, so hashes, and the shapes and tables built on them,
// are meaningful only within that store.
VARN_EVERY_RUN EnvStore::EnvStore() : m_seed(HashSeed::random()), m_serial(next_store_serial()) {}

// The global record is always index 0, which release and free_unreachable refuse to free. Its
// `this` is set, though undefined, so that the walks for `this` and new.target end there.
VARN_EVERY_RUN std::pair<EnvStore, EnvId> EnvRecord::new_global() {
    EnvStore store;
    EnvRecord global;
    global.this_value = JsValue::undefined();
    store.records.push_back(std::move(global));
    return {std::move(store), 0};
}

// Takes the most recently released record if there is one, else appends a record. The child
// inherits strictness and the object-environment mark from its parent; a parent index outside the
// store leaves it without a parent.
EnvId EnvStore::new_child_slow(EnvId parent, const BindingLayout* layout, std::size_t capacity,
                               std::size_t visible) {
    EnvId env;
    // A released parent means a record was released while still named; a
    // fresh index at least keeps that from making a record its own parent.
    const bool parent_released = parent < records.size() && records[parent].released;
    if (!m_free.empty() && !parent_released) {
        env = m_free.back();
        m_free.pop_back();
        if (records[env].collected) note_collected_reuse(records[env]);
        records[env].released = false;
        drop_kept_slots(records[env]);
    } else {
        records.emplace_back();
        env = static_cast<EnvId>(records.size() - 1);
    }
    EnvRecord& record = records[env];
    if (parent < records.size()) {
        const EnvRecord& outer = records[parent];
        record.strict = outer.strict;
        record.within_object_env = outer.within_object_env;
        record.parent = parent;
        // A direct pointer beside the index lets resolve_this_above climb without indexing. It
        // relies on records keeping their addresses as the store grows.
        record.parent_record = &outer;
    }
    if (layout) lay_out_empty(record, *layout, capacity, visible);
    return env;
}

// Makes a sibling under the same parent with its own copy of the slots, so later writes to one do
// not show in the other. Its own `this`, new.target and binding object are not copied. A record
// without a parent, or an index outside the store, is answered unchanged.
EnvId EnvStore::new_copy(EnvId env) {
    if (env >= records.size() || !records[env].parent) return env;
    const EnvId copy = new_child(*records[env].parent);
    // Records never move, and `env` is live: neither reference dangles.
    const EnvRecord& from = records[env];
    EnvRecord& to = records[copy];
    if (from.names.m_shape) {
        // Shapes can be shared as they are. Names in a table are appended one by one instead,
        // which gives the copy a table of its own.
        to.names.adopt(from.names.m_shape);
    } else {
        for (const std::string& name : from.names.in_slot_order()) to.names.append(name, m_seed, m_shapes);
    }
    to.slots = from.slots;
    return copy;
}

EnvId EnvStore::new_object_env(EnvId parent, JsValue object) {
    const EnvId env = new_child(parent);
    EnvRecord& record = records[env];
    record.binding_object.emplace(std::move(object));
    // Set on the record itself and handed on by new_child_slow, so assign_near_binding can refuse
    // the whole subtree with one test.
    record.within_object_env = true;
    return env;
}

// --- Lifetime ----------------------------------------------------------------------

void EnvStore::mark_captured(EnvId env) {
    // Bounded by the store's size so that a malformed chain stays finite.
    for (std::size_t visited = 0; env < records.size() && visited <= records.size(); ++visited) {
        EnvRecord& record = records[env];
        // Marking always goes on up the chain, so a record already marked has had its ancestors
        // visited and the walk can end. Repeated captures below a marked record stay cheap.
        if (record.captured) return;
        record.captured = true;
        if (!record.parent) return;
        env = *record.parent;
    }
}

namespace {

// A record that held many bindings gives its buffer back; the usual few
// keep theirs for the next user.
constexpr std::size_t k_kept_slot_capacity = 32;

// The bindings and names of a record whose slots are not kept: out of line,
// the usual release keeps its slots.
[[gnu::noinline]] void drop_bindings(EnvRecord& record) {
    if (record.slots.capacity() > k_kept_slot_capacity) record.slots = {};
    else record.slots.clear();
    record.names = BindingNames{};
}

}  // namespace

// Inlined into release, where every call's activation ends.
[[gnu::always_inline]] inline void EnvStore::reset(EnvRecord& record, EnvId env) {
    // Slots named by a shared shape keep their bindings, emptied, for a next
    // user laying out the same names (the next activation of the same
    // function, most often). A shape is never the one without names, so its
    // id is never 0.
    const BindingShape* shape = record.names.m_shape;
    // Slots are kept only when the shape names all of them. If just the first names were made
    // findable, the shape's id would describe fewer slots than the record has, and lay_out_taken
    // would reuse them for the wrong layout.
    if (shape && record.slots.capacity() <= k_kept_slot_capacity && shape->names.size() == record.slots.size())
        [[likely]] {
        for (Binding& binding : record.slots) {
            // As lay_out makes it, without a temporary to move from.
            std::destroy_at(&binding.value);
            std::construct_at(&binding.value);
            binding.is_mutable = true;
            binding.initialized = false;
            binding.sloppy_write_dropped = false;
        }
        // Only the id is remembered, for lay_out_taken to compare; the names themselves are taken
        // away, so nothing can be found in a released record.
        record.kept_shape = shape->id;
        // With a shape there is no table.
        record.names.m_shape = nullptr;
    } else {
        drop_bindings(record);
    }
    // Whatever is not cleared here would pass to the next user of the record. The captured mark is
    // missing because it is already false: release refuses captured records and free_unreachable
    // clears the mark first.
    record.this_value.reset();
    record.new_target.reset();
    record.binding_object.reset();
    record.parent.reset();
    record.parent_record = nullptr;
    record.home_object.reset();
    record.strict = false;
    record.within_object_env = false;
    record.released = true;
    // Both callers refuse a record already released, so an index enters the list once. Twice would
    // hand the same record to two users.
    m_free.push_back(env);
}

void EnvStore::release(EnvId env) {
    if (env < records.size()) release(env, records[env]);
}

void EnvStore::release(EnvId env, EnvRecord& record) {
    // The global record stays for the store's life, and a captured one may still be reached after
    // its activation ends; that one is left to free_unreachable.
    if (env == 0 || record.captured || record.released) return;
    reset(record, env);
}

// Frees a record even if it was captured, so the caller must have established that nothing reaches
// it any more.
void EnvStore::free_unreachable(EnvId env, bool reuse) {
    if (env == 0 || env >= records.size() || records[env].released) return;
    records[env].captured = false;
    reset(records[env], env);
    records[env].collected = true;
    // Removes the entry that reset has just pushed, so new_child_slow cannot draw this index from
    // the list.
    if (!reuse) m_free.pop_back();
}

// Counts whole slot buffers, used or not, for records on the free list. Memory held by the values
// or names is not included, nor are records freed without reuse.
std::size_t EnvStore::released_bytes() const {
    std::size_t bytes = 0;
    for (const EnvId env : m_free) bytes += sizeof(EnvRecord) + records[env].slots.capacity() * sizeof(Binding);
    return bytes;
}

// --- Bindings of one record ------------------------------------------------------

VARN_EVERY_RUN
void EnvStore::declare_binding(EnvId env, std::string_view name, bool is_mutable, bool initialized, JsValue value) {
    if (env >= records.size()) return;
    EnvRecord& rec = records[env];
    // A name declared again keeps its slot, so positions found earlier still fit; its value and
    // flags are replaced.
    if (std::optional<std::uint32_t> slot = rec.names.find(name, m_seed)) {
        rec.slots[*slot] = Binding{std::move(value), is_mutable, initialized};
        return;
    }
    // Most records hold a few bindings: one allocation for the first four,
    // unless the creator reserved what it knows it needs.
    if (rec.slots.capacity() == 0) rec.slots.reserve(4);
    // Slots and names must grow together, because the position of a name in the list is its slot
    // number.
    rec.slots.push_back(Binding{std::move(value), is_mutable, initialized});
    rec.names.append(name, m_seed, m_shapes);
}

// Works only on a record with neither names nor slots; for another record, or an index outside the
// store, it changes nothing and answers false.
bool EnvStore::lay_out(EnvId env, const BindingLayout& layout) {
    if (env >= records.size()) return false;
    EnvRecord& rec = records[env];
    if (rec.names.size() != 0 || !rec.slots.empty()) return false;
    lay_out_empty(rec, layout, 0);
    return true;
}

// Creates all of the layout's slots but makes only the first `visible` names findable. A small
// layout uses shared shapes, a large one shown whole uses a shared table, and a large one shown in
// part gets names appended to the record itself.
void EnvStore::lay_out_empty(EnvRecord& rec, const BindingLayout& layout, std::size_t capacity,
                             std::size_t visible) {
    if (rec.slots.capacity() < capacity) rec.slots.reserve(capacity);
    if (layout.size() <= BindingNames::k_linear_limit) {
        // The shapes are cached in the layout for the store that used it last; another store has
        // to replace them with its own. After the loop m_prefixes[i] is the shape of the first i +
        // 1 names.
        if (layout.m_store != m_serial) {
            const BindingShape* shape = nullptr;
            layout.m_prefixes.clear();
            for (std::string_view name : layout.m_names) {
                shape = m_shapes.extend(shape, name, m_seed);
                layout.m_prefixes.push_back(shape);
            }
            layout.m_shape = shape;
            layout.m_shape_id = shape ? shape->id : 0;
            layout.m_store = m_serial;
        }
        // With 5 names and visible at 2, the record adopts m_prefixes[1], the shape of the first
        // two names.
        rec.names.adopt(visible >= layout.size() ? layout.m_shape
                        : visible == 0        ? nullptr
                                              : layout.m_prefixes[visible - 1]);
    } else if (visible >= layout.size()) {
        // Every name findable at once: the layout's table, made here once.
        if (layout.m_table_store != m_serial) {
            BindingNames made;
            for (std::string_view name : layout.m_names) made.append(name, m_seed, m_shapes);
            layout.m_table_index = static_cast<std::uint32_t>(m_layout_tables.size());
            // From here on the table must not change, since memos use its address for its names.
            // The store keeps one reference, so an append by a record using it sees a shared table
            // and copies it first.
            made.m_table->layout_owned = true;
            m_layout_tables.push_back(std::move(made.m_table));
            layout.m_table_store = m_serial;
        }
        rec.names.m_shape = nullptr;
        rec.names.m_table = m_layout_tables[layout.m_table_index];
    } else {
        const std::size_t count = std::min(visible, layout.size());
        for (std::size_t i = 0; i < count; ++i) rec.names.append(layout.m_names[i], m_seed, m_shapes);
    }
    // Slots kept from an earlier user are already fresh bindings, so resizing drops the surplus or
    // adds what is missing.
    rec.slots.resize(layout.size());
    if (!layout.m_starts.empty()) apply_starts(rec.slots, layout);
}

void EnvStore::lay_out_taken(EnvRecord& record, const BindingLayout& layout, std::size_t capacity,
                             std::size_t visible) {
    if (record.kept_shape != 0) {
        // Shape ids are unique only within one store, so the layout's cache must also be from this
        // one.
        if (record.kept_shape == layout.m_shape_id && layout.m_store == m_serial) {
            // The slots are already what lay_out makes, but for how the
            // layout starts them; only the first names are findable.
            record.kept_shape = 0;
            if (!layout.m_starts.empty()) apply_starts(record.slots, layout);
            record.names.adopt(visible >= layout.size() ? layout.m_shape
                               : visible == 0        ? nullptr
                                                     : layout.m_prefixes[visible - 1]);
            if (record.slots.capacity() < capacity) record.slots.reserve(capacity);
            return;
        }
        // Slots of other names, each already a fresh binding: lay_out_empty
        // keeps as many as the layout has, rather than remaking them all.
        record.kept_shape = 0;
    }
    lay_out_empty(record, layout, capacity, visible);
}

// Makes more names findable on a record that already has the layout's slots; names are never
// hidden again. It must be the record's own layout, because the names continue from where the list
// ends: with 2 shown and a count of 4, entries 2 and 3 are added.
void EnvStore::show_names(EnvId env, const BindingLayout& layout, std::size_t count) {
    if (env >= records.size()) return;
    BindingNames& names = records[env].names;
    count = std::min(count, layout.size());
    if (names.size() >= count) return;
    // A layout of few names had its shapes made by lay_out_empty here.
    if (layout.size() <= BindingNames::k_linear_limit && layout.m_store == m_serial) {
        // A count of 0 has returned above, so count - 1 is a valid position.
        names.adopt(layout.m_prefixes[count - 1]);
        return;
    }
    for (std::size_t i = names.size(); i < count; ++i) names.append(layout.m_names[i], m_seed, m_shapes);
}

void EnvStore::declare_function_name(EnvId env, std::string_view name, JsValue function) {
    declare_binding(env, name, false, true, std::move(function));
    // declare_binding has no argument for this flag, so the slot is looked up again to set it.
    if (std::optional<std::uint32_t> slot = own_slot(env, name)) records[env].slots[*slot].sloppy_write_dropped = true;
}

// Touches this record only and does not climb. An unknown name is ignored, and the binding's
// mutability stays as declared.
void EnvStore::initialize_binding(EnvId env, std::string_view name, JsValue value) {
    if (env >= records.size()) return;
    EnvRecord& rec = records[env];
    if (std::optional<std::uint32_t> slot = rec.names.find(name, m_seed)) {
        rec.slots[*slot].value = std::move(value);
        rec.slots[*slot].initialized = true;
    }
}

// Finds a slot through the memo, or by name and then fills the memo. When the key is a shape or a
// layout's table, a hit is not checked against `name`, so one memo must serve one name only. For a
// record's own table the key is null and the name at the remembered slot is compared.
std::optional<std::uint32_t> EnvStore::memoized_own_slot(const EnvRecord& rec, std::string_view name,
                                                         OwnSlotMemo& memo) {
    const BindingNames::Table* table = rec.names.m_table.get();
    const void* shape = rec.names.m_shape;
    // append copies a shared table instead of changing it, so this address identifies the names as
    // reliably as a shape does.
    if (table && table->layout_owned) shape = table;
    std::uint32_t slot = 0;
    bool known = memo.get(m_serial, shape, slot);
    // A table of the record's own: the slot holds only if the name there is
    // this one.
    if (known && !shape) known = table && slot < table->names.size() && table->names[slot] == name;
    if (!known) {
        const std::optional<std::uint32_t> found = rec.names.find(name, m_seed);
        if (!found) return std::nullopt;
        slot = *found;
        memo.set(m_serial, shape, slot);
    }
    return slot;
}

void EnvStore::initialize_binding(EnvId env, std::string_view name, JsValue value, OwnSlotMemo& memo) {
    if (env >= records.size()) return;
    EnvRecord& rec = records[env];
    const std::optional<std::uint32_t> found = memoized_own_slot(rec, name, memo);
    if (!found) return;
    const std::uint32_t slot = *found;
    if (slot >= rec.slots.size()) return;
    rec.slots[slot].value = std::move(value);
    rec.slots[slot].initialized = true;
}

// A shortcut for assigning to the nearest record that has names. On false nothing was written and
// `value` has not been moved from, so the caller can still use it for a full assignment.
bool EnvStore::assign_near_binding(EnvId env, EnvId global, std::string_view name, JsValue& value,
                                   OwnSlotMemo& memo) {
    if (env >= records.size() || records[env].within_object_env) return false;
    // Records that name nothing (a loop's record under a `var` head) are
    // passed as the walk by name passes them; none is an object
    // environment, or `env` would be within one.
    EnvId at = env;
    while (records[at].names.size() == 0) {
        const std::optional<EnvId>& parent = records[at].parent;
        if (!parent || *parent >= records.size()) return false;
        at = *parent;
    }
    // The global record is refused here even if it holds the name.
    if (at == global) return false;
    EnvRecord& rec = records[at];
    const std::optional<std::uint32_t> found = memoized_own_slot(rec, name, memo);
    if (!found) return false;
    const std::uint32_t slot = *found;
    if (slot >= rec.slots.size()) return false;
    Binding& binding = rec.slots[slot];
    // Uninitialized and immutable bindings need more than a plain store, so they are refused
    // rather than decided here.
    if (!binding.initialized || !binding.is_mutable) return false;
    binding.value = std::move(value);
    return true;
}

bool EnvStore::has_own(EnvId env, std::string_view name) const { return own_slot(env, name).has_value(); }

std::optional<JsValue> EnvStore::binding_object(EnvId env) const {
    if (env >= records.size()) return std::nullopt;
    return records[env].binding_object;
}

VARN_EVERY_RUN std::vector<std::string> EnvStore::binding_names(EnvId env) const {
    if (env >= records.size()) return {};
    return records[env].names.in_slot_order();
}

// Sets `this` on exactly this record, even if it had none; bind_this replaces it in the nearest
// record that has one.
VARN_EVERY_RUN void EnvStore::set_this_value(EnvId env, JsValue value) {
    if (env < records.size()) records[env].this_value = std::move(value);
}

// --- Walks up the chain ------------------------------------------------------------

VARN_EVERY_RUN BindingResult EnvStore::get(EnvId env, std::string_view name, NameFilter filter) const {
    for (std::optional<EnvId> at = contains(env) ? std::optional<EnvId>(env) : std::nullopt; at; at = parent_of(*at)) {
        const EnvRecord& rec = records[*at];
        // The filter can only rule a name out; a possible match still needs the lookup. It must
        // have been made from the same name, or a record holding that name could be skipped.
        if (!rec.names.may_hold(filter)) continue;
        if (std::optional<std::uint32_t> slot = rec.names.find(name, m_seed)) {
            const Binding& binding = rec.slots[*slot];
            // An uninitialized binding ends the walk: it hides an outer binding of the same name
            // even before it has a value.
            if (!binding.initialized) return BindingResult::uninitialized();
            return BindingResult::found(binding.value);
        }
    }
    return BindingResult::not_found();
}

// Answers the nearest record holding the name and the slot in it, whether or not the binding is
// initialized.
std::optional<std::pair<EnvId, std::uint32_t>> EnvStore::locate(EnvId env, std::string_view name,
                                                                 NameFilter filter) const {
    for (std::optional<EnvId> at = contains(env) ? std::optional<EnvId>(env) : std::nullopt; at; at = parent_of(*at)) {
        const BindingNames& names = records[*at].names;
        if (!names.may_hold(filter)) continue;
        if (std::optional<std::uint32_t> slot = names.find(name, m_seed)) return std::pair{*at, *slot};
    }
    return std::nullopt;
}

BindingResult EnvStore::set_binding_value(EnvId env, std::string_view name, JsValue value, EnvId* found_in,
                                          NameFilter filter) {
    for (std::optional<EnvId> at = contains(env) ? std::optional<EnvId>(env) : std::nullopt; at; at = parent_of(*at)) {
        EnvRecord& rec = records[*at];
        if (!rec.names.may_hold(filter)) continue;
        if (std::optional<std::uint32_t> slot = rec.names.find(name, m_seed)) {
            // Set as soon as the name is found, before the outcome of the write is known; left
            // untouched when no record has it.
            if (found_in) *found_in = *at;
            return write(rec.slots[*slot], std::move(value));
        }
    }
    return BindingResult::not_found();
}

// A record without `this` of its own is passed over, so the nearest enclosing one that has it
// answers.
std::optional<JsValue> EnvStore::resolve_this_above(EnvId env) const {
    if (!contains(env)) return std::nullopt;
    for (const EnvRecord* rec = &records[env]; rec; rec = rec->parent_record)
        if (rec->this_value) return rec->this_value;
    return std::nullopt;
}

// The record that supplies `this` also decides new.target. If it has none, the answer is empty and
// the walk does not go on to outer records.
std::optional<JsValue> EnvStore::resolve_new_target(EnvId env) const {
    for (std::optional<EnvId> at = contains(env) ? std::optional<EnvId>(env) : std::nullopt; at; at = parent_of(*at))
        if (records[*at].this_value) return records[*at].new_target;
    return std::nullopt;
}

bool EnvStore::bind_this(EnvId env, JsValue value) {
    for (std::optional<EnvId> at = contains(env) ? std::optional<EnvId>(env) : std::nullopt; at; at = parent_of(*at)) {
        if (records[*at].this_value) {
            records[*at].this_value = std::move(value);
            return true;
        }
    }
    return false;
}

// --- Private names ---------------------------------------------------------------------

PrivateNameList::PrivateNameList(const std::vector<std::string_view>& declared) {
    // Repeated names are folded into their first position in both branches: a, b, a gives a at 0
    // and b at 1.
    if (declared.size() <= k_scanned_names) {
        for (const std::string_view name : declared)
            if (!index_of(name)) m_names.emplace_back(name);
        return;
    }
    // The index holds views of the names: room for all first, so that none
    // moves.
    m_names.reserve(declared.size());
    auto index = std::make_unique<Index>(declared.size(), Hash{HashSeed::random()});
    for (const std::string_view name : declared) {
        m_names.emplace_back(name);
        // The key must view the stored string, which lives as long as the index. A repeat is not
        // inserted, so no key views the string that is then removed.
        if (!index->try_emplace(m_names.back(), static_cast<std::uint32_t>(m_names.size() - 1)).second)
            m_names.pop_back();
    }
    // Folding repeats can leave few enough names to scan; the index is then discarded.
    if (m_names.size() > k_scanned_names) m_index = std::move(index);
}

// Only for lists that kept their index: m_index is dereferenced without a test.
std::optional<std::uint32_t> PrivateNameList::indexed(std::string_view name) const {
    const auto found = m_index->find(name);
    if (found == m_index->end()) return std::nullopt;
    return found->second;
}

namespace {

std::uint64_t next_private_scope_stamp() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

// The name at position i gets the id first + i. Scopes can therefore share one list and still have
// distinct ids, provided the caller gives them ranges that do not overlap.
PrivateScopeId EnvStore::new_private_scope(std::optional<PrivateScopeId> parent,
                                           std::shared_ptr<const PrivateNameList> names, PrivateNameId first) {
    return private_scopes.add(PrivateNameScope{std::move(names), first, parent, next_private_scope_stamp()});
}

std::optional<PrivateNameId> EnvStore::find_private_name(std::optional<PrivateScopeId> scope,
                                                         std::string_view name) const {
    // Parents are made before their children; the bound keeps a chain that
    // a broken invariant made circular finite.
    for (std::size_t visited = 0; scope && visited <= private_scopes.size(); ++visited) {
        const PrivateNameScope* s = private_scopes.find(*scope);
        if (!s) return std::nullopt;
        // The innermost scope that declares the name wins. With first at 10 and the name at
        // position 2, the id is 12.
        if (s->names)
            if (const std::optional<std::uint32_t> index = s->names->index_of(name)) return s->first + *index;
        scope = s->parent;
    }
    return std::nullopt;
}

}  // namespace js
