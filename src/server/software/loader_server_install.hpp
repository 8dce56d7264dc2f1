#pragma once
// A Forge or NeoForge server built in the staging folder by its own installer: resolve the
// build, fetch and check its installer, run it, and take the argument file it wrote.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/http/client.hpp"
#include "core/result.hpp"
#include "server/software/installer_run.hpp"
#include "server/state/local_server_state.hpp"

namespace ruvo::server::software {

struct LoaderServerJob {
    std::string engine;  // "forge" or "neoforge"
    std::string minecraft_version;
    std::string java;
    std::filesystem::path staging;
    InstallerLimits limits;
};

// The launch arguments (one "@…/unix_args.txt") of the server the installer left in the staging
// folder; its lines go to `state`'s console.
boost::asio::awaitable<Result<std::vector<std::string>>> install_loader_server(LocalServerState state,
                                                                                core::http::HttpClient client,
                                                                                LoaderServerJob job);

}  // namespace ruvo::server::software
