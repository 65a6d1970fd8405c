// Environment records: creation, bindings by name and by position, this and
// new.target resolution, private-name scopes.

#include "runtime/env_store.hpp"

namespace js {

// --- BindingNames ------------------------------------------------------------

std::optional<std::uint32_t> BindingNames::find(std::string_view name, const HashSeed& seed) const {
    if (!m_table) return std::nullopt;
    const Table& t = *m_table;
    if (t.index.empty()) {
        for (std::size_t i = 0; i < t.names.size(); ++i)
            if (t.names[i].size() == name.size() && t.names[i] == name) return static_cast<std::uint32_t>(i);
        return std::nullopt;
    }
    const std::size_t mask = t.index.size() - 1;
    for (std::size_t pos = keyed_hash(seed, name) & mask;; pos = (pos + 1) & mask) {
        std::uint32_t entry = t.index[pos];
        if (entry == 0) return std::nullopt;
        if (t.names[entry - 1] == name) return entry - 1;
    }
}

void BindingNames::append(std::string_view name, const HashSeed& seed) {
    if (!m_table) m_table = std::make_unique<Table>();
    Table& t = *m_table;
    t.names.emplace_back(name);
    if (t.names.size() <= k_linear_limit) return;
    // Keep the load at most one half.
    if (t.index.empty() || t.names.size() * 2 > t.index.size()) {
        rebuild_index(seed);
        return;
    }
    const std::size_t mask = t.index.size() - 1;
    std::size_t pos = keyed_hash(seed, name) & mask;
    while (t.index[pos] != 0) pos = (pos + 1) & mask;
    t.index[pos] = static_cast<std::uint32_t>(t.names.size());
}

void BindingNames::rebuild_index(const HashSeed& seed) {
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

const std::vector<std::string>& BindingNames::in_slot_order() const {
    static const std::vector<std::string> k_none;
    return m_table ? m_table->names : k_none;
}

// --- Creation ------------------------------------------------------------------

EnvStore::EnvStore() : m_seed(HashSeed::random()) {}

std::pair<EnvStore, EnvId> EnvRecord::new_global() {
    EnvStore store;
    EnvRecord global;
    global.this_value = JsValue::undefined();
    store.records.push_back(std::move(global));
    return {std::move(store), 0};
}

EnvId EnvStore::append_child(EnvId parent, EnvRecord record) {
    if (parent < records.size()) {
        const EnvRecord& outer = records[parent];
        record.strict = outer.strict;
        record.within_object_env = record.within_object_env || outer.within_object_env;
        record.parent = parent;
    }
    records.push_back(std::move(record));
    return static_cast<EnvId>(records.size() - 1);
}

EnvId EnvStore::new_declarative_env(EnvId parent) { return append_child(parent, EnvRecord{}); }

EnvId EnvStore::new_function_env(EnvId parent, JsValue this_value, std::optional<ObjId> home_object,
                                 std::optional<JsValue> new_target) {
    EnvRecord record;
    record.this_value = std::move(this_value);
    record.home_object = home_object;
    if (new_target) record.new_target.emplace(std::move(*new_target));
    return append_child(parent, std::move(record));
}

EnvId EnvStore::new_object_env(EnvId parent, JsValue object) {
    EnvRecord record;
    record.binding_object.emplace(std::move(object));
    record.within_object_env = true;
    return append_child(parent, std::move(record));
}

// --- Bindings of one record ------------------------------------------------------

void EnvStore::declare_binding(EnvId env, std::string_view name, bool is_mutable, bool initialized, JsValue value) {
    if (env >= records.size()) return;
    EnvRecord& rec = records[env];
    if (std::optional<std::uint32_t> slot = rec.names.find(name, m_seed)) {
        rec.slots[*slot] = Binding{std::move(value), is_mutable, initialized};
        return;
    }
    rec.slots.push_back(Binding{std::move(value), is_mutable, initialized});
    rec.names.append(name, m_seed);
}

void EnvStore::initialize_binding(EnvId env, std::string_view name, JsValue value) {
    if (env >= records.size()) return;
    EnvRecord& rec = records[env];
    if (std::optional<std::uint32_t> slot = rec.names.find(name, m_seed)) {
        rec.slots[*slot].value = std::move(value);
        rec.slots[*slot].initialized = true;
    }
}

bool EnvStore::has_own(EnvId env, std::string_view name) const { return own_slot(env, name).has_value(); }

std::optional<std::uint32_t> EnvStore::own_slot(EnvId env, std::string_view name) const {
    if (env >= records.size()) return std::nullopt;
    return records[env].names.find(name, m_seed);
}

std::optional<JsValue> EnvStore::binding_object(EnvId env) const {
    if (env >= records.size()) return std::nullopt;
    return records[env].binding_object;
}

std::vector<std::string> EnvStore::binding_names(EnvId env) const {
    if (env >= records.size()) return {};
    return records[env].names.in_slot_order();
}

void EnvStore::set_this_value(EnvId env, JsValue value) {
    if (env < records.size()) records[env].this_value = std::move(value);
}

// --- Walks up the chain ------------------------------------------------------------

BindingResult EnvStore::get(EnvId env, std::string_view name) const {
    for (std::optional<EnvId> at = contains(env) ? std::optional<EnvId>(env) : std::nullopt; at; at = parent_of(*at)) {
        const EnvRecord& rec = records[*at];
        if (std::optional<std::uint32_t> slot = rec.names.find(name, m_seed)) {
            const Binding& binding = rec.slots[*slot];
            if (!binding.initialized) return BindingResult::uninitialized();
            return BindingResult::found(binding.value);
        }
    }
    return BindingResult::not_found();
}

BindingResult EnvStore::set_binding_value(EnvId env, std::string_view name, JsValue value, EnvId* found_in) {
    for (std::optional<EnvId> at = contains(env) ? std::optional<EnvId>(env) : std::nullopt; at; at = parent_of(*at)) {
        EnvRecord& rec = records[*at];
        if (std::optional<std::uint32_t> slot = rec.names.find(name, m_seed)) {
            if (found_in) *found_in = *at;
            return write(rec.slots[*slot], std::move(value));
        }
    }
    return BindingResult::not_found();
}

std::optional<JsValue> EnvStore::resolve_this(EnvId env) const {
    for (std::optional<EnvId> at = contains(env) ? std::optional<EnvId>(env) : std::nullopt; at; at = parent_of(*at))
        if (records[*at].this_value) return records[*at].this_value;
    return std::nullopt;
}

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

PrivateScopeId EnvStore::new_private_scope(std::optional<PrivateScopeId> parent) {
    private_scopes.push_back(PrivateNameScope{{}, parent});
    return static_cast<PrivateScopeId>(private_scopes.size() - 1);
}

std::uint32_t EnvStore::add_private_name(PrivateScopeId scope, std::string_view name, std::uint32_t id) {
    if (scope < private_scopes.size()) private_scopes[scope].names.emplace_back(std::string(name), id);
    return id;
}

std::optional<std::uint32_t> EnvStore::find_private_name(std::optional<PrivateScopeId> scope,
                                                         std::string_view name) const {
    // Parents are appended before their children, so a well-formed chain
    // strictly descends; the bound keeps a malformed one finite.
    for (std::size_t visited = 0; scope && *scope < private_scopes.size() && visited <= private_scopes.size();
         ++visited) {
        const PrivateNameScope& s = private_scopes[*scope];
        for (const auto& entry : s.names)
            if (entry.first == name) return entry.second;
        scope = s.parent;
    }
    return std::nullopt;
}

}  // namespace js
