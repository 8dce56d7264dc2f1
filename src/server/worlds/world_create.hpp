#pragma once
// New worlds of the server: created from a name, seed, type and build range, or imported from a
// world folder or ZIP archive. Each is assembled in a staging folder with its record, moved into
// place as "world-<16 hex>" and selected. The callers hold the server's file guard.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::server {

// The new world's id.
Result<std::string> create_world_files(const std::filesystem::path& server_dir, std::string_view name,
                                       std::string_view seed, std::string_view world_type, std::int32_t min_y,
                                       std::int32_t height);

Result<std::string> import_world_files(const std::filesystem::path& server_dir, const std::filesystem::path& source,
                                       std::string_view name);

}  // namespace ruvo::server
