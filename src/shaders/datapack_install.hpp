#pragma once
// Placing a downloaded datapack archive into a world under its managed name.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::shaders {

inline constexpr std::uint64_t datapack_download_limit = 67108864;  // 64 MiB

// Checks that the bytes are a zip archive with "pack.mcmeta" at its root, writes them as
// `datapacks/<file_name>` of the world (replacing an archive of that name), then deletes the
// world's other archives that start with `project_prefix`, so one version of the project stays.
// Answers the file name.
Result<std::string> install_datapack_archive(const std::filesystem::path& world_dir, std::string_view bytes,
                                             std::string_view file_name, std::string_view project_prefix);

}  // namespace ruvo::shaders
