#pragma once
// EnvStore: the environment records of one interpreter run.
//
// Records live in one growing array addressed by a 32-bit environment index
// and refer to their parent by index, so a closure keeps its scope chain by
// keeping one number. Index 0 is the global record.
//
// A record whose scope has ended is released by the code that made it and
// reused by a later creation, unless it is captured: marked as possibly
// named after its scope ends (a function made in it or below it, a
// suspended generator or async frame holding it). Captured records and the
// global record are never reused. Invariant: every ancestor of a captured
// record is captured, so no record of a chain that may still be named is
// reused, and marking stops at the first record already marked.
//
// A record's bindings are `slots`, in declaration order; a binding's
// position never changes once given, which is what lets the scope analysis
// hand out (hops, slot) pairs that stay valid for the record's life. The
// name of every slot is kept beside it; a hash index over the names is
// built only once a record holds more names than a short linear scan
// handles well, so the many small block and call records of a run never
// allocate one.
//
// Indices handed to these operations come from the interpreter itself. The
// operations are nevertheless total: an index outside the store reads as
// "no such binding" and writes nothing, so a broken invariant cannot end
// the process; the interpreter checks its indices where it can report the
// failure as an error of the run (Interpreter::check_env).
//
// Single-threaded: the store belongs to one interpreter; no locks.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "js/value.hpp"
#include "runtime/keyed_hash.hpp"
#include "runtime/memory_account.hpp"
#include "runtime/private_names.hpp"
#include "runtime/record_table.hpp"

namespace js {

struct BindingShape;

// The memo of a name a declaration initialises: the slot the name had in
// the record it was last initialised in, with what named that record's
// slots (its shape of names, or the table its layout's records share; none:
// a record with a table of its own) and the serial of the store that owns
// it. A record named by the same holds the same names in the same slots, so
// the slot is right for it without reading a name; a record with a table
// of its own checks the one name at the slot; any other record is searched
// by name and the memo rewritten. Kept on the declaration's flat node.
class OwnSlotMemo {
public:
    // The slot remembered for records of `shape` in store `store` (never 0).
    bool get(std::uint64_t store, const void* shape, std::uint32_t& slot) const noexcept {
        if (m_store != store || m_shape != shape) return false;
        slot = m_slot;
        return true;
    }
    void set(std::uint64_t store, const void* shape, std::uint32_t slot) noexcept {
        m_store = store;
        m_shape = shape;
        m_slot = slot;
    }

private:
    std::uint64_t m_store = 0;
    const void* m_shape = nullptr;
    std::uint32_t m_slot = 0;
};

using EnvId = std::uint32_t;

struct Binding {
    JsValue value;
    // false for const, using and await using bindings.
    bool is_mutable = true;
    // false while the binding is in its temporal dead zone.
    bool initialized = false;
    // Immutable, but a write from sloppy code is dropped rather than
    // refused: the binding of a named function expression's own name.
    bool sloppy_write_dropped = false;
};

// The answer of a binding read or write. Reads answer Found (with a copy of
// the value), NotFound or Uninitialized; writes may also answer
// AssignToConst, or AssignToFunctionName for a binding whose writes only
// strict code refuses. `value` is meaningful only for a Found read.
struct BindingResult {
    enum class Kind : std::uint8_t { Found, NotFound, Uninitialized, AssignToConst, AssignToFunctionName };

    Kind kind = Kind::NotFound;
    JsValue value;

    static BindingResult found(JsValue value) { return BindingResult{Kind::Found, std::move(value)}; }
    static BindingResult not_found() { return BindingResult{Kind::NotFound, {}}; }
    static BindingResult uninitialized() { return BindingResult{Kind::Uninitialized, {}}; }
    static BindingResult assign_to_const() { return BindingResult{Kind::AssignToConst, {}}; }
    static BindingResult assign_to_function_name() { return BindingResult{Kind::AssignToFunctionName, {}}; }
};

// A summary of a set of binding names in one word: each name sets two of
// its 64 bits, picked by the name's keyed hash under the store's seed. A
// set whose filter lacks either bit of a name does not hold the name, which
// a walk up the chain learns without reading any text; a set that has both
// is searched by name as before. The empty filter of a name (no bits) is
// held by every set, so a caller without the name's bits loses nothing but
// the shortcut.
struct NameFilter {
    std::uint64_t bits = 0;

