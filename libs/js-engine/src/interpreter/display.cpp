// The console rendering of values: a structural display of any value, with
// arrays, objects, Maps and Sets written out to depth 6, strings quoted when
// nested, and no script code run (no getter, toString or proxy trap). It
// reads the object store directly, so it takes no steps and cannot fail.
//
// There is no cycle detection: a structure that holds itself is written out
// until depth 6 stops it. That alone leaves the work exponential in the
// number of self-references, so the text is bounded instead: the writer
// stops at k_display_limit bytes and every loop ends as soon as it has, so
// the work stays proportional to the text written.

#include <algorithm>
#include <string>

#include "interpreter/interpreter.hpp"
#include "regexp/regexp.hpp"
#include "runtime/bigint_work.hpp"
#include "runtime/buffers.hpp"
#include "runtime/collection_data.hpp"
#include "runtime/every_run_code.hpp"
#include "runtime/key_order.hpp"
#include "temporal/date_value.hpp"

namespace js {

namespace {

// Displays stop descending here, writing "[Object]", "[Array]" or "[Proxy]".
constexpr std::uint64_t k_display_depth = 6;

// The deleted slots a Map or Set keeps write no text, so the text limit
// does not bound the work of stepping over them: a collection that holds
// itself beside many deleted slots would be scanned once per visit. One
// display steps over at most this many deleted slots per byte of its
// limit, far more than a run's memory lets a collection keep.
constexpr std::size_t k_skipped_slots_per_byte = 64;

class DisplayWriter {
public:
    DisplayWriter(const Interpreter& interp, std::size_t limit)
        : m_interp(interp), m_limit(limit), m_skippable_slots(limit * k_skipped_slots_per_byte) {}

    void value(const JsValue& value, bool top_level, std::uint64_t depth) {
        if (m_cut) return;
        switch (value.kind()) {
        case JsValue::Kind::Str:
            if (top_level) {
                put(value.as_string().view());
            } else {
                put("'");
                put(value.as_string().view());
                put("'");
            }
            return;
        case JsValue::Kind::Function: put("[Function]"); return;
        case JsValue::Kind::Symbol: symbol(value.as_symbol()); return;
        case JsValue::Kind::BigInt:
            m_bigint_work += bigint_text_work(value.as_bigint().mag.size(), 10);
            put(value.as_bigint().to_string_radix(10));
            put("n");
            return;
        case JsValue::Kind::Object: object(value.as_object(), top_level, depth); return;
        default: put(value.to_display_string()); return;
        }
    }

    std::string finish() {
        if (m_cut) m_out += k_display_cut_mark;
        return std::move(m_out);
    }
    std::uint64_t bigint_work() const { return m_bigint_work; }

private:
    void put(std::string_view text) {
        if (m_cut) return;
        if (m_out.size() + text.size() <= m_limit) {
            m_out += text;
            return;
        }
        std::size_t keep = m_limit - m_out.size();
        // Cut on a character boundary so the text stays valid UTF-8.
        while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
        m_out += text.substr(0, keep);
        m_cut = true;
    }

    // Pays for stepping over a deleted slot; once the budget is spent the
    // text ends as if cut at its limit.
    void skip_slot() {
        if (m_skippable_slots == 0) {
            m_cut = true;
            return;
        }
        --m_skippable_slots;
    }

    void symbol(SymbolId id) {
        put("Symbol(");
        if (id < m_interp.symbols.size() && m_interp.symbols[id]) put(m_interp.symbols[id]->view());
        put(")");
    }

