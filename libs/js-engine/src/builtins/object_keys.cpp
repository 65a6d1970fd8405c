// Object.keys, values, entries, assign, fromEntries, getOwnPropertyNames,
// getOwnPropertySymbols and groupBy.
//
// The key lists come from the object model in its fixed order (a proxy's in
// the order of its "ownKeys" answer); every key is listed before the first
// value is read.

#include <string>
#include <unordered_map>
#include <utility>
#include <variant>

#include "builtins/object.hpp"
#include "builtins/object_support.hpp"
#include "interpreter/integrity.hpp"
#include "interpreter/iteration.hpp"
#include "interpreter/proxy_invariants.hpp"

namespace js {

namespace {

// Implements the Object statics that list, copy or regroup properties. The natives behind keys,
// values and entries share one walk that differs only by an enum value, and the two own-key lists
// share another that filters by key type. Both walks first wrap a string, then choose between the
// proxy operation and the object's own record, and return a new array. The assigning and grouping
// natives instead collect their input into local vectors and then write it to an object. A failure
// at any step returns at once through JS_TRY, and work is charged to the interpreter along the
// way.
enum class EntryKind : std::uint8_t { Keys, Values, Entries };

// The views point at string literals, so they stay valid after the call; list_entries puts them in
// its error text.
std::string_view entry_kind_name(EntryKind kind) {
    switch (kind) {
    case EntryKind::Keys: return "keys";
    case EntryKind::Values: return "values";
    case EntryKind::Entries: return "entries";
    }
    // Every enumerator returns above; this line only gives a result for a value outside the enum.
    return "keys";
}

// A string's own keys are its wrapper's: its code points' indices (and
// "length"). Other primitives' wrappers have no own keys.
JsResult keyed_value(Interpreter& interp, const JsValue& value) {
    if (value.is_string()) return interp.to_object(value);
    return value;
}

// Lists all keys first, then turns each into a key, a value or a [key, value] pair. For {a: 1, b:
// 2} the results are ["a", "b"], [1, 2] and [["a", 1], ["b", 2]]. A primitive other than a string,
// null or undefined gets an empty array.
JsResult list_entries(Interpreter& interp, std::span<const JsValue> args, EntryKind kind) {
    // Must come before the dispatch below: keyed_value passes null and undefined through, and they
    // would end as an empty list instead of an error.
    if (argument(args, 0).is_nullish())
        return type_error("Object." + std::string(entry_kind_name(kind)) + " called on null or undefined");
    const JsValue target = JS_TRY(keyed_value(interp, argument(args, 0)));

    std::optional<ObjId> proxy = interp.proxy_id_of(target);
    std::vector<JsString> keys;
    // A placeholder that is never read: a proxy is read through its own id, and a remaining
    // primitive has no keys, so the loop does not run.
    ObjId object = 0;
    if (proxy) {
        keys = JS_TRY(enumerable_own_properties(interp, *proxy));
    } else if (target.is_object() || target.is_function()) {
        // A function lists the enumerable own keys of its own object.
        object = target.is_function() ? JS_TRY(interp.function_object(target.as_function())) : target.as_object();
        keys = JS_TRY(interp.list_enumerable_keys(object));
    }

    std::vector<JsValue> out;
    out.reserve(keys.size());
    for (JsString& key : keys) {
        // The key is enough here, so no value is read and no step is charged.
        if (kind == EntryKind::Keys) {
            out.push_back(JsValue::string(std::move(key)));
            continue;
        }
        // A Get per key, as get_v would charge.
        JS_TRY(interp.charge_step());
        // The key is still needed for this read, so it is moved out only afterwards, when the pair
        // is built. For a function, the lookup uses the id of its own object while target stays
        // the function itself.
        JsValue value = proxy ? JS_TRY(interp.proxy_get_guarded(*proxy, PropertyKey::string(key), target))
                              : JS_TRY(interp.ordinary_get(object, key.view(), target));
        if (kind == EntryKind::Values) {
            out.push_back(std::move(value));
            continue;
        }
        std::vector<JsValue> pair;
        pair.reserve(2);
        pair.push_back(JsValue::string(std::move(key)));
        pair.push_back(std::move(value));
        out.push_back(make_array(interp, std::move(pair)));
    }
    return make_array(interp, std::move(out));
}

enum class KeyKind : std::uint8_t { Strings, Symbols };

// Takes the full own-key list and keeps one type of key in the order given. Primitives other than
// strings leave the list empty.
JsResult own_keys_of_kind(Interpreter& interp, std::span<const JsValue> args, KeyKind wanted) {
    const JsValue target = JS_TRY(keyed_value(interp, argument(args, 0)));
    std::vector<PropertyKey> keys;
    if (std::optional<ObjId> proxy = interp.proxy_id_of(target)) {
        keys = JS_TRY(interp.guarded([&] { return proxy_own_keys(interp, *proxy); }));
    } else if (target.is_object() || target.is_function()) {
        const ObjId object =
            target.is_function() ? JS_TRY(interp.function_object(target.as_function())) : target.as_object();
        keys = JS_TRY(interp.list_own_keys(object));
    }
    std::vector<JsValue> out;
    out.reserve(4);
    for (const PropertyKey& key : keys) {
        // Compares two booleans, so one test serves both kinds: a string key gives false, which
        // matches when Strings are wanted (false == false) and fails when Symbols are.
        if ((key.symbol_if() != nullptr) == (wanted == KeyKind::Symbols)) out.push_back(property_key_value(key));
    }
    return make_array(interp, std::move(out));
}

}  // namespace

JsResult object_keys(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    return list_entries(interp, args, EntryKind::Keys);
}

JsResult object_values(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    return list_entries(interp, args, EntryKind::Values);
}

JsResult object_entries(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    return list_entries(interp, args, EntryKind::Entries);
}

// Sources are handled strictly left to right, so a later source overwrites an earlier one's value,
// and reading the second source already sees the writes of the first. An error leaves the writes
// made so far in place. The result is the converted target, so a primitive target comes back as
// its wrapper.
JsResult object_assign(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    JsValue target = JS_TRY(interp.to_object(argument(args, 0)));
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i].is_nullish()) continue;
        JsValue source = JS_TRY(interp.to_object(args[i]));
        // Every value of a source is read before the first is written.
        std::vector<CollectedProperty> pairs = JS_TRY(collect_data_properties(interp, source));
        // Charged before the loop, so a refused charge writes nothing from this source.
        JS_TRY(interp.charge_steps(copied_properties_steps(pairs.size())));
        for (auto& [key, value] : pairs) {
            if (const PropertyKey::String* text = key.string_if()) {
                JS_TRY(interp.set_property(target, text->text.view(), std::move(value)));
            } else {
                // Relies on a key being either a string or a symbol: symbol_if() is dereferenced
                // without a check.
                JS_TRY(interp.set_symbol_or_throw(target, key.symbol_if()->id, std::move(value)));
            }
        }
    }
    return target;
}

