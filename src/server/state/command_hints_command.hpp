#pragma once
// The console's hints command: the hints for the local server's folder and configured version.

#include <string>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "server/state/command_hints.hpp"

namespace ruvo::server {

// Reads the configuration afresh; a server without a valid one gets no hints at all.
Result<CommandHints> command_hints(const std::filesystem::path& server_dir, std::string_view input);

// Command body.
Result<CommandHints> local_server_command_hints(core::AppHandle& app, std::string input);

}  // namespace ruvo::server
