// The console rendering of values, as Node's console writes them: a
// structural display of any value that shows what each object is (its
// class, an error's name and message, a promise's state, a function's kind
// and name, a wrapped primitive), with nested values written out to depth
// 6, strings quoted when nested, and no script code run (no getter,
// toString or proxy trap). It reads the object store directly, so it cannot
// fail. Everything is written on one line.
//
// A value met again inside itself is written "[Circular *n]" and the outer
// one gains "<ref *n>". A value shared without a cycle is written out at
// each place, so the work can still grow exponentially with the depth: the
// text is bounded instead, the writer stops at its limit and every loop
// ends as soon as it has. The work that writes no text (prototype walks,
// holes, deleted collection slots, keys not shown) draws on a budget
// proportional to the limit; once spent the text ends as if cut. Both are
// reported to the caller, which pays for them.

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "interpreter/display.hpp"
#include "js/number_text.hpp"
#include "regexp/regexp.hpp"
#include "runtime/bigint_work.hpp"
#include "runtime/buffers.hpp"
#include "runtime/collection_data.hpp"
#include "base/every_run_code.hpp"
#include "runtime/date_value.hpp"

namespace js {

namespace {

// Units of silent work one display may do per byte of its text limit.
constexpr std::size_t k_silent_work_per_byte = 64;

// Bytes of an ArrayBuffer's contents written; the rest are counted.
constexpr std::uint64_t k_buffer_bytes_shown = 100;

constexpr std::string_view k_typed_array_names[] = {
#define JS_ELEMENT_KIND_NAME(name, size) #name "Array",
    JS_ELEMENT_KINDS(JS_ELEMENT_KIND_NAME)
#undef JS_ELEMENT_KIND_NAME
};

constexpr char k_hex_digits[] = "0123456789ABCDEF";

// A key written bare: an ASCII identifier without "$". Any other key is
// quoted, integer keys included.
bool is_bare_key(std::string_view key) {
    auto head = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (key.empty() || !head(key.front())) return false;
    return std::all_of(key.begin() + 1, key.end(), [&](char c) { return head(c) || (c >= '0' && c <= '9'); });
}

// The quote a string is written between: single unless the text holds
// one, then double unless it holds one too, then a backtick unless it
// holds one or "${"; else single, with the text's own escaped.
char quote_for(std::string_view text) {
    if (text.find('\'') == std::string_view::npos) return '\'';
    if (text.find('"') == std::string_view::npos) return '"';
    if (text.find('`') == std::string_view::npos && text.find("${") == std::string_view::npos) return '`';
    return '\'';
}

// Appends `text` with the control characters (C0, DEL and C1), the
// backslash and, when `quote` is a single quote, the single quote escaped;
// stops once `out` holds more than `cap` bytes, so a huge text costs no
// more than what is kept of it.
void append_escaped(std::string& out, std::string_view text, char quote, std::size_t cap) {
    std::size_t run = 0;  // the first byte not yet appended
    std::size_t i = 0;
    while (i < text.size() && out.size() + (i - run) <= cap) {
        const auto c = static_cast<unsigned char>(text[i]);
        unsigned code = 0x100;  // none: the byte stays as it is
        std::size_t width = 1;
        if (c < 0x20 || c == 0x7F || c == '\\' || (c == '\'' && quote == '\'')) {
            code = c;
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            code = static_cast<unsigned char>(text[i + 1]);  // U+0080..U+009F
            width = 2;
        }
        if (code == 0x100) {
            ++i;
            continue;
        }
        out.append(text.substr(run, i - run));
        switch (code) {
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        case '\\': out += "\\\\"; break;
        case '\'': out += "\\'"; break;
        default:
            out += "\\x";
            out += k_hex_digits[code >> 4];
            out += k_hex_digits[code & 0xF];
        }
        i += width;
        run = i;
    }
    out.append(text.substr(run, i - run));
}

// The name of the constructor an object is an instance of, as found on its
// prototype chain; none (`null_prototype`) for an object without one.
struct ClassName {
    bool null_prototype = false;
    std::string text;
};

// "Name(size) " or "Name(size) [tag] ", or for an object without a
// prototype "[fallback(size): null prototype] ", with " [tag] " when the
// tag says more.
std::string class_prefix(const ClassName& name, std::string_view tag, std::string_view fallback,
                         std::string_view size = {}) {
    std::string out;
    if (name.null_prototype) {
        out.append("[").append(fallback).append(size).append(": null prototype] ");
        if (!tag.empty() && tag != fallback) out.append("[").append(tag).append("] ");
        return out;
    }
    out.append(name.text).append(size).append(" ");
    if (!tag.empty() && tag != name.text) out.append("[").append(tag).append("] ");
    return out;
}

// The class of an intrinsic prototype. The realm makes many constructors
// without a "name" (Object.name is undefined), so the objects they make
// are named by their prototype instead.
std::string_view intrinsic_class_name(const Interpreter& interp, ObjId prototype) {
    const Intrinsics& in = interp.intrinsics;
    const std::pair<const std::optional<ObjId>&, std::string_view> named[] = {
        {in.object_prototype, "Object"},
        {in.function_prototype, "Function"},
        {in.array_prototype, "Array"},
        {in.string_prototype, "String"},
        {in.number_prototype, "Number"},
        {in.boolean_prototype, "Boolean"},
        {in.symbol_prototype, "Symbol"},
        {in.bigint_prototype, "BigInt"},
        {in.regexp_prototype, "RegExp"},
        {in.date_prototype, "Date"},
        {in.map_prototype, "Map"},
        {in.set_prototype, "Set"},
        {in.weak_map_prototype, "WeakMap"},
        {in.weak_set_prototype, "WeakSet"},
        {in.promise_prototype, "Promise"},
        {in.array_buffer_prototype, "ArrayBuffer"},
        {in.data_view_prototype, "DataView"},
        {in.typed_array_prototype, "TypedArray"},
    };
    for (const auto& [slot, name] : named)
        if (slot == prototype) return name;
    for (std::size_t kind = 0; kind < k_error_kind_count; ++kind)
        if (in.error_prototypes[kind] == prototype) return k_error_kind_names[kind];
    for (const TypedArrayConstructorEntry& entry : interp.typed_array_constructors)
        if (entry.prototype == prototype) return k_typed_array_names[static_cast<std::size_t>(entry.kind)];
    return {};
}

// A key of an object as the display lists it: an own string or symbol
// key, or one the display adds with its value (an ArrayBuffer's
// byteLength, an error's inherited cause).
struct ShownKey {
    enum class Kind : std::uint8_t { Named, Symbol, Added };
    Kind kind = Kind::Named;
    bool enumerable = true;
    std::uint32_t id = 0;  // KeyId or SymbolId
    std::string_view added_name;
    JsValue added_value;
};

// What is written after the base and the opening brace, before the keys.
enum class Entries : std::uint8_t { None, Array, TypedArray, Map, Set, Promise, Buffer, WeakItems };

struct Layout {
    // Written before the braces: a function, an error, a date, a RegExp or
    // a wrapped primitive.
    std::string base;
    std::string open = "{";
    std::string_view close = "}";
    Entries entries = Entries::None;
};

// What the display learns from a prototype chain, kept per prototype: every
// object of a class shares it.
struct ChainFacts {
    ClassName name;
    bool found_name = false;
    std::string tag;
    bool inherits_error = false;
};

class DisplayWriter {
public:
    DisplayWriter(const Interpreter& interp, const DisplayOptions& options)
        : m_interp(interp),
          m_store(interp.objects),
          m_options(options),
          m_limit(std::min(options.limit, k_display_limit)),
          m_silent_left(m_limit * k_silent_work_per_byte) {}