    // The filter of one name from the 12 low bits of its hash (see
    // EnvStore::name_bits).
    static NameFilter of_name(std::uint32_t name_bits) {
        return NameFilter{(std::uint64_t{1} << (name_bits & 63)) | (std::uint64_t{1} << ((name_bits >> 6) & 63))};
    }
    bool may_hold(NameFilter name) const { return (bits & name.bits) == name.bits; }
    void add(NameFilter name) { bits |= name.bits; }
};

// The 12 bits of `name`'s hash under `seed` that pick its filter bits.
inline std::uint32_t name_filter_bits(const HashSeed& seed, std::string_view name) {
    return static_cast<std::uint32_t>(keyed_hash(seed, name) & 0xFFF);
}

// An immutable list of at most BindingNames::k_linear_limit binding names,
// shared by every record that declared the same names in the same order.
// Most records of a run are activations and blocks of the same few
// functions, so they share a handful of shapes instead of each copying its
// names. A shape knows the shapes one name longer that records have reached
// from it, so a record's next declaration usually finds its shape without
// allocating. Shapes are owned by the EnvStore and never move or change.
struct BindingShape {
    std::vector<std::string> names;  // in slot order
    NameFilter filter;  // of `names`
    // Unique among the shapes of one store; 0 only for the shape without
    // names.
    std::uint32_t id = 0;
    // (name appended, resulting shape); the name views that shape's last
    // name. A cache of transitions, not part of the shape's value: it grows
    // while records point to the shape.
    mutable std::vector<std::pair<std::string_view, const BindingShape*>> next;
    // Over `next` once it is longer than a short scan handles well (a shape
    // that many different names extend, such as the empty one): open
    // addressing, position + 1, 0 for empty, power-of-two size, hashed under
    // the store's seed since scripts choose the names.
    mutable std::vector<std::uint32_t> next_index;
};

// Owns the shapes of one store; records point into it.
class BindingShapes {
public:
    BindingShapes() : m_root(std::make_unique<BindingShape>()) {}
    BindingShapes(BindingShapes&&) noexcept = default;
    BindingShapes& operator=(BindingShapes&&) noexcept = default;

    // The shape of `from` (none: no names) with `name` appended.
    const BindingShape* extend(const BindingShape* from, std::string_view name, const HashSeed& seed);

private:
    // The shape without names, where every record's first name starts.
    std::unique_ptr<BindingShape> m_root;
    std::vector<std::unique_ptr<BindingShape>> m_shapes;
};

// The names of a record's slots: a shared shape while they are few, then a
// table of the record's own with a hash index.
class BindingNames {
    friend class EnvStore;

public:
    BindingNames() = default;
    BindingNames(BindingNames&&) noexcept = default;
    BindingNames& operator=(BindingNames&&) noexcept = default;

    // The slot of `name`, or none.
    std::optional<std::uint32_t> find(std::string_view name, const HashSeed& seed) const {
        if (m_shape) {
            // Names of one length mostly differ in their last byte (i and j,
            // a lowering's %t0 and %t1): tested first, it spares most calls
            // to compare the rest.
            const std::vector<std::string>& names = m_shape->names;
            for (std::size_t i = 0; i < names.size(); ++i) {
                const std::string& held = names[i];
                if (held.size() == name.size() && (name.empty() || held.back() == name.back()) && held == name)
                    return static_cast<std::uint32_t>(i);
            }
            return std::nullopt;
        }
        if (!m_table) return std::nullopt;
        return find_in_table(name, seed);
    }
    // Records `name` (absent, the caller checked) as the name of the next
    // slot.
    void append(std::string_view name, const HashSeed& seed, BindingShapes& shapes);
    // The names in slot order.
    const std::vector<std::string>& in_slot_order() const;
    std::size_t size() const { return m_shape ? m_shape->names.size() : m_table ? m_table->names.size() : 0; }
    // False only when no name of the set has the bits of `name`.
    bool may_hold(NameFilter name) const {
        if (m_shape) return m_shape->filter.may_hold(name);
        return m_table ? m_table->filter.may_hold(name) : name.bits == 0;
    }