    void object(ObjId id, bool top_level, std::uint64_t depth) {
        const ObjectStore& store = m_interp.objects;
        if (const auto* date = store.kind_if<ObjectKind::Date>(id)) {
            std::optional<std::string> iso = format_date_iso_string(date->time);
            put(iso ? std::string_view(*iso) : invalid_date_string());
            return;
        }
        if (const auto* regexp = store.kind_if<ObjectKind::RegExp>(id)) {
            const auto& patterns = m_interp.regexp.patterns;
            if (regexp->index < patterns.size() && patterns[regexp->index]) {
                const CompiledRegExp& pattern = *patterns[regexp->index];
                put("/");
                put(pattern.source.empty() ? std::string_view("(?:)") : std::string_view(pattern.source));
                put("/");
                put(regexp_flags_to_string(pattern.flags));
                return;
            }
        }
        if (const auto* proxy = store.kind_if<ObjectKind::Proxy>(id)) {
            if (depth >= k_display_depth) {
                put("[Proxy]");
            } else if (!proxy->target || !proxy->handler) {
                put("[Proxy (revoked)]");
            } else {
                value(*proxy->target, top_level, depth + 1);
            }
            return;
        }
        if (store.record(id).elements) {
            if (depth >= k_display_depth) {
                put("[Array]");
                return;
            }
            collect_array_element_displays(id, depth);
            return;
        }
        if (const auto* map = store.kind_if<ObjectKind::Map>(id)) {
            if (depth >= k_display_depth) {
                put("[Map]");
                return;
            }
            collect_map_entry_displays(id, *map, depth);
            return;
        }
        if (const auto* set = store.kind_if<ObjectKind::Set>(id)) {
            if (depth >= k_display_depth) {
                put("[Set]");
                return;
            }
            collect_set_entry_displays(id, *set, depth);
            return;
        }
        if (depth >= k_display_depth) {
            put("[Object]");
            return;
        }
        if (store.kind_if<TypedArrayData>(id)) {
            collect_typed_array_entry_displays(id, depth);
            return;
        }
        collect_object_entry_displays(id, depth);
    }

    // "[ a, b ]" over indices 0 to length - 1; a hole shows what the
    // prototype chain holds there (undefined for nothing or an accessor).
    void collect_array_element_displays(ObjId id, std::uint64_t depth) {
        const ObjectStore& store = m_interp.objects;
        const std::uint64_t length = store.array_length(id);
        if (length == 0) {
            put("[]");
            return;
        }
        put("[ ");
        for (std::uint64_t i = 0; i < length && !m_cut; ++i) {
            if (i > 0) put(", ");
            const ObjectRecord& rec = store.record(id);
            if (i < rec.elements->size() && (*rec.elements)[i]) {
                value(*(*rec.elements)[i], false, depth + 1);
            } else {
                value(store.get_plain_value(id, std::to_string(i)), false, depth + 1);
            }
        }
        put(" ]");
    }

    // "Map(n) { k => v, ... }" over the live entries in insertion order,
    // keys and values displayed nested, then the Map's own enumerable
    // properties as in an object; "Map(0) {}" when there is nothing.
    void collect_map_entry_displays(ObjId id, const MapData& map, std::uint64_t depth) {
        put("Map(");
        put(std::to_string(map.size()));
        put(") {");
        bool first = true;
        for (std::size_t i = 0; i < map.entries.size() && !m_cut; ++i) {
            const MapEntry& entry = map.entries[i];
            if (!entry.key) {
                skip_slot();
                continue;
            }
            put(first ? " " : ", ");
            first = false;
            value(*entry.key, false, depth + 1);
            put(" => ");
            value(entry.value, false, depth + 1);
        }
        close_collection(id, first, depth);
    }

    // "Set(n) { v, ... }" over the live values in insertion order, then the
    // Set's own enumerable properties.
    void collect_set_entry_displays(ObjId id, const SetData& set, std::uint64_t depth) {
        put("Set(");
        put(std::to_string(set.size()));
        put(") {");
        bool first = true;
        for (std::size_t i = 0; i < set.slots.size() && !m_cut; ++i) {
            if (!set.slots[i]) {
                skip_slot();
                continue;
            }
            put(first ? " " : ", ");
            first = false;
            value(*set.slots[i], false, depth + 1);
        }
        close_collection(id, first, depth);
    }

    // The named properties after a collection's entries, and the closing
    // brace; `empty` when no entry was written.
    void close_collection(ObjId id, bool empty, std::uint64_t depth) {
        if (m_cut) return;
        const std::vector<JsString> keys = m_interp.objects.own_enumerable_string_keys(id);
        if (!keys.empty()) {
            put(empty ? " " : ", ");
            write_entries(id, keys, depth);
        }
        put(empty && keys.empty() ? "}" : " }");
    }

