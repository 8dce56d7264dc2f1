#pragma once
// Readers that pull names out of a failed game's log for the diagnosis: the mod a Mixin failure
// points at, a mod built for another Minecraft version, and a mod missing a dependency.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo::launch {

// Lines split after every "\n", without it and one "\r" before it; a non-empty rest after the
// last "\n" is a last line.
std::vector<std::string_view> split_log_lines(std::string_view text);

// The run of letters, digits, "-" and "_" (1 to 39 of them) right before the first
// ".mixins.json" of the first line that gives one. Expects the lower-cased log.
std::optional<std::string> guess_mixin_mod_slug(std::string_view lower_log);

struct WrongMinecraftVersion {
    std::string mod_name;
    std::string mod_id;
    std::string required;  // the Minecraft versions the mod accepts
    std::string present;   // the Minecraft version being launched
    bool operator==(const WrongMinecraftVersion&) const = default;
};

// From a mod loader's "wrong version is present" line; expects the log in its own letter case.
std::optional<WrongMinecraftVersion> read_wrong_minecraft_version(std::string_view log);

struct MissingDependency {
    std::string mod_id;
    std::string dependency_id;
    bool operator==(const MissingDependency&) const = default;
};

// From a mod loader's unmet hard dependency; expects the lower-cased log.
std::optional<MissingDependency> read_fabric_dependency_error(std::string_view lower_log);

// Not empty, only ASCII letters, digits, "-" and "_", and not one of the loader's own words
// ("no_candidate", "hard_dep...").
bool is_plausible_mod_id(std::string_view text);

}  // namespace ruvo::launch
