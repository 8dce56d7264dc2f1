#pragma once
// How the launcher names the datapack archives it installs, so that it can find them again:
// "ruvo-{project}-{version}.zip" from Modrinth, "ruvo-cf{mod}-{file}.zip" from CurseForge.
// Archives without the "ruvo-" start are the player's own and are never replaced or checked.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::shaders {

inline constexpr std::string_view invalid_project_text = "Invalid project.";

// 1 to 64 bytes of ASCII letters, digits, "-" and "_"; else "Invalid project.".
bool is_valid_content_id(std::string_view id);
Result<void> validate_content_id(std::string_view id);

struct ManagedDatapackName {
    std::string project_id;
    std::string version_id;

    bool operator==(const ManagedDatapackName&) const = default;
};

// The ids of a Modrinth-style managed name; nothing for any other name. A CurseForge name
// reads as project "cf{mod}".
std::optional<ManagedDatapackName> parse_managed_datapack_name(std::string_view file_name);

std::string modrinth_datapack_file_name(std::string_view project_id, std::string_view version_id);
std::string modrinth_datapack_prefix(std::string_view project_id);
std::string curseforge_datapack_file_name(std::uint64_t mod_id, std::uint64_t file_id);
std::string curseforge_datapack_prefix(std::uint64_t mod_id);

}  // namespace ruvo::shaders