    void value(const JsValue& value, DisplayPlace place, std::uint64_t depth) {
        if (m_cut) return;
        switch (value.kind()) {
        case JsValue::Kind::Str:
            if (place == DisplayPlace::Top) {
                put(value.as_string().view());
            } else {
                put_quoted(value.as_string().view());
            }
            return;
        case JsValue::Kind::Number: put(display_number(value.as_number())); return;
        case JsValue::Kind::Symbol: put(symbol_text(value.as_symbol())); return;
        case JsValue::Kind::BigInt: put(bigint_text(value.as_bigint())); return;
        case JsValue::Kind::Function: function(value.as_function(), place, depth); return;
        case JsValue::Kind::Object: object(value.as_object(), place, depth); return;
        default: put(value.to_display_string()); return;
        }
    }

    std::string finish() {
        if (m_cut) m_out += k_display_cut_mark;
        return std::move(m_out);
    }
    DisplayCost cost() const {
        return DisplayCost{m_bigint_work, m_limit * k_silent_work_per_byte - m_silent_left};
    }

private:
    void put(std::string_view text) {
        if (m_cut) return;
        if (m_out.size() + text.size() <= m_limit) {
            m_out += text;
            return;
        }
        m_out += utf8_prefix(text, m_limit - m_out.size());
        m_cut = true;
    }

    // The bytes a piece built apart may usefully hold: past them put()
    // cuts anyway. Four more than the room, so that a piece cut on a
    // character boundary still passes it.
    std::size_t piece_cap() const { return m_limit - std::min(m_out.size(), m_limit) + 4; }
    std::string_view clip(std::string_view text) const { return utf8_prefix(text, piece_cap()); }

    void put_quoted(std::string_view text) {
        if (m_cut) return;
        put(quoted(text));
    }
    std::string quoted(std::string_view text) const {
        const char quote = quote_for(text);
        std::string out(1, quote);
        append_escaped(out, text, quote, piece_cap());
        out += quote;
        return out;
    }

    // Pays for work that writes nothing; false, with the text ended, once
    // the budget is spent.
    bool spend(std::uint64_t units) {
        if (m_cut) return false;
        if (units > m_silent_left) {
            m_silent_left = 0;
            m_cut = true;
            return false;
        }
        m_silent_left -= units;
        return true;
    }

    std::string symbol_text(SymbolId id) const {
        std::string out = "Symbol(";
        if (id < m_interp.symbols.size() && m_interp.symbols[id]) out += clip(m_interp.symbols[id]->view());
        out += ")";
        return out;
    }

    std::string bigint_text(const BigInt& value) {
        m_bigint_work += bigint_text_work(value.mag.size(), 10);
        return value.to_string_radix(10) + "n";
    }

    // The text of a primitive inside a wrapper or an error's name: strings
    // bare unless `quote`, cut to what the text can still hold.
    std::string primitive_text(const JsValue& value, bool quote) {
        switch (value.kind()) {
        case JsValue::Kind::Str: return quote ? quoted(value.as_string().view()) : std::string(clip(value.as_string().view()));
        case JsValue::Kind::Number: return display_number(value.as_number());
        case JsValue::Kind::Symbol: return symbol_text(value.as_symbol());
        case JsValue::Kind::BigInt: return bigint_text(value.as_bigint());
        default: return value.to_display_string(piece_cap());
        }
    }

    // --- Reading the store without running script ---------------------------------

    // An own data property's value. A record whose properties are still to
    // be made (a function's) holds only its pending name, read without
    // making them.
    std::optional<JsValue> own_data(ObjId id, std::string_view key) const {
        const ObjectRecord& rec = m_store.record(id);
        if (rec.lazy_tag != 0) {
            if (key != "name") return std::nullopt;
            const FunctionRecord& entry = m_interp.functions[rec.lazy_tag - 1];
            if (const auto* script = entry.as<FunctionRecord::ScriptFunction>()) return JsValue::string(script->pending_name);
            if (const auto* builtin = entry.as<FunctionRecord::Builtin>()) return JsValue::string(builtin->pending_name);
            return std::nullopt;
        }
        std::optional<Property> own = m_store.get_own_property(id, key);
        if (!own || !own->data_if()) return std::nullopt;
        return own->data_if()->value;
    }

    bool has_own(ObjId id, std::string_view key) const {
        const ObjectRecord& rec = m_store.record(id);
        if (rec.lazy_tag != 0) return key == "name" || key == "length";
        return m_store.get_own_property(id, key).has_value();
    }