    // Names are scanned linearly up to this count; beyond it the record
    // takes a table with an index: its own, or one its store made once for
    // all the records laid out whole from one layout, copied before a name
    // is added. A scan compares lengths first, so it rarely touches the
    // text.
    static constexpr std::size_t k_linear_limit = 8;

    struct Table {
        std::vector<std::string> names;  // by slot
        NameFilter filter;  // of `names`
        // Open addressing over `names`: slot + 1, 0 for empty; power-of-two
        // size.
        std::vector<std::uint32_t> index;
        // Kept by the store for a layout's records, never changed, until
        // the store ends: its address names its names.
        bool layout_owned = false;
    };

private:
    std::optional<std::uint32_t> find_in_table(std::string_view name, const HashSeed& seed) const;
    void rebuild_index(const HashSeed& seed);
    // Takes the names of `shape` (of the same store) at once; the record
    // holds no names yet.
    void adopt(const BindingShape* shape) { m_shape = shape; }

    // At most one of the two is set.
    const BindingShape* m_shape = nullptr;
    std::shared_ptr<Table> m_table;
};

// The names of records that are laid out whole when they are made: every
// activation of one function binds the same names in the same order. The
// layout remembers the shape the last store that used it gave those names,
// so laying out a record there costs no name comparison.
class BindingLayout {
public:
    // How a slot starts when its record is laid out.
    struct SlotStart {
        bool is_mutable = true;
        bool initialized = false;
    };
    BindingLayout() = default;
    // `names` are distinct, in slot order, and view text that outlives the
    // layout. `starts`, when not empty, has one entry per name; without it
    // every slot starts mutable and uninitialised.
    explicit BindingLayout(std::vector<std::string_view> names, std::vector<SlotStart> starts = {})
        : m_names(std::move(names)), m_starts(std::move(starts)) {}

    std::span<const std::string_view> names() const { return m_names; }
    std::size_t size() const { return m_names.size(); }

private:
    friend class EnvStore;
    std::vector<std::string_view> m_names;
    std::vector<SlotStart> m_starts;
    // The shape of m_names in the store whose serial is m_store (0: none
    // yet), and that shape's id (0 when no shape holds the names); a cache,
    // rewritten by whichever store lays out next.
    mutable std::uint64_t m_store = 0;
    mutable const BindingShape* m_shape = nullptr;
    mutable std::uint32_t m_shape_id = 0;
    // In the same store, the shape of each leading part of m_names: entry i
    // names the first i + 1 of them. For records whose names become
    // findable a few at a time (an activation whose parameters run code).
    mutable std::vector<const BindingShape*> m_prefixes;
    // For a layout of more names than a shape holds: the table of them all
    // in store m_table_store (0: none yet), at m_table_index among the
    // store's layout tables.
    mutable std::uint64_t m_table_store = 0;
    mutable std::uint32_t m_table_index = 0;
};

struct EnvRecord {
    std::vector<Binding> slots;
    // Present on function records of non-arrow functions and on the global
    // record.
    std::optional<JsValue> this_value;
    std::optional<JsValue> new_target;
    // The object of an object environment (`with`).
    std::optional<JsValue> binding_object;
    // Absent only for the global record and released records.
    std::optional<EnvId> parent;
    // The record `parent` names, set and cleared with it: records never
    // move, and a walk up the chain follows it without an index.
    const EnvRecord* parent_record = nullptr;
    // The home object of the method whose function record this is.
    std::optional<ObjId> home_object;
    BindingNames names;
    bool strict = false;
    // Set on an object environment and on every record inside one: such
    // records resolve identifiers by name, never by precomputed slot.
    bool within_object_env = false;
    // The record may be named after its scope ends; never released.
    bool captured = false;
    // On the free list, waiting for reuse.
    bool released = false;
    // Released by the collector rather than by the scope that made it: the
    // garbage of a captured record, whose reuse is allocation to the
    // collector's pacing (EnvStore::take_released).
    bool collected = false;
    // Only on a released record: the id of the shape its slots were named
    // by, their bindings already back to the state lay_out gives them (0:
    // none kept, the slots are empty). A creation that lays out the same
    // names takes the slots as they are, one that lays out other names as
    // many of them as it needs; a creation without a layout empties them.
    // The names themselves are dropped, so nothing finds the slots by name.
    std::uint32_t kept_shape = 0;