    // A typed array displays as the plain object its own keys make, the
    // elements read from the buffer. Its indices are written one by one as
    // the text grows rather than listed first: a buffer of a billion bytes
    // would otherwise make a billion keys for a text cut after a megabyte.
    void collect_typed_array_entry_displays(ObjId id, std::uint64_t depth) {
        const ObjectStore& store = m_interp.objects;
        const std::uint64_t length = typed_array_length(store, id);
        const TypedArrayView view = store.typed_array_view(id);
        const std::vector<JsString> named = named_enumerable_keys(id);
        if (length == 0 && named.empty()) {
            put("{}");
            return;
        }
        put("{ ");
        for (std::uint64_t i = 0; i < length && !m_cut; ++i) {
            if (i > 0) put(", ");
            put(std::to_string(i));
            put(": ");
            std::optional<NumericValue> element =
                read_buffer_element(store, view.buffer, view.byte_offset, view.element_kind, i);
            value(element ? numeric_to_value(std::move(*element)) : JsValue::undefined(), false, depth + 1);
        }
        if (!named.empty()) {
            if (length > 0) put(", ");
            write_entries(id, named, depth);
        }
        put(" }");
    }

    // The enumerable keys of the record's own map, in key order: the own
    // keys but a typed array's or a String wrapper's indices.
    std::vector<JsString> named_enumerable_keys(ObjId id) const {
        const ObjectStore& store = m_interp.objects;
        std::vector<JsString> named;
        store.record(id).properties.for_each([&](KeyId key, ConstPropertyRef property) {
            if (property.enumerable()) named.push_back(store.interner().resolve(key));
        });
        return order_property_keys(named);
    }

    // "{ k: v, ... }" over the own enumerable string keys in key order. A
    // String wrapper's code points are left out: its text may be long.
    void collect_object_entry_displays(ObjId id, std::uint64_t depth) {
        const ObjectStore& store = m_interp.objects;
        std::vector<JsString> keys = ObjectStore::wrapped_string(store.record(id)) ? named_enumerable_keys(id)
                                                                                  : store.own_enumerable_string_keys(id);
        if (keys.empty()) {
            put("{}");
            return;
        }
        put("{ ");
        write_entries(id, keys, depth);
        put(" }");
    }

    // "k: v" for each key, separated by ", ".
    void write_entries(ObjId id, const std::vector<JsString>& keys, std::uint64_t depth) {
        for (std::size_t i = 0; i < keys.size() && !m_cut; ++i) {
            if (i > 0) put(", ");
            put(keys[i].view());
            put(": ");
            // An own enumerable key always has its own property.
            std::optional<Property> own = m_interp.ordinary_get_own_property(id, keys[i].view());
            if (!own) {
                put("undefined");
            } else if (const Property::Accessor* accessor = own->accessor_if()) {
                put(accessor->get && accessor->set ? "[Getter/Setter]"
                    : accessor->get                ? "[Getter]"
                    : accessor->set                ? "[Setter]"
                                                   : "undefined");
            } else {
                value(own->data_if()->value, false, depth + 1);
            }
        }
    }

    const Interpreter& m_interp;
    std::size_t m_limit;
    std::size_t m_skippable_slots;
    std::string m_out;
    bool m_cut = false;
    std::uint64_t m_bigint_work = 0;
};

}  // namespace

VARN_EVERY_RUN std::string Interpreter::display_completion(const JsValue& value) const {
    if (value.is_object() || value.is_function()) return display_value(value, true, 0);
    return value.to_display_string(k_display_limit);
}

std::string Interpreter::display_value(const JsValue& value, bool top_level, std::uint64_t depth) const {
    DisplayWriter writer(*this, k_display_limit);
    writer.value(value, top_level, depth);
    return writer.finish();
}

std::string Interpreter::display_value(const JsValue& value, bool top_level, std::uint64_t depth, std::size_t limit,
                                       std::uint64_t& bigint_work) const {
    DisplayWriter writer(*this, std::min(limit, k_display_limit));
    writer.value(value, top_level, depth);
    bigint_work += writer.bigint_work();
    return writer.finish();
}

}  // namespace js