    // The next object up the chain; none at its end, at a proxy (which only
    // its trap could answer) and once the budget is spent.
    std::optional<ObjId> next_up(ObjId id) {
        if (!spend(1)) return std::nullopt;
        std::optional<ObjId> up = m_store.record(id).prototype;
        if (up && m_store.kind_if<ObjectKind::Proxy>(*up)) return std::nullopt;
        return up;
    }

    // The value the chain from `id` holds for `key`: the first holder's data
    // value; none for an accessor or no holder.
    std::optional<JsValue> chain_data(ObjId id, std::string_view key) {
        for (std::optional<ObjId> at = id; at; at = next_up(*at)) {
            if (has_own(*at, key)) return own_data(*at, key);
        }
        return std::nullopt;
    }

    bool chain_has(ObjId id, std::string_view key) {
        for (std::optional<ObjId> at = id; at; at = next_up(*at))
            if (has_own(*at, key)) return true;
        return false;
    }

    // A function's "name" as a text: its own or inherited data value, a
    // non-string primitive in its display; empty for none.
    std::string name_text(ObjId object) {
        std::optional<JsValue> name = chain_data(object, "name");
        if (!name || name->is_undefined() || name->is_object() || name->is_function()) return {};
        return primitive_text(*name, false);
    }

    // Whether `instance_chain` (the chain of an object without the object
    // itself) holds the "prototype" of function `function`.
    bool chain_holds_prototype_of(std::optional<ObjId> instance_chain, std::uint32_t function) {
        JsExpected<ObjId> object = m_interp.function_object(function);
        if (!object) return false;
        std::optional<JsValue> prototype = own_data(*object, "prototype");
        if (!prototype) return false;
        std::optional<ObjId> target;
        if (prototype->is_object()) target = prototype->as_object();
        if (prototype->is_function()) {
            JsExpected<ObjId> holder = m_interp.function_object(prototype->as_function());
            if (holder) target = *holder;
        }
        if (!target) return false;
        for (std::optional<ObjId> at = instance_chain; at; at = next_up(*at))
            if (*at == *target) return true;
        return false;
    }

    // The class name `holder`'s own "constructor" gives an object whose
    // chain (itself left out) is `instance_chain`: a function the object is
    // an instance of, named by itself or, for one of the realm's unnamed
    // constructors, by its prototype `holder`.
    std::optional<std::string> constructor_at(ObjId holder, std::optional<ObjId> instance_chain) {
        std::optional<JsValue> constructor = own_data(holder, "constructor");
        if (!constructor || !constructor->is_function()) return std::nullopt;
        JsExpected<ObjId> object = m_interp.function_object(constructor->as_function());
        if (!object) return std::nullopt;
        std::string name = name_text(*object);
        if (name.empty()) name = intrinsic_class_name(m_interp, holder);
        if (name.empty() || !chain_holds_prototype_of(instance_chain, constructor->as_function())) return std::nullopt;
        return name;
    }

    // The string tag the chain from `id` holds under Symbol.toStringTag as a
    // data property; empty for none.
    std::string inherited_tag(ObjId id) {
        const SymbolId tag = m_interp.symbol(WellKnownSymbol::ToStringTag);
        for (std::optional<ObjId> at = id; at; at = next_up(*at)) {
            const Property* property = m_store.record(*at).symbol_properties.find(tag);
            if (!property) continue;
            const Property::Data* data = property->data_if();
            if (!data || !data->value.is_string()) return {};
            return std::string(clip(data->value.as_string().view()));
        }
        return {};
    }

    const ChainFacts& chain_facts(ObjId prototype) {
        if (auto found = m_chain_facts.find(prototype); found != m_chain_facts.end()) return found->second;
        ChainFacts facts;
        for (std::optional<ObjId> at = prototype; at; at = next_up(*at)) {
            if (std::optional<std::string> name = constructor_at(*at, prototype)) {
                facts.name.text = std::move(*name);
                facts.found_name = true;
                break;
            }
        }
        facts.tag = inherited_tag(prototype);
        const std::optional<ObjId>& error_prototype = m_interp.intrinsics.error_prototypes[0];
        for (std::optional<ObjId> at = prototype; at && error_prototype; at = next_up(*at)) {
            if (*at == *error_prototype) {
                facts.inherits_error = true;
                break;
            }
        }
        return m_chain_facts.emplace(prototype, std::move(facts)).first->second;
    }

    // What the object's kind is called when no constructor names it.
    std::string_view kind_name(ObjId id, bool is_function) const {
        if (is_function) return "Function";
        if (m_store.record(id).elements) return "Array";
        if (m_store.kind_if<ObjectKind::Error>(id)) return "Error";
        if (m_store.kind_if<ObjectKind::Map>(id)) return "Map";
        if (m_store.kind_if<ObjectKind::Set>(id)) return "Set";
        if (m_store.kind_if<ObjectKind::Promise>(id)) return "Promise";
        if (m_store.kind_if<ObjectKind::Date>(id)) return "Date";
        if (m_store.kind_if<ObjectKind::RegExp>(id)) return "RegExp";
        return "Object";
    }

    // The object's class name: its own "constructor" first (only a
    // prototype has one), then its chain's. A chain that names no class
    // ends in an object without a prototype: that one is shown briefly
    // ("Object <[Object: null prototype] {}>"), a longer such chain as
    // "<Complex prototype>".
    ClassName class_name(ObjId id, bool is_function) {
        const std::optional<ObjId> prototype = m_store.record(id).prototype;
        if (std::optional<std::string> own = constructor_at(id, prototype)) return ClassName{false, std::move(*own)};
        if (!prototype || m_store.kind_if<ObjectKind::Proxy>(*prototype)) return ClassName{true, {}};
        const ChainFacts& facts = chain_facts(*prototype);
        if (facts.found_name) return facts.name;
        std::string text(kind_name(id, is_function));
        const ObjectRecord& up = m_store.record(*prototype);
        if (up.prototype) {
            text += " <Complex prototype>";
        } else {
            text += up.properties.empty() && up.symbol_properties.empty() ? " <[Object: null prototype] {}>"
                                                                          : " <[Object: null prototype]>";
        }
        return ClassName{false, std::move(text)};
    }