    // Creates a store holding only the global record and answers the store
    // and that record's index (0).
    static std::pair<class EnvStore, EnvId> new_global();
};

// The records of a store, in chunks of fixed size: appending never moves a
// record (a run may append one per call, block and loop iteration that
// keeps its record), and a reference to a record stays valid while others
// are appended.
class EnvRecords {
public:
    EnvRecords() = default;
    EnvRecords(EnvRecords&&) noexcept = default;
    EnvRecords& operator=(EnvRecords&&) noexcept = default;

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    EnvRecord& operator[](std::size_t index) { return m_chunks[index >> k_chunk_bits][index & (k_chunk_size - 1)]; }
    const EnvRecord& operator[](std::size_t index) const {
        return m_chunks[index >> k_chunk_bits][index & (k_chunk_size - 1)];
    }
    EnvRecord& back() { return (*this)[m_size - 1]; }
    void push_back(EnvRecord record) {
        if (m_size == m_chunks.size() * k_chunk_size) m_chunks.push_back(std::make_unique<EnvRecord[]>(k_chunk_size));
        (*this)[m_size] = std::move(record);
        ++m_size;
    }
    // Calls f(first record, record count, index of the first) per chunk.
    template <class F>
    void for_each_chunk(F&& f) const {
        for (std::size_t i = 0; i < m_chunks.size(); ++i) f(m_chunks[i].get(), k_chunk_size, i * k_chunk_size);
    }
    EnvRecord& emplace_back() {
        push_back(EnvRecord{});
        return back();
    }

private:
    // 256 records per chunk: small runs stay small, and a run of millions
    // of records grows without copying any.
    static constexpr unsigned k_chunk_bits = 8;
    static constexpr std::size_t k_chunk_size = std::size_t{1} << k_chunk_bits;

    std::vector<std::unique_ptr<EnvRecord[]>> m_chunks;
    std::size_t m_size = 0;
};

class EnvStore {
public:
    EnvStore();
    EnvStore(EnvStore&&) noexcept = default;
    EnvStore& operator=(EnvStore&&) noexcept = default;

    EnvRecords records;
    // The private-name scopes of the class evaluations whose functions or
    // inner scopes are still reachable (runtime/private_names.hpp); a side
    // table the collector frees from.
    RecordTable<PrivateNameScope> private_scopes;

    bool contains(EnvId env) const { return env < records.size(); }
    std::size_t size() const { return records.size(); }

    // --- Creation: each takes a released record or appends one, and answers
    // its index. ----------------------------------------------------------

    EnvId new_declarative_env(EnvId parent) { return new_child(parent); }
    EnvId new_function_env(EnvId parent, JsValue this_value, std::optional<ObjId> home_object,
                           std::optional<JsValue> new_target) {
        const EnvId env = new_child(parent);
        set_function_values(records[env], std::move(this_value), home_object, std::move(new_target));
        return env;
    }
    EnvId new_object_env(EnvId parent, JsValue object);
    // The same records laid out at once as lay_out(env, layout) lays out an
    // empty one, with room for at least `capacity` slots (reserved before
    // the slots are made). A released record whose slots `layout` names
    // already is taken without remaking them.
    //
    // `visible` of the names, the first ones, are findable by name at once;
    // the slots of the others are made but their names stay unknown (a
    // lookup passes them over) until show_names reveals them.
    static constexpr std::size_t k_all_names = SIZE_MAX;
    EnvId new_declarative_env(EnvId parent, const BindingLayout& layout, std::size_t capacity,
                              std::size_t visible = k_all_names) {
        return new_laid_out_child(parent, layout, capacity, visible).second;
    }
    // The same with every name findable, answering the record beside its
    // index, for a caller that fills it at once.
    std::pair<EnvRecord*, EnvId> new_laid_out_record(EnvId parent, const BindingLayout& layout,
                                                     std::size_t capacity) {
        return new_laid_out_child(parent, layout, capacity, k_all_names);
    }
    EnvId new_function_env(EnvId parent, JsValue this_value, std::optional<ObjId> home_object,
                           std::optional<JsValue> new_target, const BindingLayout& layout, std::size_t capacity,
                           std::size_t visible = k_all_names) {
        const auto [record, env] = new_laid_out_child(parent, layout, capacity, visible);
        set_function_values(*record, std::move(this_value), home_object, std::move(new_target));
        return env;
    }
    // Makes the first `count` names of `layout` findable in `env`, a record
    // laid out from `layout` whose findable names are a leading part of it
    // (a record made with fewer visible names). Names already findable stay.
    void show_names(EnvId env, const BindingLayout& layout, std::size_t count);

