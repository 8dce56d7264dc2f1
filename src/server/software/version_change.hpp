#pragma once
// Moving the local server to another Minecraft version, or to another world of the same one. A
// complete second server is assembled in a staging folder of the server folder, reporting into a
// private state of its own, and only once everything is built and checked does the journalled
// exchange swap it in (version_transaction.hpp). The live world is never touched.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "server/config/server_config.hpp"
#include "server/extensions/extension_records.hpp"
#include "server/software/install_server.hpp"
#include "server/software/version_change_files.hpp"
#include "server/state/local_server_state.hpp"

namespace ruvo::server::software {

// What the change asks of the server software installer, for the staged server.
struct StagedSoftwareInstall {
    LocalServerState state;  // the change's private state
    std::filesystem::path server_dir;
    std::string engine;
    std::optional<std::string> spigot_jar;
    bool allow_beta = false;
    std::string java;
};

// The steps that reach outside the server folder, injected so tests can give their own. Each
// std::function lives as long as the change; the awaitable ones are awaited one at a time.
struct VersionChangeSteps {
    std::function<Result<void>(const ServerConfig&, const std::filesystem::path&)> verify_before_start;
    // Blocking: the official server into `install.server_dir`, reporting into `state`.
    std::function<Result<void>(const ServerInstall& install, LocalServerState& state)> install_official;
    std::function<boost::asio::awaitable<Result<std::string>>(std::uint32_t java_major)> detect_java;
    std::function<boost::asio::awaitable<Result<void>>(StagedSoftwareInstall)> install_software;
    std::function<boost::asio::awaitable<Result<void>>(std::filesystem::path, std::string kind, std::string project_id,
                                                       LocalServerState)>
        install_extension;
    std::function<boost::asio::awaitable<Result<void>>(std::filesystem::path)> resolve_extensions;
};

// The product's steps.
VersionChangeSteps installed_version_change_steps(std::shared_ptr<core::AppHandle> app);

struct VersionChangeRequest {
    std::filesystem::path server_dir;
    std::string version;
    std::optional<std::string> world_id;  // none: the active world; empty: a new world
    std::optional<std::string> spigot_jar;
};

// A fresh state for one run's installations: not installed, nothing logged, nothing claimed.
LocalServerState new_server_state();

boost::asio::awaitable<Result<void>> change_server_version(LocalServerState state, VersionChangeRequest request,
                                                           std::shared_ptr<const VersionChangeSteps> steps);

// Command body.
boost::asio::awaitable<Result<void>> local_server_version(std::shared_ptr<core::AppHandle> app, LocalServerState& state,
                                                          std::string version, std::optional<std::string> world_id,
                                                          std::optional<std::string> spigot_jar);

}  // namespace ruvo::server::software