    // The object's Symbol.toStringTag as a data string: its own when it has
    // one (an enumerable one is listed with the keys instead), else its
    // chain's; empty for none.
    std::string string_tag(ObjId id) {
        const Property* own =
            m_store.record(id).symbol_properties.find(m_interp.symbol(WellKnownSymbol::ToStringTag));
        if (own) {
            const Property::Data* data = own->data_if();
            if (own->enumerable() || !data || !data->value.is_string()) return {};
            return std::string(clip(data->value.as_string().view()));
        }
        const std::optional<ObjId> prototype = m_store.record(id).prototype;
        if (!prototype || m_store.kind_if<ObjectKind::Proxy>(*prototype)) return {};
        return chain_facts(*prototype).tag;
    }

    bool is_error(ObjId id) {
        if (m_store.kind_if<ObjectKind::Error>(id)) return true;
        const std::optional<ObjId> prototype = m_store.record(id).prototype;
        return prototype && !m_store.kind_if<ObjectKind::Proxy>(*prototype) && chain_facts(*prototype).inherits_error;
    }

    // --- Keys -------------------------------------------------------------------

    // The own keys shown: string keys (integer keys ascending, then the rest
    // in insertion order), then symbol keys; enumerable ones only unless
    // the options ask for every key. An array's elements are not among
    // them, nor is any key of a function whose properties are still to be
    // made (none of those is enumerable).
    std::vector<ShownKey> own_keys(ObjId id) {
        const bool hidden = m_options.hidden_keys;
        if (hidden) m_store.materialise(id);
        const ObjectRecord& rec = m_store.record(id);
        std::vector<ShownKey> keys;
        if (rec.lazy_tag == 0) {
            std::vector<std::pair<std::uint32_t, std::uint32_t>> indices;  // (index, position in keys)
            rec.properties.for_each([&](KeyId key, ConstPropertyRef property) {
                if (!spend(1) || !(hidden || property.enumerable())) return;
                if (std::optional<std::uint32_t> index = parse_array_index(m_store.interner().resolve(key).view()))
                    indices.emplace_back(*index, static_cast<std::uint32_t>(keys.size()));
                keys.push_back(ShownKey{ShownKey::Kind::Named, property.enumerable(), key, {}, {}});
            });
            if (!indices.empty()) order_integer_keys_first(keys, indices);
        }
        rec.symbol_properties.for_each([&](std::uint32_t symbol, const Property& property) {
            if (!spend(1) || !(hidden || property.enumerable())) return;
            keys.push_back(ShownKey{ShownKey::Kind::Symbol, property.enumerable(), symbol, {}, {}});
        });
        return keys;
    }

    static void order_integer_keys_first(std::vector<ShownKey>& keys,
                                         std::vector<std::pair<std::uint32_t, std::uint32_t>>& indices) {
        std::sort(indices.begin(), indices.end());
        std::vector<ShownKey> ordered;
        ordered.reserve(keys.size());
        std::vector<bool> is_index(keys.size(), false);
        for (const auto& [index, position] : indices) {
            ordered.push_back(keys[position]);
            is_index[position] = true;
        }
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (!is_index[i]) ordered.push_back(keys[i]);
        keys = std::move(ordered);
    }

    std::string_view key_text(const ShownKey& key) const {
        return key.kind == ShownKey::Kind::Named ? m_store.interner().resolve(key.id).view() : key.added_name;
    }

    std::vector<ShownKey>::iterator find_key(std::vector<ShownKey>& keys, std::string_view text) const {
        return std::find_if(keys.begin(), keys.end(), [&](const ShownKey& key) {
            return key.kind != ShownKey::Kind::Symbol && key_text(key) == text;
        });
    }

    // --- Values -----------------------------------------------------------------------

    void function(std::uint32_t index, DisplayPlace place, std::uint64_t depth) {
        if (std::optional<ObjId> proxy = m_interp.callable_proxy_of(index)) {
            proxy_value(*proxy, place, depth);
            return;
        }
        JsExpected<ObjId> object = m_interp.function_object(index);
        if (!object) {
            put("[Function]");
            return;
        }
        structure(*object, index, place, depth);
    }

    void object(ObjId id, DisplayPlace place, std::uint64_t depth) {
        if (m_store.kind_if<ObjectKind::Proxy>(id)) {
            proxy_value(id, place, depth);
            return;
        }
        structure(id, std::nullopt, place, depth);
    }

    // A proxy shows its target, one level deeper; its handler is never asked.
    void proxy_value(ObjId id, DisplayPlace place, std::uint64_t depth) {
        const auto& proxy = *m_store.kind_if<ObjectKind::Proxy>(id);
        if (depth >= m_options.depth_limit) {
            put("[Proxy]");
        } else if (!proxy.target || !proxy.handler) {
            put("[Proxy (revoked)]");
        } else {
            value(*proxy.target, place, depth + 1);
        }
    }

    // Any object or function (`function` set, `id` its own object): what it
    // is, then its entries and keys between braces.
    void structure(ObjId id, std::optional<std::uint32_t> function, DisplayPlace place, std::uint64_t depth) {
        if (std::find(m_seen.begin(), m_seen.end(), id) != m_seen.end()) {
            const auto [entry, added] = m_circular.try_emplace(id, static_cast<std::uint32_t>(m_circular.size() + 1));
            put("[Circular *" + std::to_string(entry->second) + "]");
            return;
        }
        const ClassName name = class_name(id, function.has_value());
        const std::string tag = string_tag(id);
        std::vector<ShownKey> keys = own_keys(id);
        if (m_cut) return;
        Layout layout;
        if (!lay_out(id, function, name, tag, keys, place, depth, layout)) return;
        if (depth >= m_options.depth_limit) {
            std::string brief = class_prefix(name, tag, "Object");
            brief.pop_back();
            put(name.null_prototype ? brief : "[" + brief + "]");
            return;
        }

        m_seen.push_back(id);
        const std::size_t start = m_out.size();
        if (!layout.base.empty()) {
            put(layout.base);
            put(" ");
        }
        put(layout.open);
        put(" ");
        bool first = true;
        entries(id, layout.entries, first, depth);
        for (std::size_t i = 0; i < keys.size() && !m_cut; ++i) {
            separate(first);
            property(id, keys[i], depth);
        }
        put(" ");
        put(layout.close);
        m_seen.pop_back();
        mark_reference(id, start);
    }