    // A new record below the parent of `env` (a declarative record that has
    // a parent) holding its names in the same slots, with the same values
    // and flags: what a `for` loop's next iteration runs in when a closure
    // may still name this one's. `env` itself is left as it is. Answers
    // `env` for an index outside the store or without a parent.
    EnvId new_copy(EnvId env);

    // --- Lifetime ---------------------------------------------------------------

    // Marks `env` and every record above it as captured. Amortised O(1): the
    // walk stops at the first record already marked.
    void mark_captured(EnvId env);
    bool is_captured(EnvId env) const { return env < records.size() && records[env].captured; }
    // The scope of `env` has ended: unless it is captured, the global
    // record, already released or outside the store, its bindings are
    // dropped and the index is reused by a later creation. The caller
    // guarantees that no live record that stays has `env` as an ancestor
    // without being captured, and that nothing else keeps the index.
    void release(EnvId env);
    // The same for a caller that holds the record (records[env]).
    void release(EnvId env, EnvRecord& record);
    // The collector found `env` unreachable: released as above, captured or
    // not. With reuse off the index is never handed out again.
    void free_unreachable(EnvId env, bool reuse);
    // How many released records wait for reuse.
    std::size_t released_count() const { return m_free.size(); }
    // The bytes the released records hold for their next user: each record
    // and the slot buffer it keeps. Still charged to the run's account, but
    // none of it is live.
    std::size_t released_bytes() const;

    // --- Bindings of one record ---------------------------------------------

    // Gives `env`, a record without bindings, the names of `layout` at once,
    // every slot a binding holding undefined, uninitialised and mutable
    // unless the layout starts it otherwise, for the caller to fill by
    // position. False, doing nothing, when the record
    // already holds bindings (or is outside the store).
    bool lay_out(EnvId env, const BindingLayout& layout);
    // A name already present keeps its slot and takes the new value and
    // flags; otherwise a new slot is appended.
    void declare_binding(EnvId env, std::string_view name, bool is_mutable, bool initialized, JsValue value);
    // The immutable, initialised binding of a named function expression's
    // own name to the function (writes: AssignToFunctionName).
    void declare_function_name(EnvId env, std::string_view name, JsValue function);
    // InitializeBinding: replaces the value of an existing binding and marks
    // it initialized; a name the record lacks is ignored.
    void initialize_binding(EnvId env, std::string_view name, JsValue value);
    // The same, finding the slot through the memo of the declaration that
    // names it, and leaving there where it was found.
    void initialize_binding(EnvId env, std::string_view name, JsValue value, OwnSlotMemo& memo);
    // Writes `value` into `name` when the first record from `env` up that
    // names anything holds it, mutable and initialised, is not `global`,
    // and no object environment is around: the binding a walk by name
    // would write first. The slot is found through `memo` as above. Answers
    // false, `value` untouched, otherwise (the caller then writes by name).
    bool assign_near_binding(EnvId env, EnvId global, std::string_view name, JsValue& value, OwnSlotMemo& memo);
    bool has_own(EnvId env, std::string_view name) const;
    // The slot of `name` in this record alone. `filter`, when given, is the
    // filter of `name` in this store (NameFilter::of_name(name_bits(name))).
    std::optional<std::uint32_t> own_slot(EnvId env, std::string_view name, NameFilter filter = {}) const {
        if (env >= records.size()) return std::nullopt;
        const BindingNames& names = records[env].names;
        if (!names.may_hold(filter)) return std::nullopt;
        return names.find(name, m_seed);
    }
    // Whether `record`, one of this store's, holds `name` (of filter
    // `filter`, as for own_slot).
    bool holds(const EnvRecord& record, std::string_view name, NameFilter filter) const {
        return record.names.may_hold(filter) && record.names.find(name, m_seed).has_value();
    }
    // The bits of `name` that pick its filter in this store; the same for
    // the store's life, so a caller may keep them beside the name.
    std::uint32_t name_bits(std::string_view name) const { return name_filter_bits(m_seed, name); }
    std::optional<JsValue> binding_object(EnvId env) const;
    // The record's names in slot order.
    std::vector<std::string> binding_names(EnvId env) const;
    void set_this_value(EnvId env, JsValue value);

