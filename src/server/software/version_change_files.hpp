#pragma once
// The blocking file work of a version change: the checks of the live server before anything is
// staged, and the staged server's own files around the installations.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "server/config/server_config.hpp"
#include "server/extensions/extension_records.hpp"

namespace ruvo::server::software {

inline constexpr std::string_view custom_content_text =
    "Disable custom content before changing Minecraft versions, then import matching files for the new version. RUVO "
    "cannot verify provider releases for custom files.";
inline constexpr std::string_view unmanaged_files_text =
    "Unmanaged plugins or mods need a separate compatibility check. Move them to a backup before changing Minecraft "
    "versions.";
inline constexpr std::string_view invalid_datapack_path_text = "Invalid managed datapack path.";
inline constexpr std::string_view unmanaged_datapacks_text =
    "This world contains unmanaged datapacks. Export or remove them before changing its Minecraft version; RUVO "
    "cannot verify their compatibility.";

// What the checks found, for the staging that follows.
struct VersionChangePlan {
    ServerConfig config;
    std::string version;
    std::string target_world;  // empty: a new world
    bool version_changes = false;
    bool nothing_to_do = false;  // same version, same world
    std::vector<Extension> records;
    std::vector<Extension> relevant;  // plugins and mods, and the target world's datapacks

    // Custom content goes along as it is when only the world changes: it has no release to
    // install again, and for the same version it needs none.
    bool carried(const Extension& record) const { return !version_changes && record.local && record.enabled; }
};

// The records of kind "datapack", in their order.
std::vector<Extension> keep_datapack_records(std::vector<Extension> records);

using VerifyBeforeStart = std::function<Result<void>(const ServerConfig&, const std::filesystem::path&)>;

// Recovers an interrupted change, then checks the request and the live server's content.
Result<VersionChangePlan> check_version_change(const std::filesystem::path& server_dir, std::string_view version,
                                               const std::optional<std::string>& world_id,
                                               const VerifyBeforeStart& verify);

// The live id in the staged ruvo-server.json, which the installer gave an id of its own.
Result<void> adopt_live_server_id(const std::filesystem::path& staged_dir, const std::string& id);

// The live properties pointed at "world", the staged world, the managed datapacks cleared out
// of it, and custom content carried along. The staged world's folder name.
Result<std::string> stage_world_and_properties(const std::filesystem::path& server_dir,
                                               const std::filesystem::path& staged_dir,
                                               const VersionChangePlan& plan);

// The plugins' and mods' own data folders, the startup rules check, the extension list and the
// world versions of the staged server.
Result<void> finish_staged_server(const std::filesystem::path& server_dir, const std::filesystem::path& staged_dir,
                                  const VersionChangePlan& plan, const std::string& staged_world);

}  // namespace ruvo::server::software
