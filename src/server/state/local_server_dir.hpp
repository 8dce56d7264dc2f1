#pragma once
// Where the local server's files live. The server software subsystem, which installs the server
// and so decides its folder, is not built yet: until then no folder is known.

#include <filesystem>
#include <optional>

#include "core/app_handle.hpp"

namespace ruvo::server {

// The local server's folder; none while no server can have been installed.
std::optional<std::filesystem::path> local_server_dir(const core::AppHandle& app);

}  // namespace ruvo::server
