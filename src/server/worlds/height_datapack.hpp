#pragma once
// The ruvo-world-height datapack: the server's own overworld dimension type with only the build
// range changed, for worlds created with a build range other than -64/384.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::server {

inline constexpr std::string_view height_datapack_folder = "datapacks/ruvo-world-height";

// Writes nothing for -64/384. The values are the caller's to validate.
Result<void> write_world_height_datapack(const std::filesystem::path& server_dir, const std::filesystem::path& world_dir,
                                         std::int32_t min_y, std::int32_t height);

}  // namespace ruvo::server
