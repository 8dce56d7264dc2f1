#pragma once
// The checks a managed server must pass before Java runs: the EULA, the server.properties values
// local hosting relies on, the port, the active world's folder, every file of a loader runtime
// against its recorded SHA-256, server.jar against its SHA-1, and the world's version. The first
// failure's text is returned; nothing is changed on disk.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "server/config/server_config.hpp"

namespace ruvo::server::software {

inline constexpr std::uint64_t server_jar_limit = 268435456;  // 256 MiB

inline constexpr std::string_view eula_missing_text = "Minecraft EULA file is missing.";
inline constexpr std::string_view eula_not_accepted_text = "Minecraft EULA is not accepted for this server.";
inline constexpr std::string_view port_mismatch_text = "The server port no longer matches the managed configuration.";
inline constexpr std::string_view invalid_runtime_manifest_text = "Invalid runtime file manifest.";
inline constexpr std::string_view launch_file_not_covered_text =
    "Runtime launch file is not covered by its integrity manifest.";
inline constexpr std::string_view server_jar_missing_text = "Server JAR is missing.";
inline constexpr std::string_view server_jar_size_text = "Server JAR size is invalid.";
inline constexpr std::string_view server_jar_modified_text =
    "Server JAR was modified. Only the verified official server can be started here.";

// "Runtime file changed: {path}. Reinstall the selected server software."
std::string runtime_file_changed_text(std::string_view path);

// The port as server.properties must spell it: decimal, no sign, no leading zeros.
std::string format_port(std::uint16_t port);

// Blocking: the start runs it on the blocking pool.
Result<void> verify_server_before_start(const ServerConfig& config, const std::filesystem::path& server_dir);

}  // namespace ruvo::server::software
