#pragma once
// Making a world the server's world: level-name (and, for a managed world, level-seed and
// level-type) in server.properties, after the world was checked against the installed server.

#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::server {

inline constexpr std::string_view choose_existing_world_text = "Choose an existing server world.";
inline constexpr std::string_view software_copy_name = "World software copy";

// The plain switch; its callers hold the server's file guard.
Result<void> world_properties(const std::filesystem::path& server_dir, std::string_view world_name);

// The file work of a selection: a world of other software is selected through a converted copy.
Result<void> select_world_files(const std::filesystem::path& server_dir, std::string_view world_id);

}  // namespace ruvo::server
