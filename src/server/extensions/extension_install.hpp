#pragma once
// Installs one Modrinth project as a plugin, mod or datapack of a server folder together with
// everything it requires, transitively: each release picked, downloaded and tested into a
// staging folder, then all committed at once. A failure before the commit leaves the folder as
// it was. Blocking: requests go one after another.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "server/state/local_server_state.hpp"

namespace ruvo::server {

inline constexpr std::string_view not_from_modrinth_text = "It was not installed from Modrinth.";

inline constexpr std::string_view world_not_found_text = "World folder was not found.";

// `state` is used only for the file claim and the success line. A datapack goes into the active
// world, or into `world` when one is named (the update of a datapack of another world). A
// project installed disabled in that scope stays disabled with its new release.
Result<void> install_extension_with_dependencies(const std::filesystem::path& server_dir, std::string_view kind,
                                                 std::string_view project_ref, LocalServerState& state,
                                                 const std::optional<std::string>& world = std::nullopt);

// The version change's entry: the same install on a staged server folder with a private state,
// for an installed record's project id. Ids of imports and CurseForge files name no Modrinth
// project and are refused.
Result<void> install_extension_with_dependencies_for_version(const std::filesystem::path& server_dir,
                                                             std::string_view kind, std::string_view project_id,
                                                             LocalServerState& state);

}  // namespace ruvo::server