    // Decides how the object is written. Answers false when it has been
    // written whole already: a value with nothing to list shows only its
    // base or braces, whatever its depth.
    bool lay_out(ObjId id, std::optional<std::uint32_t> function, const ClassName& name, const std::string& tag,
                 std::vector<ShownKey>& keys, DisplayPlace place, std::uint64_t depth, Layout& layout) {
        const ObjectRecord& rec = m_store.record(id);
        if (rec.elements) {
            const std::uint64_t length = rec.elements->size();
            const bool plain = !name.null_prototype && name.text == "Array" && tag.empty();
            if (m_options.hidden_keys)
                keys.insert(keys.begin(), added_key("length", JsValue::number(static_cast<double>(length)), false));
            layout.open = (plain ? std::string() : class_prefix(name, tag, "Array", size_text(length))) + "[";
            layout.close = "]";
            layout.entries = Entries::Array;
            return unless_empty(length == 0 && keys.empty(), layout.open + "]");
        }
        if (const auto* set = rec.kind_if<ObjectKind::Set>()) {
            return collection(class_prefix(name, tag, "Set", size_text(set->size())), set->size(), Entries::Set,
                              keys, layout);
        }
        if (const auto* map = rec.kind_if<ObjectKind::Map>()) {
            return collection(class_prefix(name, tag, "Map", size_text(map->size())), map->size(), Entries::Map,
                              keys, layout);
        }
        if (const auto* typed = rec.kind_if<TypedArrayData>()) {
            const std::uint64_t length = typed_array_length(m_store, id);
            const std::string_view fallback =
                name.null_prototype ? k_typed_array_names[static_cast<std::size_t>(typed->element_kind)] : "";
            layout.open = class_prefix(name, tag, fallback, size_text(length)) + "[";
            layout.close = "]";
            layout.entries = Entries::TypedArray;
            return unless_empty(length == 0 && keys.empty(), layout.open + "]");
        }
        if (function) {
            layout.base = function_base(*function, id, name, tag);
            return unless_empty(keys.empty(), layout.base);
        }
        if (!name.null_prototype && name.text == "Object") {
            if (rec.kind_if<ObjectKind::Arguments>()) {
                layout.open = "[Arguments] {";
            } else if (!tag.empty()) {
                layout.open = class_prefix(name, tag, "Object") + "{";
            }
            return unless_empty(keys.empty(), layout.open + "}");
        }
        if (const auto* regexp = rec.kind_if<ObjectKind::RegExp>()) {
            layout.base = regexp_text(*regexp);
            if (std::string prefix = class_prefix(name, tag, "RegExp"); prefix != "RegExp ")
                layout.base.insert(0, prefix);
            return unless_empty(keys.empty() || depth >= m_options.depth_limit, layout.base);
        }
        if (const auto* date = rec.kind_if<ObjectKind::Date>()) {
            std::optional<std::string> iso = format_date_iso_string(date->time);
            layout.base = iso ? *iso : std::string(invalid_date_string());
            if (keys.empty()) return unless_empty(true, layout.base);
            if (std::string prefix = class_prefix(name, tag, "Date"); prefix != "Date ") layout.base.insert(0, prefix);
            return true;
        }
        if (is_error(id)) {
            layout.base = error_base(id, name, tag, keys, place);
            return unless_empty(keys.empty(), layout.base);
        }
        if (rec.kind_if<ArrayBufferData>()) {
            layout.open = class_prefix(name, tag, "ArrayBuffer") + "{";
            layout.entries = Entries::Buffer;
            const std::optional<std::uint64_t> length = array_buffer_byte_length(m_store, id);
            keys.insert(keys.begin(), added_key("byteLength", JsValue::number(static_cast<double>(length.value_or(0)))));
            return true;
        }
        if (const auto* view = rec.kind_if<DataViewData>()) {
            layout.open = class_prefix(name, tag, "DataView") + "{";
            const std::uint64_t buffer_length = array_buffer_byte_length(m_store, view->buffer).value_or(0);
            const std::uint64_t length =
                view->byte_length.value_or(buffer_length - std::min(buffer_length, view->byte_offset));
            keys.insert(keys.begin(), {added_key("byteLength", JsValue::number(static_cast<double>(length))),
                                       added_key("byteOffset", JsValue::number(static_cast<double>(view->byte_offset))),
                                       added_key("buffer", JsValue::object(view->buffer))});
            return true;
        }
        if (rec.kind_if<ObjectKind::Promise>()) {
            layout.open = class_prefix(name, tag, "Promise") + "{";
            layout.entries = Entries::Promise;
            return true;
        }
        if (rec.kind_if<ObjectKind::WeakSet>() || rec.kind_if<ObjectKind::WeakMap>()) {
            layout.open = class_prefix(name, tag, rec.kind_if<ObjectKind::WeakSet>() ? "WeakSet" : "WeakMap") + "{";
            layout.entries = Entries::WeakItems;
            return true;
        }
        if (const auto* wrapper = rec.kind_if<ObjectKind::PrimitiveWrapper>()) {
            layout.base = wrapper_base(wrapper->value, name, tag, keys);
            return unless_empty(keys.empty(), layout.base);
        }
        layout.open = class_prefix(name, tag, "Object") + "{";
        return unless_empty(keys.empty(), layout.open + "}");
    }

    bool collection(std::string prefix, std::size_t size, Entries kind, const std::vector<ShownKey>& keys,
                    Layout& layout) {
        layout.open = prefix + "{";
        layout.entries = kind;
        return unless_empty(size == 0 && keys.empty(), layout.open + "}");
    }

    // Writes `text` as the whole display when `nothing_listed`; answers
    // whether the display goes on.
    bool unless_empty(bool nothing_listed, std::string_view text) {
        if (!nothing_listed) return true;
        put(text);
        return false;
    }

    static std::string size_text(std::uint64_t size) { return "(" + std::to_string(size) + ")"; }

    static ShownKey added_key(std::string_view name, JsValue value, bool enumerable = true) {
        return ShownKey{ShownKey::Kind::Added, enumerable, 0, name, std::move(value)};
    }

