#pragma once
// The server JAR of Paper, Fabric or Spigot written into the staging folder as server.jar.
// Blocking: the installation runs these on the blocking pool.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/http/client.hpp"
#include "core/result.hpp"

namespace ruvo::server::software {

struct JarSoftwareJob {
    std::string engine;  // "paper", "fabric" or "spigot"
    std::string minecraft_version;
    std::optional<std::string> spigot_jar;
    bool allow_beta = false;
    std::filesystem::path staging;
};

Result<void> fetch_jar_software(const core::http::HttpClient& client, const JarSoftwareJob& job);

}  // namespace ruvo::server::software