    // --- Walks up the chain ----------------------------------------------

    // Each walk takes the name's filter in this store when the caller keeps
    // one (see own_slot): records it rules out are passed over unread.

    // The first record holding `name` decides: Found or Uninitialized. Object
    // environments hold no names and are passed over.
    BindingResult get(EnvId env, std::string_view name, NameFilter filter = {}) const;
    // The record and slot of the binding `get` would find for `name`.
    std::optional<std::pair<EnvId, std::uint32_t>> locate(EnvId env, std::string_view name,
                                                          NameFilter filter = {}) const;
    // SetMutableBinding without strictness; the value is dropped on every
    // answer but Found. `found_in`, when given, receives the record that
    // holds the name (unchanged on NotFound).
    BindingResult set_binding_value(EnvId env, std::string_view name, JsValue value, EnvId* found_in = nullptr,
                                    NameFilter filter = {});
    // The this value of the first record that has one. Most often the
    // record itself, an activation reading `this` in its own body.
    std::optional<JsValue> resolve_this(EnvId env) const {
        if (env < records.size() && records[env].this_value) [[likely]]
            return records[env].this_value;
        return resolve_this_above(env);
    }
    // The new.target of that same record.
    std::optional<JsValue> resolve_new_target(EnvId env) const;
    // BindThisValue: false (dropping the value) when no record on the chain
    // has a this value.
    bool bind_this(EnvId env, JsValue value);

    // --- Slots by position ----------------------------------------------------

    // The binding `hops` parents up from `env`, slot `slot`, in place; none
    // when the chain or the record is too short.
    const Binding* binding_at(EnvId env, std::uint32_t hops, std::uint32_t slot) const {
        return slot_at(env, hops, slot);
    }
    Binding* mutable_binding_at(EnvId env, std::uint32_t hops, std::uint32_t slot) {
        return const_cast<Binding*>(slot_at(env, hops, slot));
    }
    BindingResult get_slot(EnvId env, std::uint32_t hops, std::uint32_t slot) const {
        const Binding* binding = slot_at(env, hops, slot);
        if (!binding) return BindingResult::not_found();
        if (!binding->initialized) return BindingResult::uninitialized();
        return BindingResult::found(binding->value);
    }
    BindingResult set_slot(EnvId env, std::uint32_t hops, std::uint32_t slot, JsValue value) {
        Binding* binding = const_cast<Binding*>(slot_at(env, hops, slot));
        if (!binding) return BindingResult::not_found();
        return write(*binding, std::move(value));
    }

    // --- Private names ---------------------------------------------------------

