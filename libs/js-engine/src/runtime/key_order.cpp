// Property-key order and the store's own-key listings.

#include "runtime/key_order.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "runtime/buffers.hpp"
#include "runtime/object_store.hpp"

namespace js {

namespace {

// Builds an object's list of own string keys in two parts: indices read from its integer-indexed
// storage and turned into text, then named properties put in order by order_property_keys. Both
// string-key listings run through collect_own_keys and differ only in the filter they pass.
// own_key_span walks the same kinds of storage to measure the size of that work without making any
// text, so it counts holes too. Both read the record only after materialise has run.
JsString index_text(std::uint64_t index) { return JsString(std::to_string(index)); }

}  // namespace

std::vector<JsString> order_property_keys(std::span<const JsString> keys) {
    std::vector<std::pair<std::uint32_t, std::size_t>> indices;  // (index, position in keys)
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (std::optional<std::uint32_t> index = parse_array_index(keys[i].view())) indices.emplace_back(*index, i);
    // With no index among them, the given order is already the answer.
    if (indices.empty()) return std::vector<JsString>(keys.begin(), keys.end());
    // Index values are distinct (each key occurs once), so the order is total.
    std::sort(indices.begin(), indices.end());
    std::vector<JsString> out;
    out.reserve(keys.size());
    for (const auto& entry : indices) out.push_back(keys[entry.second]);
    // Marks by position keep the second pass in the given order. For b, 10, a, 2 the sorted pairs
    // are (2, 3) and (10, 1), so the result is 2, 10, b, a.
    std::vector<bool> is_index(keys.size(), false);
    for (const auto& entry : indices) is_index[entry.second] = true;
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (!is_index[i]) out.push_back(keys[i]);
    return out;
}

void ObjectStore::collect_own_keys(ObjId id, KeyFilter filter, std::vector<JsString>& out) const {
    // Must come before the record is read, or pending keys would be missing from the listing.
    materialise(id);
    const ObjectRecord& rec = record(id);
    bool enumerable_only = filter == KeyFilter::Enumerable;

    // Integer-indexed storage first.
    const JsString* wrapped = rec.kind ? wrapped_string(rec) : nullptr;
    if (wrapped) {
        const std::uint64_t length = wrapped->length();
        out.reserve(length + 1 + rec.properties.size());
        for (std::uint64_t i = 0; i < length; ++i) out.push_back(index_text(i));
    } else if (rec.kind_if<TypedArrayData>()) {
        std::uint64_t length = typed_array_length(*this, id);
        out.reserve(length);
        for (std::uint64_t i = 0; i < length; ++i) out.push_back(index_text(i));
    } else if (rec.elements) {
        const ElementSlots& slots = *rec.elements;
        // Sorted below so that one cursor can follow the slot loop. The filter hides a described
        // index only where its slot holds no value.
        std::vector<std::uint32_t> described;
        rec.index_descriptors.for_each([&](std::uint32_t index, const Property& property) {
            if (!enumerable_only || property.enumerable()) described.push_back(index);
        });
        std::sort(described.begin(), described.end());
        auto next_described = described.begin();
        // Past the stored slots and the last descriptor there are only holes.
        std::uint64_t end = slots.stored_size();
        // The end is exclusive, and widening before adding 1 avoids a 32-bit wrap. With 3 stored
        // slots, descriptors at 1 and 7 and a size of 10, the loop covers 0 to 7.
        if (!described.empty()) end = std::max<std::uint64_t>(end, std::uint64_t{described.back()} + 1);
        end = std::min(end, slots.size());
        for (std::uint64_t i = 0; i < end; ++i) {
            bool listed = slots[i].has_value();
            // The cursor moves only on a match, so an index both stored and described is listed
            // once.
            if (next_described != described.end() && *next_described == i) {
                listed = true;
                ++next_described;
            }
            if (listed) out.push_back(index_text(i));
        }
    }

    // Then the named keys, ordered.
    std::vector<JsString> named;
    named.reserve(rec.properties.size());
    // order_property_keys keeps non-index keys as they arrive, so this walk decides their final
    // order.
    rec.properties.for_each([&](KeyId key, ConstPropertyRef property) {
        if (!enumerable_only || property.enumerable()) named.push_back(m_interner.resolve(key));
    });
    std::vector<JsString> ordered = order_property_keys(named);
    if (wrapped && !enumerable_only) {
        // A String wrapper's "length", made with it, is the first of its
        // keys that are not integer indices.
        const auto first_named = std::find_if(ordered.begin(), ordered.end(), [](const JsString& key) {
            return !parse_array_index(key.view()).has_value();
        });
        // A wrapper of "ab" with named keys x and 5 lists 0, 1, 5, length, x. With no such key,
        // length goes last.
        ordered.insert(first_named, JsString("length"));
    }
    // Appends to whatever the caller already has in out.
    out.insert(out.end(), std::make_move_iterator(ordered.begin()), std::make_move_iterator(ordered.end()));
}

std::uint64_t ObjectStore::own_key_span(ObjId id) const {
    // The span prices the listing by the keys it will find, pending ones
    // included.
    materialise(id);
    const ObjectRecord& rec = record(id);
    // Symbols count here although the string listings leave them out, and no filter applies.
    std::uint64_t span = rec.properties.size() + rec.symbol_properties.size() + rec.index_descriptors.size();
    if (rec.kind_if<TypedArrayData>()) return span + typed_array_length(*this, id);
    if (const JsString* text = rec.kind ? wrapped_string(rec) : nullptr) return span + text->length() + 1;
    if (rec.elements) {
        // The slots collect_own_keys scans: the stored prefix, or up to the
        // last described index.
        std::uint64_t end = rec.elements->stored_size();
        rec.index_descriptors.for_each(
            [&](std::uint32_t index, const Property&) { end = std::max<std::uint64_t>(end, std::uint64_t{index} + 1); });
        // A described index counts twice, once above and once in the scanned range: 3 stored
        // slots, descriptors at 1 and 7 and a size of 10 add 2 + 8.
        span += std::min(end, rec.elements->size());
    }
    return span;
}

std::vector<JsString> ObjectStore::own_string_keys(ObjId id) const {
    std::vector<JsString> out;
    collect_own_keys(id, KeyFilter::All, out);
    return out;
}

std::vector<JsString> ObjectStore::own_enumerable_string_keys(ObjId id) const {
    std::vector<JsString> out;
    collect_own_keys(id, KeyFilter::Enumerable, out);
    return out;
}

// Reads only the map it is given and keeps that map's iteration order, with no sorting.
std::vector<SymbolId> ObjectStore::enumerable_symbol_keys(const IdMap<Property>& symbols) {
    std::vector<SymbolId> out;
    out.reserve(symbols.size());
    symbols.for_each([&](std::uint32_t symbol, const Property& property) {
        if (property.enumerable()) out.push_back(symbol);
    });
    return out;
}

}  // namespace js
