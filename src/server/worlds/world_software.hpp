#pragma once
// Which server software and which folder layout a world belongs to.

#include <filesystem>
#include <string>

#include "core/result.hpp"

namespace ruvo::server {

// The record's engine, else the server's configured engine.
Result<std::string> world_engine(const std::filesystem::path& server_dir, const std::filesystem::path& world_dir);

// Whether the server's configured version uses the numbering from 26 on.
Result<bool> server_version_at_least_26(const std::filesystem::path& server_dir);

// The Minecraft version a world was last used with: its record, else ruvo-world-versions.json,
// else the server's configuration.
Result<std::string> world_minecraft_version(const std::filesystem::path& server_dir,
                                            const std::filesystem::path& world_dir);

// The layout flag of the world's own version, so that a world last run before 26 keeps its
// sibling dimension folders when the server has since moved on.
Result<bool> world_version_at_least_26(const std::filesystem::path& server_dir, const std::filesystem::path& world_dir);

// The last name of a world folder as text, invalid UTF-8 replaced.
std::string world_folder_text(const std::filesystem::path& world_dir);

}  // namespace ruvo::server