    // A scope inside `parent` whose names, `names` in order, have the
    // identities from `first` on.
    PrivateScopeId new_private_scope(std::optional<PrivateScopeId> parent, std::shared_ptr<const PrivateNameList> names,
                                     PrivateNameId first);
    // The identity of `name` (without its "#") in `scope` or the scopes
    // around it.
    std::optional<PrivateNameId> find_private_name(std::optional<PrivateScopeId> scope, std::string_view name) const;
    // The same through a site's memo: a site that resolves in the scope it
    // resolved in last reads the identity it found then.
    std::optional<PrivateNameId> find_private_name(std::optional<PrivateScopeId> scope, std::string_view name,
                                                   PrivateNameMemo& memo) const {
        const PrivateNameScope* innermost = scope ? private_scopes.find(*scope) : nullptr;
        if (!innermost) return std::nullopt;
        const std::uint64_t stamp = innermost->stamp;
        if (stamp == memo.stamp) return memo.id;
        const std::optional<PrivateNameId> id = find_private_name(scope, name);
        if (id) memo = PrivateNameMemo{stamp, *id};
        return id;
    }

private:
    // The slot of `name` in `rec` through `memo`, or none.
    std::optional<std::uint32_t> memoized_own_slot(const EnvRecord& rec, std::string_view name, OwnSlotMemo& memo);
    // The binding `hops` parents up from `env`, slot `slot`; none when the
    // chain or the record is too short.
    const Binding* slot_at(EnvId env, std::uint32_t hops, std::uint32_t slot) const {
        if (env >= records.size()) return nullptr;
        const EnvRecord* rec = &records[env];
        for (; hops > 0; --hops) {
            rec = rec->parent_record;
            if (!rec) return nullptr;
        }
        if (slot >= rec->slots.size()) return nullptr;
        return &rec->slots[slot];
    }
    static BindingResult write(Binding& binding, JsValue value) {
        if (!binding.initialized) return BindingResult::uninitialized();
        if (!binding.is_mutable)
            return binding.sloppy_write_dropped ? BindingResult::assign_to_function_name() : BindingResult::assign_to_const();
        binding.value = std::move(value);
        return BindingResult::found({});
    }
    // The parent of `env` when it is a valid index.
    std::optional<EnvId> parent_of(EnvId env) const {
        const std::optional<EnvId>& parent = records[env].parent;
        if (parent && *parent < records.size()) return parent;
        return std::nullopt;
    }
    // A clean record below `parent`: a released one when there is one.
    // The usual case, a released record below a live parent, is inline;
    // the rest is new_child_slow.
    EnvId new_child(EnvId parent) {
        const auto [record, env] = take_released(parent);
        if (!record) [[unlikely]]
            return new_child_slow(parent, nullptr, 0);
        if (record->kept_shape != 0) drop_kept_slots(*record);
        return env;
    }
    // new_child, then the record laid out as `layout` names, with room for
    // `capacity` slots; answers the record and its index.
    std::pair<EnvRecord*, EnvId> new_laid_out_child(EnvId parent, const BindingLayout& layout, std::size_t capacity,
                                                    std::size_t visible) {
        const auto [record, env] = take_released(parent);
        if (!record) [[unlikely]] {
            const EnvId made = new_child_slow(parent, &layout, capacity, visible);
            return {&records[made], made};
        }
        // The usual call: the last record released was an activation, its
        // slots fresh bindings, and this layout's shape is known here with
        // every name findable at once. Fresh slots of other names serve as
        // well once there are as many as the layout has.
        if (record->kept_shape != 0 && layout.m_store == m_serial && visible >= layout.size()) [[likely]] {
            // fit_fresh_slots reserves the room itself.
            if (record->kept_shape != layout.m_shape_id)
                fit_fresh_slots(record->slots, layout.size(), capacity);
            else if (record->slots.capacity() < capacity)
                record->slots.reserve(capacity);
            record->kept_shape = 0;
            if (!layout.m_starts.empty()) apply_starts(record->slots, layout);
            record->names.adopt(layout.m_shape);
            return {record, env};
        }
        lay_out_taken(*record, layout, capacity, visible);
        return {record, env};
    }
    // The rest of new_laid_out_child, out of line.
    void lay_out_taken(EnvRecord& record, const BindingLayout& layout, std::size_t capacity, std::size_t visible);
    // The last released record and its index, taken off the free list below
    // `parent`; no record when the list is empty or `parent` is not a live
    // record of the store.
    std::pair<EnvRecord*, EnvId> take_released(EnvId parent) {
        if (m_free.empty() || parent >= records.size()) [[unlikely]]
            return {nullptr, 0};
        const EnvRecord& outer = records[parent];
        // A released parent means a record was released while still named;
        // new_child_slow gives a fresh index, which at least keeps that from
        // making a record its own parent.
        if (outer.released) [[unlikely]]
            return {nullptr, 0};
        const EnvId env = m_free.back();
        m_free.pop_back();
        EnvRecord& record = records[env];
        if (record.collected) [[unlikely]]
            note_collected_reuse(record);
        record.released = false;
        record.strict = outer.strict;
        record.within_object_env = outer.within_object_env;
        record.parent = parent;
        record.parent_record = &outer;
        return {&record, env};
    }
    // A record the collector freed is made again: what it holds counts
    // towards the next collection as the other stores' reused slots do.
    // Without it, a run whose garbage is captured records (a closure made
    // per call) would look idle while it refills them, and the store would
    // grow by a collection's worth of them at each collection.
    static void note_collected_reuse(EnvRecord& record) {
        record.collected = false;
        memory::note_recycled(sizeof(EnvRecord) + record.slots.capacity() * sizeof(Binding));
    }
    // resolve_this past a record without a this value.
    std::optional<JsValue> resolve_this_above(EnvId env) const;
    EnvId new_child_slow(EnvId parent, const BindingLayout* layout, std::size_t capacity,
                         std::size_t visible = k_all_names);
    static void set_function_values(EnvRecord& record, JsValue this_value, std::optional<ObjId> home_object,
                                    std::optional<JsValue> new_target) {
        record.this_value.emplace(std::move(this_value));
        record.home_object = home_object;
        if (new_target) record.new_target.emplace(std::move(*new_target));
    }
    // Gives slots laid out from `layout` (mutable, uninitialised) the
    // starts it asks for.
    [[gnu::noinline]] static void apply_starts(std::vector<Binding>& slots, const BindingLayout& layout) {
        const std::size_t count = std::min(slots.size(), layout.m_starts.size());
        for (std::size_t i = 0; i < count; ++i) {
            slots[i].is_mutable = layout.m_starts[i].is_mutable;
            slots[i].initialized = layout.m_starts[i].initialized;
        }
    }
    // Makes `slots`, every one a fresh binding, `count` fresh ones, with
    // room for `capacity` reserved first, as lay_out_empty makes them.
    static void fit_fresh_slots(std::vector<Binding>& slots, std::size_t count, std::size_t capacity) {
        if (slots.capacity() < capacity) slots.reserve(capacity);
        slots.resize(count);
    }
    static void drop_kept_slots(EnvRecord& record) {
        record.slots.clear();
        record.kept_shape = 0;
    }
    // lay_out of `record`, which holds no names and no bindings but fresh
    // ones (as lay_out makes them), with the first `visible` names findable.
    void lay_out_empty(EnvRecord& record, const BindingLayout& layout, std::size_t capacity,
                       std::size_t visible = k_all_names);
    // Releases `record`, index `env`: its values dropped, its index on the
    // free list. Defined and used in env_store.cpp only.
    inline void reset(EnvRecord& record, EnvId env);

