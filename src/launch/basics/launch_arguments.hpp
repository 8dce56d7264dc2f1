#pragma once
// Everything that follows the Java executable on the game's command line: memory options, the
// version's JVM arguments (or the player's own text in their place), the main class and the game
// arguments, with rules evaluated, placeholders filled and flags the chosen Java refuses left out.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "launch/basics/argument_rules.hpp"
#include "versions/records/version.hpp"

namespace ruvo::launch {

struct LaunchArgumentInputs {
    const versions::VersionDetails& version;  // merged with its base and loader
    std::filesystem::path game_dir;
    std::filesystem::path assets_root;
    std::filesystem::path natives_dir;
    std::string classpath;  // joined (join_classpath)
    std::string player_name;
    std::string player_uuid;
    std::string access_token;
    std::uint32_t ram_gb = 0;
    std::optional<std::string> mods_folder;
    std::uint32_t java_major = 0;
    std::optional<std::string> custom_jvm_args;  // the player's text for this version
    std::vector<nlohmann::ordered_json> loader_jvm_entries;
    std::filesystem::path library_dir;
};

// The placeholders of a launch: the 21 of the published records, and "${auth_session}" of
// the oldest ones ("token:{access token}:{uuid without hyphens}").
PlaceholderMap launch_placeholders(const LaunchArgumentInputs& inputs);

// The argument list; `log` gets "  Skipped incompatible JVM arg (Java {J}): {arg}" per flag left out.
std::vector<std::string> build_launch_arguments(const LaunchArgumentInputs& inputs, std::vector<std::string>& log);

// The version's own JVM arguments; a record without `arguments` gives the five legacy defaults.
std::vector<std::string> base_jvm_arguments(const versions::VersionDetails& version, const PlaceholderMap& placeholders,
                                            std::string_view natives_dir, std::string_view classpath);

// Whether Java `java_major` refuses `argument` (the flag limits table).
bool jvm_flag_refused(std::string_view argument, std::uint32_t java_major);

// "0123456789abcdef0123456789abcdef" in 8-4-4-4-12 form; anything else passes unchanged.
std::string hyphenated_uuid(std::string_view uuid);

// Which sub-folders of the natives folder the version's JVM arguments point at.
struct NativesLayout {
    std::string library_subdir = ".";  // "." or "java"
    std::vector<std::string> extra_subdirs;  // sorted, no repeats
    bool operator==(const NativesLayout&) const = default;
};

NativesLayout read_natives_layout(const versions::VersionDetails& version);

}  // namespace ruvo::launch
