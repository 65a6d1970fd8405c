// For-in key enumeration: one walk up the prototype chain, shared by
// ordinary objects and proxies. Each object is visited once and each name
// is at most a hash lookup, so the list costs time linear in the keys met;
// the walk pays for its links and listings in steps as it goes.

#include "interpreter/for_in_keys.hpp"

#include <unordered_set>
#include <utility>

#include "interpreter/proxy_invariants.hpp"

namespace js {

namespace {

class KeyWalk {
public:
    explicit KeyWalk(Interpreter& interp) : m_interp(interp) {}

    // Walks from `start` to the end of its chain.
    JsExpected<std::vector<JsString>> run(ObjId start) {
        std::optional<ObjId> current = start;
        // The whole chain, paying per link: a proxy's trap may make it
        // endless, and then it ends at the step limit.
        HopMeter links(m_interp);
        for (bool first = true; current; first = false) {
            if (!first) JS_TRY(links.add());
            if (m_interp.objects.kind_if<ObjectKind::Proxy>(*current)) {
                current = JS_TRY(visit_proxy(*current));
            } else {
                current = JS_TRY(visit_ordinary(*current));
            }
        }
        return std::move(m_result);
    }

private:
    JsExpected<std::optional<ObjId>> visit_ordinary(ObjId object) {
        const std::optional<ObjId> prototype = m_interp.objects.record(object).prototype;
        // An object without keys adds nothing: passed on at the price of
        // its link, which is what most links of a long chain cost.
        if (m_interp.objects.own_key_span(object) == 0) return prototype;
        std::vector<JsString> enumerable = JS_TRY(m_interp.list_enumerable_keys(object));
        if (!enumerable.empty()) {
            JS_TRY(record_visited());
            for (JsString& key : enumerable) {
                if (!m_visited.empty()) {
                    JS_TRY(m_hashed.add(key.byte_size()));
                    if (m_visited.contains(key)) continue;
                }
                m_result.push_back(std::move(key));
            }
        }
        m_unrecorded.push_back(object);
        return prototype;
    }

    // Puts the names of the objects met so far into m_visited, each listing
    // priced. Done only when a later object has names to list, which most
    // chains (an array or a typed array and the built-in prototypes above
    // it) never have, so the names of a large first object are not hashed
    // for nothing. No script runs between the visits of ordinary objects,
    // so their names are the ones they had when visited.
    JsExpected<void> record_visited() {
        for (ObjId object : m_unrecorded) {
            JS_TRY(m_interp.charge_key_listing(object));
            for (JsString& key : m_interp.objects.own_string_keys(object)) {
                JS_TRY(m_hashed.add(key.byte_size()));
                m_visited.insert(std::move(key));
            }
        }
        m_unrecorded.clear();
        return {};
    }

    // The proxy's traps, each one call level deeper: its keys, the
    // descriptor of each name not met before, then its prototype.
    JsExpected<std::optional<ObjId>> visit_proxy(ObjId proxy) {
        JS_TRY(record_visited());
        std::vector<PropertyKey> keys =
            JS_TRY(m_interp.guarded([&] { return proxy_own_keys(m_interp, proxy); }));
        for (const PropertyKey& key : keys) {
            const PropertyKey::String* name = key.string_if();
            if (!name) continue;
            JS_TRY(m_hashed.add(name->text.byte_size()));
            if (!m_visited.insert(name->text).second) continue;
            std::optional<Property> own =
                JS_TRY(m_interp.guarded([&] { return get_own_property(m_interp, proxy, key); }));
            if (own && own->enumerable()) m_result.push_back(name->text);
        }
        JsValue prototype = JS_TRY(m_interp.guarded([&] { return proxy_get_prototype_of(m_interp, proxy); }));
        if (prototype.is_object()) return std::optional<ObjId>(prototype.as_object());
        return m_interp.proxy_id_of(prototype);
    }

    Interpreter& m_interp;
    // Every name met so far, enumerable or not, but those of m_unrecorded.
    std::unordered_set<JsString> m_visited;
    // Ordinary objects visited whose names are not in m_visited yet.
    std::vector<ObjId> m_unrecorded;
    // The bytes of the names hashed into or looked up in m_visited: a long
    // name is hashed whole.
    WorkMeter m_hashed{m_interp, k_hashed_bytes_per_step};
    std::vector<JsString> m_result;
};

}  // namespace

JsExpected<std::vector<JsString>> for_in_keys(Interpreter& interp, ObjId object) {
    // The walk lists the objects it has yet to record; proxy traps it calls
    // run script.
    const CollectionHold hold(interp);
    return KeyWalk(interp).run(object);
}

JsExpected<std::vector<JsString>> for_in_keys_proxy(Interpreter& interp, const JsValue& proxy) {
    std::optional<ObjId> id = interp.proxy_id_of(proxy);
    if (!id) return Interpreter::internal_error("for_in_keys_proxy of a value that is no proxy");
    const CollectionHold hold(interp);
    return KeyWalk(interp).run(*id);
}

}  // namespace js