    std::string regexp_text(const ObjectKind::RegExp& regexp) const {
        const auto& patterns = m_interp.regexp.patterns;
        if (regexp.index >= patterns.size() || !patterns[regexp.index].compiled) return "/(?:)/";
        const CompiledRegExp& pattern = *patterns[regexp.index].compiled;
        std::string out = "/";
        out += clip(pattern.source_text);
        out += "/";
        out += regexp_flags_to_string(pattern.flags);
        return out;
    }

    // "[Function: f]", "[Function (anonymous)]", "[AsyncFunction: f]",
    // "[GeneratorFunction: g]", "[class A extends B]", with the class name
    // or tag after it where they say more than the kind.
    std::string function_base(std::uint32_t index, ObjId object, const ClassName& name, std::string_view tag) {
        const auto* script = m_interp.functions[index].as<FunctionRecord::ScriptFunction>();
        // A class constructor is the one function of the Normal form that
        // has a home object (its prototype).
        if (script && script->kind == FunctionForm::Normal && script->home_object) return class_base(object, name, tag);
        std::string type = "Function";
        if (script && script->is_generator) type.insert(0, "Generator");
        if (script && script->is_async) type.insert(0, "Async");
        std::string base = "[" + type;
        if (name.null_prototype) base += " (null prototype)";
        const std::string function_name = name_text(object);
        base += function_name.empty() ? " (anonymous)" : ": " + function_name;
        base += "]";
        if (!name.null_prototype && name.text != type) base += " " + name.text;
        if (!tag.empty() && (name.null_prototype || name.text != tag)) base += " [" + std::string(tag) + "]";
        return base;
    }

    std::string class_base(ObjId object, const ClassName& name, std::string_view tag) {
        std::string base = "class ";
        std::optional<JsValue> own_name = own_data(object, "name");
        const std::string class_name = own_name && !own_name->is_undefined() && !own_name->is_object() &&
                                               !own_name->is_function()
                                           ? primitive_text(*own_name, false)
                                           : "";
        base += class_name.empty() ? "(anonymous)" : class_name;
        if (!name.null_prototype && name.text != "Function") base += " [" + name.text + "]";
        if (!tag.empty() && (name.null_prototype || name.text != tag)) base += " [" + std::string(tag) + "]";
        if (name.null_prototype) {
            base += " extends [null prototype]";
        } else if (const std::optional<ObjId> parent = m_store.record(object).prototype) {
            const std::string parent_name =
                m_store.kind_if<ObjectKind::Proxy>(*parent) ? std::string() : name_text(*parent);
            if (!parent_name.empty()) base += " extends " + parent_name;
        }
        return "[" + base + "]";
    }

    // "Name: message" from the error's name and message as stored (no
    // getter runs), with the class name put in front where it says more
    // than the name, and the keys that repeat that text dropped; within
    // another value, between brackets. Its cause and aggregated errors are
    // listed even when not enumerable.
    std::string error_base(ObjId id, const ClassName& name, std::string_view tag, std::vector<ShownKey>& keys,
                           DisplayPlace place) {
        const std::optional<JsValue> name_value = chain_data(id, "name");
        const std::optional<JsValue> message_value = chain_data(id, "message");
        const std::string err_name =
            name_value && !name_value->is_nullish() ? primitive_text(*name_value, false) : std::string("Error");
        const std::string to_string_name =
            name_value && !name_value->is_undefined() ? primitive_text(*name_value, false) : std::string("Error");
        const std::string message =
            message_value && !message_value->is_undefined() ? primitive_text(*message_value, false) : std::string();
        std::string stack;
        if (std::optional<JsValue> own_stack = own_data(id, "stack");
            own_stack && own_stack->is_string() && !own_stack->as_string().empty()) {
            stack = clip(own_stack->as_string().view());
        } else {
            stack = to_string_name.empty() ? message
                    : message.empty()       ? to_string_name
                                            : to_string_name + ": " + message;
        }

        if (!m_options.hidden_keys) {
            for (std::string_view repeated : {"name", "message", "stack"}) {
                auto found = find_key(keys, repeated);
                if (found == keys.end()) continue;
                const std::optional<JsValue> value = chain_data(id, repeated);
                const std::string text = value ? primitive_text(*value, false) : std::string("undefined");
                if (stack.find(text) != std::string::npos) keys.erase(found);
            }
        }
        if (find_key(keys, "cause") == keys.end() && chain_has(id, "cause"))
            keys.push_back(listed_key(id, "cause"));
        if (find_key(keys, "errors") == keys.end()) {
            const std::optional<JsValue> errors = chain_data(id, "errors");
            if (errors && errors->is_object() && m_store.record(errors->as_object()).elements)
                keys.push_back(listed_key(id, "errors"));
        }

        stack = with_class_name(std::move(stack), name, err_name, tag);
        if (place == DisplayPlace::Nested && stack.find("\n    at") == std::string::npos) return "[" + stack + "]";
        return stack;
    }

    // An error key listed whether or not it is enumerable: an own one as
    // it is, an inherited one by its value.
    ShownKey listed_key(ObjId id, std::string_view key) {
        const ObjectRecord& rec = m_store.record(id);
        if (const std::optional<KeyId> known = m_store.interner().lookup(key); known && rec.lazy_tag == 0) {
            if (const ConstPropertyRef own = rec.properties.find(*known))
                return ShownKey{ShownKey::Kind::Named, own.enumerable(), *known, {}, {}};
        }
        return added_key(key, chain_data(id, key).value_or(JsValue::undefined()));
    }

    // Puts the class name in front of an error's text when the name it
    // carries is a plain "...Error" that says less: "ValidationError: x"
    // for a subclass that kept the name "Error", "Foo [Error]: x" when the
    // class name does not contain it.
    static std::string with_class_name(std::string stack, const ClassName& name, std::string_view err_name,
                                       std::string_view tag) {
        std::size_t length = err_name.size();
        const bool plain = err_name.ends_with("Error") && stack.starts_with(err_name) &&
                           (stack.size() == length || stack[length] == ':' || stack[length] == '\n');
        if (!name.null_prototype && !plain) return stack;
        std::string fallback = "Error";
        if (name.null_prototype) {
            fallback = leading_error_name(stack);
            length = fallback.size();
            if (fallback.empty()) fallback = "Error";
        }
        std::string prefix = class_prefix(name, tag, fallback);
        prefix.pop_back();
        if (err_name == prefix) return stack;
        if (prefix.find(err_name) != std::string::npos) {
            if (length == 0) return prefix + ": " + stack;
            return prefix + stack.substr(std::min(length, stack.size()));
        }
        return prefix + " [" + std::string(err_name) + "]" + stack.substr(std::min(length, stack.size()));
    }

