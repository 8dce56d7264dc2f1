#pragma once
// A Spigot server JAR the player built: accepted plain or as a bundler that nests the server
// under META-INF/versions/, and only when it was built for exactly the server's version. Only
// inspects bytes in memory; the caller writes the chosen file's bytes unchanged.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/zip/archive.hpp"

namespace ruvo::server::software {

inline constexpr std::uint64_t spigot_jar_limit = 268435456;  // 256 MiB
inline constexpr std::uint64_t spigot_version_json_limit = 8193;

inline constexpr std::string_view spigot_not_jar_text = "Selected file is not a server JAR.";
inline constexpr std::string_view no_spigot_server_text = "Selected JAR does not contain a Spigot server.";
inline constexpr std::string_view bundled_spigot_too_large_text = "Bundled Spigot server is too large.";
inline constexpr std::string_view spigot_version_missing_text = "Spigot Minecraft version metadata is missing.";
inline constexpr std::string_view spigot_version_invalid_text = "Invalid Spigot version metadata.";
inline constexpr std::string_view spigot_wrong_version_text =
    "Choose a Spigot JAR for this server's exact Minecraft version.";

Result<void> read_spigot_jar(std::string bytes, std::string_view minecraft_version);
// The same over a file already written, read in place rather than copied into memory again.
Result<void> read_spigot_jar_file(const std::filesystem::path& jar, std::string_view minecraft_version);
Result<void> read_spigot_archive(const core::zip::Archive& archive, std::string_view minecraft_version);

// One archive that must itself be the Spigot server for the version.
Result<void> check_spigot_server(std::string bytes, std::string_view minecraft_version);
Result<void> check_spigot_archive(const core::zip::Archive& archive, std::string_view minecraft_version);

}  // namespace ruvo::server::software
