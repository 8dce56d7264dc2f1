/*
 * Answers a hints request for the local server: finds its folder, reads the configured version and
 * passes both on with the typed text.
 */
#include "server/state/command_hints_command.hpp"

#include "server/config/server_config.hpp"
#include "server/state/local_server_dir.hpp"

namespace ruvo::server {

Result<CommandHints> command_hints(const std::filesystem::path& server_dir, std::string_view input) {
    // Counts bytes, before the configuration is loaded: 2048 pass, 2049 are refused.
    if (input.size() > command_input_limit) return fail("Command is too long.");
    auto config = load_server_config(server_dir);
    if (!config) return fail(std::move(config.error()));
    return command_hints_for_version(server_dir, config->version, input);
}

Result<CommandHints> local_server_command_hints(core::AppHandle& app, std::string input) {
    auto dir = local_server_dir(app);
    if (!dir) return fail(std::move(dir.error()));
    return command_hints(*dir, input);
}

}  // namespace ruvo::server
