#pragma once
// Fabric servers run from Fabric meta's server launcher JAR for the Minecraft version, its first
// stable loader and its first stable installer. Blocking: callers use the blocking pool.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/http/client.hpp"
#include "core/result.hpp"

namespace ruvo::server::software {

inline constexpr std::uint64_t fabric_launcher_limit = 16777216;  // 16 MiB

inline constexpr std::string_view no_fabric_loader_text = "No stable Fabric loader exists for this Minecraft version.";
inline constexpr std::string_view no_fabric_launcher_text = "No stable Fabric launcher exists.";
inline constexpr std::string_view fabric_launcher_not_jar_text = "Fabric server launcher is not a JAR.";

// The launcher's bytes, once they open as a JAR with a manifest: meta publishes no checksum, and
// an empty or HTML answer must not become the server's jar.
Result<std::string> fetch_fabric_server_launcher(const core::http::HttpClient& client, std::string_view minecraft_version);

}  // namespace ruvo::server::software
