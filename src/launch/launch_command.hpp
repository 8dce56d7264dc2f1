#pragma once
// The front end's command that starts the game: the loader and mods folder checked first, the
// pipeline run in a preparation scope, and every failure turned into the payload the front end
// shows (message, the launch's lines, a diagnosis, the version).

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/app_handle.hpp"
#include "core/rejection.hpp"
#include "crash/crash_analysis.hpp"

namespace ruvo::launch {

using LaunchOutcome = std::expected<void, crash::LaunchFailurePayload>;

boost::asio::awaitable<LaunchOutcome> run_launch_command(std::shared_ptr<core::AppHandle> app, std::string account_id,
                                                         std::string version_id, std::optional<std::string> mods_dir,
                                                         std::optional<std::string> mod_loader,
                                                         std::optional<std::uint64_t> preparation_generation);

// Body of `launch_minecraft`: null once the game runs, else the payload's JSON tree (keys sorted).
boost::asio::awaitable<core::Rejectable<void>> launch_minecraft(std::shared_ptr<core::AppHandle> app,
                                                                std::string account_id, std::string version_id,
                                                                std::optional<std::string> mods_dir,
                                                                std::optional<std::string> mod_loader,
                                                                std::optional<std::uint64_t> preparation_generation);

// The payload of a stopped preparation.
crash::LaunchFailurePayload cancelled_launch_payload(std::vector<std::string> logs, std::string version_id);

}  // namespace ruvo::launch
