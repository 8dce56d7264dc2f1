#pragma once
// Server-relative paths ("/"-separated text) turned into full paths: every piece name-checked,
// no piece (nor the base) passed through or ended at a link. Also the selected world's name.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::server {

inline constexpr std::string_view invalid_relative_path_text = "Invalid server-relative path.";
inline constexpr std::string_view linked_base_text = "Linked server directories are not supported.";
inline constexpr std::string_view linked_piece_text = "Linked server files or folders are not supported.";
inline constexpr std::size_t max_relative_path_bytes = 1024;

// The base folder must exist; trailing pieces need not. Nothing is created or normalised.
Result<std::filesystem::path> resolve_server_path(const std::filesystem::path& base, std::string_view relative);

// `level-name` of server.properties, "world" when the key is missing.
Result<std::string> active_world_name(const std::filesystem::path& server_dir);

// The active world's folder, resolved under the server folder.
Result<std::filesystem::path> resolve_property_path(const std::filesystem::path& server_dir);

}  // namespace ruvo::server