    // The name an error's text starts with: a capitalised run of word
    // characters, spaces, brackets and hyphens before a colon, or the whole
    // text when it is one word ending in "Error".
    static std::string leading_error_name(std::string_view stack) {
        auto in_run = [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                   c == ' ' || c == '[' || c == ']' || c == '(' || c == ')' || c == '-';
        };
        if (!stack.empty() && stack[0] >= 'A' && stack[0] <= 'Z') {
            std::size_t end = 1;
            while (end < stack.size() && in_run(stack[end])) ++end;
            if (end > 1 && end < stack.size() && stack[end] == ':') return std::string(stack.substr(0, end));
        }
        auto in_word = [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        };
        if (stack.ends_with("Error") && std::all_of(stack.begin(), stack.end(), in_word)) return std::string(stack);
        return {};
    }

    // "[Number: 5]", "[String: 'ab']", "[Boolean: true]", "[Symbol: Symbol(x)]",
    // "[BigInt: 10n]", naming the class where it differs. A String's index
    // keys are its characters and are not listed.
    std::string wrapper_base(const JsValue& primitive, const ClassName& name, std::string_view tag,
                             std::vector<ShownKey>& keys) {
        std::string_view type;
        switch (primitive.kind()) {
        case JsValue::Kind::Number: type = "Number"; break;
        case JsValue::Kind::Str: type = "String"; break;
        case JsValue::Kind::Bool: type = "Boolean"; break;
        case JsValue::Kind::BigInt: type = "BigInt"; break;
        default: type = "Symbol"; break;
        }
        if (primitive.is_string()) {
            const std::size_t length = primitive.as_string().length();
            std::erase_if(keys, [&](const ShownKey& key) {
                if (key.kind != ShownKey::Kind::Named) return false;
                std::optional<std::uint32_t> index = parse_array_index(key_text(key));
                return index && *index < length;
            });
        }
        std::string base = "[" + std::string(type);
        if (name.null_prototype) {
            base += " (null prototype)";
        } else if (name.text != type) {
            base += " (" + name.text + ")";
        }
        base += ": " + primitive_text(primitive, true) + "]";
        if (!tag.empty() && (name.null_prototype || tag != name.text)) base += " [" + std::string(tag) + "]";
        return base;
    }

    // --- Entries --------------------------------------------------------------------

    void separate(bool& first) {
        if (!first) put(", ");
        first = false;
    }

    void entries(ObjId id, Entries kind, bool& first, std::uint64_t depth) {
        switch (kind) {
        case Entries::None: return;
        case Entries::Array: array_elements(id, first, depth); return;
        case Entries::TypedArray: typed_array_elements(id, first); return;
        case Entries::Map: map_entries(*m_store.kind_if<ObjectKind::Map>(id), first, depth); return;
        case Entries::Set: set_entries(*m_store.kind_if<ObjectKind::Set>(id), first, depth); return;
        case Entries::Promise: promise_state(*m_store.kind_if<ObjectKind::Promise>(id), first, depth); return;
        case Entries::Buffer: buffer_contents(id, first); return;
        case Entries::WeakItems:
            separate(first);
            put("<items unknown>");
            return;
        }
    }

    // The elements from 0 to length - 1; a run of holes as one "<n empty
    // items>". Past the stored slots and the last element with a descriptor
    // there are only holes, counted at once.
    void array_elements(ObjId id, bool& first, std::uint64_t depth) {
        const ObjectRecord& rec = m_store.record(id);
        const ElementSlots& slots = *rec.elements;
        const std::uint64_t length = slots.size();
        std::uint64_t filled_end = std::min<std::uint64_t>(slots.stored_size(), length);
        rec.index_descriptors.for_each([&](std::uint32_t index, const Property&) {
            filled_end = std::max<std::uint64_t>(filled_end, std::uint64_t{index} + 1);
        });
        const bool described = rec.index_descriptors.size() != 0;
        auto element = [&](std::uint64_t i) -> std::optional<Property> {
            if (described)
                if (const Property* property = rec.index_descriptors.find(static_cast<std::uint32_t>(i))) return *property;
            if (i < slots.stored_size() && slots[i]) return Property::plain(*slots[i]);
            return std::nullopt;
        };
        for (std::uint64_t i = 0; i < length && !m_cut;) {
            if (std::optional<Property> present = element(i)) {
                separate(first);
                property_value(*present, depth);
                ++i;
                continue;
            }
            const std::uint64_t hole_start = i;
            while (i < length && i < filled_end && !element(i)) {
                if (!spend(1)) return;
                ++i;
            }
            if (i >= filled_end) i = length;
            separate(first);
            const std::uint64_t holes = i - hole_start;
            put("<" + std::to_string(holes) + (holes == 1 ? " empty item>" : " empty items>"));
        }
    }

    // The elements as the buffer holds them, read as the element type reads
    // them: an index is written only as the text grows, so a view of a
    // billion elements costs no more than its text.
    void typed_array_elements(ObjId id, bool& first) {
        const std::uint64_t length = typed_array_length(m_store, id);
        const TypedArrayView view = m_store.typed_array_view(id);
        for (std::uint64_t i = 0; i < length && !m_cut; ++i) {
            separate(first);
            std::optional<NumericValue> element =
                read_buffer_element(m_store, view.buffer, view.byte_offset, view.element_kind, i);
            value(element ? numeric_to_value(std::move(*element)) : JsValue::undefined(), DisplayPlace::Nested, 0);
        }
    }

