#pragma once
// Other server software on top of the official server of the same Minecraft version (Paper,
// Spigot, Fabric, Forge, NeoForge), or back to plain vanilla. New software is staged, becomes a
// runtime-<64 hex> folder with its integrity list, and is referenced only once ruvo-server.json
// is written; every failure before that leaves the server as it was.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "server/config/server_config.hpp"
#include "server/software/installer_run.hpp"
#include "server/state/local_server_state.hpp"

namespace ruvo::server::software {

inline constexpr std::string_view unknown_software_text = "Unknown server software.";
inline constexpr std::string_view foreign_extensions_text =
    "Remove the current server's plugins or mods before switching to different server software.";
inline constexpr std::string_view choose_spigot_jar_text =
    "Choose the Spigot JAR you built with the official BuildTools first.";
inline constexpr std::string_view linked_spigot_jar_text = "Linked server JARs are not supported.";
inline constexpr std::uint64_t commit_properties_limit = 262144;

bool is_server_software(std::string_view engine);

// Managed plugins and mods must have been installed for `engine`; datapacks never block.
Result<void> check_extensions_for_engine(const std::filesystem::path& server_dir, std::string_view engine);

// The world step, then ruvo-server.json, under a journal of the files they rewrite: a failure,
// or a kill at any point, puts server.properties, the selected world's record and the
// configuration back as they were (software_journal.hpp), so nothing claims the new software.
Result<void> commit_server_software(const std::filesystem::path& server_dir, const ServerConfig& config,
                                    const std::optional<std::string>& world_id);

struct SoftwareInstallOptions {
    InstallerLimits installer;
};

// The installation into `server_dir` on behalf of `state`, whose file flag it holds throughout
// and whose console gets its lines. A version change passes a private state and its staged
// server folder, so the live server is untouched.
boost::asio::awaitable<Result<void>> install_server_software(LocalServerState state, std::filesystem::path server_dir,
                                                             std::string engine, std::optional<std::string> spigot_jar,
                                                             bool allow_beta, std::string java,
                                                             SoftwareInstallOptions options = {});

// The command: closing, the installed server's configuration and Java, then the installation.
boost::asio::awaitable<Result<void>> local_server_software(std::shared_ptr<core::AppHandle> app, LocalServerState& state,
                                                           std::string engine, std::optional<std::string> spigot_jar,
                                                           std::optional<bool> allow_beta);

}  // namespace ruvo::server::software
