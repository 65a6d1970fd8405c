// Hook policy files: locating, loading with `extends`, resolving, combining.

#include "hook_policy.hpp"

#include <array>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "json/text.hpp"
#include "text_file.hpp"

namespace varn {
namespace {

// In the order that the unknown-key message lists them.
constexpr std::array<std::string_view, 5> k_known_keys{"extends", "mode", "profile", "capabilities", "egress"};
// Used only as message text for an unknown key. Nothing ties it to the array above, so a new key
// has to be added to both by hand.
constexpr std::string_view k_known_keys_text = "extends, mode, profile, capabilities, egress";

// The two layers of the result mean different things: the error is a member of the wrong type,
// while an empty optional is a member that is absent or null. The caller must already know that
// `object` is a JSON object.
std::expected<std::optional<std::string>, std::string> load_optional_string(const json::JsonValue& object,
                                                                            std::string_view key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::optional<std::string>{};
    if (!it->is_string()) return std::unexpected("\"" + std::string(key) + "\" must be a string");
    return std::optional<std::string>{it->get<std::string>()};
}

// One file of a chain while its parents are being loaded.
struct PendingFile {
    std::filesystem::path directory;  // parents are joined onto this
    std::vector<std::string> extends;
    // Index of the next entry of `extends` to load. It moves on before that parent is pushed, so
    // work resumes at the following entry once the parent is done.
    std::size_t next_parent = 0;
    ConfigFile own;          // this file's members, `extends` cleared
    ConfigFile accumulated;  // the parents loaded so far, merged in order
};

// Steps of a load that concern one file alone: cycle check, read, parse,
// member checks. The parents are the caller's.
std::expected<PendingFile, std::string> read_config_file(const std::filesystem::path& path,
                                                         std::vector<std::filesystem::path>& seen) {
    std::error_code ec;
    // The canonical form makes two spellings of one file, say through a symlink or "..", compare
    // equal. If it cannot be found, for example because the file is missing, the path as given
    // stands in and the read below reports the failure.
    std::filesystem::path form = std::filesystem::canonical(path, ec);
    if (ec) form = path;
    for (const auto& earlier : seen)
        if (earlier == form) return std::unexpected("`extends` cycle through " + path.string());
    // Entries stay in the list after their file is finished, so no file is read twice within one
    // load and the walk must end.
    seen.push_back(form);

    auto text = read_utf8_file(path);
    if (!text) return std::unexpected("reading " + path.string() + ": " + text.error());
    auto doc = json::parse(*text);
    if (!doc) return std::unexpected("invalid config JSON: " + doc.error().text());
    if (!doc->is_object()) return std::unexpected(std::string("config must be a JSON object"));

    // Keys come sorted, so the first unknown one reported is the smallest.
    for (const auto& [key, value] : doc->items()) {
        // A misspelt key such as "mod" fails the whole load here, where ignoring it would leave
        // the mode unset without a word.
        bool known = false;
        for (std::string_view k : k_known_keys) known = known || key == k;
        if (!known)
            return std::unexpected("unknown config key \"" + key + "\" (known: " + std::string(k_known_keys_text) + ")");
    }

    // Each member is type-checked before anything is moved into `file`, so an error never leaves a
    // half-filled one behind. With several bad members, the first in this order is the one
    // reported.
    PendingFile file;
    auto extends = load_string_list(*doc, "extends");
    if (!extends) return std::unexpected(std::move(extends).error());
    auto mode = load_optional_string(*doc, "mode");
    if (!mode) return std::unexpected(std::move(mode).error());
    auto profile = load_optional_string(*doc, "profile");
    if (!profile) return std::unexpected(std::move(profile).error());
    auto capabilities = load_string_list(*doc, "capabilities");
    if (!capabilities) return std::unexpected(std::move(capabilities).error());
    auto egress = load_string_list(*doc, "egress");
    if (!egress) return std::unexpected(std::move(egress).error());

    // The parents go to the pending file and not to `own.extends`, which keeps the merged result
    // free of them.
    file.extends = std::move(*extends).value_or(std::vector<std::string>{});
    file.own.mode = std::move(*mode);
    file.own.profile = std::move(*profile);
    file.own.capabilities = std::move(*capabilities);
    file.own.egress = std::move(*egress);
    // A bare name such as ".varn.json" has an empty parent path. With "." in its place, a parent
    // "base.json" is joined as "./base.json".
    file.directory = path.parent_path();
    if (file.directory.empty()) file.directory = ".";
    return file;
}

// Lowering ASCII letters never changes the length, so strings of unequal size are ruled out before
// either is lowered.
bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && json::ascii_lower(a) == json::ascii_lower(b);
}

}  // namespace

std::optional<std::filesystem::path> user_config_path() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg) return std::filesystem::path(xdg) / "varn" / "config.json";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::filesystem::path(home) / ".config" / "varn" / "config.json";
    return std::nullopt;
}

// An empty array yields a list that is set but empty, which later layers read as "nothing
// allowed", unlike an absent member. One entry that is not a string fails the whole list.
std::expected<std::optional<std::vector<std::string>>, std::string> load_string_list(const json::JsonValue& object,
                                                                                    std::string_view key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::optional<std::vector<std::string>>{};
    if (!it->is_array()) return std::unexpected("\"" + std::string(key) + "\" must be an array of strings");
    std::vector<std::string> list;
    list.reserve(it->size());
    for (const auto& entry : *it) {
        if (!entry.is_string()) return std::unexpected("\"" + std::string(key) + "\" entries must be strings");
        list.push_back(entry.get<std::string>());
    }
    return std::optional<std::vector<std::string>>{std::move(list)};
}

