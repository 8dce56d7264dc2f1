#pragma once
// Facts about the installed server's Minecraft version, read from server.jar itself or from the
// server JAR a bundler nests under META-INF/versions/.

#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.hpp"

namespace ruvo::server {

inline constexpr std::uint64_t server_asset_limit = 4194304;
inline constexpr std::uint64_t nested_server_jar_limit = 268435456;

// The bytes of one entry ("version.json", "data/minecraft/dimension_type/overworld.json", ...).
Result<std::string> read_server_asset(const std::filesystem::path& server_dir, std::string_view entry_name);

// version.json of the installed server, any JSON shape.
Result<nlohmann::ordered_json> server_version_json(const std::filesystem::path& server_dir);

}  // namespace ruvo::server