    HashSeed m_seed;
    // Unique among the stores of the process: names this store's shapes in
    // the layouts that cache one.
    std::uint64_t m_serial;
    BindingShapes m_shapes;
    // The tables of the layouts of many names laid out here, each shared
    // by the records laid out whole from its layout.
    std::vector<std::shared_ptr<BindingNames::Table>> m_layout_tables;
    // Released record indices, reused last in, first out.
    std::vector<EnvId> m_free;
};

// Releases one record when the scope that made it is left, by whatever
// path.
class EnvReleaseGuard {
public:
    EnvReleaseGuard(EnvStore& store, EnvId env) : m_store(store), m_env(env) {}
    EnvReleaseGuard(const EnvReleaseGuard&) = delete;
    EnvReleaseGuard& operator=(const EnvReleaseGuard&) = delete;
    ~EnvReleaseGuard() { m_store.release(m_env); }

private:
    EnvStore& m_store;
    EnvId m_env;
};

// The same for a record its maker holds, released without finding it again.
class HeldEnvReleaseGuard {
public:
    HeldEnvReleaseGuard(EnvStore& store, EnvId env, EnvRecord& record) : m_store(store), m_record(record), m_env(env) {}
    HeldEnvReleaseGuard(const HeldEnvReleaseGuard&) = delete;
    HeldEnvReleaseGuard& operator=(const HeldEnvReleaseGuard&) = delete;
    ~HeldEnvReleaseGuard() { m_store.release(m_env, m_record); }

private:
    EnvStore& m_store;
    EnvRecord& m_record;
    EnvId m_env;
};

}  // namespace js