JsResult object_from_entries(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    // The whole iterable is taken before the first entry is read.
    std::vector<JsValue> entries;
    JS_TRY(iterable_to_list(interp, argument(args, 0), entries));
    const ObjId result = interp.objects.alloc_object(interp.intrinsics.object_prototype);
    for (const JsValue& entry : entries) {
        // Scripts can observe this order: "0" is read, then "1", and only then is the key
        // converted to a string, which may run script code too.
        JsValue key = JS_TRY(interp.get_v(entry, "0"));
        JsValue value = JS_TRY(interp.get_v(entry, "1"));
        JsString name = JS_TRY(interp.to_string(key));
        JS_TRY(interp.charge_work(name.byte_size(), k_hashed_bytes_per_step));
        StoreResult<void> stored = interp.objects.set_own_value(result, name.view(), std::move(value));
        if (!stored) return std::unexpected(object_error_completion(stored.error()));
    }
    return JsValue::object(result);
}

JsResult object_get_own_property_names(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    return own_keys_of_kind(interp, args, KeyKind::Strings);
}

JsResult object_get_own_property_symbols(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    return own_keys_of_kind(interp, args, KeyKind::Symbols);
}

// Groups live in two parallel vectors, order (keys) and groups (members), and both maps hold
// indices into them. If the callback answers "odd", "even", "odd" for 1, 2, 3, order is {"odd",
// "even"} and groups is {{1, 3}, {2}}. The result object is built only after the last callback has
// returned.
JsResult object_group_by(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    const JsValue& callback = argument(args, 1);
    if (!callback.is_function()) return type_error("Object.groupBy callbackfn is not a function");
    std::vector<JsValue> items;
    JS_TRY(iterable_to_list(interp, argument(args, 0), items));

    // A group's key: the display text of the callback's answer, or the
    // symbol itself, so that distinct symbols make distinct groups.
    using GroupKey = std::variant<std::string, SymbolId>;
    std::vector<GroupKey> order;
    std::vector<std::vector<JsValue>> groups;
    std::unordered_map<std::string, std::size_t> by_text;
    std::unordered_map<SymbolId, std::size_t> by_symbol;
    for (std::size_t index = 0; index < items.size(); ++index) {
        std::vector<JsValue> call_args;
        call_args.reserve(2);
        // A copy, because the item itself is moved into its group after the call.
        call_args.push_back(items[index]);
        call_args.push_back(JsValue::number(static_cast<double>(index)));
        JsValue answer = JS_TRY(interp.call_function(callback.as_function(), JsValue::undefined(), std::move(call_args)));
        // The index a new group would get. try_emplace stores it only for an unseen key; otherwise
        // slot->second gives the existing group's index.
        std::size_t group = groups.size();
        bool fresh = false;
        if (answer.is_symbol()) {
            auto [slot, inserted] = by_symbol.try_emplace(answer.as_symbol(), group);
            group = slot->second;
            fresh = inserted;
            if (fresh) order.emplace_back(answer.as_symbol());
        } else {
            std::string text = answer.to_display_string();
            JS_TRY(interp.charge_work(text.size(), k_hashed_bytes_per_step));
            // Passes text as an lvalue so the map copies it, leaving the original to be moved into
            // order.
            auto [slot, inserted] = by_text.try_emplace(text, group);
            group = slot->second;
            fresh = inserted;
            if (fresh) order.emplace_back(std::move(text));
        }
        // Must precede the push below, since a fresh group's index equals groups.size() until this
        // slot exists. It also keeps groups as long as order.
        if (fresh) groups.emplace_back();
        groups[group].push_back(std::move(items[index]));
    }

    // The result has no prototype, so a lookup on it finds groups and no inherited names.
    const ObjId result = interp.objects.alloc_object(std::nullopt);
    for (std::size_t group = 0; group < order.size(); ++group) {
        JsValue members = make_array(interp, std::move(groups[group]));
        if (const SymbolId* symbol = std::get_if<SymbolId>(&order[group])) {
            interp.objects.set_symbol_value(result, *symbol, std::move(members));
            continue;
        }
        StoreResult<void> stored =
            interp.objects.set_own_value(result, std::get<std::string>(order[group]), std::move(members));
        if (!stored) return std::unexpected(object_error_completion(stored.error()));
    }
    return JsValue::object(result);
}

}  // namespace js