// Presence decides, not content: a later "egress": [] replaces an earlier list of hosts with none.
// `extends` is not carried over.
ConfigFile merge_config_files(const ConfigFile& earlier, const ConfigFile& later) {
    ConfigFile merged;
    merged.mode = later.mode ? later.mode : earlier.mode;
    merged.profile = later.profile ? later.profile : earlier.profile;
    merged.capabilities = later.capabilities ? later.capabilities : earlier.capabilities;
    merged.egress = later.egress ? later.egress : earlier.egress;
    return merged;
}

// The chain is walked with an explicit stack rather than by recursion, so a
// long chain of distinct files cannot exhaust the native stack.
std::expected<ConfigFile, std::string> ConfigFile::load(const std::filesystem::path& path,
                                                        std::vector<std::filesystem::path>& seen) {
    // The bottom entry is the file asked for and the top one the file being worked on. Each entry
    // below the top waits for the parent directly above it.
    std::vector<PendingFile> stack;
    auto first = read_config_file(path, seen);
    if (!first) return std::unexpected(std::move(first).error());
    stack.push_back(std::move(*first));

    while (true) {
        // This reference dies as soon as the stack grows or shrinks. That is why the parent's path
        // is built before the push, and why the loop starts over to fetch the new top.
        PendingFile& top = stack.back();
        if (top.next_parent < top.extends.size()) {
            // An absolute entry stands for itself under the join.
            std::filesystem::path parent = top.directory / top.extends[top.next_parent++];
            auto loaded = read_config_file(parent, seen);
            if (!loaded) return std::unexpected(std::move(loaded).error());
            stack.push_back(std::move(*loaded));
            continue;
        }
        // A file's own members are merged last, so they override its parents. With parents a
        // (guardrails) and b (containment), a child without a mode gets containment, and a child
        // that says ride-along gets ride-along.
        ConfigFile done = merge_config_files(top.accumulated, top.own);
        stack.pop_back();
        if (stack.empty()) return done;
        stack.back().accumulated = merge_config_files(stack.back().accumulated, done);
    }
}

// Works on the merged chain, so a capability list inherited from a parent takes precedence over a
// profile named in the child. One unknown name fails the whole layer.
std::expected<HookPolicy, std::string> ConfigFile::resolve() const {
    HookPolicy policy;
    if (mode) {
        auto parsed = GateMode::parse(*mode);
        if (!parsed) return std::unexpected("unknown mode \"" + *mode + "\"");
        policy.mode = *parsed;
    }
    if (capabilities) {
        CapabilitySet set;
        for (const auto& name : *capabilities) {
            auto cap = Capability::parse(name);
            if (!cap) return std::unexpected("unknown capability \"" + name + "\"");
            set.insert(*cap);
        }
        policy.capabilities = set;
    } else if (profile) {
        const Profile* named = Profile::parse(*profile);
        if (!named) return std::unexpected("unknown profile \"" + *profile + "\"");
        policy.capabilities = named->capability_set();
    }
    // Entries that are blank after trimming are dropped, but the field stays set: [" "] becomes an
    // empty list, not an unset one.
    if (egress) {
        std::vector<std::string> hosts;
        for (const auto& entry : *egress) {
            std::string host = json::ascii_lower(json::trim_unicode(entry));
            if (!host.empty()) hosts.push_back(std::move(host));
        }
        policy.egress = std::move(hosts);
    }
    return policy;
}

HookPolicy HookPolicy::overlay(const HookPolicy& first, const HookPolicy& second) {
    HookPolicy result;
    result.capabilities = first.capabilities ? first.capabilities : second.capabilities;
    result.egress = first.egress ? first.egress : second.egress;
    result.mode = first.mode ? first.mode : second.mode;
    return result;
}

HookPolicy HookPolicy::tighten(const HookPolicy& base, const HookPolicy& restriction) {
    HookPolicy result;
    if (base.mode && restriction.mode)
        result.mode = GateMode::stricter(*base.mode, *restriction.mode);
    else
        result.mode = base.mode ? base.mode : restriction.mode;

    if (base.capabilities && restriction.capabilities)
        result.capabilities = *base.capabilities & *restriction.capabilities;
    else
        result.capabilities = base.capabilities ? base.capabilities : restriction.capabilities;

    // Hosts match as whole strings, so "api.example.com" is not covered by "example.com". Base
    // [A.com, b.com] against [a.com] keeps [A.com]. Lists with nothing in common give a list that
    // is set and empty, which still means no host and must not turn into an unset field.
    if (base.egress && restriction.egress) {
        std::vector<std::string> kept;
        for (const auto& host : *base.egress) {
            for (const auto& allowed : *restriction.egress) {
                if (ascii_equal_ignoring_case(host, allowed)) {
                    kept.push_back(host);
                    break;
                }
            }
        }
        result.egress = std::move(kept);
    } else {
        result.egress = base.egress ? base.egress : restriction.egress;
    }
    return result;
}

}  // namespace varn
