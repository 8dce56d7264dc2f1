#pragma once
// The checks a managed server must pass before it may run. Loader-based server software is not
// built yet, so a configuration with a runtime is refused as not available; a plain server jar
// is checked in full. Nothing is changed on disk.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "core/result.hpp"
#include "server/config/server_config.hpp"

namespace ruvo::server::software {

inline constexpr std::uint64_t server_jar_limit = 268435456;  // 256 MiB

inline constexpr std::string_view eula_missing_text = "Minecraft EULA file is missing.";
inline constexpr std::string_view eula_not_accepted_text = "Minecraft EULA is not accepted for this server.";
inline constexpr std::string_view server_jar_missing_text = "Server JAR is missing.";
inline constexpr std::string_view server_jar_size_text = "Server JAR size is invalid.";
inline constexpr std::string_view server_jar_modified_text =
    "Server JAR was modified. Only the verified official server can be started here.";
inline constexpr std::string_view runtime_unavailable_text =
    "Starting loader-based server software is not available in this version of RUVO.";
inline constexpr std::string_view port_mismatch_text = "The server port no longer matches the managed configuration.";

// Success when the server in `server_dir` may run as `config` describes, else the first failed
// check's text: the EULA, server.jar with its size and SHA-1, the runtime, then the
// server.properties values local hosting relies on and the port.
Result<void> verify_server_before_start(const ServerConfig& config, const std::filesystem::path& server_dir);

}  // namespace ruvo::server::software
