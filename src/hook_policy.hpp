#pragma once
// Hook policy files: the user configuration file and the project file
// ".varn.json". Loading a file applies its `extends` chain; resolving turns it
// into a HookPolicy layer; `overlay` and `tighten` combine layers. Which
// layers the hook combines, and in which order, is the hook command's.
//
// Every failure is a complete message text; nothing half-loaded is returned.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gate_mode.hpp"
#include "json/json.hpp"
#include "profiles.hpp"

namespace varn {

// A resolved policy layer. An unset field says nothing; an empty set or list
// is a statement (nothing granted, nothing allowed).
struct HookPolicy {
    std::optional<CapabilitySet> capabilities;
    std::optional<std::vector<std::string>> egress;  // trimmed, ASCII-lowered hosts
    std::optional<GateMode> mode;

    // Each field from `first` where set, else from `second`; `first` is the
    // layer with higher priority.
    static HookPolicy overlay(const HookPolicy& first, const HookPolicy& second);
    // A result no looser than the stricter of the two: the stricter mode, the
    // intersection of capabilities, the base's hosts that the restriction
    // also lists (ASCII case ignored, base order and spelling). A field set in
    // only one layer is taken from it.
    static HookPolicy tighten(const HookPolicy& base, const HookPolicy& restriction);

    friend bool operator==(const HookPolicy&, const HookPolicy&) = default;
};

// One loaded policy file, its `extends` chain already applied.
struct ConfigFile {
    std::vector<std::string> extends;  // empty after loading
    std::optional<std::string> mode;
    std::optional<std::string> profile;
    std::optional<std::vector<std::string>> capabilities;
    std::optional<std::vector<std::string>> egress;

    // Loads `path` and every parent it extends. `seen` holds the canonical
    // paths read so far; start each top-level load with an empty list. A file
    // reached a second time by any route (a cycle, or two parents sharing a
    // grandparent) fails with "`extends` cycle through <path>".
    static std::expected<ConfigFile, std::string> load(const std::filesystem::path& path,
                                                       std::vector<std::filesystem::path>& seen);

    std::expected<HookPolicy, std::string> resolve() const;

    friend bool operator==(const ConfigFile&, const ConfigFile&) = default;
};

// $XDG_CONFIG_HOME/varn/config.json, else $HOME/.config/varn/config.json
// (empty variables count as unset), else none.
std::optional<std::filesystem::path> user_config_path();

// Absent or null -> none; an array of strings -> the list; otherwise the
// message naming `key`.
std::expected<std::optional<std::vector<std::string>>, std::string> load_string_list(const json::JsonValue& object,
                                                                                    std::string_view key);

// Field by field, `later` where set, else `earlier`; lists are replaced whole.
ConfigFile merge_config_files(const ConfigFile& earlier, const ConfigFile& later);

}  // namespace varn
