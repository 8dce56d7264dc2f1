#pragma once
// Whether a world may be used with the installed server: the Minecraft version it was recorded
// for, and the data version it was saved with against the server's own.

#include <cstdint>
#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include "core/result.hpp"

namespace ruvo::server {

Result<void> check_world_version(const std::filesystem::path& server_dir, const std::filesystem::path& world_dir);

// version.json's world_version when it is an integer that fits 64 signed bits.
std::optional<std::int64_t> server_world_version(const nlohmann::ordered_json& version_json);

}  // namespace ruvo::server
