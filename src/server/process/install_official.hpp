#pragma once
// The official dedicated server of one release, put into the server folder in one step: the
// files are built in a staging folder beside it, which is renamed into place only when complete.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "core/result.hpp"

namespace ruvo::server {

inline constexpr std::string_view install_stage_prefix = ".local-install-";

// What the installer learnt that the new configuration records.
struct InstalledJar {
    std::string sha1;  // lower case
    std::uint32_t java_major = 8;
};

struct OfficialInstallRequest {
    std::string version;
    std::filesystem::path server_dir;  // must not exist yet
    std::uint16_t port = 0;
    // Every console line of the install, in order.
    std::function<void(std::string)> log;
    // The text of the new ruvo-server.json for the downloaded jar.
    std::function<Result<std::string>(const InstalledJar&)> config_json;
};

// Downloads, checks and moves the server into place; blocking. On failure the server folder is
// still absent and the staging folder is gone.
Result<InstalledJar> install_official_files(const OfficialInstallRequest& request);

// The server.properties and eula.txt the installer writes.
std::string installed_server_properties(std::uint16_t port);
std::string_view installed_eula_text();

}  // namespace ruvo::server