    void map_entries(const MapData& map, bool& first, std::uint64_t depth) {
        for (std::size_t i = 0; i < map.entries.size() && !m_cut; ++i) {
            const MapEntry& entry = map.entries[i];
            if (!entry.key) {
                spend(1);
                continue;
            }
            separate(first);
            value(*entry.key, DisplayPlace::Nested, depth + 1);
            put(" => ");
            value(entry.value, DisplayPlace::Nested, depth + 1);
        }
    }

    void set_entries(const SetData& set, bool& first, std::uint64_t depth) {
        for (std::size_t i = 0; i < set.slots.size() && !m_cut; ++i) {
            if (!set.slots[i]) {
                spend(1);
                continue;
            }
            separate(first);
            value(*set.slots[i], DisplayPlace::Nested, depth + 1);
        }
    }

    void promise_state(const ObjectKind::Promise& record, bool& first, std::uint64_t depth) {
        separate(first);
        switch (record.state) {
        case PromiseState::Pending: put("<pending>"); return;
        case PromiseState::Rejected: put("<rejected> "); break;
        case PromiseState::Fulfilled: break;
        }
        value(record.result, DisplayPlace::Inner, depth + 1);
    }

    // "[Uint8Contents]: <00 ff ...>" over the first bytes, the rest counted.
    void buffer_contents(ObjId id, bool& first) {
        separate(first);
        const std::vector<std::uint8_t>* bytes = array_buffer_data(m_store, id);
        if (!bytes || array_buffer_is_detached(m_store, id)) {
            put("(detached)");
            return;
        }
        std::string text = "[Uint8Contents]: <";
        const std::uint64_t shown = std::min<std::uint64_t>(bytes->size(), k_buffer_bytes_shown);
        constexpr char lower_hex[] = "0123456789abcdef";
        for (std::uint64_t i = 0; i < shown; ++i) {
            if (i > 0) text += ' ';
            text += lower_hex[(*bytes)[i] >> 4];
            text += lower_hex[(*bytes)[i] & 0xF];
        }
        if (const std::uint64_t rest = bytes->size() - shown; rest > 0)
            text += " ... " + std::to_string(rest) + (rest == 1 ? " more byte" : " more bytes");
        text += ">";
        put(text);
    }

    // --- Properties -----------------------------------------------------------------

    void property(ObjId id, const ShownKey& key, std::uint64_t depth) {
        switch (key.kind) {
        case ShownKey::Kind::Named: {
            const std::string_view text = m_store.interner().resolve(key.id).view();
            put_key(text, key.enumerable);
            const ConstPropertyRef own = m_store.record(id).properties.find(key.id);
            if (!own) {
                put("undefined");
            } else if (const JsValue* data = own.value()) {
                value(*data, DisplayPlace::Nested, depth + 1);
            } else {
                accessor(*own.accessor());
            }
            return;
        }
        case ShownKey::Kind::Symbol: {
            put("[");
            std::string text;
            append_escaped(text, symbol_text(key.id), '\'', piece_cap());
            put(text);
            put("]: ");
            const Property* own = m_store.record(id).symbol_properties.find(key.id);
            if (own) {
                property_value(*own, depth);
            } else {
                put("undefined");
            }
            return;
        }
        case ShownKey::Kind::Added:
            put_key(key.added_name, key.enumerable);
            value(key.added_value, DisplayPlace::Nested, depth + 1);
            return;
        }
    }

    void put_key(std::string_view text, bool enumerable) {
        if (text == "__proto__") {
            put("['__proto__']: ");
        } else if (!enumerable) {
            std::string escaped = "[";
            append_escaped(escaped, text, '\'', piece_cap());
            put(escaped);
            put("]: ");
        } else if (is_bare_key(text)) {
            put(text);
            put(": ");
        } else {
            put_quoted(text);
            put(": ");
        }
    }

    void property_value(const Property& property, std::uint64_t depth) {
        if (const Property::Data* data = property.data_if()) {
            value(data->value, DisplayPlace::Nested, depth + 1);
        } else {
            accessor(*property.accessor_if());
        }
    }

    void accessor(const Property::Accessor& accessor) {
        put(accessor.get && accessor.set ? "[Getter/Setter]"
            : accessor.get               ? "[Getter]"
            : accessor.set               ? "[Setter]"
                                         : "undefined");
    }

    // Puts "<ref *n> " before the text of a value that turned out to be
    // met inside itself.
    void mark_reference(ObjId id, std::size_t start) {
        const auto found = m_circular.find(id);
        if (found == m_circular.end()) return;
        m_out.insert(start, "<ref *" + std::to_string(found->second) + "> ");
        if (m_out.size() > m_limit) {
            m_out.resize(utf8_prefix(m_out, m_limit).size());
            m_cut = true;
        }
    }

    const Interpreter& m_interp;
    const ObjectStore& m_store;
    const DisplayOptions& m_options;
    std::size_t m_limit;
    std::uint64_t m_silent_left;
    std::string m_out;
    bool m_cut = false;
    std::uint64_t m_bigint_work = 0;
    // The objects being written, outermost first: one met again is a cycle.
    std::vector<ObjId> m_seen;
    // The reference number of each object found inside itself, from 1.
    std::unordered_map<ObjId, std::uint32_t> m_circular;
    std::unordered_map<ObjId, ChainFacts> m_chain_facts;
};

}  // namespace

std::string display_number(double value) {
    if (value == 0 && std::signbit(value)) return "-0";
    return number_to_string(value);
}

std::string display_value(const Interpreter& interp, const JsValue& value, const DisplayOptions& options,
                          DisplayCost& cost) {
    DisplayWriter writer(interp, options);
    writer.value(value, options.place, options.depth);
    const DisplayCost spent = writer.cost();
    cost.bigint_work += spent.bigint_work;
    cost.silent_work += spent.silent_work;
    return writer.finish();
}

VARN_EVERY_RUN std::string Interpreter::display_completion(const JsValue& value) const {
    return display_value(value, true, 0);
}

std::string Interpreter::display_value(const JsValue& value, bool top_level, std::uint64_t depth) const {
    DisplayOptions options;
    options.place = top_level ? DisplayPlace::Top : DisplayPlace::Nested;
    options.depth = depth;
    DisplayCost cost;
    return js::display_value(*this, value, options, cost);
}

}  // namespace js
